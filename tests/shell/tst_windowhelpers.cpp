/*
 * Checks the rules that place windows on screens and over parents, the helpers that resize, swap
 * and anchor controls, the choice of a layout font, and the question asked before another
 * program's change is replaced. The placement rules are called on plain rectangles with made-up
 * screens, so their results do not depend on the display. The edge-lock tests show real windows
 * instead and wait for the geometry to settle. Expected rectangles are written out as numbers, so
 * a changed margin or rounding shows up here.
 */
#include "platform/Dialogs.h"
#include "platform/RuntimeException.h"
#include "shell/ModWindow.h"
#include "shell/OtherChange.h"
#include "shell/UIUtility.h"
#include "tests/support/TestSupport.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QWidget>
#include <QFontDatabase>
#include <QFontInfo>
#include <QtTest>

class TestWindowHelpers : public QObject {
    Q_OBJECT
private slots:
    void withinRect_data();
    void withinRect();
    void closestScreen_data();
    void closestScreen();
    void keepOnScreens_data();
    void keepOnScreens();
    void positionOnParent_data();
    void positionOnParent();
    void moveWindowOverParent();
    void moveWithoutParentKeepsPlace();
    void pushButtonHeights();
    void swapTwiceRestores();
    void swapExchangesTabOrder();
    void edgeLocksFollowResize();
    void layoutFontFallsBack_data();
    void edgeLocksSurviveSqueezing();
    void layoutFontFallsBack();
    void otherProgramsValuesShownSafely_data();
    void otherProgramsValuesShownSafely();
};

void TestWindowHelpers::withinRect_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<bool>("within");
    QTest::newRow("inside") << QRect(100, 100, 760, 420) << true;
    // Touching all four edges still counts as within.
    QTest::newRow("exactly the screen") << QRect(0, 0, 1920, 1080) << true;
    QTest::newRow("top under menu bar still inside") << QRect(10, 0, 200, 200) << true;
    // The right edge would be at 1500 + 760 = 2260, beyond 1920. One side outside is enough to
    // fail.
    QTest::newRow("right part beyond") << QRect(1500, 100, 760, 420) << false;
    QTest::newRow("above") << QRect(100, -5, 100, 100) << false;
    QTest::newRow("bottom beyond") << QRect(100, 1000, 100, 100) << false;
}

void TestWindowHelpers::withinRect()
{
    QFETCH(QRect, window);
    QFETCH(bool, within);
    QCOMPARE(ModWindow::IsWindowWithinRect(window, QRect(0, 0, 1920, 1080)), within);
}

void TestWindowHelpers::closestScreen_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<int>("index");
    // The centres are (500, 400) and (1500, 400); distance is measured from centre to centre.
    const QList<QRect> two = {QRect(0, 0, 1000, 800), QRect(1000, 0, 1000, 800)};
    QTest::newRow("left") << QRect(-500, 100, 200, 200) << two << 0;
    QTest::newRow("right") << QRect(2500, 100, 200, 200) << two << 1;
    // The window's centre (1000, 400) lies as far from both screens' centres: the first wins.
    QTest::newRow("tie goes to the first") << QRect(900, 300, 200, 200) << two << 0;
    // Index 0 comes back even for an empty list, so a caller has to check that there is a screen
    // before using it.
    QTest::newRow("no screen") << QRect(0, 0, 10, 10) << QList<QRect>() << 0;
    // The second screen is 20 pixels nearer, yet 0 is expected: at about five million pixels
    // neither screen is accepted, and the result stays at the first.
    QTest::newRow("all too far") << QRect(5000000, 0, 10, 10) << QList<QRect>{QRect(0, 0, 10, 10), QRect(20, 0, 10, 10)}
                                 << 0;
}

void TestWindowHelpers::closestScreen()
{
    QFETCH(QRect, window);
    QFETCH(QList<QRect>, screens);
    QFETCH(int, index);
    QCOMPARE(ModWindow::GetClosestScreenToWindow(window, screens), index);
}

