// The English window: every text the operator reads is English; the form's Russian window is
// the same as ever.

#include <QAbstractButton>
#include <QGroupBox>
#include <QRegularExpression>

#include "tests/support/PanelFixture.h"

namespace kabinvox::testing {
namespace {

// Every text of the window that an operator reads, named by where it is.
std::vector<std::pair<QString, QString>> ShownTexts(ui::TfmScale& w) {
    // The title is added by hand because findChildren() returns only the widgets below the window,
    // not the window itself.
    std::vector<std::pair<QString, QString>> texts{{QStringLiteral("title"), w.windowTitle()}};
    for (QWidget* widget : w.findChildren<QWidget*>()) {
        const QString where = QString::fromLatin1(widget->metaObject()->className()) + ' ' +
                              widget->objectName() + ' ';
        texts.emplace_back(where + QStringLiteral("hint"), widget->toolTip());
        // Labels, buttons and group boxes are unrelated classes, so a widget adds its hint and at
        // most one further text. Empty texts are collected too; they pass the Cyrillic check.
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            texts.emplace_back(where + QStringLiteral("label"), label->text());
        if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts.emplace_back(where + QStringLiteral("button"), button->text());
        if (const auto* group = qobject_cast<const QGroupBox*>(widget))
            texts.emplace_back(where + QStringLiteral("group"), group->title());
    }
    for (const QString& item : w.ComboBox6->Items())
        texts.emplace_back(QStringLiteral("mode item"), item);
    // The casts give the braced list one element type, whatever the panes' own classes are.
    for (ui::DebugPane* pane :
         {static_cast<ui::DebugPane*>(w.Memo1), static_cast<ui::DebugPane*>(w.Memo2),
          static_cast<ui::DebugPane*>(w.Memo3)}) {
        // The caller owns the menu, and it goes at the end of each pass; the texts are copied out
        // before that.
        const std::unique_ptr<QMenu> menu = pane->ContextMenu();
        for (const QAction* action : menu->actions())
            texts.emplace_back(QStringLiteral("pane menu"), action->text());
    }
    return texts;
}

using EnglishWindowTest = PanelFixture;

TEST_F(EnglishWindowTest, ShowsNoRussianText) {
    const std::string settings = "[Data]\nLanguage=en\n";
    Start(&settings);
    ui::TfmScale& w = window();
    // Each look the window takes: the meter's captions change with it.
    for (const bool meterOn : {false, true}) {
        // The order matters: the first pass sees the window as it started, and nothing switches
        // the meter off again afterwards.
        SCOPED_TRACE(meterOn ? "meter on" : "meter off");
        if (meterOn) w.ShowMeter(true);
        // Matches a single character of the script, so one Cyrillic letter anywhere in a text
        // fails it.
        const QRegularExpression cyrillic(QStringLiteral("\\p{Cyrillic}"));
        for (const auto& [where, text] : ShownTexts(w))
            EXPECT_FALSE(text.contains(cyrillic))
                << where.toStdString() << ": " << text.toStdString();
    }
    // An empty caption would pass the loop above, so a few texts are also compared with their
    // exact English wording.
    EXPECT_EQ(w.btpOn->text(), QStringLiteral("Connect"));
    EXPECT_EQ(w.CheckBox5->text(), QStringLiteral("Debug"));
    EXPECT_EQ(w.ComboBox6->Items().front(), QStringLiteral("Idle"));
}

}  // namespace
}  // namespace kabinvox::testing
