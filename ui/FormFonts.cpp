#include "ui/FormFonts.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionFrame>
#include <algorithm>

#include "ui/Widgets.h"

namespace kabinvox::ui {

namespace {

// The faces that take the form's, by the system's names. Liberation Sans and Liberation Mono
// have the metrics of Arial and Courier New, so that the sizes taken from them hold on both
// systems. Windows' own outline of MS Sans Serif, "Microsoft Sans Serif", has metrics of its
// own that no face on Linux shares.
struct Faces {
    const char* sans;
    const char* mono;
};
#ifdef Q_OS_WIN
constexpr Faces kFaces{"Arial", "Courier New"};
#else
constexpr Faces kFaces{"Liberation Sans", "Liberation Mono"};
#endif

QFont FaceFont(FormFace face, bool bold) {
    QFont font;
    switch (face) {
        case FormFace::Courier:
            font.setFamily(QString::fromLatin1(kFaces.mono));
            font.setStyleHint(QFont::TypeWriter);
            break;
        case FormFace::MsSansSerif:
        case FormFace::Default:
            font.setFamily(QString::fromLatin1(kFaces.sans));
            font.setStyleHint(QFont::SansSerif);
            break;
    }
    font.setBold(bold);
    return font;
}

// Where a control lays out a text, in its own coordinates, and how.
struct TextPlace {
    QRect area;
    int flags = 0;
};

TextPlace PlaceOfText(const QWidget* control, const QString& text) {
    if (const auto* group = qobject_cast<const FormGroupBox*>(control)) {
        // The caption ends before the frame's right-hand lines.
        const QRect caption = group->CaptionRect();
        return {QRect(caption.left(), 0, group->width() - 2 - caption.left(), caption.height()),
                Qt::AlignLeft | Qt::AlignTop};
    }
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return {label->contentsRect(),
                static_cast<int>(label->alignment()) | (label->wordWrap() ? Qt::TextWordWrap : 0)};
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = text;
        if (qobject_cast<const QCheckBox*>(button) != nullptr)
            return {button->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, button),
                    Qt::AlignLeft | Qt::AlignVCenter};
        if (const auto* push = qobject_cast<const QPushButton*>(button); push && push->isFlat())
            option.features |= QStyleOptionButton::Flat;
        return {button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button),
                Qt::AlignCenter};
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(control)) {
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect contents =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit) -
            edit->textMargins();
        // The edit line keeps two pixels beside its text and one above and below.
        return {contents.adjusted(2, 1, -2, -1), Qt::AlignLeft | Qt::AlignVCenter};
    }
    return {control->rect(), Qt::AlignLeft | Qt::AlignTop};
}

// The texts of controls without children of their own, whose font reaches no other control.
QString TextOf(const QWidget* control) {
    if (const auto* label = qobject_cast<const QLabel*>(control)) return label->text();
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) return button->text();
    return {};
}

}  // namespace

QFont FormFont(FormFace face, CharacterHeight height, bool bold) {
    QFont font = FaceFont(face, bold);
    font.setPixelSize(height.pixels);
    return font;
}

QFont FormFont(FormFace face, CellHeight height, bool bold) {
    QFont font = FaceFont(face, bold);
    for (int pixels = height.pixels; pixels > 1; --pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() <= height.pixels) break;
    }
    return font;
}

bool TextFits(const QWidget* control, const QFont& font, const QString& text) {
    const TextPlace place = PlaceOfText(control, text);
    const QFontMetrics metrics(font);
    const QRect lines = metrics.boundingRect(place.area, place.flags, text);
    const QRect ink = metrics.tightBoundingRect(text);
    const int inkTop = lines.top() + metrics.ascent() + ink.top();
    const int inkBottom = lines.bottom() + 1 - metrics.descent() + ink.bottom();
    return lines.width() <= place.area.width() && inkTop >= place.area.top() &&
           inkBottom <= place.area.bottom();
}

QFont FittingFont(const QList<QWidget*>& controls, QFont font) {
    font.setPixelSize(QFontInfo(font).pixelSize());
    const auto fits = [&] {
        return std::ranges::all_of(controls, [&](const QWidget* control) {
            return TextFits(control, font, TextOf(control));
        });
    };
    while (!fits() && font.pixelSize() > 1) font.setPixelSize(font.pixelSize() - 1);
    return font;
}

void FitTexts(QWidget* root, const QList<QList<QWidget*>>& roles) {
    QList<QList<QWidget*>> groups = roles;
    for (QWidget* control : root->findChildren<QWidget*>()) {
        const bool inRole = std::ranges::any_of(
            roles, [&](const QList<QWidget*>& role) { return role.contains(control); });
        if (!inRole && !TextOf(control).isEmpty()) groups.push_back({control});
    }
    for (const QList<QWidget*>& group : groups) {
        const auto cut = [](const QWidget* control) {
            return !TextFits(control, control->font(), TextOf(control));
        };
        if (group.isEmpty() || !std::ranges::any_of(group, cut)) continue;
        const QFont font = FittingFont(group, group.front()->font());
        for (QWidget* control : group) control->setFont(font);
    }
}

}  // namespace kabinvox::ui
