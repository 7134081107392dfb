// The main window's standard commands over a real encrypted store: moving, deleting and renumbering through the
// buttons, with recorded confirmations, typed numbers kept when the set's numbers are custom, refused
// statements (temporary triggers) leaving the data and the list as they were, and the editor opened for adding
// and editing.
#include "tests/ui/tst_window_fixture.h"

#include "ui/dialogs/StandardEditorWindow.h"

#include <sqlcipher/sqlite3.h>

#include <QPlainTextEdit>

using WindowTest::Fixture;

namespace {

// Three top-level standards A, B, C, numbered as the store would number them; B has two children.
struct ThreeTop {
    // IDs of the rows in the store; set is the owning set's ID, and b1 and b2 are the children of
    // b.
    QString set, a, b, c, b1, b2;
    // Fills the store through the fixture, so the tests construct their Fixture first, call this
    // next and open the window last, when there is something to list.
    static ThreeTop make()
    {
        ThreeTop t;
        t.set = Fixture::makeSet(QStringLiteral("Science"));
        t.a = Fixture::addRoot(t.set, QStringLiteral("1."), QStringLiteral("A"));
        t.b = Fixture::addRoot(t.set, QStringLiteral("2."), QStringLiteral("B"));
        t.c = Fixture::addRoot(t.set, QStringLiteral("3."), QStringLiteral("C"));
        t.b1 = Fixture::addChild(t.set, t.b, QStringLiteral("2.1."), QStringLiteral("B one"));
        t.b2 = Fixture::addChild(t.set, t.b, QStringLiteral("2.2."), QStringLiteral("B two"));
        return t;
    }
    // Turns a name used in a data row into the ID created for this run, since data rows are built
    // before any standard exists. An unknown or empty name gives an empty string, which the add
    // tests use to mean "no parent".
    QString id(const QString& name) const
    {
        return QHash<QString, QString>{{QStringLiteral("A"), a}, {QStringLiteral("B"), b}, {QStringLiteral("C"), c},
                                       {QStringLiteral("B1"), b1}, {QStringLiteral("B2"), b2}}
            .value(name);
    }
};

// Counts the transactions that end on the store's connection while it lives.
class TransactionCounter {
public:
    // SQLite holds one commit hook and one rollback hook per connection, so this replaces any set
    // before and only one counter can work on a connection at a time. The hooks keep this object's
    // address, so it must stay where it is while registered.
    explicit TransactionCounter(sqlite3* handle) : mHandle(handle)
    {
        // Returning 0 lets the commit go ahead; any other value would turn it into a rollback. A
        // writing statement outside an explicit transaction commits by itself and so is counted
        // too.
        sqlite3_commit_hook(mHandle, [](void* self) { ++static_cast<TransactionCounter*>(self)->ended; return 0; },
                            this);
        // Rollbacks count as well, so a total of 0 also rules out a change that was made and then
        // undone.
        sqlite3_rollback_hook(mHandle, [](void* self) { ++static_cast<TransactionCounter*>(self)->ended; }, this);
    }
    // Takes the hooks off before the object goes, as the connection may live on and would
    // otherwise call back into a dead counter.
    ~TransactionCounter()
    {
        sqlite3_commit_hook(mHandle, nullptr, nullptr);
        sqlite3_rollback_hook(mHandle, nullptr, nullptr);
    }
    int ended = 0;

private:
    // Borrowed from the store; it is not closed here and has to outlive the counter.
    sqlite3* mHandle;
};

// The argument is everything that follows the trigger's name: timing, table, optional WHEN and
// body. A temporary trigger fires only for the connection that made it and is not written to the
// database file. The name is fixed, so a second call needs the first trigger dropped.
void refuseWith(const QString& trigger)
{
    Fixture::execute(QStringLiteral("CREATE TEMP TRIGGER refuse ") + trigger);
}

// Looks through all recorded dialogs and not just the last one, so a confirmation shown before the
// failure message does not matter.
bool changeFailedShown(Fixture& f)
{
    for (const Dialogs::Shown& shown : f.dialogs().shown) {
        if (shown.message.message == TessalineWindow::kChangeFailed())
            return true;
    }
    return false;
}

} // namespace

