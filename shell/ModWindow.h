#pragma once
// Window placement helpers: uniform push-button height, keeping a window on a screen, placing a dialog over the
// window that opens it. The geometry itself is done by pure functions on rectangles (left, top, width, height of
// a window's client area in global coordinates) so it can be checked without a screen.
#include <QList>
#include <QPoint>
#include <QRect>

class QWidget;

namespace ModWindow {

// Both corners (left, top) and (left + width, top + height) lie inside rect; its right and bottom edges count
// as inside, so a window exactly the size of a screen lies on that screen.
bool IsWindowWithinRect(const QRect& window, const QRect& rect);
// Index of the screen whose centre is nearest the window's centre; the earlier of two equal ones; 0 for none.
int GetClosestScreenToWindow(const QRect& window, const QList<QRect>& screens);
// Where the window goes so that it lies on a screen: unchanged when it lies wholly on one of them (or there is
// none), otherwise moved, keeping its size, onto the nearest screen and at least menuBarHeight below its top.
QRect WindowRectWithinScreens(const QRect& window, const QList<QRect>& screens, int menuBarHeight);
// Top-left corner of a window centred horizontally over its parent, its centre a third of the way down.
QPoint PositionOnParent(const QRect& window, const QRect& parent);

// The widget forms.
void FixPushButtonHeights(QWidget* window);
void FixWindowToBeWithinScreenBounds(QWidget* window);
void MoveWindowToBeOnParentWindow(QWidget* window, QWidget* parent);
// The height of the system's top bar on the primary screen (the part of the screen above its usable area);
// 0 without a screen.
int MenuBarHeight();
// The screens' whole rectangles in the platform's order.
QList<QRect> ScreenRects();

} // namespace ModWindow
