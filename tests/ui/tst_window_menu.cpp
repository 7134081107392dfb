// The standards list's context menu: its entries for each kind of selected row, built afresh from the database,
// what each entry does to the selected row (the one a right-click just selected), and Copy Content's clipboard.
#include "tests/ui/tst_window_fixture.h"

#include "ui/dialogs/StandardEditorWindow.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>

using WindowTest::Fixture;
using WindowTest::Row;
using Entry = TessalineWindow::MenuEntry;

namespace {

// A leaf, a folder with one child, and a standard whose content is markup.
struct Rows {
    // IDs rather than rows, so they stay usable when the window rebuilds its list; the tests look
    // the row up again with rowFor whenever they need it.
    QString set, leaf, folder, child, markup;
    // Needs a Fixture to exist already. The tests call it before f.open(), so that the window's
    // first list already holds these rows.
    static Rows make()
    {
        Rows r;
        r.set = Fixture::makeSet(QStringLiteral("Menu"));
        r.leaf = Fixture::addRoot(r.set, QStringLiteral("1."), QStringLiteral("Leaf"));
        r.folder = Fixture::addRoot(r.set, QStringLiteral("2."), QStringLiteral("Folder"));
        r.child = Fixture::addChild(r.set, r.folder, QStringLiteral("2.1."), QStringLiteral("Child"));
        r.markup = Fixture::addRoot(r.set, QStringLiteral("3."), QStringLiteral("<b>x</b>"));
        return r;
    }
};

// The entries of a menu by their action's data; a separator reads 0.
QList<int> entries(const QMenu& menu)
{
    QList<int> out;
    // An action that carries no entry reads -1, which list() does not produce, so a stray action
    // makes the comparison fail instead of being dropped.
    for (const QAction* action : menu.actions())
        out << (action->isSeparator() ? 0 : int(TessalineWindow::EntryOf(action).value_or(Entry(-1))));
    return out;
}

// The expected menu in order: the entries special to the row, the three every row gets with a
// separator after them, then the two list-wide ones. So list({Entry::Edit}) gives Edit, AddChild,
// AddSibling, CopyContent, 0, ExpandAll, CollapseAll, while list({}, false) gives just ExpandAll
// and CollapseAll with no separator.
QList<int> list(std::initializer_list<Entry> items, bool withRowEntries = true)
{
    QList<int> out;
    for (Entry e : items)
        out << int(e);
    if (withRowEntries)
        out << int(Entry::AddChild) << int(Entry::AddSibling) << int(Entry::CopyContent) << 0;
    out << int(Entry::ExpandAll) << int(Entry::CollapseAll);
    return out;
}

// Right-clicks the row as the platform does: the press selects it, then the menu is asked for. The hook picks
// the entry (none: the menu is dismissed) and records the entries offered.
QList<int> rightClick(Fixture& f, Row row, std::optional<Entry> choose)
{
    // Stays at -1 if the hook is not run, so a click that brought up no menu differs from one that
    // offered an empty menu.
    QList<int> offered{-1};
    TessalineWindow::sRunMenuHook = [&](QMenu& menu) -> QAction* {
        offered = entries(menu);
        for (QAction* action : menu.actions()) {
            if (choose && TessalineWindow::EntryOf(action) == choose)
                return action;
        }
        // Also reached when the wanted entry is not in the menu. The command is then not carried
        // out, and the caller has to notice that from the missing effect.
        return nullptr;
    };
    // Item views take mouse positions in viewport coordinates, so the events go to the viewport
    // and not to the list itself.
    QWidget* viewport = f.lbStandards()->viewport();
    // Without a row the click lands in the middle, three pixels above the bottom edge. That is
    // empty space only while the rows do not fill the list, so the tests keep their sets small.
    const QPoint at = row ? row.rect().center()
                          : QPoint(viewport->width() / 2, viewport->height() - 3);
    QTest::mousePress(viewport, Qt::RightButton, Qt::NoModifier, at);
    QTest::mouseRelease(viewport, Qt::RightButton, Qt::NoModifier, at);
    // The press and release above serve the selection; the menu is requested by this separate
    // event, which needs the point both in the viewport and on the screen.
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, viewport->mapToGlobal(at));
    // sendEvent returns after the event was handled, so the hook has filled the offered entries by
    // the time they are returned.
    QApplication::sendEvent(viewport, &event);
    return offered;
}

} // namespace