void TestWindowHelpers::keepOnScreens_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QList<QRect>>("screens");
    QTest::addColumn<QRect>("expected");
    const QList<QRect> one = {QRect(0, 0, 1920, 1080)};
    const QList<QRect> two = {QRect(0, 0, 1920, 1080), QRect(1920, 0, 1280, 1024)};
    QTest::newRow("wholly on a screen stays, even under the menu bar") << QRect(100, 0, 760, 420) << one
                                                                        << QRect(100, 0, 760, 420);
    QTest::newRow("on the second screen stays") << QRect(2000, 100, 760, 420) << two << QRect(2000, 100, 760, 420);
    // 1920 - 760 = 1160 for x; y already fits and stays at 300.
    QTest::newRow("right part beyond moves left only") << QRect(1500, 300, 760, 420) << one
                                                       << QRect(1160, 300, 760, 420);
    // The second screen is nearest. Its right edge is at 1920 + 1280 = 3200, so x becomes 3200 -
    // 760 = 2440; y is raised to the menu bar's 25.
    QTest::newRow("detached screen: onto the nearest, below the menu bar")
        << QRect(4000, -600, 760, 420) << two << QRect(2440, 25, 760, 420);
    // 1920 - 2000 = -80: when the width cannot fit, it is the left part that hangs off the screen.
    QTest::newRow("wider than the screen: right edge on the screen's")
        << QRect(-50, 100, 2000, 400) << one << QRect(-80, 100, 2000, 400);
    // 1080 - 1200 = -120: the bottom edge wins over the menu bar limit, so the top ends up above
    // the screen.
    QTest::newRow("taller than the screen: bottom on the screen's")
        << QRect(10, 10, 400, 1200) << one << QRect(10, -120, 400, 1200);
    QTest::newRow("no screen: nothing moves") << QRect(-9000, -9000, 760, 420) << QList<QRect>()
                                              << QRect(-9000, -9000, 760, 420);
}

void TestWindowHelpers::keepOnScreens()
{
    QFETCH(QRect, window);
    QFETCH(QList<QRect>, screens);
    QFETCH(QRect, expected);
    // 25 is the menu bar height. It limits a window that has to be moved; one that is already
    // wholly on a screen may keep a smaller y.
    QCOMPARE(ModWindow::WindowRectWithinScreens(window, screens, 25), expected);
}

void TestWindowHelpers::positionOnParent_data()
{
    QTest::addColumn<QRect>("window");
    QTest::addColumn<QRect>("parent");
    QTest::addColumn<QPoint>("expected");
    // Centred across: 100 + (900 - 300) / 2 = 400. The height of 200 is below two thirds of the
    // parent's 600, so the ordinary vertical rule applies.
    QTest::newRow("worked example") << QRect(0, 0, 300, 200) << QRect(100, 100, 900, 600) << QPoint(400, 200);
    // 500 is more than two thirds of 600, which is 400, so y is 100 + 20 = 120; x is centred as
    // before.
    QTest::newRow("taller than two thirds: 20 below the parent's top")
        << QRect(0, 0, 300, 500) << QRect(100, 100, 900, 600) << QPoint(400, 120);
}

void TestWindowHelpers::positionOnParent()
{
    QFETCH(QRect, window);
    QFETCH(QRect, parent);
    QFETCH(QPoint, expected);
    QCOMPARE(ModWindow::PositionOnParent(window, parent), expected);
}

void TestWindowHelpers::moveWindowOverParent()
{
    QWidget parent;
    parent.setGeometry(100, 100, 900, 600);
    QWidget dialog;
    dialog.setGeometry(0, 0, 300, 200);
    // The same numbers as the first row above, now applied to widgets: the position changes, the
    // size does not.
    ModWindow::MoveWindowToBeOnParentWindow(&dialog, &parent);
    QCOMPARE(dialog.geometry(), QRect(400, 200, 300, 200));
}

void TestWindowHelpers::moveWithoutParentKeepsPlace()
{
    QWidget dialog;
    dialog.setGeometry(30, 40, 300, 200);
    // A null on either side is accepted and moves nothing, unlike the button helpers below, which
    // throw.
    ModWindow::MoveWindowToBeOnParentWindow(&dialog, nullptr);
    ModWindow::MoveWindowToBeOnParentWindow(nullptr, &dialog);
    QCOMPARE(dialog.geometry(), QRect(30, 40, 300, 200));
}

void TestWindowHelpers::pushButtonHeights()
{
    QWidget window;
    auto* push = new QPushButton(QStringLiteral("OK"), &window);
    push->setGeometry(10, 10, 80, 22);
    auto* bevel = new QToolButton(&window);
    bevel->setGeometry(100, 10, 30, 30);
    auto* check = new QCheckBox(QStringLiteral("Check"), &window);
    check->setGeometry(10, 50, 100, 24);
    auto* toolbar = new QToolBar(&window);
    toolbar->setGeometry(0, 100, 300, 40);
    auto* toolButton = new QToolButton(toolbar);
    toolButton->setGeometry(0, 0, 40, 38);

    ModWindow::FixPushButtonHeights(&window);
    // Only the height changes, to 20; the corner and the width stay.
    QCOMPARE(push->geometry(), QRect(10, 10, 80, 20));
    QCOMPARE(bevel->geometry(), QRect(100, 10, 30, 20));
    QCOMPARE(check->geometry(), QRect(10, 50, 100, 24));
    // A tool button inside a toolbar keeps its 38, while the one placed directly on the window was
    // cut to 20.
    QCOMPARE(toolButton->height(), 38);
    QVERIFY_THROWS_EXCEPTION(NilObjectException, ModWindow::FixPushButtonHeights(nullptr));
}

