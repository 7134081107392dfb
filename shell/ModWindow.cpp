/*
 * Calculates window positions from plain rectangles and applies them to widgets. The widget
 * functions read the current geometry, hand it to the rectangle functions together with the
 * screens or the parent, and set the result. A null window raises NilObjectException, except in
 * MoveWindowToBeOnParentWindow(), which catches it and does nothing.
 */
#include "shell/ModWindow.h"

#include "platform/RuntimeException.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <cmath>

namespace ModWindow {
namespace {

bool contains(const QRect& rect, int x, int y)
{
    // Not QRect::right(), which is one less than x + width. For a screen at 0 that is 1920 wide
    // this gives 1920, and a window of the same width ends exactly there and still counts as
    // inside.
    const int right = rect.x() + rect.width();
    const int bottom = rect.y() + rect.height();
    return x >= rect.x() && x <= right && y >= rect.y() && y <= bottom;
}

QPoint centre(const QRect& r)
{
    return QPoint(static_cast<int>(r.x() + r.width() / 2.0), static_cast<int>(r.y() + r.height() / 2.0));
}

// A tool button standing on its own is the kind of button that other toolkits call a bevel button; the tool
// buttons of a toolbar belong to the toolbar and keep its height.
bool isBevelButton(const QWidget* w)
{
    return qobject_cast<const QToolButton*>(w) && !qobject_cast<const QToolBar*>(w->parentWidget());
}

void requireWindow(const QWidget* window)
{
    if (!window)
        throw NilObjectException(QStringLiteral("No window."));
}

} // namespace

bool IsWindowWithinRect(const QRect& window, const QRect& rect)
{
    return contains(rect, window.x(), window.y())
           && contains(rect, window.x() + window.width(), window.y() + window.height());
}

int GetClosestScreenToWindow(const QRect& window, const QList<QRect>& screens)
{
    const QPoint c = centre(window);
    // Also a limit: a screen whose centre is a million or more away is never chosen, and index 0
    // stands.
    double best = 1000000.0;
    int index = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const QPoint s = centre(screens.at(i));
        const double dx = s.x() - c.x();
        const double dy = s.y() - c.y();
        const double distance = std::sqrt(dx * dx + dy * dy);
        // Strictly less, so the earlier of two equally distant screens is kept.
        if (distance < best) {
            best = distance;
            index = i;
        }
    }
    return index;
}

QRect WindowRectWithinScreens(const QRect& window, const QList<QRect>& screens, int menuBarHeight)
{
    for (const QRect& screen : screens) {
        if (IsWindowWithinRect(window, screen))
            return window;
    }
    // With no screen there is nowhere to move to: the window stays where it is.
    if (screens.isEmpty())
        return window;
    const QRect target = screens.at(GetClosestScreenToWindow(window, screens));
    // The move functions shift the rectangle and keep its size, where setLeft() or setTop() would
    // resize it. Example: screen 0, 0, 1920 x 1080, bar height 25, window 1800, -10, 400 x 300.
    // The top becomes 25, the right edge at 2200 is too far, so the left becomes 1520.
    QRect moved = window;
    const int targetRight = target.x() + target.width();
    const int targetBottom = target.y() + target.height();
    if (moved.x() < target.x())
        moved.moveLeft(target.x());
    if (moved.y() - menuBarHeight < target.y())
        moved.moveTop(target.y() + menuBarHeight);
    if (targetRight < moved.x() + moved.width())
        moved.moveLeft(targetRight - moved.width());
    if (targetBottom < moved.y() + moved.height())
        moved.moveTop(targetBottom - moved.height());
    return moved;
}

QPoint PositionOnParent(const QRect& window, const QRect& parent)
{
    const int left = static_cast<int>(parent.x() + parent.width() / 2.0 - window.width() / 2.0);
    // Parent 100, 100, 900 x 600 and window 300 x 200 give left 400 and top 200. With a window 500
    // high the top would be 50, above the parent, so it becomes 120.
    int top = static_cast<int>(parent.y() + parent.height() / 3.0 - window.height() / 2.0);
    if (top < parent.y())
        top = parent.y() + 20;
    return QPoint(left, top);
}

void FixPushButtonHeights(QWidget* window)
{
    requireWindow(window);
    const QList<QAbstractButton*> buttons = window->findChildren<QAbstractButton*>();
    for (QAbstractButton* b : buttons) {
        // Check boxes and radio buttons are QAbstractButtons too and keep their height.
        if (qobject_cast<QPushButton*>(b) || isBevelButton(b)) {
            const QRect g = b->geometry();
            b->setGeometry(g.x(), g.y(), g.width(), 20);
        }
    }
}

QList<QRect> ScreenRects()
{
    QList<QRect> rects;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (const QScreen* s : screens)
        rects.append(s->geometry());
    return rects;
}

int MenuBarHeight()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return 0;
    // With the screen's top at 0 and its usable area starting at 25, this is 25; with a bar at the
    // bottom only, it is 0.
    return qMax(0, screen->availableGeometry().top() - screen->geometry().top());
}

void FixWindowToBeWithinScreenBounds(QWidget* window)
{
    requireWindow(window);
    const QRect now = window->geometry();
    const QRect moved = WindowRectWithinScreens(now, ScreenRects(), MenuBarHeight());
    if (moved != now)
        window->setGeometry(moved);
}

void MoveWindowToBeOnParentWindow(QWidget* window, QWidget* parent)
{
    // Placing a dialog is a courtesy: a missing window or parent leaves the dialog where it is.
    try {
        requireWindow(window);
        requireWindow(parent);
        const QPoint p = PositionOnParent(window->geometry(), parent->geometry());
        window->setGeometry(QRect(p, window->geometry().size()));
    } catch (const RuntimeException&) {
    }
}

} // namespace ModWindow