class TestWindowMenu : public QObject {
    Q_OBJECT
private slots:
    void entriesFollowTheSelectedRow_data();
    void entriesFollowTheSelectedRow();
    void placeholderOffersNoMenu();
    void rightClickActsOnTheClickedRow();
    void entriesCarryOutTheirCommands();
    void copyContent_data();
    void copyContent();
};

void TestWindowMenu::entriesFollowTheSelectedRow_data()
{
    QTest::addColumn<QString>("row"); // "" none
    QTest::addColumn<bool>("open");
    QTest::addColumn<QList<int>>("expected");

    // The folder is opened only where "open" is true; the two folder rows differ in nothing else,
    // so they show that Expand and Collapse replace each other.
    QTest::newRow("no row selected") << QString() << false << list({}, false);
    QTest::newRow("leaf") << QStringLiteral("leaf") << false << list({Entry::Edit});
    QTest::newRow("closed folder") << QStringLiteral("folder") << false << list({Entry::Expand});
    QTest::newRow("open folder") << QStringLiteral("folder") << true << list({Entry::Collapse});
    // The count is asked afresh: a leaf row whose standard got a child since the list was built.
    QTest::newRow("leaf with a new child") << QStringLiteral("grown") << false << list({Entry::Expand});
}

void TestWindowMenu::entriesFollowTheSelectedRow()
{
    QFETCH(QString, row);
    QFETCH(bool, open);
    QFETCH(QList<int>, expected);
    Fixture f;
    const Rows r = Rows::make();
    TessalineWindow& w = f.open();
    // The click is aimed at the row's rectangle, which needs a window that is on screen and laid
    // out.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    if (open)
        f.rowFor(r.folder)->setExpanded(true);
    // Stays null for the empty row name, which rightClick takes as a click below the rows.
    Row item;
    if (row == QStringLiteral("grown")) {
        // Has to come after f.open(): the list was built while this standard was still a leaf, so
        // only a fresh look at the database can lead to Expand.
        Fixture::addChild(r.set, r.leaf, QStringLiteral("1.1."));
        item = f.rowFor(r.leaf);
    } else if (!row.isEmpty()) {
        item = f.rowFor(row == QStringLiteral("leaf") ? r.leaf : r.folder);
    }

    QCOMPARE(rightClick(f, item, std::nullopt), expected);
    // Dismissed: nothing changed.
    QCOMPARE(f.rowFor(r.folder)->isExpanded(), open);
}

void TestWindowMenu::placeholderOffersNoMenu()
{
    Fixture f;
    // The store is opened but no set is made in it, which leaves the window on the AddSetTag()
    // entry, as the check below confirms.
    ModStandardsDb::GetStandardsDatabase();
    f.open();
    QCOMPARE(f.window().SelectedSet(), TessalineWindow::AddSetTag());
    QMenu menu;
    // Asked directly instead of through rightClick, because here both the false result and the
    // untouched menu matter.
    QVERIFY(!f.window().lbStandards_ConstructContextualMenu(menu));
    QVERIFY(menu.actions().isEmpty());
}

