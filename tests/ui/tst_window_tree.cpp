// The main window's standards tree and current-standard panel: rows read level by level, open rows remembered
// across rebuilds, the stripes and folder indicators as painted, rows on one line, reselection by place, and the
// panel and the enabling of the standard buttons, also after a deletion.
#include "tests/ui/tst_window_fixture.h"

#include "ui/dialogs/StandardEditorWindow.h"
#include "ui/main/StandardsTreeModel.h"

#include <QAbstractItemModelTester>
#include <QGlyphRun>
#include <QImage>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTextLayout>

using WindowTest::Fixture;
using WindowTest::Row;

namespace {

// A set with three levels:
//   1 - Alpha            (folder)
//     1.1 - Alpha one    (folder)
//       1.1.1 - Deep
//     1.2 - Alpha two
//   2 - Beta
//   3 - Gamma            (folder)
//     3.1 - Gamma one
struct ThreeLevels {
    QString set, alpha, alphaOne, deep, alphaTwo, beta, gamma, gammaOne;

    static ThreeLevels make(const QString& name = QStringLiteral("Science"))
    {
        ThreeLevels t;
        t.set = Fixture::makeSet(name);
        t.alpha = Fixture::addRoot(t.set, QStringLiteral("1"), QStringLiteral("Alpha"));
        t.beta = Fixture::addRoot(t.set, QStringLiteral("2"), QStringLiteral("Beta"));
        t.gamma = Fixture::addRoot(t.set, QStringLiteral("3"), QStringLiteral("Gamma"));
        t.alphaOne = Fixture::addChild(t.set, t.alpha, QStringLiteral("1.1"), QStringLiteral("Alpha one"));
        t.alphaTwo = Fixture::addChild(t.set, t.alpha, QStringLiteral("1.2"), QStringLiteral("Alpha two"));
        t.deep = Fixture::addChild(t.set, t.alphaOne, QStringLiteral("1.1.1"), QStringLiteral("Deep"));
        t.gammaOne = Fixture::addChild(t.set, t.gamma, QStringLiteral("3.1"), QStringLiteral("Gamma one"));
        return t;
    }
};

const QStringList kAllOpen{
    QStringLiteral("1 - Alpha"),     QStringLiteral("  1.1 - Alpha one"), QStringLiteral("    1.1.1 - Deep"),
    QStringLiteral("  1.2 - Alpha two"), QStringLiteral("2 - Beta"),      QStringLiteral("3 - Gamma"),
    QStringLiteral("  3.1 - Gamma one")};
const QStringList kTopOnly{QStringLiteral("1 - Alpha"), QStringLiteral("2 - Beta"), QStringLiteral("3 - Gamma")};

// Pixels of the row's branch area (where the open/close indicator is drawn) unlike the row's own background at its
// left edge, as the screen shows them: what the list has painted so far, not a fresh rendering of it.
int branchInk(QTreeView* list, const QModelIndex& index)
{
    QWidget* viewport = list->viewport();
    const QPoint origin = viewport->mapTo(viewport->window(), QPoint(0, 0));
    const QImage painted =
        QGuiApplication::primaryScreen()
            ->grabWindow(viewport->window()->winId(), origin.x(), origin.y(), viewport->width(), viewport->height())
            .toImage();
    const QRect row = list->visualRect(index);
    int count = 0;
    const QRect branch(row.left() - list->indentation(), row.top(), list->indentation(), row.height());
    const QRgb background = painted.pixel(qMax(0, branch.left()), row.top());
    for (int x = qMax(0, branch.left()); x < branch.right(); ++x) {
        for (int y = branch.top(); y <= branch.bottom(); ++y)
            count += painted.pixel(x, y) != background;
    }
    return count;
}

// Counts the paints of a widget from its making on.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Clicks the row as a user does: it becomes the current row and the selected one.
void click(Fixture& f, const QString& standardId)
{
    const QRect rect = f.rowFor(standardId).rect();
    QVERIFY(rect.isValid());
    QTest::mouseClick(f.lbStandards()->viewport(), Qt::LeftButton, Qt::NoModifier, rect.center());
    QCOMPARE(f.window().SelectedNode(), standardId);
}

} // namespace

class TestWindowTree : public QObject {
    Q_OBJECT
private slots:
    void rowsShowTitleAndContentByPosition();
    void foldersOpenOnDemandAndDropTheirRows();
    void openRowsSurviveRebuildsNotSetChanges();
    void expandAllAndCollapseAll();
    void manyOpenRowsRebuildTheSame();
    void stripesFollowThePlacesOnScreen();
    void moveButtonsFollowThePosition_data();
    void moveButtonsFollowThePosition();
    void rebuildReselectsByStandard();
    void doubleClickOpensTheEditor();
    void outsideTextStaysText();
    void deepChainOpensInALoop();
    void damagedLinksShowEachRowOnce();
    void rowThatIsItsOwnAncestorShowsOnce();
    void longLevelsAreReadAsTheyAreShown();
    void listStaysAConsistentModel();
    void deletingSelectsTheRowNowAtItsPlace_data();
    void deletingSelectsTheRowNowAtItsPlace();
    void deletingAClickedRowLeavesThePanelRight_data();
    void deletingAClickedRowLeavesThePanelRight();
    void closedFoldersKeepTheirIndicatorThroughARebuild_data();
    void closedFoldersKeepTheirIndicatorThroughARebuild();
    void rowsShowTheirTextOnOneLine_data();
    void rowsShowTheirTextOnOneLine();
    void longTextsShowAsReadWhole_data();
    void longTextsShowAsReadWhole();
    void eachFieldKeepsItsDirection_data();
    void eachFieldKeepsItsDirection();
};