// Qt Test runs each private slot as a test, once per row of the slot with the same name plus
// _data, so the two names of a pair must change together. Each test builds its own Fixture and
// shares nothing through members.
class TestWindowCommands : public QObject {
    Q_OBJECT
private slots:
    void moveSwapsRenumbersAndKeepsTheSelection_data();
    void moveSwapsRenumbersAndKeepsTheSelection();
    void moveWithoutNeighbourDoesNothing_data();
    void moveWithoutNeighbourDoesNothing();
    void refusedMoveChangesNothing();
    void typedNumbersSurvive_data();
    void typedNumbersSurvive();
    void deleteAsksAndRemovesTheSubtree_data();
    void deleteAsksAndRemovesTheSubtree();
    void refusedDeleteIsShown();
    void storeFailureIsShownAndTheWindowGoesOn();
    void addCommandsOpenTheEditorUnderTheRightParent_data();
    void addCommandsOpenTheEditorUnderTheRightParent();
    void saveAndAddChildShowsEachNewRow();
    void addRootNeedsAListedSet();
    void editOpensTheEditorAndRebuilds();
    void newStandardIsShownSelectedHoweverDeep();
};

void TestWindowCommands::moveSwapsRenumbersAndKeepsTheSelection_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("rows");
    // Index among the visible rows, counted from 0 with open children included. With B open and B2
    // moved up, the rows are A, B, "B two", so the place is 2.
    QTest::addColumn<int>("selectedPlace");

    QTest::newRow("second of three down") << QStringLiteral("B") << 1
                                          << QStringList{QStringLiteral("1. - A"), QStringLiteral("2. - C"),
                                                         QStringLiteral("3. - B")}
                                          << 2;
    QTest::newRow("second of three up") << QStringLiteral("B") << -1
                                        << QStringList{QStringLiteral("1. - B"), QStringLiteral("2. - A"),
                                                       QStringLiteral("3. - C")}
                                        << 0;
    QTest::newRow("last child up") << QStringLiteral("B2") << -1
                                   << QStringList{QStringLiteral("1. - A"), QStringLiteral("2. - B"),
                                                  QStringLiteral("  2.1. - B two"), QStringLiteral("  2.2. - B one"),
                                                  QStringLiteral("3. - C")}
                                   << 2;
}

void TestWindowCommands::moveSwapsRenumbersAndKeepsTheSelection()
{
    QFETCH(QString, moved);
    QFETCH(int, step);
    QFETCH(QStringList, rows);
    QFETCH(int, selectedPlace);
    Fixture f;
    const ThreeTop t = ThreeTop::make();
    f.open();
    // True for B1 and B2 but not for B itself. A child has a row to select only while its parent
    // is open, whereas the rows expected for moving B assume it stays closed.
    if (moved.startsWith(u'B') && moved.size() > 1)
        f.rowFor(t.b)->setExpanded(true);
    f.rowFor(t.id(moved))->setSelected(true);

    f.button(step > 0 ? "btnMoveDown" : "btnMoveUp")->click();

    QCOMPARE(f.rows(), rows);
    // The selection is checked by ID in the list and in the window, then by position, so a
    // selection that stayed at the old place and now held the neighbour would fail.
    QCOMPARE(f.selectedTag(), t.id(moved));
    QCOMPARE(f.window().SelectedNode(), t.id(moved));
    QCOMPARE(f.rowAt(selectedPlace), f.rowFor(t.id(moved)));
    // The children moved with their parent and took its new number.
    if (moved == QStringLiteral("B") && step > 0)
        QCOMPARE(Fixture::column(t.b1, QStringLiteral("Title")), QStringLiteral("3.1."));
    QVERIFY(f.dialogs().shown.isEmpty());
    // Qt returns null only when no override cursor is left, so this fails if the command set one
    // and did not restore it.
    QVERIFY(!QApplication::overrideCursor());
}

void TestWindowCommands::moveWithoutNeighbourDoesNothing_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<int>("step");
    QTest::newRow("first up") << QStringLiteral("A") << -1;
    QTest::newRow("last down") << QStringLiteral("C") << 1;
    QTest::newRow("first child up") << QStringLiteral("B1") << -1;
}