void TestWindowHelpers::swapTwiceRestores()
{
    QWidget window;
    auto* ok = new QPushButton(QStringLiteral("OK"), &window);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), &window);
    ok->setGeometry(10, 10, 80, 20);
    cancel->setGeometry(200, 12, 90, 22);
    UIUtility::SwapButtonPositions(ok, cancel);
    // The top left corners are exchanged, not the rectangles: each button keeps its own size and
    // caption.
    QCOMPARE(ok->geometry(), QRect(200, 12, 80, 20));
    QCOMPARE(cancel->geometry(), QRect(10, 10, 90, 22));
    QCOMPARE(ok->text(), QStringLiteral("OK"));
    UIUtility::SwapButtonPositions(ok, cancel);
    QCOMPARE(ok->geometry(), QRect(10, 10, 80, 20));
    QCOMPARE(cancel->geometry(), QRect(200, 12, 90, 22));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, UIUtility::SwapButtonPositions(ok, nullptr));
}

namespace {
// Lists count widgets in tab order, starting with first. The chain is a ring that also contains
// the window, so the walk is ended by the count; there is no null at its end.
QList<QWidget*> focusOrder(QWidget* first, int count)
{
    QList<QWidget*> order{first};
    for (QWidget* w = first->nextInFocusChain(); order.size() < count; w = w->nextInFocusChain())
        order.append(w);
    return order;
}
} // namespace

void TestWindowHelpers::swapExchangesTabOrder()
{
    QWidget window;
    auto* a = new QPushButton(QStringLiteral("a"), &window);
    auto* b = new QPushButton(QStringLiteral("b"), &window);
    auto* c = new QPushButton(QStringLiteral("c"), &window);
    auto* d = new QPushButton(QStringLiteral("d"), &window);
    // Sets the starting order a, b, c, d explicitly, so the comparisons below do not rest on the
    // order of creation.
    QWidget::setTabOrder(a, b);
    QWidget::setTabOrder(b, c);
    QWidget::setTabOrder(c, d);

    UIUtility::SwapButtonPositions(b, d); // apart
    QCOMPARE(focusOrder(a, 4), (QList<QWidget*>{a, d, c, b}));
    // Neighbours are a case of their own: each is next to the other in the chain, so putting each
    // button simply between the other's old neighbours would link a button to itself.
    UIUtility::SwapButtonPositions(d, c); // neighbours
    QCOMPARE(focusOrder(a, 4), (QList<QWidget*>{a, c, d, b}));
    // The swaps are undone last one first: a, c, d, b becomes a, d, c, b and then a, b, c, d.
    UIUtility::SwapButtonPositions(d, c);
    UIUtility::SwapButtonPositions(b, d);
    QCOMPARE(focusOrder(a, 4), (QList<QWidget*>{a, b, c, d}));
}