void TestWindowTree::rowsShowTitleAndContentByPosition()
{
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Order"));
    const QString first = Fixture::addRoot(set, QStringLiteral("A"), QStringLiteral("first"));
    const QString tenth = Fixture::addRoot(set, QStringLiteral("B"), QString());
    const QString second = Fixture::addRoot(set, QStringLiteral("C"), QStringLiteral("second"));
    Fixture::addChild(set, second, QStringLiteral("C1"), QStringLiteral("child"));
    // Positions 1, 10 and 2: integer order, not text order.
    Fixture::execute(QStringLiteral("UPDATE Standards SET HeadingID=? WHERE ID=?"), {QStringLiteral("10"), tenth});
    Fixture::execute(QStringLiteral("UPDATE Standards SET HeadingID=? WHERE ID=?"), {QStringLiteral("2"), second});

    f.open();
    QCOMPARE(f.rows(), (QStringList{QStringLiteral("A - first"), QStringLiteral("C - second"), QStringLiteral("B - ")}));
    QCOMPARE(f.rowAt(0)->id(), first);
    QCOMPARE(f.rowAt(1)->isFolder(), true);
    QCOMPARE(f.rowAt(0)->isFolder(), false);
    QCOMPARE(f.rowAt(1)->childCount(), 0);

    // A plain row becomes a folder once it has a child and the list is rebuilt.
    Fixture::addChild(set, first, QStringLiteral("A1"), QStringLiteral("new"));
    f.window().UpdateSelectedSet();
    QCOMPARE(f.rowAt(0)->isFolder(), true);
}

void TestWindowTree::foldersOpenOnDemandAndDropTheirRows()
{
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    f.open();
    QCOMPARE(f.rows(), kTopOnly);

    f.rowFor(t.alpha)->setExpanded(true);
    QCOMPARE(f.rows(), (QStringList{QStringLiteral("1 - Alpha"), QStringLiteral("  1.1 - Alpha one"),
                                    QStringLiteral("  1.2 - Alpha two"), QStringLiteral("2 - Beta"),
                                    QStringLiteral("3 - Gamma")}));
    QVERIFY(f.window().IsRowExpanded(t.alpha));

    // Rows added to the database elsewhere show at the next opening, which reads afresh.
    f.rowFor(t.alphaOne)->setExpanded(true);
    f.rowFor(t.alpha)->setExpanded(false);
    QCOMPARE(f.rowFor(t.alpha)->childCount(), 0);
    QVERIFY(!f.window().IsRowExpanded(t.alpha));
    QVERIFY(f.window().IsRowExpanded(t.alphaOne));
    Fixture::addChild(t.set, t.alpha, QStringLiteral("1.3"), QStringLiteral("Alpha three"));

    // Reopening the parent reopens the child folder that was open inside it.
    f.rowFor(t.alpha)->setExpanded(true);
    // A selected row that goes with its closing folder leaves no standard selected.
    f.rowFor(t.deep)->setSelected(true);
    QCOMPARE(f.window().SelectedNode(), t.deep);
    f.rowFor(t.alpha)->setExpanded(false);
    QCOMPARE(f.window().SelectedNode(), QString());
    QCOMPARE(f.label("lblTitle")->text(), QString());
    QVERIFY(!f.button("btnEditStandard")->isEnabled());
    f.rowFor(t.alpha)->setExpanded(true);
    QCOMPARE(f.rows(), (QStringList{QStringLiteral("1 - Alpha"), QStringLiteral("  1.1 - Alpha one"),
                                    QStringLiteral("    1.1.1 - Deep"), QStringLiteral("  1.2 - Alpha two"),
                                    QStringLiteral("  1.3 - Alpha three"), QStringLiteral("2 - Beta"),
                                    QStringLiteral("3 - Gamma")}));
}

void TestWindowTree::openRowsSurviveRebuildsNotSetChanges()
{
    Fixture f;
    const ThreeLevels t = ThreeLevels::make(QStringLiteral("A science"));
    const ThreeLevels other = ThreeLevels::make(QStringLiteral("B science"));
    f.open();
    QCOMPARE(f.window().SelectedSet(), t.set);

    f.rowFor(t.alpha)->setExpanded(true);
    f.rowFor(t.alphaOne)->setExpanded(true);
    f.rowFor(t.gamma)->setExpanded(true);
    f.rowFor(t.gamma)->setExpanded(false);
    const QStringList open = f.rows();

    f.window().UpdateSelectedSet();
    QCOMPARE(f.rows(), open);
    QVERIFY(f.rowFor(t.alphaOne)->isExpanded());
    QVERIFY(!f.rowFor(t.gamma)->isExpanded());

    f.choose(other.set);
    QCOMPARE(f.rows(), kTopOnly);
    f.choose(t.set);
    QCOMPARE(f.rows(), kTopOnly);
    QVERIFY(!f.window().IsRowExpanded(t.alpha));
}