void TestWindowCommands::moveWithoutNeighbourDoesNothing()
{
    QFETCH(QString, moved);
    QFETCH(int, step);
    Fixture f;
    const ThreeTop t = ThreeTop::make();
    // Numbers a renumbering would rewrite.
    Fixture::execute(QStringLiteral("UPDATE Standards SET Number='x', Title='x'"));
    f.open();
    // Opened so that B1 has a row to select for the "first child up" case.
    f.rowFor(t.b)->setExpanded(true);
    f.rowFor(t.id(moved))->setSelected(true);
    // Marked last, after opening and selecting, so that a lost mark can only come from the command
    // under test.
    f.markRows();
    // Created after the set-up so its writes are not counted, and declared after the fixture so
    // the hooks come off before the fixture is destroyed.
    const TransactionCounter transactions(ModStandardsDb::RequireDatabase().handle());

    // Called directly, because the Down button is disabled on the last standard and a disabled
    // button ignores click().
    f.window().MoveCurrentStandard(step);

    QCOMPARE(transactions.ended, 0);
    QVERIFY(f.rowsMarked()); // not rebuilt
    QCOMPARE(f.selectedTag(), t.id(moved));
    // Number was overwritten with x beforehand, so even a renumbering that left the order alone
    // would show here.
    QCOMPARE(Fixture::column(t.id(moved), QStringLiteral("Number")), QStringLiteral("x"));
    QVERIFY(f.dialogs().shown.isEmpty());
}

void TestWindowCommands::refusedMoveChangesNothing()
{
    Fixture f;
    const ThreeTop t = ThreeTop::make();
    f.open();
    f.rowFor(t.b)->setSelected(true);
    const QStringList before = f.rows();
    f.markRows();
    // The first update (the neighbour's) goes through; the second (the moved standard's) is refused.
    refuseWith(QStringLiteral("BEFORE UPDATE OF HeadingID ON Standards WHEN NEW.ID = '") + t.b
               + QStringLiteral("' BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    f.button("btnMoveDown")->click();

    QCOMPARE(Fixture::column(t.b, QStringLiteral("HeadingID")), QStringLiteral("2"));
    // HeadingID is the place among siblings, counted from 1. Moving B down first gives C place 2,
    // and then B's own update to 3 is refused; finding C at 3 again shows that the first update
    // was undone as well.
    QCOMPARE(Fixture::column(t.c, QStringLiteral("HeadingID")), QStringLiteral("3"));
    QCOMPARE(f.rows(), before);
    QVERIFY(f.rowsMarked());
    QCOMPARE(f.selectedTag(), t.b);
    QVERIFY(changeFailedShown(f));
    QVERIFY(!QApplication::overrideCursor());
    // RAISE(ABORT) undoes only the statement that fired the trigger and leaves an open transaction
    // open, so the command has to roll back itself.
    QVERIFY(!ModStandardsDb::RequireDatabase().InTransaction());

    // The window goes on working once the store accepts the change.
    Fixture::execute(QStringLiteral("DROP TRIGGER temp.refuse"));
    // Works without selecting again, since the failed move left B selected.
    f.button("btnMoveDown")->click();
    QCOMPARE(Fixture::column(t.b, QStringLiteral("HeadingID")), QStringLiteral("3"));
}

void TestWindowCommands::typedNumbersSurvive_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("typedBy"); // "set": the set's own flag, "preference": the display preference
    // Three commands by two switches give six rows, named like "move, set".
    for (const char* command : {"move", "delete", "renumber"}) {
        for (const char* by : {"set", "preference"})
            QTest::addRow("%s, %s", command, by) << QString::fromLatin1(command) << QString::fromLatin1(by);
    }
}

void TestWindowCommands::typedNumbersSurvive()
{
    QFETCH(QString, command);
    QFETCH(QString, typedBy);
    Fixture f;
    const ThreeTop t = ThreeTop::make();
    // Places start again at 1 under each parent, so A, B and C become X-1, X-2 and X-3 while B1
    // and B2 become X-1 and X-2. None of these is a number the store would give, so any
    // renumbering is visible.
    Fixture::execute(QStringLiteral("UPDATE Standards SET Number='X-'||HeadingID, Title='X-'||HeadingID"));
    f.open();
    // Each switch on its own: the set's flag set behind the window's back (the preference still off), or the
    // preference on while the set's flag is off.
    if (typedBy == QStringLiteral("set"))
        ModStandardsDb::SetAllowCustomNumbering(t.set, true);
    else
        f.displayPreferences().SetBoolean(QStringLiteral("AllowCustomNumbering"), true);

    if (command == QStringLiteral("move")) {
        f.rowFor(t.a)->setSelected(true);
        f.button("btnMoveDown")->click();
        QCOMPARE(Fixture::column(t.a, QStringLiteral("HeadingID")), QStringLiteral("2"));
    } else if (command == QStringLiteral("delete")) {
        f.rowFor(t.a)->setSelected(true);
        // Has to be set before the click, as the confirmation is asked and answered while click()
        // runs.
        f.dialogs().setNextAnswer(Dialogs::Choice::Action);
        f.button("btnDeleteStandard")->click();
        // With A gone, C drops from place 3 to 2: the places close up even though the typed
        // numbers stay.
        QCOMPARE(Fixture::column(t.c, QStringLiteral("HeadingID")), QStringLiteral("2"));
    } else {
        f.window().RenumberList();
    }
    // These checks serve all three commands because B, its child and C survive each of them; only
    // A is ever deleted. C keeps X-3 even where its place has become 2.
    QCOMPARE(Fixture::column(t.c, QStringLiteral("Number")), QStringLiteral("X-3"));
    QCOMPARE(Fixture::column(t.b1, QStringLiteral("Title")), QStringLiteral("X-1"));
    QCOMPARE(Fixture::column(t.b, QStringLiteral("Number")), QStringLiteral("X-2"));
}

void TestWindowCommands::deleteAsksAndRemovesTheSubtree_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::newRow("OK") << true;
    QTest::newRow("Cancel") << false;
}

