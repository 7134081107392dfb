#pragma once
// Helpers for windows whose controls sit at fixed places: exchanging two buttons, keeping controls at their
// distance to the window edges they are locked to, and the fonts the windows name by face and size.
#include <QFont>
#include <QString>
#include <Qt>

class QLineEdit;
class QWidget;

namespace UIUtility {

// Exchanges the left and top edges and the places in the tab order of two buttons; sizes, captions and the
// default and cancel roles stay with their buttons. Raises NilObjectException for a missing button.
void SwapButtonPositions(QWidget* first, QWidget* second);

// Keeps the control's distance to the given edges of the window when the window is resized: locked to left and
// right it stretches, to the right only it moves (the same vertically). The window is the widget whose client
// area the controls' places are measured from; the control may sit inside a child of it (a group box). Locks are
// applied in the order they were made, so a container must be locked before the controls inside it.
void LockEdges(QWidget* control, Qt::Edges edges, QWidget* window);

// The font a window names for its controls: the face at the size in points, one point to a pixel (the windows'
// places and sizes are in pixels at 72 per inch, and their texts must fit them). Where the named face is missing,
// the font configuration's substitute for a face of its kind (serif, sans serif, monospaced); "System" is the
// system's own face.
QFont LayoutFont(const QString& face, int points, bool bold = false);
// The kind of a face: serif for Georgia and its like, monospaced for Courier and its like, else sans serif.
QFont::StyleHint KindOfFace(const QString& face);

// Lets a one-line field hold a text of any length the store holds: a line edit otherwise cuts what it is given at
// 32,767 UTF-16 units, inside a character if one lies across that edge, and a save would store the cut text.
void AllowAnyLength(QLineEdit* field);

} // namespace UIUtility