void TestWindowTree::expandAllAndCollapseAll()
{
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    f.open();

    f.window().ExpandAll();
    QCOMPARE(f.rows(), kAllOpen);
    for (const QString& id : {t.alpha, t.alphaOne, t.gamma})
        QVERIFY(f.window().IsRowExpanded(id));
    f.window().UpdateSelectedSet();
    QCOMPARE(f.rows(), kAllOpen);

    f.window().CollapseAll();
    QCOMPARE(f.rows(), kTopOnly);
    f.rowFor(t.gamma)->setExpanded(true);
    QVERIFY(f.window().IsRowExpanded(t.gamma));
    QVERIFY(!f.window().IsRowExpanded(t.alpha));
    QVERIFY(!f.window().IsRowExpanded(t.alphaOne));
}

void TestWindowTree::manyOpenRowsRebuildTheSame()
{
    // Twenty open folders: the rebuild reads the whole set at once instead of a query per open row, and must
    // show exactly what opening them one by one showed, in integer position order.
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Wide"));
    QStringList folders;
    for (int i = 1; i <= 20; ++i) {
        const QString id = Fixture::addRoot(set, QString::number(i), QStringLiteral("top"));
        folders << id;
        for (int c = 1; c <= 3; ++c)
            Fixture::addChild(set, id, QStringLiteral("%1.%2").arg(i).arg(c), QStringLiteral("child"));
    }
    // Under the first folder: positions 2, 1 and 10.
    QStringList children;
    for (int position = 1; position <= 3; ++position)
        children << ModStandardsDb::GetStandardAtHeadingIdForParent(set, folders.first(), position)->ID;
    const QString tenth = children.at(2);
    for (const auto& [id, position] : {std::pair(children.at(0), 2), std::pair(children.at(1), 1),
                                       std::pair(tenth, 10)})
        Fixture::execute(QStringLiteral("UPDATE Standards SET HeadingID=? WHERE ID=?"), {QString::number(position), id});
    f.open();
    for (const QString& id : folders)
        f.rowFor(id)->setExpanded(true);
    const QStringList byHand = f.rows();
    QCOMPARE(byHand.size(), 80);
    QCOMPARE(byHand.mid(1, 3), (QStringList{QStringLiteral("  1.2 - child"), QStringLiteral("  1.1 - child"),
                                            QStringLiteral("  1.3 - child")}));

    f.window().UpdateSelectedSet();
    QCOMPARE(f.rows(), byHand);
    for (const QString& id : folders)
        QVERIFY(f.rowFor(id)->isExpanded());
    QCOMPARE(f.rowFor(tenth)->isFolder(), false);
    QCOMPARE(f.rowFor(folders.first())->isFolder(), true);
}

void TestWindowTree::stripesFollowThePlacesOnScreen()
{
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    TessalineWindow& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.rowFor(t.alpha)->setExpanded(true); // places 0..4: Alpha, Alpha one, Alpha two, Beta, Gamma
    QCoreApplication::processEvents();

    const QColor stripe(236, 243, 254);
    QTreeView* list = f.lbStandards();
    const QImage image = list->viewport()->grab().toImage();
    const qreal ratio = image.devicePixelRatio();
    for (int place = 0; place < 5; ++place) {
        const QRect r = f.rowAt(place).rect();
        QVERIFY(r.isValid());
        // Right of the text and in the branch area left of it: the whole row carries the stripe.
        for (const int x : {list->viewport()->width() - 3, 2}) {
            const QColor c = image.pixelColor(QPoint(x, r.center().y()) * ratio);
            if (place % 2 == 0)
                QCOMPARE(c, stripe);
            else
                QVERIFY2(c != stripe, qPrintable(QStringLiteral("place %1").arg(place)));
        }
    }

    // The selection highlight is the list's own and wins over the stripe.
    f.rowAt(2)->setSelected(true);
    const QImage selected = list->viewport()->grab().toImage();
    const QRect r = f.rowAt(2).rect();
    QVERIFY(selected.pixelColor(QPoint(list->viewport()->width() - 3, r.center().y()) * ratio) != stripe);
}

void TestWindowTree::moveButtonsFollowThePosition_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");

    QTest::newRow("first of three") << QStringLiteral("alpha") << false << true;
    QTest::newRow("middle of three") << QStringLiteral("beta") << true << true;
    QTest::newRow("last of three") << QStringLiteral("gamma") << true << false;
    QTest::newRow("only child") << QStringLiteral("gammaOne") << false << false;
    QTest::newRow("last child") << QStringLiteral("alphaTwo") << true << false;
}

void TestWindowTree::moveButtonsFollowThePosition()
{
    QFETCH(QString, which);
    QFETCH(bool, up);
    QFETCH(bool, down);
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    const QHash<QString, QString> ids{{QStringLiteral("alpha"), t.alpha},
                                      {QStringLiteral("beta"), t.beta},
                                      {QStringLiteral("gamma"), t.gamma},
                                      {QStringLiteral("gammaOne"), t.gammaOne},
                                      {QStringLiteral("alphaTwo"), t.alphaTwo}};
    f.open();
    f.window().ExpandAll();

    f.rowFor(ids.value(which))->setSelected(true);
    QCOMPARE(f.window().SelectedNode(), ids.value(which));
    QCOMPARE(f.button("btnMoveUp")->isEnabled(), up);
    QCOMPARE(f.button("btnMoveDown")->isEnabled(), down);
    for (const char* name : {"btnAddRoot", "btnAddChild", "btnAddSibling", "btnEditStandard", "btnDeleteStandard"})
        QVERIFY2(f.button(name)->isEnabled(), name);
    const auto standard = ModStandardsDb::GetDatabaseStandardForId(ids.value(which));
    QCOMPARE(f.label("lblTitle")->text(), standard->Title);
    QCOMPARE(f.panelText(), standard->Content);

    f.lbStandards()->clearSelection();
    QCOMPARE(f.window().SelectedNode(), QString());
    QCOMPARE(f.label("lblTitle")->text(), QString());
    QCOMPARE(f.panelText(), QString());
    for (const char* name : {"btnMoveUp", "btnMoveDown", "btnAddChild", "btnAddSibling", "btnEditStandard",
                             "btnDeleteStandard"})
        QVERIFY2(!f.button(name)->isEnabled(), name);
    QVERIFY(f.button("btnAddRoot")->isEnabled());
}