void TestWindowCommands::deleteAsksAndRemovesTheSubtree()
{
    QFETCH(bool, confirm);
    Fixture f;
    const ThreeTop t = ThreeTop::make();
    f.open();
    f.rowFor(t.b)->setSelected(true);
    f.markRows();
    // The same click is made in both cases; only the recorded answer decides whether anything is
    // deleted.
    f.dialogs().setNextAnswer(confirm ? Dialogs::Choice::Action : Dialogs::Choice::Cancel);

    f.button("btnDeleteStandard")->click();

    QCOMPARE(f.dialogs().shown.size(), 1);
    const Dialogs::MessageBox& box = f.dialogs().shown.first().message;
    QCOMPARE(box.title, QStringLiteral("Confirm Deletion"));
    QCOMPARE(box.message,
             QStringLiteral("Are you sure you want to delete this standard?  This action cannot be undone."));
    QCOMPARE(box.icon, Dialogs::Icon::Question);
    QCOMPARE(box.actionCaption, QStringLiteral("OK"));
    QCOMPARE(box.cancelCaption, QStringLiteral("Cancel"));
    QCOMPARE(box.defaultChoice, Dialogs::Choice::Action);
    // Over the main window, centred on it.
    QCOMPARE(f.dialogs().shown.first().parent, &f.window());
    if (confirm) {
        // Five standards less B and its two children leaves two.
        QCOMPARE(Fixture::standardCount(), 2);
        // The list shows the renumbered set, and the row now at the deleted one's place is selected.
        QCOMPARE(f.rows(), (QStringList{QStringLiteral("1. - A"), QStringLiteral("2. - C")}));
        // B stood at row 1, and after the deletion C has moved up into that row.
        QCOMPARE(f.selectedTag(), t.c);
        QCOMPARE(f.label("lblTitle")->text(), QStringLiteral("2."));
        // Now the last of two: it can go up, not down.
        QVERIFY(f.button("btnMoveUp")->isEnabled());
        QVERIFY(!f.button("btnMoveDown")->isEnabled());
        QCOMPARE(Fixture::column(t.c, QStringLiteral("HeadingID")), QStringLiteral("2"));
    } else {
        // Rebuilt all the same.
        QVERIFY(!f.rowsMarked());
        QCOMPARE(Fixture::standardCount(), 5);
        // B was never opened, so its two children are counted in the store but have no rows here.
        QCOMPARE(f.rows(), (QStringList{QStringLiteral("1. - A"), QStringLiteral("2. - B"), QStringLiteral("3. - C")}));
    }
    QVERIFY(!QApplication::overrideCursor());
}