void TestWindowHelpers::edgeLocksFollowResize()
{
    QWidget window;
    window.resize(760, 420);
    auto* stretch = new QWidget(&window);
    stretch->setGeometry(190, 13, 353, 20);
    auto* right = new QPushButton(&window);
    right->setGeometry(663, 13, 80, 22);
    auto* box = new QGroupBox(&window);
    box->setGeometry(525, 102, 218, 298);
    auto* inBox = new QPushButton(box);
    // Written as window coordinates minus the box's corner, because a child's geometry is relative
    // to its parent: (115, 200) in the box is (640, 302) in the window.
    inBox->setGeometry(640 - 525, 302 - 102, 94, 22);
    auto* fixed = new QWidget(&window);
    fixed->setGeometry(20, 14, 158, 20);
    // The locks come after the geometries are set, since the distances to the window's edges are
    // taken from where the controls stand now, at 760 by 420.
    UIUtility::LockEdges(stretch, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge, &window);
    UIUtility::LockEdges(right, Qt::TopEdge | Qt::RightEdge, &window);
    UIUtility::LockEdges(box, Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, &window);
    // Locked to the window although its parent is the box, which moves and grows itself. The box's
    // own movement must not be added a second time.
    UIUtility::LockEdges(inBox, Qt::RightEdge | Qt::BottomEdge, &window);
    UIUtility::LockEdges(fixed, Qt::LeftEdge | Qt::TopEdge, &window);

    // A change made after the lock (a button made 20 high) is kept through resizes.
    right->resize(80, 20);
    window.resize(900, 500);
    QCoreApplication::sendPostedEvents();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A window manager may change the size while showing the window, so it is asked for again
    // before anything is compared.
    window.resize(900, 500);
    // The window is 140 wider and 80 higher. Held on both sides, this control grows from 353 to
    // 493.
    QTRY_COMPARE_WITH_TIMEOUT(stretch->geometry(), QRect(190, 13, 493, 20), TestSupport::kPatienceMs);
    QCOMPARE(right->geometry(), QRect(803, 13, 80, 20));
    // Held at the right, it moves by 140 to 665; held at top and bottom, it grows by 80 to 378.
    QCOMPARE(box->geometry(), QRect(665, 102, 218, 378));
    // (640 + 140, 302 + 80). Inside the box, x stays at 115, as the box has made that move
    // already, and y goes from 200 to 280.
    QCOMPARE(inBox->mapTo(&window, QPoint(0, 0)), QPoint(780, 382));
    QCOMPARE(fixed->geometry(), QRect(20, 14, 158, 20));
    window.resize(760, 420);
    QTRY_COMPARE_WITH_TIMEOUT(inBox->mapTo(&window, QPoint(0, 0)), QPoint(640, 302), TestSupport::kPatienceMs);
    QCOMPARE(right->geometry(), QRect(663, 13, 80, 20));
}

// A window made smaller than its controls fit (a dialog that may be lowered to 64 pixels) squeezes them as far as
// they go (a control with a minimum height stops there); growing it again must bring each back to its place, not
// to a size that keeps what the minimum held back.
void TestWindowHelpers::edgeLocksSurviveSqueezing()
{
    QWidget window;
    window.resize(579, 370);
    auto* area = new QWidget(&window);
    area->setGeometry(20, 78, 547, 238);
    // The lower limit that makes the squeeze lose height which plain differences could not give
    // back.
    area->setMinimumHeight(30);
    auto* button = new QPushButton(&window);
    button->setGeometry(487, 328, 80, 22);
    UIUtility::LockEdges(area, Qt::LeftEdge | Qt::TopEdge | Qt::RightEdge | Qt::BottomEdge, &window);
    UIUtility::LockEdges(button, Qt::RightEdge | Qt::BottomEdge, &window);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.resize(300, 64);
    // The margins are 579 - 20 - 547 = 12 at the right and 370 - 78 - 238 = 54 at the bottom. The
    // width becomes 300 - 20 - 12 = 268; the height would be 64 - 78 - 54 = -68 and stops at 30.
    QTRY_COMPARE_WITH_TIMEOUT(area->size(), QSize(268, 30), TestSupport::kPatienceMs);
    window.resize(579, 370);
    // Adding the window's growth of 306 to the held 30 would give 336; the expected 238 requires
    // the place before the squeeze to be remembered.
    QTRY_COMPARE_WITH_TIMEOUT(area->geometry(), QRect(20, 78, 547, 238), TestSupport::kPatienceMs);
    QCOMPARE(button->geometry(), QRect(487, 328, 80, 22));

    // Moved by other code while squeezed: it goes on from its new place.
    window.resize(579, 64);
    // Waits until the squeeze has been applied; moved earlier, the control would not yet be in its
    // squeezed state.
    QTRY_COMPARE_WITH_TIMEOUT(area->height(), 30, TestSupport::kPatienceMs);
    area->move(30, 40);
    window.resize(579, 370);
    // The move makes the present geometry the new starting point, so this time the growth is added
    // to the squeezed height: 30 + 306 = 336.
    QTRY_COMPARE_WITH_TIMEOUT(area->geometry(), QRect(30, 40, 547, 336), TestSupport::kPatienceMs);
}

void TestWindowHelpers::layoutFontFallsBack_data()
{
    QTest::addColumn<QString>("face");
    QTest::addColumn<QString>("kind"); // the generic family whose substitute stands in for a missing face
    QTest::newRow("serif face") << QStringLiteral("Georgia") << QStringLiteral("serif");
    QTest::newRow("sans face") << QStringLiteral("Segoe UI") << QStringLiteral("sans-serif");
    QTest::newRow("monospaced face") << QStringLiteral("Courier New") << QStringLiteral("monospace");
    // A face whose kind is not known counts as sans-serif.
    QTest::newRow("unknown face") << QStringLiteral("No Such Face Tessaline") << QStringLiteral("sans-serif");
}