void TestWindowTree::rebuildReselectsByStandard()
{
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    f.open();

    // Nothing selected before: nothing after.
    f.window().UpdateSelectedSet();
    QVERIFY(f.selectedCount() == 0);

    // The same standard, wherever it now stands; never the one now at its place.
    f.rowFor(t.gamma)->setSelected(true);
    Fixture::execute(QStringLiteral("UPDATE Standards SET HeadingID=? WHERE ID=?"), {QStringLiteral("9"), t.beta});
    Fixture::execute(QStringLiteral("UPDATE Standards SET HeadingID=? WHERE ID=?"), {QStringLiteral("2"), t.gamma});
    f.window().UpdateSelectedSet();
    QCOMPARE(f.window().SelectedNode(), t.gamma);
    QCOMPARE(f.selectedCount(), 1);

    // Gone: nothing selected, and the panel agrees.
    QCOMPARE(ModStandardsDb::DeleteStandardWithChildren(t.gamma), 2);
    f.window().UpdateSelectedSet();
    QVERIFY(f.selectedCount() == 0);
    QCOMPARE(f.window().SelectedNode(), QString());
    QCOMPARE(f.label("lblTitle")->text(), QString());
    QVERIFY(!f.button("btnDeleteStandard")->isEnabled());
    QVERIFY(f.button("btnAddRoot")->isEnabled());
}

void TestWindowTree::doubleClickOpensTheEditor()
{
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    TessalineWindow& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList spy;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        spy << w.SelectedNode();
        dialog.reject();
    };

    QTreeView* list = f.lbStandards();
    // As the platform delivers a double click: a click, then the second press as a double click.
    const auto doubleClick = [list](const QPoint& at) {
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    };
    doubleClick(f.rowFor(t.beta).rect().center());
    QCOMPARE(spy, QStringList{t.beta});
    // A double click on a folder edits it rather than opening it.
    doubleClick(f.rowFor(t.alpha).rect().center());
    QCOMPARE(spy, (QStringList{t.beta, t.alpha}));
    QVERIFY(!f.rowFor(t.alpha)->isExpanded());

    // Below the rows, nothing is selected and nothing is edited.
    doubleClick(QPoint(list->viewport()->width() / 2, list->viewport()->height() - 3));
    QVERIFY(f.selectedCount() == 0);
    QCOMPARE(spy.size(), 2);
}

void TestWindowTree::outsideTextStaysText()
{
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("<i>Imported</i>"));
    const QString id = ModStandardsDb::AddRoot(set, QStringLiteral("<b>"), QStringLiteral("1"),
                                               QStringLiteral("<a href='x'>link</a> & <img src='y'>"));
    f.open();
    f.rowFor(id)->setSelected(true);
    QCOMPARE(f.label("lblTitle")->text(), QStringLiteral("<b>1"));
    QCOMPARE(f.label("lblTitle")->textFormat(), Qt::PlainText);
    QCOMPARE(f.panelText(), QStringLiteral("<a href='x'>link</a> & <img src='y'>"));
    QCOMPARE(f.label("lblStandardsSet")->text(), QStringLiteral("<i>Imported</i>"));
    QCOMPARE(f.label("lblStandardsSet")->textFormat(), Qt::PlainText);
    QCOMPARE(f.rowFor(id)->text(), QStringLiteral("<b>1 - <a href='x'>link</a> & <img src='y'>"));
}

void TestWindowTree::deepChainOpensInALoop()
{
    // Ten thousand standards, each the only child of the one before.
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Chain"));
    QList<Fixture::Planted> chain;
    QString parent;
    for (int depth = 1; depth <= 10000; ++depth) {
        chain.append({QStringLiteral("chain-%1").arg(depth), parent, 1, QStringLiteral("%1.").arg(depth), QString()});
        parent = chain.last().id;
    }
    Fixture::plant(set, chain);
    f.open();

    f.window().ExpandAll();
    QCOMPARE(f.topLevelRowCount(), 1);
    Row deepest = f.rowFor(chain.last().id);
    QVERIFY(deepest);
    QCOMPARE(deepest->isFolder(), false);
    QVERIFY(f.window().IsRowExpanded(chain.at(9998).id));

    // Closed by hand and opened again: every row below reopens, as they are remembered.
    f.rowFor(chain.first().id)->setExpanded(false);
    QCOMPARE(f.rows().size(), 1);
    f.rowFor(chain.first().id)->setExpanded(true);
    QVERIFY(f.rowFor(chain.last().id));
    // A rebuild with them all remembered, and the command that shows a new row at the bottom.
    const QString added = Fixture::addChild(set, chain.last().id, QStringLiteral("new"));
    f.window().CollapseAll();
    f.window().NewStandardAdded(chain.last().id, added);
    QCOMPARE(f.selectedTag(), added);
}