void TestWindowCommands::refusedDeleteIsShown()
{
    Fixture f;
    const ThreeTop t = ThreeTop::make();
    f.open();
    f.rowFor(t.b)->setSelected(true);
    // With no WHEN clause it refuses every deletion, so the test does not depend on which row of
    // the subtree is deleted first.
    refuseWith(QStringLiteral("BEFORE DELETE ON Standards BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    f.dialogs().setNextAnswer(Dialogs::Choice::Action);

    f.button("btnDeleteStandard")->click();

    QCOMPARE(Fixture::standardCount(), 5);
    QVERIFY(changeFailedShown(f));
    QCOMPARE(f.rows(), (QStringList{QStringLiteral("1. - A"), QStringLiteral("2. - B"), QStringLiteral("3. - C")}));
    QVERIFY(!QApplication::overrideCursor());
    QVERIFY(!ModStandardsDb::RequireDatabase().InTransaction());
}

void TestWindowCommands::storeFailureIsShownAndTheWindowGoesOn()
{
    Fixture f;
    const ThreeTop t = ThreeTop::make();
    f.open();
    f.rowFor(t.b)->setSelected(true);
    // The store loses its shared folder: its reads raise instead of answering.
    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), QStringLiteral("/proc/no-such-folder"));
    // Comes after the override, here and in the recovery below, so that the store is next looked
    // for in the folder just set.
    ModStandardsDb::ResetForTesting();

    f.button("btnMoveDown")->click();

    QVERIFY(changeFailedShown(f));
    QVERIFY(!QApplication::overrideCursor());
    // The selection must outlast the failure, because the second click below acts on whatever is
    // selected.
    QCOMPARE(f.selectedTag(), t.b);

    MachineSettings::setOverride(QStringLiteral("SharedDocumentsFolder"), f.store().sharedFolder());
    ModStandardsDb::ResetForTesting();
    f.button("btnMoveDown")->click();
    // One step down from place 2 puts B last, at 3.
    QCOMPARE(Fixture::column(t.b, QStringLiteral("HeadingID")), QStringLiteral("3"));
    QCOMPARE(f.selectedTag(), t.b);
}

void TestWindowCommands::addCommandsOpenTheEditorUnderTheRightParent_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("selected");
    // A name understood by ThreeTop::id(); empty means that the new standard is top-level and has
    // no parent.
    QTest::addColumn<QString>("parent"); // of the standard the editor adds

    QTest::newRow("top level, nothing selected") << QStringLiteral("btnAddRoot") << QString() << QString();
    QTest::newRow("top level, a child selected") << QStringLiteral("btnAddRoot") << QStringLiteral("B1") << QString();
    QTest::newRow("child") << QStringLiteral("btnAddChild") << QStringLiteral("B1") << QStringLiteral("B1");
    QTest::newRow("sibling of a child") << QStringLiteral("btnAddSibling") << QStringLiteral("B1")
                                        << QStringLiteral("B");
    // A has no parent, so its sibling has none either and the expected parent is empty.
    QTest::newRow("sibling of a top-level one") << QStringLiteral("btnAddSibling") << QStringLiteral("A") << QString();
}

void TestWindowCommands::addCommandsOpenTheEditorUnderTheRightParent()
{
    QFETCH(QString, button);
    QFETCH(QString, selected);
    QFETCH(QString, parent);
    Fixture f;
    const ThreeTop t = ThreeTop::make();
    f.open();
    f.rowFor(t.b)->setExpanded(true);
    if (!selected.isEmpty())
        f.rowFor(t.id(selected))->setSelected(true);
    int shown = 0;
    // Called in place of running the dialog, while click() is still on the stack, which is why it
    // may capture locals by reference.
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
        // Inside the lambda QVERIFY leaves only the lambda. The count is raised after it, so a
        // wrong kind of dialog also fails the check on shown below.
        QVERIFY(editor);
        ++shown;
        QVERIFY(editor->NewStandardAddedHandler());
        editor->taDescription->setPlainText(QStringLiteral("Added"));
        editor->btnSave->click();
    };

    f.button(button.toLatin1().constData())->click();

    QCOMPARE(shown, 1);
    // No standard from the set-up has this content, so exactly one row must match.
    auto rs = ModStandardsDb::RequireDatabase().Select(
        QStringLiteral("SELECT ID, Parent_ID FROM Standards WHERE Content='Added'"));
    QVERIFY(rs && rs->RowCount() == 1);
    // A top-level standard is stored with a NULL parent, not an empty string. The string
    // comparison alone could not tell the two apart, so both are checked.
    QCOMPARE(rs->IdxField(1).IsNull(), parent.isEmpty());
    QCOMPARE(rs->IdxField(1).StringValue(), t.id(parent));
    // Rebuilt after the editor closed: a new top-level standard shows.
    if (parent.isEmpty())
        QVERIFY(f.rowFor(rs->IdxField(0).StringValue()));
}

