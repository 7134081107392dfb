#pragma once
// Helpers for windows laid out at absolute positions, as their design gives them: exchanging two buttons, keeping
// controls at their distance to the window edges they are locked to, and the design fonts.
#include <QFont>
#include <QString>
#include <Qt>

class QWidget;

namespace UIUtility {

// Exchanges the left and top edges and the places in the tab order of two buttons; sizes, captions and the
// default and cancel roles stay with their buttons. Raises NilObjectException for a missing button.
void SwapButtonPositions(QWidget* first, QWidget* second);

// Keeps the control's distance to the given edges of the window when the window is resized: locked to left and
// right it stretches, to the right only it moves (the same vertically). The window is the widget whose client
// area the design positions are measured from; the control may sit inside a child of it (a group box). Locks are
// applied in the order they were made, so a container must be locked before the controls inside it.
void LockEdges(QWidget* control, Qt::Edges edges, QWidget* window);

// A design font: the face at the design's size in points (which the design measures at 72 per inch, so one point
// is one pixel). Where the named face is missing, the font configuration's substitute for a face of its kind
// (serif, sans serif, monospaced); "System" is the system's own face.
QFont DesignFont(const QString& face, int points, bool bold = false);
// The kind of a design face: serif for Georgia and its like, monospaced for Courier and its like, else sans serif.
QFont::StyleHint KindOfFace(const QString& face);

} // namespace UIUtility