void TestWindowTree::damagedLinksShowEachRowOnce()
{
    // Links a damaged or crafted file may hold: a standard whose parent and ID are both the empty text, and two
    // standards that are each other's parent. Neither is reachable from the top level, so neither shows; both
    // Expand All and the walk up from a new standard's parent end.
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    Fixture::plant(t.set, {{QString(QLatin1String("")), QString(QLatin1String("")), 4, QStringLiteral("E"),
                            QStringLiteral("empty")},
                           {QStringLiteral("loop-a"), QStringLiteral("loop-b"), 1, QStringLiteral("LA"), QString()},
                           {QStringLiteral("loop-b"), QStringLiteral("loop-a"), 1, QStringLiteral("LB"), QString()}});
    f.open();
    QCOMPARE(f.rows(), kTopOnly);
    f.window().ExpandAll();
    QCOMPARE(f.rows(), kAllOpen);

    f.window().NewStandardAdded(QStringLiteral("loop-a"), t.beta);
    QCOMPARE(f.selectedTag(), t.beta);
    QCOMPARE(f.rows(), kAllOpen);
}

void TestWindowTree::rowThatIsItsOwnAncestorShowsOnce()
{
    // A listing in which a standard is listed among its own children, and a child lists its grandparent, as a
    // table whose IDs repeat would: each such row shows once, as a plain row, and nothing opens for ever.
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    TessalineWindow::sChildRowsHook = [&](const QString& parentId) {
        QList<ModStandardsDb::Listing::TreeRow> rows;
        if (parentId == t.alpha) {
            rows.append({t.alpha, QStringLiteral("1"), QStringLiteral("Alpha again"), true});
            rows.append({t.alphaOne, QStringLiteral("1.1"), QStringLiteral("Alpha one"), true});
        } else if (parentId == t.alphaOne) {
            rows.append({t.alpha, QStringLiteral("1"), QStringLiteral("Alpha once more"), true});
        }
        return std::optional(rows);
    };
    f.open();
    const QStringList expected{QStringLiteral("1 - Alpha"), QStringLiteral("  1 - Alpha again"),
                               QStringLiteral("  1.1 - Alpha one"), QStringLiteral("    1 - Alpha once more"),
                               QStringLiteral("2 - Beta"), QStringLiteral("3 - Gamma")};

    // Opened by hand, then by a rebuild that reopens the remembered rows, then by Expand All.
    f.rowFor(t.alpha)->setExpanded(true);
    f.rowFor(t.alphaOne)->setExpanded(true);
    QCOMPARE(f.rows(), expected);
    f.window().UpdateSelectedSet();
    QCOMPARE(f.rows(), expected);
    f.window().ExpandAll();
    QCOMPARE(f.rows(), expected);
    for (int place : {1, 3})
        QCOMPARE(f.rowAt(place)->isFolder(), false);
}

void TestWindowTree::longLevelsAreReadAsTheyAreShown()
{
    // More top-level standards than one read brings in, with a folder far down and positions stored out of order.
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Long"));
    QList<Fixture::Planted> rows;
    for (int i = 300; i >= 1; --i)
        rows.append({QStringLiteral("long-%1").arg(i), QString(), i, QStringLiteral("%1.").arg(i),
                     QStringLiteral("Standard %1").arg(i)});
    rows.append({QStringLiteral("long-child"), QStringLiteral("long-250"), 1, QStringLiteral("250.1."),
                 QStringLiteral("Below")});
    Fixture::plant(set, rows);
    TessalineWindow& w = f.open();
    w.resize(800, 600);
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    f.choose(set);

    // Scrolled to, far down the list, and painted: the folder there is known as one without being asked for.
    QTreeView* list = f.lbStandards();
    const QModelIndex far = list->model()->index(249, 0);
    QVERIFY(list->model()->flags(far) & Qt::ItemNeverHasChildren); // not read yet
    list->scrollTo(far, QAbstractItemView::PositionAtCenter);
    QCoreApplication::processEvents();
    list->viewport()->repaint();
    QCoreApplication::processEvents();
    QCOMPARE(far.data(Qt::UserRole).toString(), QStringLiteral("long-250"));
    QVERIFY(!(list->model()->flags(far) & Qt::ItemNeverHasChildren));
    QVERIFY(list->model()->flags(list->model()->index(248, 0)) & Qt::ItemNeverHasChildren);
    // The list learnt it too: it paints the open/close indicator there, and the indicator answers a click.
    const QRect rect = list->visualRect(far);
    QTRY_VERIFY_WITH_TIMEOUT(branchInk(list, far) > 0, TestSupport::kPatienceMs);
    QCOMPARE(branchInk(list, list->model()->index(248, 0)), 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() - list->indentation() / 2, rect.center().y()));
    QVERIFY(list->isExpanded(far));
    QCOMPARE(f.rowAt(250).text(), QStringLiteral("250.1. - Below"));

    // Every row, by position, with its own texts; the folder opens.
    QStringList expected;
    for (int i = 1; i <= 300; ++i)
        expected << QStringLiteral("%1. - Standard %1").arg(i);
    f.rowFor(QStringLiteral("long-250"))->setExpanded(false);
    QCOMPARE(f.rows(), expected);
    QVERIFY(f.rowFor(QStringLiteral("long-250"))->isFolder());
    QVERIFY(!f.rowFor(QStringLiteral("long-249"))->isFolder());
}