void TestWindowCommands::saveAndAddChildShowsEachNewRow()
{
    Fixture f;
    const ThreeTop t = ThreeTop::make();
    f.open();
    f.rowFor(t.a)->setSelected(true);
    QStringList selectedWhileOpen;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
        QVERIFY(editor);
        // Each save makes the new standard the parent of the next one: "first" goes under A as
        // 1.1. and "second" under "first" as 1.1.1.
        for (const QString& content : {QStringLiteral("first"), QStringLiteral("second")}) {
            editor->taDescription->setPlainText(content);
            editor->btnSaveAndAddChild->click();
            // The list behind the open editor already shows the new row, selected.
            selectedWhileOpen << f.rowFor(f.window().SelectedNode())->text();
        }
        // Closes the editor, which by now is waiting for a third standard, without adding one.
        editor->btnCancel->click();
    };

    f.button("btnAddChild")->click();

    QCOMPARE(selectedWhileOpen, (QStringList{QStringLiteral("1.1. - first"), QStringLiteral("1.1.1. - second")}));
    // Only the first three rows matter here; B and C follow them. The deeper indents show that A
    // and "first" were opened to reveal the new rows.
    QCOMPARE(f.rows().mid(0, 3), (QStringList{QStringLiteral("1. - A"), QStringLiteral("  1.1. - first"),
                                              QStringLiteral("    1.1.1. - second")}));
}

void TestWindowCommands::addRootNeedsAListedSet()
{
    Fixture f;
    // Brings up the store without making a set, so the window has only its entry for adding a set
    // to select.
    ModStandardsDb::GetStandardsDatabase();
    f.open();
    QCOMPARE(f.window().SelectedSet(), TessalineWindow::AddSetTag());
    int shown = 0;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        ++shown;
        // Closes a dialog opened by mistake, so that the test fails on the count.
        dialog.reject();
    };
    f.window().AddRoot();
    QCOMPARE(shown, 0);
    QCOMPARE(Fixture::standardCount(), 0);
}

void TestWindowCommands::editOpensTheEditorAndRebuilds()
{
    Fixture f;
    const ThreeTop t = ThreeTop::make();
    TessalineWindow& w = f.open();
    // The mouse events below are aimed at a row's rectangle, so the window is shown and laid out
    // first.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QString prefixSeen;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
        QVERIFY(editor);
        QCOMPARE(editor->windowTitle(), QStringLiteral("Edit Standard"));
        // Changed behind the editor's back: the list shows it once the editor has closed.
        Fixture::execute(QStringLiteral("UPDATE Standards SET Content='Changed' WHERE ID=?"), {t.c});
        // Rejected, so the editor saves nothing and the changed text can reach the list only
        // through the rebuild that follows.
        dialog.reject();
    };

    // A double click edits, as the Edit button does.
    QTreeView* list = f.lbStandards();
    const QPoint at = f.rowFor(t.c).rect().center();
    // A user's double click begins with a single one, so that is sent first at the same point.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QCOMPARE(f.rowFor(t.c)->text(), QStringLiteral("3. - Changed"));
    QCOMPARE(f.selectedTag(), t.c);
}

void TestWindowCommands::newStandardIsShownSelectedHoweverDeep()
{
    Fixture f;
    const QString set = Fixture::makeSet(QStringLiteral("Deep"));
    QStringList chain{Fixture::addRoot(set, QStringLiteral("1."))};
    // One root and depths 2 to 6 make a chain of six, each standard the only child of the one
    // before.
    for (int depth = 2; depth <= 6; ++depth)
        chain << Fixture::addChild(set, chain.last(), QStringLiteral("d%1").arg(depth));
    f.open();
    QCOMPARE(f.rows().size(), 1);

    // As the editor reports a child added under the deepest standard, every row above it closed.
    const QString added = Fixture::addChild(set, chain.last(), QStringLiteral("new"), QStringLiteral("N"));
    // The standard is already in the store when the window is told; the parent's ID comes first,
    // then the new one's.
    f.window().NewStandardAdded(chain.last(), added);

    // The six in the chain and the new one: all seven are visible only if every standard above the
    // new one has been opened.
    QCOMPARE(f.rows().size(), 7);
    QCOMPARE(f.selectedTag(), added);
    QCOMPARE(f.window().SelectedNode(), added);
}

// Supplies main() with the application object that the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestWindowCommands)
#include "tst_window_commands.moc"
