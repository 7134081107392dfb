#include "shell/UIUtility.h"

#include "platform/Guard.h"
#include "platform/RuntimeException.h"

#include <QEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLineEdit>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <limits>

namespace UIUtility {
namespace {

struct Lock {
    QPointer<QWidget> control;
    Qt::Edges edges;
    // Where the lock last wanted the control (window coordinates, possibly of negative size while the window is
    // smaller than the size the controls were placed for) and where the control then really went. A widget cannot be
    // smaller than nothing, so without the wanted place a control squeezed to nothing would come back too large when
    // the window grows.
    QRect wanted;
    QRect placed;
};

// Lives as a child of the window and follows its resize events. Changes are applied as the difference to the
// last size, so other changes of a control (a button made 20 pixels high) are kept.
class EdgeLocks : public QObject {
public:
    explicit EdgeLocks(QWidget* window) : QObject(window), mWindow(window), mLastSize(window->size())
    {
        setObjectName(QStringLiteral("EdgeLocks"));
        window->installEventFilter(this);
    }

    void add(QWidget* control, Qt::Edges edges) { mLocks.append({control, edges, QRect(), QRect()}); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == mWindow && event->type() == QEvent::Resize)
            Guard::run("EdgeLocks::apply", [this] { apply(); });
        return false;
    }

private:
    void apply()
    {
        const QSize size = mWindow->size();
        const int dw = size.width() - mLastSize.width();
        const int dh = size.height() - mLastSize.height();
        mLastSize = size;
        if (dw == 0 && dh == 0)
            return;
        // Work out every new place in window coordinates before moving anything, since moving a container
        // moves what lies inside it.
        // A control moved or resized by other code since the last resize starts from where it is now.
        for (Lock& lock : mLocks) {
            if (!lock.control)
                continue;
            const QRect now = placeOf(lock.control);
            QRect r = now == lock.placed ? lock.wanted : now;
            stretch(r, lock.edges, dw, dh);
            lock.wanted = r;
        }
        for (Lock& lock : mLocks) {
            QWidget* control = lock.control;
            if (!control)
                continue;
            QRect r = lock.wanted;
            r.setSize(r.size().expandedTo(QSize(0, 0)));
            QWidget* parent = control->parentWidget();
            if (parent && parent != mWindow)
                r.translate(-parent->mapTo(mWindow, QPoint(0, 0)));
            control->setGeometry(r);
        }
        for (Lock& lock : mLocks) {
            if (lock.control)
                lock.placed = placeOf(lock.control);
        }
    }

    QRect placeOf(const QWidget* control) const { return {control->mapTo(mWindow, QPoint(0, 0)), control->size()}; }

    static void stretch(QRect& r, Qt::Edges edges, int dw, int dh)
    {
        if (edges & Qt::RightEdge) {
            if (edges & Qt::LeftEdge)
                r.setWidth(r.width() + dw);
            else
                r.translate(dw, 0);
        }
        if (edges & Qt::BottomEdge) {
            if (edges & Qt::TopEdge)
                r.setHeight(r.height() + dh);
            else
                r.translate(0, dh);
        }
    }

    QWidget* mWindow;
    QSize mLastSize;
    QList<Lock> mLocks;
};

void requireWidget(const QWidget* w)
{
    if (!w)
        throw NilObjectException(QStringLiteral("No control."));
}

} // namespace

void SwapButtonPositions(QWidget* first, QWidget* second)
{
    requireWidget(first);
    requireWidget(second);
    const QPoint firstPos = first->pos();
    first->move(second->pos());
    second->move(firstPos);
    // Qt keeps the tab order as a chain; exchanging the two links exchanges the places. Adjacent buttons need
    // their order set the other way round directly.
    if (first->nextInFocusChain() == second) {
        QWidget::setTabOrder(second, first);
        return;
    }
    if (second->nextInFocusChain() == first) {
        QWidget::setTabOrder(first, second);
        return;
    }
    QWidget* beforeFirst = first->previousInFocusChain();
    QWidget* beforeSecond = second->previousInFocusChain();
    QWidget::setTabOrder(beforeSecond, first);
    QWidget::setTabOrder(beforeFirst, second);
}

void AllowAnyLength(QLineEdit* field)
{
    if (!field)
        throw NilObjectException(QStringLiteral("No field."));
    field->setMaxLength(std::numeric_limits<int>::max());
}

void LockEdges(QWidget* control, Qt::Edges edges, QWidget* window)
{
    requireWidget(control);
    requireWidget(window);
    auto* locks = window->findChild<EdgeLocks*>(QStringLiteral("EdgeLocks"), Qt::FindDirectChildrenOnly);
    if (!locks)
        locks = new EdgeLocks(window);
    locks->add(control, edges);
}

QFont::StyleHint KindOfFace(const QString& face)
{
    static const QStringList serifs = {QStringLiteral("Georgia"), QStringLiteral("Times New Roman"),
                                       QStringLiteral("Times"), QStringLiteral("Cambria"),
                                       QStringLiteral("Book Antiqua"), QStringLiteral("Palatino Linotype")};
    static const QStringList monospaced = {QStringLiteral("Courier New"), QStringLiteral("Courier"),
                                           QStringLiteral("Consolas"), QStringLiteral("Monaco")};
    if (serifs.contains(face, Qt::CaseInsensitive))
        return QFont::Serif;
    if (monospaced.contains(face, Qt::CaseInsensitive))
        return QFont::Monospace;
    return QFont::SansSerif;
}

QFont LayoutFont(const QString& face, int points, bool bold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    if (QFontDatabase::hasFamily(face)) {
        font.setFamily(face);
    } else if (!face.isEmpty() && face != QLatin1String("System")) {
        // A missing face becomes what the font configuration puts in its place for a face of its kind (a serif
        // for Georgia), named by the family actually found, so the choice can be seen and stays stable.
        QFont wanted(face);
        wanted.setStyleHint(KindOfFace(face));
        wanted.setPixelSize(points);
        font.setFamily(QFontInfo(wanted).family());
    }
    font.setPixelSize(points);
    font.setBold(bold);
    return font;
}

} // namespace UIUtility