void TestWindowTree::listStaysAConsistentModel()
{
    // Qt's model checker watches the list through rebuilds, opening and closing, moving and deleting.
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    f.open();
    QAbstractItemModelTester tester(f.lbStandards()->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    f.rowFor(t.alpha)->setExpanded(true);
    f.rowFor(t.alphaOne)->setExpanded(true);
    f.window().ExpandAll();
    f.rowFor(t.alpha)->setExpanded(false);
    f.rowFor(t.gamma)->setSelected(true);
    f.window().MoveCurrentStandard(-1);
    QCOMPARE(f.selectedTag(), t.gamma);
    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    f.window().DeleteRow();
    f.window().CollapseAll();
    QCOMPARE(f.rows(), (QStringList{QStringLiteral("1. - Alpha"), QStringLiteral("2. - Beta")}));
}

void TestWindowTree::deletingSelectsTheRowNowAtItsPlace_data()
{
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("selected"); // "" for none
    QTest::newRow("deepest row, its parent's sibling follows") << QStringLiteral("deep") << QStringLiteral("alphaTwo");
    QTest::newRow("last child, the next top-level row follows") << QStringLiteral("alphaTwo") << QStringLiteral("beta");
    QTest::newRow("open folder with its rows") << QStringLiteral("alpha") << QStringLiteral("beta");
    QTest::newRow("the last row of the list") << QStringLiteral("gammaOne") << QString();
}

// As a rebuild would: the row now at the deleted one's place, whatever it shows; past the end, none.
void TestWindowTree::deletingSelectsTheRowNowAtItsPlace()
{
    QFETCH(QString, deleted);
    QFETCH(QString, selected);
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    const QHash<QString, QString> ids{{QStringLiteral("deep"), t.deep},     {QStringLiteral("alphaTwo"), t.alphaTwo},
                                      {QStringLiteral("alpha"), t.alpha},   {QStringLiteral("beta"), t.beta},
                                      {QStringLiteral("gammaOne"), t.gammaOne}};
    f.open();
    for (const QString& folder : {t.alpha, t.alphaOne, t.gamma})
        f.rowFor(folder)->setExpanded(true);
    f.rowFor(ids.value(deleted))->setSelected(true);
    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    f.window().DeleteRow();
    QCOMPARE(f.selectedTag(), ids.value(selected));
    QCOMPARE(f.window().SelectedNode(), ids.value(selected));
    QVERIFY(!f.rowFor(ids.value(deleted)));
}

void TestWindowTree::deletingAClickedRowLeavesThePanelRight_data()
{
    QTest::addColumn<QString>("deleted");
    QTest::addColumn<QString>("selected"); // "" for none
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");
    // Every folder open: Alpha, Alpha one, Deep, Alpha two, Beta, Gamma, Gamma one.
    QTest::newRow("first child, one left")
        << QStringLiteral("alphaOne") << QStringLiteral("alphaTwo") << false << false;
    QTest::newRow("last child, the next top-level row follows")
        << QStringLiteral("alphaTwo") << QStringLiteral("beta") << true << true;
    QTest::newRow("only child, nothing follows") << QStringLiteral("gammaOne") << QString() << false << false;
    QTest::newRow("first top-level") << QStringLiteral("alpha") << QStringLiteral("beta") << false << true;
    QTest::newRow("middle top-level") << QStringLiteral("beta") << QStringLiteral("gamma") << true << false;
    QTest::newRow("last top-level") << QStringLiteral("gamma") << QString() << false << false;
}

// A click makes the row current as well as selected; while the row is taken out of the list, the list moves both
// to a neighbour. The panel and the move buttons must show the standard selected once the deletion is done.
void TestWindowTree::deletingAClickedRowLeavesThePanelRight()
{
    QFETCH(QString, deleted);
    QFETCH(QString, selected);
    QFETCH(bool, up);
    QFETCH(bool, down);
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    const QHash<QString, QString> ids{
        {QStringLiteral("alpha"), t.alpha},       {QStringLiteral("alphaOne"), t.alphaOne},
        {QStringLiteral("alphaTwo"), t.alphaTwo}, {QStringLiteral("beta"), t.beta},
        {QStringLiteral("gamma"), t.gamma},       {QStringLiteral("gammaOne"), t.gammaOne}};
    QVERIFY(f.openShown());
    TessalineWindow& w = f.window();
    f.window().ExpandAll();
    click(f, ids.value(deleted));
    f.dialogs().setNextAnswer(Dialogs::Choice::Action);

    f.button("btnDeleteStandard")->click();

    QVERIFY(!f.rowFor(ids.value(deleted)));
    const QString expected = ids.value(selected);
    QCOMPARE(f.selectedTag(), expected);
    QCOMPARE(w.SelectedNode(), expected);
    QCOMPARE(f.lbStandards()->currentIndex().data(Qt::UserRole).toString(), expected);
    QCOMPARE(f.button("btnMoveUp")->isEnabled(), up);
    QCOMPARE(f.button("btnMoveDown")->isEnabled(), down);
    QCOMPARE(f.label("lblTitle")->text(), Fixture::column(expected, QStringLiteral("Title")));
    QCOMPARE(f.button("btnDeleteStandard")->isEnabled(), !expected.isEmpty());

    // The enabled buttons do what they offer: the selected standard moves and stays selected.
    if (up || down) {
        const QString before = Fixture::column(expected, QStringLiteral("HeadingID"));
        f.button(up ? "btnMoveUp" : "btnMoveDown")->click();
        QCOMPARE(Fixture::column(expected, QStringLiteral("HeadingID")).toInt(), before.toInt() + (up ? -1 : 1));
        QCOMPARE(w.SelectedNode(), expected);
    }
}

void TestWindowTree::closedFoldersKeepTheirIndicatorThroughARebuild_data()
{
    QTest::addColumn<QString>("selected"); // "" for none
    QTest::addColumn<QString>("rebuild");  // "add": a new top-level standard through the editor; "rebuild"
    QTest::newRow("row further down, a standard added") << QStringLiteral("gamma") << QStringLiteral("add");
    QTest::newRow("row further down, rebuilt") << QStringLiteral("gamma") << QStringLiteral("rebuild");
    QTest::newRow("sibling below, a standard added") << QStringLiteral("alphaTwo") << QStringLiteral("add");
    QTest::newRow("nothing selected, rebuilt") << QString() << QStringLiteral("rebuild");
}

// Alpha open, Alpha one closed: after the rebuild the list paints Alpha one's open/close indicator, and it opens.
void TestWindowTree::closedFoldersKeepTheirIndicatorThroughARebuild()
{
    QFETCH(QString, selected);
    QFETCH(QString, rebuild);
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    QVERIFY(f.openShown());
    TessalineWindow& w = f.window();
    w.CollapseAll();
    f.rowFor(t.alpha)->setExpanded(true);
    if (!selected.isEmpty())
        click(f, selected == QStringLiteral("gamma") ? t.gamma : t.alphaTwo);

    QTreeView* list = f.lbStandards();
    const auto* painted = new PaintCounter(list->viewport());
    if (rebuild == QStringLiteral("add")) {
        TessalineWindow::sRunDialogHook = [](QDialog& dialog) {
            auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
            QVERIFY(editor);
            editor->taDescription->setPlainText(QStringLiteral("Delta"));
            editor->btnSave->click();
        };
        f.button("btnAddRoot")->click();
        QCOMPARE(f.topLevelRowCount(), 4);
    } else {
        w.UpdateSelectedSet();
    }
    QVERIFY(list->isExpanded(f.rowFor(t.alpha).index()));
    // The rows as the rebuild painted them, and as any paint that follows from it did.
    QTRY_VERIFY_WITH_TIMEOUT(painted->paints > 0, TestSupport::kPatienceMs);
    const Row alphaOne = f.rowFor(t.alphaOne);
    QTRY_VERIFY_WITH_TIMEOUT(branchInk(list, alphaOne.index()) > 0, TestSupport::kPatienceMs);
    QCOMPARE(branchInk(list, f.rowFor(t.alphaTwo).index()), 0);
    const QRect rect = alphaOne.rect();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() - list->indentation() / 2, rect.center().y()));
    QVERIFY(f.rowFor(t.alphaOne)->isExpanded());
    QVERIFY(f.rowFor(t.deep));
}