void TestWindowMenu::rightClickActsOnTheClickedRow()
{
    Fixture f;
    const Rows r = Rows::make();
    TessalineWindow& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Another row is selected first. If the right-click did not move the selection, Expand would
    // act on the leaf and the checks of the folder would fail.
    f.rowFor(r.leaf)->setSelected(true);

    QCOMPARE(rightClick(f, f.rowFor(r.folder), Entry::Expand), list({Entry::Expand}));
    QCOMPARE(f.window().SelectedNode(), r.folder);
    QVERIFY(f.rowFor(r.folder)->isExpanded());
    // The child's row can be found only while its folder is open, so this shows that the children
    // really came into the list; after Collapse the same lookup must give nothing.
    QVERIFY(f.rowFor(r.child));
    QVERIFY(f.window().IsRowExpanded(r.folder));
    // Kept open through a rebuild; then closed from the menu.
    f.window().UpdateSelectedSet();
    QVERIFY(f.rowFor(r.child));
    QCOMPARE(rightClick(f, f.rowFor(r.folder), Entry::Collapse), list({Entry::Collapse}));
    QVERIFY(!f.rowFor(r.child));
    QVERIFY(!f.window().IsRowExpanded(r.folder));
}

void TestWindowMenu::entriesCarryOutTheirCommands()
{
    Fixture f;
    const Rows r = Rows::make();
    TessalineWindow& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QStringList editors;
    // Rejecting each editor leaves the store as it was. A child really added would turn the leaf
    // into a folder, whose menu has Expand in place of Edit.
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        QVERIFY(qobject_cast<StandardEditorWindow*>(&dialog));
        editors << dialog.windowTitle();
        dialog.reject();
    };

    rightClick(f, f.rowFor(r.leaf), Entry::Edit);
    rightClick(f, f.rowFor(r.leaf), Entry::AddChild);
    rightClick(f, f.rowFor(r.leaf), Entry::AddSibling);
    QCOMPARE(editors, (QStringList{QStringLiteral("Edit Standard"), QStringLiteral("Add Standard"),
                                   QStringLiteral("Add Standard")}));

    // With no row selected, only the two list-wide entries, and both work.
    rightClick(f, Row(), Entry::ExpandAll);
    QVERIFY(f.rowFor(r.child));
    QVERIFY(f.window().IsRowExpanded(r.folder));
    rightClick(f, Row(), Entry::CollapseAll);
    QVERIFY(!f.rowFor(r.child));
    QVERIFY(!f.window().IsRowExpanded(r.folder));
}

void TestWindowMenu::copyContent_data()
{
    QTest::addColumn<QString>("row");
    QTest::addColumn<QString>("clipboard");
    QTest::newRow("markup stays as stored") << QStringLiteral("markup") << QStringLiteral("<b>x</b>");
    QTest::newRow("empty content") << QStringLiteral("empty") << QString();
    QTest::newRow("standard gone") << QStringLiteral("gone") << QStringLiteral("before");
}

void TestWindowMenu::copyContent()
{
    QFETCH(QString, row);
    QFETCH(QString, clipboard);
    Fixture f;
    const Rows r = Rows::make();
    // Added here and not in Rows::make, since only this test needs a standard with empty content.
    const QString empty = Fixture::addRoot(r.set, QStringLiteral("4."), QString());
    TessalineWindow& w = f.open();
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // A known text tells "copied an empty content" from "copied nothing": the empty standard must
    // replace it with an empty text, the deleted one must leave it there.
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    const QString id = row == QStringLiteral("markup") ? r.markup : row == QStringLiteral("empty") ? empty : r.leaf;
    // The row is fetched before the standard is deleted. The window is not told of the deletion,
    // so the row can still be clicked although its standard is gone.
    Row item = f.rowFor(id);
    if (row == QStringLiteral("gone"))
        Fixture::execute(QStringLiteral("DELETE FROM Standards WHERE ID=?"), {r.leaf});

    rightClick(f, item, Entry::CopyContent);

    QCOMPARE(QGuiApplication::clipboard()->text(), clipboard);
}

QTEST_MAIN(TestWindowMenu)
#include "tst_window_menu.moc"
