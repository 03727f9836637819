/*
 * Gives a group box a context menu of three profile actions. Each action asks for a file through
 * MessageBoxes and emits its request signal with the chosen name; a cancelled dialog emits
 * nothing. The menu object and its actions are children of the group box and go with it.
 */
#include "ui/ProfileMenu.h"

#include <QEvent>

namespace kabinvox::ui {

namespace {

const QString kSuggestedFile = QStringLiteral("kabinvox-profile.ini");

}  // namespace

ProfileMenu::ProfileMenu(QGroupBox& group, MessageBoxes& messages)
    : QObject(&group),
      group_(group),
      messages_(messages),
      save_(new QAction(tr("Сохранить профиль блока…"), &group)),
      compare_(new QAction(tr("Сравнить с профилем…"), &group)),
      write_(new QAction(tr("Записать профиль в блок…"), &group)) {
    group.addActions({save_, compare_, write_});
    // With this policy the group's own actions form its context menu, in the order they were
    // added.
    group.setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(save_, &QAction::triggered, this, [this] {
        const QString file =
            messages_.AskFileToWrite(tr("Сохранить профиль блока"), kSuggestedFile, FileFilter());
        if (!file.isEmpty()) emit SaveRequested(file);
    });
    connect(compare_, &QAction::triggered, this, [this] {
        const QString file = messages_.AskFileToRead(tr("Сравнить с профилем"), FileFilter());
        if (!file.isEmpty()) emit CompareRequested(file);
    });
    connect(write_, &QAction::triggered, this, [this] {
        const QString file = messages_.AskFileToRead(tr("Записать профиль в блок"), FileFilter());
        if (!file.isEmpty()) emit WriteRequested(file);
    });
    group.installEventFilter(this);
    // The filter sees only later changes, so the state at the start is taken here.
    EnableEntries();
}

QString ProfileMenu::FileFilter() {
    return tr("Профили блока (*.ini)") + QStringLiteral(";;") + tr("Все файлы (*)");
}

bool ProfileMenu::eventFilter(QObject* watched, QEvent* event) {
    // The event arrives after the group's state has changed, so isEnabled already gives the new
    // one. Actions do not follow their widget's state by themselves.
    if (watched == &group_ && event->type() == QEvent::EnabledChange) EnableEntries();
    return QObject::eventFilter(watched, event);
}

void ProfileMenu::EnableEntries() {
    for (QAction* action : {save_, compare_, write_}) action->setEnabled(group_.isEnabled());
}

}  // namespace kabinvox::ui