void TestWindowTree::rowsShowTheirTextOnOneLine_data()
{
    QTest::addColumn<QString>("lineBreak");
    QTest::newRow("LF") << QStringLiteral("\n");
    QTest::newRow("CR LF") << QStringLiteral("\r\n");
    QTest::newRow("CR") << QStringLiteral("\r");
    QTest::newRow("line separator") << QStringLiteral("\u2028");
    QTest::newRow("paragraph separator") << QStringLiteral("\u2029");
}

// A content of six lines in the first row: every row stays one line high, the row shows the lines joined by
// spaces, and the panel shows the content as stored, lines and all.
void TestWindowTree::rowsShowTheirTextOnOneLine()
{
    QFETCH(QString, lineBreak);
    Fixture f;
    const ThreeLevels t = ThreeLevels::make();
    QVERIFY(f.openShown());
    TessalineWindow& w = f.window();
    QTreeView* list = f.lbStandards();
    const int oneLine = f.rowFor(t.beta).rect().height();
    QVERIFY(oneLine > 0);

    QStringList lines;
    for (int i = 1; i <= 6; ++i)
        lines << QStringLiteral("Line %1").arg(i);
    const QString content = lines.join(lineBreak);
    Fixture::execute(QStringLiteral("UPDATE Standards SET Content=? WHERE ID=?"), {content, t.alpha});
    w.UpdateSelectedSet();
    QCoreApplication::processEvents();

    QCOMPARE(f.rowFor(t.alpha)->text(), QStringLiteral("1 - ") + lines.join(u' '));
    for (const QString& id : {t.alpha, t.beta, t.gamma})
        QCOMPARE(f.rowFor(id).rect().height(), oneLine);
    QCOMPARE(list->sizeHintForRow(0), oneLine);

    click(f, t.alpha);
    QCOMPARE(f.panelText(), content);
}

Q_DECLARE_METATYPE(ModStandardsDb::SqlValue)

