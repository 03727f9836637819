#pragma once
// The form's fonts, on Arial and Courier New or, on Linux, on the Liberation faces of their
// metrics. The form sizes a font in one of two ways: by its character height (the em size) or
// by its cell height (ascent plus descent, the line a text takes).

#include <QFont>
#include <QList>
#include <QWidget>

namespace kabinvox::ui {

// The form's face names that the panel knows; "Default", the form's name for the system's face,
// takes the face "MS Sans Serif" takes.
enum class FormFace { MsSansSerif, Courier, Default };

struct CharacterHeight {
    int pixels;
};
struct CellHeight {
    int pixels;
};

QFont FormFont(FormFace face, CharacterHeight height, bool bold = false);
// The largest pixel size whose line height is no more than the cell height: the size that
// gives the cell height exactly wherever the face has one.
QFont FormFont(FormFace face, CellHeight height, bool bold = false);

// Whether the text, in the font, fits where the control lays out its text (a label, a button,
// a check box, a group caption, an edit line): its advance across, and its drawn glyphs up and
// down, so that a line may lose the empty part below its digits.
bool TextFits(const QWidget* control, const QFont& font, const QString& text);
// The font at the largest pixel size, up to its own, at which each control's own text fits it.
QFont FittingFont(const QList<QWidget*>& controls, QFont font);
// Gives every label, button and check box under the root the size that fits its text: the
// stand-in faces are wider than the form's, so the exact metric can cut a text. The controls of
// one role share the largest size at which all of their texts fit, so that they look alike.
void FitTexts(QWidget* root, const QList<QList<QWidget*>>& roles);

}  // namespace kabinvox::ui