void TestWindowHelpers::layoutFontFallsBack()
{
    QFETCH(QString, face);
    QFETCH(QString, kind);
    const QFont font = UIUtility::LayoutFont(face, 12, true);
    QVERIFY(font.bold());
    QCOMPARE(font.pixelSize(), 12);
    // Which half of the test runs depends on the fonts installed: with the face present, no
    // substitute may be used and the rest does not apply.
    if (QFontDatabase::hasFamily(face)) {
        QCOMPARE(font.family(), face);
        return;
    }
    // The font configuration's stand-in for a face of that kind (a serif for Georgia), not the system face.
    QFont generic(kind);
    // The same hint as the face's kind, so that Qt looks for the expected substitute in the same
    // way.
    generic.setStyleHint(UIUtility::KindOfFace(face));
    QCOMPARE(font.family(), QFontInfo(generic).family());
    // The family must already be the name of a real font: resolving it again gives the same name.
    QCOMPARE(QFontInfo(font).family(), font.family());
}

void TestWindowHelpers::otherProgramsValuesShownSafely_data()
{
    QTest::addColumn<QString>("theirs");
    QTest::addColumn<QString>("shownStart"); // how the value's line begins
    QTest::addColumn<bool>("isolated");      // wrapped in FSI ... PDI
    QTest::addColumn<bool>("cut");           // shortened, ending in an ellipsis

    QTest::newRow("plain") << QStringLiteral("Other text") << QStringLiteral("Content: \u201COther text\u201D") << false
                           << false;
    // The pair \r\n counts as one break, and the paragraph separator U+2029 as another; each
    // becomes a single space.
    QTest::newRow("several lines on one")
        << QStringLiteral("one\r\ntwo\u2029three") << QStringLiteral("Content: \u201Cone two three") << false << false;
    // U+202E would turn round the text after it. The isolate marks U+2068 and U+2069 confine that
    // to the value.
    QTest::newRow("a direction override kept to itself")
        << QStringLiteral("abc\u202Edef") << QStringLiteral("Content: \u201C\u2068abc") << true << false;
    // 1 << 20 is 1,048,576 characters, far beyond what the question shows.
    QTest::newRow("a megabyte") << QString(1 << 20, QLatin1Char('x')) << QStringLiteral("Content: \u201Cxxx") << false
                                << true;
}

// The question before a save replaces another program's change shows that program's value on one line, shortened,
// and unable to reorder the text around it; Cancel, which keeps the user's text unsaved, is the default.
void TestWindowHelpers::otherProgramsValuesShownSafely()
{
    QFETCH(QString, theirs);
    QFETCH(QString, shownStart);
    QFETCH(bool, isolated);
    QFETCH(bool, cut);
    Dialogs::ScopedRecordingDialogs dialogs;
    // The answer has to be set beforehand, because the question is put and answered within the
    // AskReplace() call.
    dialogs->setNextAnswer(Dialogs::Choice::Action);

    // Returns true because the answer given was the action.
    QVERIFY(OtherChange::AskReplace(nullptr, QStringLiteral("Title"), QStringLiteral("Changed elsewhere."),
                                    {{QStringLiteral("Content:"), theirs}}));

    QCOMPARE(dialogs->shown.size(), 1);
    const Dialogs::MessageBox& box = dialogs->shown.first().message;
    QCOMPARE(box.defaultChoice, Dialogs::Choice::Cancel);
    QCOMPARE(box.actionCaption, OtherChange::kReplace());
    // Takes the text up to the first line break. A break left in the value would end the line
    // early, and the comparison with the joined text would fail.
    const QString line = box.explanation.section(u'\n', 0, 0);
    QVERIFY2(line.startsWith(shownStart), qPrintable(line.left(80)));
    // The 40 leaves room for what stands around the value: the label, the quotes, the isolate
    // marks and the ellipsis.
    QVERIFY(line.size() <= OtherChange::kShownLength + 40);
    // Both marks are needed: an isolate that is never closed would run on to the end of its
    // paragraph.
    QCOMPARE(line.contains(QChar(0x2068)) && line.contains(QChar(0x2069)), isolated);
    // The ellipsis stands inside the closing quote, as part of the shortened value.
    QCOMPARE(line.endsWith(QStringLiteral("\u2026\u201D")), cut);
    QVERIFY(box.explanation.endsWith(OtherChange::kReplaceQuestion()));
}

QTEST_MAIN(TestWindowHelpers)
#include "tst_windowhelpers.moc"