void TestWindowTree::longTextsShowAsReadWhole_data()
{
    using ModStandardsDb::SqlValue;
    QTest::addColumn<SqlValue>("title");
    QTest::addColumn<SqlValue>("content");
    QTest::addColumn<SqlValue>("prefix");

    const qsizetype big = 300000;
    const SqlValue number(QStringLiteral("1."));
    QTest::newRow("long content") << number << SqlValue(QString(big, u'x')) << SqlValue(QString());
    QTest::newRow("long content of CR LF line ends")
        << number << SqlValue(QStringLiteral("\r\n").repeated(big / 2) + QStringLiteral("end")) << SqlValue(QString());
    QTest::newRow("long content of line ends, then a right-to-left word")
        << number << SqlValue(QStringLiteral("\n").repeated(big) + QStringLiteral("\u05E9\u05DC\u05D5\u05DD"))
        << SqlValue(QString());
    QTest::newRow("long content of flags")
        << number << SqlValue(QStringLiteral("\U0001F1E9\U0001F1EA").repeated(big / 4)) << SqlValue(QString());
    QTest::newRow("long content of three-byte characters")
        << number << SqlValue(QString(big, QChar(0x20AC))) << SqlValue(QString());
    QTest::newRow("long content of bytes that are no UTF-8")
        << number << SqlValue(QByteArray("\xC3") + QByteArray(big, '\x80')) << SqlValue(QString());
    QTest::newRow("long title") << SqlValue(QString(big, u't') + QStringLiteral("\r\n1."))
                                << SqlValue(QStringLiteral("c")) << SqlValue(QString());
    QTest::newRow("long title after a prefix") << SqlValue(QStringLiteral("MA.") + QString(big, u'1'))
                                               << SqlValue(QStringLiteral("c")) << SqlValue(QStringLiteral("MA."));
}

// However long its texts, a row shows what it would show were they read whole.
void TestWindowTree::longTextsShowAsReadWhole()
{
    using ModStandardsDb::SqlValue;
    QFETCH(SqlValue, title);
    QFETCH(SqlValue, content);
    QFETCH(SqlValue, prefix);
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Long texts"));
    const QString id = Fixture::addRoot(set, QStringLiteral("1"), QStringLiteral("c"));
    Fixture::execute(QStringLiteral("UPDATE Standards SET Title=?, Content=?, Prefix=? WHERE ID=?"),
                     {title, content, prefix, id});
    QVERIFY(f.openShown());

    ModStandardsDb::Listing::TreeRow whole;
    whole.id = id;
    whole.title = title.StringValue();
    whole.content = content.StringValue();
    whole.prefix = prefix.StringValue();
    const auto shown = StandardsTreeModel::MakeNode(whole, false);
    QCOMPARE(f.rowFor(id)->text(), shown->title + QStringLiteral(" - ") + shown->content);
}

namespace {

// Where each field lands on a line of the given text laid out left to right as a list row is: the horizontal span
// of its glyphs. The fields are found in the text in order.
QList<QPair<qreal, qreal>> fieldSpans(const QString& text, const QFont& font, const QStringList& fields)
{
    QTextLayout layout(text, font);
    QTextOption option;
    option.setTextDirection(Qt::LeftToRight);
    layout.setTextOption(option);
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    QList<QPair<qreal, qreal>> spans;
    qsizetype from = 0;
    for (const QString& field : fields) {
        const qsizetype at = text.indexOf(field, from);
        if (at < 0)
            return {};
        from = at + field.size();
        QRectF box;
        for (const QGlyphRun& run : layout.glyphRuns(int(at), int(field.size())))
            box |= run.boundingRect();
        spans.append({box.left(), box.right()});
    }
    return spans;
}

// Whether the spans stand left to right in the fields' order, none reaching into the next.
bool inOrder(const QList<QPair<qreal, qreal>>& spans)
{
    for (qsizetype i = 1; i < spans.size(); ++i) {
        if (spans.at(i - 1).second > spans.at(i).first + 0.5)
            return false;
    }
    return !spans.isEmpty();
}

} // namespace

void TestWindowTree::eachFieldKeepsItsDirection_data()
{
    QTest::addColumn<QString>("prefix");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("content");

    const QString number = QStringLiteral("12.");
    const QString content = QStringLiteral("Hello world");
    QTest::newRow("override in the prefix") << QStringLiteral("\u202Eabc") << number << content;
    QTest::newRow("right-to-left letters in the prefix")
        << QStringLiteral("\u05E9\u05DC\u05D5\u05DD") << number << content;
    QTest::newRow("unclosed isolate in the prefix") << QStringLiteral("\u2067abc") << number << content;
    QTest::newRow("stray isolate end, then an override, in the prefix")
        << QStringLiteral("ab\u2069\u202Ecd") << number << content;
    QTest::newRow("override in the number") << QStringLiteral("P") << QStringLiteral("\u202E12.") << content;
    QTest::newRow("right-to-left content")
        << QStringLiteral("P") << number << QStringLiteral("\u05E9\u05DC\u05D5\u05DD 34");
}

// A direction control or right-to-left text in one field of a row (prefix, number, content) orders that field
// alone: the others keep their places and their own order, in the row and in the panel's title.
void TestWindowTree::eachFieldKeepsItsDirection()
{
    QFETCH(QString, prefix);
    QFETCH(QString, number);
    QFETCH(QString, content);
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Directions"));
    const QString id = ModStandardsDb::AddRoot(set, prefix, number, content);
    QVERIFY(!id.isEmpty());
    QVERIFY(f.openShown());
    QTreeView* list = f.lbStandards();

    const QString row = f.rowFor(id)->text();
    const auto rowSpans = fieldSpans(row, list->font(), {prefix, number, QStringLiteral(" - "), content});
    QVERIFY2(inOrder(rowSpans), qPrintable(QString::fromLatin1(row.toUtf8().toPercentEncoding(" "))));

    click(f, id);
    QLabel* title = f.label("lblTitle");
    const auto titleSpans = fieldSpans(title->text(), title->font(), {prefix, number});
    QVERIFY2(inOrder(titleSpans), qPrintable(QString::fromLatin1(title->text().toUtf8().toPercentEncoding(" "))));
}

QTEST_MAIN(TestWindowTree)
#include "tst_window_tree.moc"
