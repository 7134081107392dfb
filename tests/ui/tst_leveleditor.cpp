// The level editor over a real encrypted store: the rows it shows, its toolbar, renaming in place, the format
// menu, sets whose level numbers have gaps, a rename the store refuses, and its toolbar buttons after it closed.
#include "tests/support/ScopedTranslations.h"
#include "tests/support/StandardsFixture.h"
#include "tests/ui/tst_level_cells.h"

#include "platform/Dialogs.h"
#include "shell/StoreAction.h"
#include "shell/TSLToolbar.h"
#include "shell/ToolbarButton.h"
#include "standards/ModStandardsDb.h"
#include "ui/dialogs/LevelEditorWindow.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>
#include <QtTest>

using namespace LevelCells;

namespace {

// Gives back the new set's id. Failure ends the whole run through qFatal, since QVERIFY's plain
// return does not fit a function that returns a value. The tests count on a fresh set having the
// five levels that defaultLevels(5) lists.
QString makeSet(const QString& name)
{
    QString setId;
    if (!ModStandardsDb::GetStandardsDatabase() || !ModStandardsDb::CreateSetWithName(name, setId, true))
        qFatal("set not made");
    return setId;
}

// Writes straight to the store through the program's own connection, bypassing the editor. The
// commit matters: a transaction left open here would still be open when the editor starts its own
// change.
void execute(const QString& sql, const QList<ModStandardsDb::SqlValue>& values = {})
{
    auto& db = ModStandardsDb::RequireDatabase();
    // Commit is reached only if the statement succeeded, and either failure stops the run with the
    // database's own message.
    if (!db.Execute(sql, values) || !db.Commit())
        qFatal("statement failed: %s", qPrintable(db.ErrorMessage()));
}

// From now on the store refuses every change to a level.
void refuseLevelChanges()
{
    // A TEMP trigger belongs to the connection that made it, so this works because the editor
    // writes through that same connection. It fires on updates alone: levels can still be added
    // and deleted, while renames and format changes fail.
    execute(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE UPDATE ON StandardLevels "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
}

// The store's levels of a set as "number|name|format".
QStringList storedLevels(const QString& setId)
{
    // A read that fails counts as no levels, so it shows up as a mismatch wherever levels are
    // expected. The number is filled in first, then name and format in one pass, so a name that
    // itself holds "%3" is not filled in.
    QStringList out;
    for (const auto& level : ModStandardsDb::GetStandardLevelsForSet(setId).value_or(QList<ModStandardsDb::DatabaseStandardLevel>()))
        out << QStringLiteral("%1|%2|%3").arg(level.Level).arg(level.Name, level.NumberingFormat);
    return out;
}

// The dialog's rows in the same form.
QStringList shownLevels(const LevelEditorWindow& editor)
{
    // The third column is the format as displayed, so this list equals storedLevels only while the
    // formats are shown in English.
    QStringList out;
    for (int i = 0; i < editor.lbLevels->topLevelItemCount(); ++i) {
        const QTreeWidgetItem* row = editor.lbLevels->topLevelItem(i);
        out << row->text(0) + QLatin1Char('|') + row->text(1) + QLatin1Char('|') + row->text(2);
    }
    return out;
}

// The levels 1 to count as the store names them by itself: both %1 take the number, so 2 gives
// "2|Level 2|Numeric". A count of 0 gives an empty list. Levels added with the toolbar follow the
// same pattern.
QStringList defaultLevels(int count)
{
    QStringList out;
    for (int n = 1; n <= count; ++n)
        out << QStringLiteral("%1|Level %1|Numeric").arg(n);
    return out;
}

// The columns take 10, 60 and 30 per cent of what the list shows beside its vertical scroll bar, and nothing is
// left to scroll sideways.
void checkColumns(const QTreeWidget& list, const QString& when)
{
    // The viewport's width already leaves out a visible vertical scroll bar, so the shares are
    // taken of what can really be seen.
    const int visible = list.viewport()->width();
    const QString shown = QStringLiteral("%1: viewport %2, columns %3 %4 %5")
                              .arg(when)
                              .arg(visible)
                              .arg(list.columnWidth(0))
                              .arg(list.columnWidth(1))
                              .arg(list.columnWidth(2));
    // The sum must be exact, while the first two columns may be one pixel off through rounding.
    // With 555 visible, a tenth is 55.5, so 55 and 56 pass, and 60 per cent is 333, so 332 to 334
    // pass. The third column needs no check of its own: it is what the other two leave.
    QVERIFY2(list.columnWidth(0) + list.columnWidth(1) + list.columnWidth(2) == visible, qPrintable(shown));
    QVERIFY2(qAbs(list.columnWidth(0) - visible * 0.1) <= 1, qPrintable(shown));
    QVERIFY2(qAbs(list.columnWidth(1) - visible * 0.6) <= 1, qPrintable(shown));
    QVERIFY2(list.horizontalScrollBar()->maximum() == 0, qPrintable(shown));
    const QScrollBar* bar = list.verticalScrollBar();
    if (bar->isVisible()) {
        // The column's position is in viewport coordinates and the bar's is in its parent's, so
        // both are mapped to the list before they are compared. The format column, whose right end
        // opens the menu, must not reach under the bar.
        const int formatRight =
            list.viewport()->mapTo(&list, QPoint(list.columnViewportPosition(2) + list.columnWidth(2), 0)).x();
        QVERIFY2(formatRight <= bar->mapTo(&list, QPoint()).x(), qPrintable(shown));
    }
}

// Finds the button by its object name, so translated captions do not matter; a name that matches
// nothing does nothing. Triggering the action moves no focus, so a name cell being edited stays
// open until the editor itself deals with it.
void triggerToolbar(LevelEditorWindow& editor, const char* name)
{
    for (QAction* action : editor.TSLToolbar1->actions()) {
        if (action->objectName() == QLatin1String(name))
            action->trigger();
    }
}

} // namespace

// Qt Test runs init and cleanup around every data row, so each row starts with a store of its own.
// The editors are locals of the test functions and are gone before cleanup takes the store away. A
// function ending in _data supplies the rows for the test of the same name.
class TestLevelEditor : public QObject {
    Q_OBJECT
private slots:
    void init() { mStore = std::make_unique<TestSupport::ScopedStandardsStore>(); }
    void cleanup() { mStore.reset(); }

    void showsTheLevelsOfTheSet();
    void layoutAndResizing();
    void columnsFillTheVisibleWidth_data();
    void columnsFillTheVisibleWidth();
    void toolbarAddsAndDeletes_data();
    void toolbarAddsAndDeletes();
    void renamesInPlace_data();
    void renamesInPlace();
    void rowsAreTheLevelsTheyShow();
    void refusedRenameShowsTheStoredNameAgain();
    void changesWhileTheFileIsHeldElsewhere_data();
    void changesWhileTheFileIsHeldElsewhere();
    void openEditIsCommittedOnClosing_data();
    void openEditIsCommittedOnClosing();
    void openEditSurvivesTheNextClick_data();
    void openEditSurvivesTheNextClick();
    void formatMenuAtTheRightEndOfTheCell();
    void formatsShownInTheUserLanguageStoredInEnglish();
    void toolbarButtonsOutliveTheEditorHarmlessly();
    void changesAfterAnotherProgramDeleted_data();
    void changesAfterAnotherProgramDeleted();

private:
    // Held as a member and not only as a guard, because the tests that act as another program need
    // the path of its file.
    std::unique_ptr<TestSupport::ScopedStandardsStore> mStore;
};

// The second set makes the check of the rows mean something: an editor that ignored its set's id
// would show ten rows instead of five.
void TestLevelEditor::showsTheLevelsOfTheSet()
{
    const QString set = makeSet(QStringLiteral("Maths"));
    makeSet(QStringLiteral("Other"));
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);

    QCOMPARE(editor.windowTitle(), QStringLiteral("Level Editor"));
    QCOMPARE(shownLevels(editor), defaultLevels(5));
    const QTreeWidgetItem* heading = editor.lbLevels->headerItem();
    QCOMPARE(heading->text(0), QStringLiteral("Level"));
    QCOMPARE(heading->text(1), QStringLiteral("Name (Click to edit)"));
    QCOMPARE(heading->text(2), QStringLiteral("Number Format"));
    QCOMPARE(editor.StaticText1->text(), QStringLiteral("Levels are displayed in Skelda's Standards selection window."));
    // Rows are addressed by index throughout these tests, in the order of their levels. A heading
    // that sorted on a click would break that order.
    QVERIFY(!editor.lbLevels->isSortingEnabled());
    QVERIFY(!editor.lbLevels->header()->sectionsClickable());
    QVERIFY(editor.lbLevels->alternatingRowColors()); // the stripes
    QVERIFY(editor.btnOk->isDefault());
    QCOMPARE(editor.btnOk->height(), 20);

    // The order counts as well as the number: toolbarButtonsOutliveTheEditorHarmlessly takes the
    // first action to be Add Level.
    QCOMPARE(editor.TSLToolbar1->actions().size(), 2);
    QCOMPARE(editor.TSLToolbar1->actions().at(0)->text(), QStringLiteral("Add Level"));
    QCOMPARE(editor.TSLToolbar1->actions().at(1)->text(), QStringLiteral("Delete Last Level"));
    QCOMPARE(editor.TSLToolbar1->actions().at(0)->toolTip(),
             QStringLiteral("Add a new level to the standard set's level hierarchy"));
    QVERIFY(!editor.TSLToolbar1->actions().at(0)->icon().isNull());
    QVERIFY(!editor.TSLToolbar1->actions().at(1)->icon().isNull());
}

// Checks the positions at the opening size, then after growing by 100 by 50, then when asked for
// less than the minimum.
void TestLevelEditor::layoutAndResizing()
{
    const QString set = makeSet(QStringLiteral("Maths"));
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    auto* content = editor.findChild<QWidget*>(QStringLiteral("content"));
    QVERIFY(content);
    QCOMPARE(content->size(), QSize(600, 400));
    // The margins are 20 at the left, top and right and 51 below: 600 - 40 = 560 wide and 400 - 20
    // - 51 = 329 high.
    QCOMPARE(editor.lbLevels->geometry(), QRect(20, 20, 560, 329));
    // Columns at 10, 60 and 30 per cent of the list.
    const int width = editor.lbLevels->viewport()->width();
    // Exact here, with whole-number division, whereas checkColumns allows a pixel either way.
    QCOMPARE(editor.lbLevels->columnWidth(0), width / 10);
    QCOMPARE(editor.lbLevels->columnWidth(1), width * 60 / 100);

    editor.resize(editor.width() + 100, editor.height() + 50);
    // The content may take its new size only when the event loop has run, so this waits; the
    // geometries below are read once it has.
    QTRY_COMPARE_WITH_TIMEOUT(content->size(), QSize(700, 450), TestSupport::kPatienceMs);
    QCOMPARE(editor.lbLevels->geometry(), QRect(20, 20, 660, 379)); // 20 left, above, right; 51 below
    // The button keeps its size and its distance of 20 from the right and bottom edges: 700 - 80 -
    // 20 = 600 and 450 - 20 - 20 = 410. The text beside it keeps its left edge and moves down
    // only.
    QCOMPARE(editor.btnOk->geometry(), QRect(600, 410, 80, 20));
    QCOMPARE(editor.StaticText1->pos(), QPoint(20, 411));

    // A request below the minimum must not squeeze the content under 500 by 200.
    editor.resize(100, 100);
    QVERIFY(content->width() >= 500);
    QVERIFY(content->height() >= 200);
}

void TestLevelEditor::columnsFillTheVisibleWidth_data()
{
    QTest::addColumn<int>("levels");        // levels the set has when the dialog opens
    QTest::addColumn<QList<int>>("widths"); // the dialog's widths, one after the other
    QTest::addColumn<int>("levelsAfter");   // levels added or deleted with the toolbar at the last width

    // 25 levels need the vertical scroll bar at the dialog's height; 5 do not.
    QTest::newRow("5 levels, wider then narrower") << 5 << QList<int>{900, 500} << 5;
    // Both orders are tried, since columns fitted to a wide list have to shrink again and columns
    // fitted to a narrow one have to grow.
    QTest::newRow("5 levels, narrower then wider") << 5 << QList<int>{500, 900} << 5;
    QTest::newRow("25 levels, wider then narrower") << 25 << QList<int>{900, 500} << 25;
    QTest::newRow("25 levels, narrower then wider") << 25 << QList<int>{500, 900} << 25;
    // With no widths the resizing loop is skipped, so these two rows change the number of levels
    // at the width the dialog opened with.
    QTest::newRow("levels added until the scroll bar shows") << 5 << QList<int>{} << 25;
    QTest::newRow("levels deleted until it hides") << 25 << QList<int>{} << 5;
}

void TestLevelEditor::columnsFillTheVisibleWidth()
{
    QFETCH(int, levels);
    QFETCH(QList<int>, widths);
    QFETCH(int, levelsAfter);
    const QString set = makeSet(QStringLiteral("Maths"));
    // A new set already has levels 1 to 5, so counting starts at 6: 25 adds twenty levels and 5
    // adds none.
    for (int level = 6; level <= levels; ++level)
        QCOMPARE(ModStandardsDb::AddNewLevelToSet(set), ModStandardsDb::WriteOutcome::Done);
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QTreeWidget* list = editor.lbLevels;

    checkColumns(*list, QStringLiteral("opened"));
    // A failed QVERIFY2 inside checkColumns returns from that helper only. Without this test the
    // function would run on and report follow-up failures.
    if (QTest::currentTestFailed())
        return;
    for (const int width : widths) {
        editor.resize(width, editor.height());
        QTRY_COMPARE_WITH_TIMEOUT(editor.width(), width, TestSupport::kPatienceMs);
        // Lets the layout and any change of the scroll bar's visibility finish before the columns
        // are measured.
        QCoreApplication::processEvents();
        checkColumns(*list, QStringLiteral("at %1 px").arg(width));
        if (QTest::currentTestFailed())
            return;
    }
    // At most one of the two loops runs, and neither does when the count is already right. They
    // rely on each trigger changing the rows before it returns.
    while (list->topLevelItemCount() < levelsAfter)
        triggerToolbar(editor, "AddLevelToolbarButton");
    while (list->topLevelItemCount() > levelsAfter)
        triggerToolbar(editor, "DeleteLevelToolbarButton");
    // The data uses only 5 and 25 levels here, so 25 tells the two cases apart; it is not the
    // exact count at which the bar appears.
    QTRY_COMPARE_WITH_TIMEOUT(list->verticalScrollBar()->isVisible(), levelsAfter >= 25, TestSupport::kPatienceMs);
    QCoreApplication::processEvents();
    checkColumns(*list, QStringLiteral("with %1 levels").arg(levelsAfter));
}

void TestLevelEditor::toolbarAddsAndDeletes_data()
{
    QTest::addColumn<int>("levels"); // levels the set has before
    QTest::addColumn<QString>("button");
    QTest::addColumn<QStringList>("after");

    QTest::newRow("add a sixth") << 5 << QStringLiteral("AddLevelToolbarButton") << defaultLevels(6);
    // With no levels left the numbering starts again at 1, so the new row is "1|Level 1|Numeric".
    QTest::newRow("add to none") << 0 << QStringLiteral("AddLevelToolbarButton") << defaultLevels(1);
    QTest::newRow("delete the fifth") << 5 << QStringLiteral("DeleteLevelToolbarButton") << defaultLevels(4);
    QTest::newRow("delete the only one") << 1 << QStringLiteral("DeleteLevelToolbarButton") << QStringList();
    // Deleting from an empty set must leave it empty.
    QTest::newRow("delete from none") << 0 << QStringLiteral("DeleteLevelToolbarButton") << QStringList();
}

void TestLevelEditor::toolbarAddsAndDeletes()
{
    QFETCH(int, levels);
    QFETCH(QString, button);
    QFETCH(QStringList, after);

    const QString set = makeSet(QStringLiteral("Maths"));
    const QString other = makeSet(QStringLiteral("Other"));
    // Cuts the five levels down to the number wanted: a limit of 5 deletes none, 1 leaves only the
    // first and 0 deletes them all. This comes before the editor is made, so that it reads the
    // shortened list.
    execute(QStringLiteral("DELETE FROM StandardLevels WHERE Abbreviation=? AND Level>?"), {set, levels});

    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    // The editor is never shown here: the actions work without a visible window. The temporary
    // byte array lives until the call has returned, so the pointer into it stays valid.
    triggerToolbar(editor, button.toLatin1().constData());
    QCOMPARE(shownLevels(editor), after);
    QCOMPARE(storedLevels(set), after);
    // The other set must keep its five levels, which shows that the change was limited to the
    // editor's own set.
    QCOMPARE(storedLevels(other), defaultLevels(5));
}

void TestLevelEditor::renamesInPlace_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("plain") << QStringLiteral("Strand");
    // An empty name is a valid one: it is stored as typed and not replaced by the default name.
    QTest::newRow("empty") << QString();
    QTest::newRow("apostrophe and quotes") << QStringLiteral("Year's \"big\" idea");
    // The spaces at both ends must survive, in the store and in the row.
    QTest::newRow("untrimmed") << QStringLiteral("  Topic  ");
}

void TestLevelEditor::renamesInPlace()
{
    QFETCH(QString, name);
    const QString set = makeSet(QStringLiteral("Maths"));
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    // Rows count from 0 and levels from 1, so row 1 is level 2, the second entry of the expected
    // list.
    typeName(editor, 1, name);
    QStringList expected = defaultLevels(5);
    expected[1] = QStringLiteral("2|%1|Numeric").arg(name);
    // The rename runs from the event loop after the edit has ended, so the store is polled. The
    // row is compared afterwards, when both must agree.
    QTRY_COMPARE_WITH_TIMEOUT(storedLevels(set), expected, TestSupport::kPatienceMs);
    QCOMPARE(shownLevels(editor), expected);
}

void TestLevelEditor::rowsAreTheLevelsTheyShow()
{
    // An imported set may number its levels 1, 2, 4: the third row is level 4, and level 3 is never made.
    const QString set = makeSet(QStringLiteral("Maths"));
    execute(QStringLiteral("DELETE FROM StandardLevels WHERE Abbreviation=? AND Level IN (3, 5)"), {set});
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.lbLevels->topLevelItem(2)->text(0), QStringLiteral("4"));
    // The level comes from the row itself. Its index plus one would give 3, a level this set does
    // not have, and the changes below would miss level 4.
    QCOMPARE(LevelEditorWindow::LevelOfRow(editor.lbLevels->topLevelItem(2)), 4);

    typeName(editor, 2, QStringLiteral("Indicator"));
    QTRY_COMPARE_WITH_TIMEOUT(storedLevels(set), (QStringList{QStringLiteral("1|Level 1|Numeric"), QStringLiteral("2|Level 2|Numeric"),
                                                 QStringLiteral("4|Indicator|Numeric")}), TestSupport::kPatienceMs);

    // The answer has to be queued before the click: the click returns only when the menu has
    // closed, and the zero timer fires inside the menu's own event loop.
    answerFormatMenu(ModStandardsDb::kLowerCaseRoman(), nullptr);
    editor.lbLevels_CellClick(2, 2, editor.FormatMenuAreaStart(), 4);
    QCOMPARE(storedLevels(set), (QStringList{QStringLiteral("1|Level 1|Numeric"), QStringLiteral("2|Level 2|Numeric"),
                                             QStringLiteral("4|Indicator|Lower Case Roman")}));
    QCOMPARE(shownLevels(editor), storedLevels(set));
}

// A rename that fails must leave no trace in the list: the row goes back to the stored name and
// one message tells the user.
void TestLevelEditor::refusedRenameShowsTheStoredNameAgain()
{
    const QString set = makeSet(QStringLiteral("Maths"));
    refuseLevelChanges();
    // Records the messages instead of showing them, so that none waits for a user, and keeps their
    // parent, icon and text for the checks below.
    Dialogs::ScopedRecordingDialogs dialogs;
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    typeName(editor, 0, QStringLiteral("Strand"));
    QTRY_COMPARE_WITH_TIMEOUT(dialogs->shown.size(), 1, TestSupport::kPatienceMs);
    QCOMPARE(editor.lbLevels->topLevelItem(0)->text(1), QStringLiteral("Level 1"));
    QCOMPARE(storedLevels(set), defaultLevels(5));
    const Dialogs::Shown& shown = dialogs->shown.constFirst();
    QCOMPARE(shown.parent, &editor);
    QCOMPARE(shown.message.icon, Dialogs::Icon::Caution);
    // The search is case-sensitive, so these are two separate checks: "level 1" says which level
    // it was, and the quoted "Level 1" is the name it still has.
    QVERIFY2(shown.message.message.contains(QStringLiteral("level 1")), qPrintable(shown.message.message));
    QVERIFY(shown.message.message.contains(QStringLiteral("\"Level 1\"")));
}

void TestLevelEditor::openEditIsCommittedOnClosing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("refused");
    QTest::addColumn<bool>("stored"); // the typed name is what the store holds afterwards
    // The name typed is "Strand" in every row. The two flags differ for Escape alone, where
    // nothing is refused and yet nothing is stored.
    QTest::newRow("OK clicked") << QStringLiteral("ok") << false << true;
    QTest::newRow("close box") << QStringLiteral("close") << false << true;
    QTest::newRow("Return ends the edit, Return closes") << QStringLiteral("return") << false << true;
    QTest::newRow("OK clicked, refused") << QStringLiteral("ok") << true << false;
    QTest::newRow("close box, refused") << QStringLiteral("close") << true << false;
    // Escape in the cell is the cell's own: it gives the name back; the next Escape closes the dialog.
    QTest::newRow("Escape gives the name back, Escape closes") << QStringLiteral("escape") << false << false;
}

void TestLevelEditor::openEditIsCommittedOnClosing()
{
    // The name is typed and the dialog closed at once, as the main window runs it: closed, then destroyed.
    QFETCH(QString, how);
    QFETCH(bool, refused);
    QFETCH(bool, stored);
    const QString set = makeSet(QStringLiteral("Maths"));
    if (refused)
        refuseLevelChanges();
    Dialogs::ScopedRecordingDialogs dialogs;
    // Row 2 is level 3. Unless the name is to be stored, all five levels must be as they were
    // made, whether the store refused it or Escape dropped it.
    QStringList expected = defaultLevels(5);
    if (stored)
        expected[2] = QStringLiteral("3|Strand|Numeric");
    {
        // The inner block destroys the editor at its end, so that the checks after it see what is
        // left once the dialog has gone.
        LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
        editor.show();
        // Active and not merely exposed: the cell can hold the keyboard focus only in the active
        // window, and the keys below are sent to whichever widget has the focus.
        QVERIFY(QTest::qWaitForWindowActive(&editor));
        startTyping(editor, 2, QStringLiteral("Strand"));
        QVERIFY(openField(editor)->hasFocus());

        if (how == QStringLiteral("ok")) {
            QTest::mouseClick(editor.btnOk, Qt::LeftButton);
        } else if (how == QStringLiteral("close")) {
            // What the window manager sends for a click on the close box.
            QCloseEvent close;
            // Sent to the native window's handle, so it travels the same way as a real request to
            // close, instead of calling the dialog's close directly.
            QCoreApplication::sendEvent(editor.windowHandle(), &close);
        } else {
            // Keys as typed, each to the widget that has the focus; the cell ends its edit once the key has been
            // handled.
            const Qt::Key key = how == QStringLiteral("return") ? Qt::Key_Return : Qt::Key_Escape;
            QTest::keyClick(QApplication::focusWidget(), key);
            QCoreApplication::processEvents();
            // The first key belongs to the cell alone: the edit is over and the dialog is still
            // there. The field may linger hidden until its deferred deletion, so either state
            // counts as closed.
            QVERIFY(editor.isVisible());
            QVERIFY(!openField(editor) || !openField(editor)->isVisible());
            // The focus widget is looked up afresh, because the first key ended the edit and took
            // the focus away from the field.
            QTest::keyClick(QApplication::focusWidget(), key);
        }
        QVERIFY(!editor.isVisible());
        // Whatever becomes of the name is settled before the dialog has gone.
        QCOMPARE(storedLevels(set), expected);
        // Counted while the dialog still exists: a refusal is reported before the dialog is
        // destroyed, not from an event that runs later.
        QCOMPARE(dialogs->shown.size(), refused ? 1 : 0);
    }
    // Runs whatever is still queued after the destruction. It must neither change the store nor
    // add a second message.
    QCoreApplication::processEvents();
    QCOMPARE(storedLevels(set), expected);
    if (refused) {
        QCOMPARE(dialogs->shown.size(), 1);
        QVERIFY(dialogs->shown.constFirst().message.message.contains(QStringLiteral("level 3")));
    }
}

void TestLevelEditor::openEditSurvivesTheNextClick_data()
{
    QTest::addColumn<QString>("next");
    QTest::newRow("another row's name") << QStringLiteral("name");
    QTest::newRow("Add Level") << QStringLiteral("add");
    QTest::newRow("Delete Last Level") << QStringLiteral("delete");
}

// An edit left open must be stored when the user goes straight on to something else, and what they
// go on to must work as well.
void TestLevelEditor::openEditSurvivesTheNextClick()
{
    QFETCH(QString, next);
    const QString set = makeSet(QStringLiteral("Maths"));
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    editor.show();
    QVERIFY(QTest::qWaitForWindowActive(&editor));
    startTyping(editor, 1, QStringLiteral("Strand"));

    QStringList expected = defaultLevels(5);
    expected[1] = QStringLiteral("2|Strand|Numeric");
    if (next == QStringLiteral("name")) {
        // A click into the fourth row's name ends the first edit and starts the next one at once.
        const QRect cell = editor.lbLevels->visualItemRect(editor.lbLevels->topLevelItem(3));
        const int x = editor.lbLevels->columnViewportPosition(1) + 5;
        // A real click on the viewport, unlike the direct call in startTyping, so that the focus
        // moves as it does for a user. Both coordinates are relative to the viewport, and 5 pixels
        // lands inside the name column.
        QTest::mouseClick(editor.lbLevels->viewport(), Qt::LeftButton, {}, QPoint(x, cell.center().y()));
        QCoreApplication::processEvents();
        // The guarded pointer turns null if the field is deleted. Storing the first name must not
        // rebuild the rows under the second edit, which the check after the typing would reveal.
        const QPointer<QLineEdit> field = openField(editor);
        QVERIFY(field);
        // Selecting everything first makes the typed letters replace "Level 4" instead of being
        // added to it.
        field->selectAll();
        QTest::keyClicks(field, QStringLiteral("Topic"));
        QCoreApplication::processEvents();
        QVERIFY(field);
        QCOMPARE(field->text(), QStringLiteral("Topic"));
        QTest::keyClick(field, Qt::Key_Return);
        expected[3] = QStringLiteral("4|Topic|Numeric");
    } else if (next == QStringLiteral("add")) {
        // The toolbar's buttons take no focus: the edit is still open when the click arrives.
        triggerToolbar(editor, "AddLevelToolbarButton");
        expected << QStringLiteral("6|Level 6|Numeric");
    } else {
        triggerToolbar(editor, "DeleteLevelToolbarButton");
        // The level deleted is the fifth, so the edit in the second row is not touched by it and
        // its name must still be stored.
        expected.removeLast();
    }
    QCoreApplication::processEvents();
    QCOMPARE(storedLevels(set), expected);
    QCOMPARE(shownLevels(editor), expected);
}

// While another program holds the file, each change answers within one busy wait, says why once, stores nothing
// and keeps the rows as they were; once the file is free the same change is stored.
void TestLevelEditor::changesWhileTheFileIsHeldElsewhere_data()
{
    // The second column holds the levels expected after the repeated change; during the first
    // attempt the five default levels must stay.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QStringList>("after");
    QStringList renamed = defaultLevels(5);
    renamed[1] = QStringLiteral("2|Strand|Numeric");
    QStringList formatted = defaultLevels(5);
    formatted[2] = QStringLiteral("3|Level 3|Lower Case Roman");
    QTest::newRow("add a level") << QStringLiteral("add") << defaultLevels(6);
    QTest::newRow("delete the last level") << QStringLiteral("delete") << defaultLevels(4);
    QTest::newRow("rename a level") << QStringLiteral("rename") << renamed;
    QTest::newRow("change a format") << QStringLiteral("format") << formatted;
}

void TestLevelEditor::changesWhileTheFileIsHeldElsewhere()
{
    QFETCH(QString, change);
    QFETCH(QStringList, after);
    const QString set = makeSet(QStringLiteral("Maths"));
    Dialogs::ScopedRecordingDialogs dialogs;
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    // The same change is made twice, first while the file is held and then when it is free, so the
    // two outcomes differ only through the lock.
    const auto make = [&] {
        if (change == u"add")
            triggerToolbar(editor, "AddLevelToolbarButton");
        else if (change == u"delete")
            triggerToolbar(editor, "DeleteLevelToolbarButton");
        else if (change == u"rename")
            typeName(editor, 1, QStringLiteral("Strand"));
        else
            editor.UpdateNumberFormat(3, ModStandardsDb::kLowerCaseRoman());
    };

    // Held by pointer so that the lock can be let go halfway through the test and not only at its
    // end.
    auto other = std::make_unique<TestSupport::OtherProgramHoldingTheFile>(mStore->databaseFile());
    // The counter is a running total, so only the difference belongs to this change.
    const qint64 waitedBefore = ModStandardsDb::RequireDatabase().BusyWaitMs();
    make();
    // One busy wait at the most, whatever the number of statements.
    QVERIFY(ModStandardsDb::RequireDatabase().BusyWaitMs() - waitedBefore <= ModStandardsDb::Database::kBusyTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(dialogs->shown.size(), 1, TestSupport::kPatienceMs);
    QCOMPARE(dialogs->shown.constFirst().message.message, StoreAction::kDatabaseInUse());
    QCOMPARE(shownLevels(editor), defaultLevels(5));
    // A change that failed must not leave its transaction open, or the next one would start inside
    // it.
    QVERIFY(!ModStandardsDb::RequireDatabase().InTransaction());
    // The file is freed before the stored levels are read, so the read cannot be held up by the
    // lock as well.
    other->commit();
    other.reset();
    QCOMPARE(storedLevels(set), defaultLevels(5));

    make();
    // Still the one message from the first attempt: the change that succeeds says nothing.
    QCOMPARE(dialogs->shown.size(), 1);
    QCOMPARE(storedLevels(set), after);
    QCOMPARE(shownLevels(editor), after);
}

void TestLevelEditor::formatMenuAtTheRightEndOfTheCell()
{
    const QString set = makeSet(QStringLiteral("Maths"));
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    const int rowHeight = editor.lbLevels->visualItemRect(editor.lbLevels->topLevelItem(0)).height();
    // Halving before doubling rounds an odd row height down to an even number. With a column of
    // 168 and rows of 17 the area starts at 168 - 2 * 8 - 6 = 146.
    QCOMPARE(editor.FormatMenuAreaStart(), editor.lbLevels->columnWidth(2) - 2 * (rowHeight / 2) - 6);

    // Left of the area: no menu, nothing changes.
    QStringList items;
    answerFormatMenu(ModStandardsDb::kUpperCaseAlpha(), &items);
    editor.lbLevels_CellClick(1, 2, editor.FormatMenuAreaStart() - 1, 4);
    // Uses up the queued answer while no menu is open, where it returns at once and records
    // nothing. Left pending, it would fire inside the next menu and answer that one instead.
    QCoreApplication::processEvents();
    QVERIFY(items.isEmpty());
    QCOMPARE(storedLevels(set), defaultLevels(5));

    // Dismissed: nothing changes.
    answerFormatMenu(QString(), &items);
    // The first pixel of the area already opens the menu, whereas the one before it did not.
    editor.lbLevels_CellClick(1, 2, editor.FormatMenuAreaStart(), 4);
    QCOMPARE(items, (QStringList{QStringLiteral("Numeric"), QStringLiteral("Upper Case Alpha"),
                                 QStringLiteral("Lower Case Alpha"), QStringLiteral("Upper Case Roman"),
                                 QStringLiteral("Lower Case Roman")}));
    QCOMPARE(storedLevels(set), defaultLevels(5));

    answerFormatMenu(ModStandardsDb::kUpperCaseAlpha(), nullptr);
    // The last pixel of the column counts too, so the area reaches to the cell's right edge.
    editor.lbLevels_CellClick(1, 2, editor.lbLevels->columnWidth(2) - 1, 4);
    QStringList expected = defaultLevels(5);
    expected[1] = QStringLiteral("2|Level 2|Upper Case Alpha");
    QCOMPARE(storedLevels(set), expected);
    QCOMPARE(shownLevels(editor), expected);
}

void TestLevelEditor::formatsShownInTheUserLanguageStoredInEnglish()
{
    TestSupport::ScopedTranslations translations;
    QVERIFY2(
        translations.add(QStringLiteral("de"), {{"ModStandardsDb.kNumeric", QStringLiteral("Numerisch")},
                                                {"ModStandardsDb.kUpperCaseAlpha", QStringLiteral("Großbuchstaben")}}),
        qPrintable(translations.error()));
    // Set before the editor is made, since the rows take their format texts when they are filled.
    translations.setUserLanguage(QStringLiteral("de"));
    const QString set = makeSet(QStringLiteral("Maths"));
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));
    QCOMPARE(editor.lbLevels->topLevelItem(0)->text(2), QStringLiteral("Numerisch"));

    QStringList items;
    // The menu is answered by its displayed text, so the choice has to be given in German.
    answerFormatMenu(QStringLiteral("Großbuchstaben"), &items);
    editor.lbLevels_CellClick(1, 2, editor.FormatMenuAreaStart(), 4);
    // Only two formats were given a translation; the other three fall back to English in the same
    // menu.
    QCOMPARE(items, (QStringList{QStringLiteral("Numerisch"), QStringLiteral("Großbuchstaben"),
                                 QStringLiteral("Lower Case Alpha"), QStringLiteral("Upper Case Roman"),
                                 QStringLiteral("Lower Case Roman")}));
    QStringList expected = defaultLevels(5);
    // The store keeps the English name whatever the language, while the row shows the translated
    // one. That is why shownLevels is not compared with storedLevels here.
    expected[1] = QStringLiteral("2|Level 2|Upper Case Alpha");
    QCOMPARE(storedLevels(set), expected);
    QCOMPARE(editor.lbLevels->topLevelItem(1)->text(2), QStringLiteral("Großbuchstaben"));
}

void TestLevelEditor::toolbarButtonsOutliveTheEditorHarmlessly()
{
    const QString set = makeSet(QStringLiteral("Maths"));
    // Watches the action without owning it, so the test can tell whether it still exists after its
    // editor has gone.
    QPointer<QAction> addItem;
    {
        LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
        addItem = editor.TSLToolbar1->actions().at(0);
        QCOMPARE(ToolbarButtons::GetButton(QStringLiteral("AddLevelToolbarButton"))->ToolButton(), addItem.data());
    }
    // The registry still holds the buttons; a click that reaches them finds no editor and changes nothing.
    const auto add = ToolbarButtons::GetButton(QStringLiteral("AddLevelToolbarButton"));
    const auto remove = ToolbarButtons::GetButton(QStringLiteral("DeleteLevelToolbarButton"));
    QVERIFY(add && remove);
    add->Action();
    remove->Action();
    // The action must have outlived the editor, since triggering it is the second way a late click
    // can arrive, beside the registry.
    QVERIFY(addItem);
    addItem->trigger();
    QCOMPARE(storedLevels(set), defaultLevels(5));

    // The next editor's buttons replace them and act on it.
    LevelEditorWindow next(ModStandardsDb::GetStandardsDatabase(), set);
    // Looked up again by name: the registry now gives the new editor's button, and the level goes
    // to the set that editor shows.
    ToolbarButtons::GetButton(QStringLiteral("AddLevelToolbarButton"))->Action();
    QCOMPARE(storedLevels(set), defaultLevels(6));
    QCOMPARE(shownLevels(next), defaultLevels(6));
}

void TestLevelEditor::changesAfterAnotherProgramDeleted_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<int>("level");   // the level changed (add and delete: none)
    QTest::addColumn<int>("deleted"); // the level another program deleted; 0: the whole set

    QTest::newRow("add a level, set deleted") << QStringLiteral("add") << 0 << 0;
    QTest::newRow("delete the last level, set deleted") << QStringLiteral("delete") << 0 << 0;
    QTest::newRow("rename a level, set deleted") << QStringLiteral("rename") << 2 << 0;
    QTest::newRow("change a format, set deleted") << QStringLiteral("format") << 2 << 0;
    // Level 3 goes from the middle, so the levels left have a gap and a row's index no longer
    // gives its number once the list is read again.
    QTest::newRow("rename a level, level deleted") << QStringLiteral("rename") << 3 << 3;
    QTest::newRow("change a format, level deleted") << QStringLiteral("format") << 3 << 3;
    // The row being written goes with the level: the list is read again once the edit has ended.
    QTest::newRow("rename the last level, level deleted") << QStringLiteral("rename") << 5 << 5;
}

// Another program deletes the set, or the level a change is for, while the editor shows it: nothing is stored
// for what is gone, the user is told (with the name typed for a level), and the editor closes when its set has
// gone, or shows the levels the file holds and goes on working.
void TestLevelEditor::changesAfterAnotherProgramDeleted()
{
    QFETCH(QString, change);
    QFETCH(int, level);
    QFETCH(int, deleted);
    const QString set = makeSet(QStringLiteral("Maths"));
    // A second set keeps the store from being empty after the deletion, so a change that strayed
    // into it would show in the comparison of all rows.
    makeSet(QStringLiteral("Other"));
    Dialogs::ScopedRecordingDialogs dialogs;
    LevelEditorWindow editor(ModStandardsDb::GetStandardsDatabase(), set);
    editor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&editor));

    // What the rows show as the user reads the message, which says they show what the file holds.
    QStringList rowsWhenTold;
    dialogs->onMessage = [&](const Dialogs::Shown&) { rowsWhenTold = shownLevels(editor); };
    const QString file = mStore->databaseFile();
    // What the file holds right after the deletion. The same rows must be there after the editor's
    // change, which proves that nothing was written for what is gone.
    const QStringList rowsLeft =
        deleted == 0
            ? TestSupport::DeleteSetElsewhere(file, set)
            : TestSupport::ChangeElsewhere(
                file,
                {{QStringLiteral("DELETE FROM StandardLevels WHERE Abbreviation=? AND Level=?"), {set, deleted}}});
    // The editor still shows the old rows 1 to 5, so level - 1 is the right row for a rename.
    // UpdateNumberFormat takes the level's number itself.
    if (change == u"add")
        triggerToolbar(editor, "AddLevelToolbarButton");
    else if (change == u"delete")
        triggerToolbar(editor, "DeleteLevelToolbarButton");
    else if (change == u"rename")
        typeName(editor, level - 1, QStringLiteral("Strand"));
    else
        editor.UpdateNumberFormat(level, ModStandardsDb::kLowerCaseRoman());

    QCOMPARE(TestSupport::StoredRows(ModStandardsDb::RequireDatabase()), rowsLeft);
    QVERIFY(!ModStandardsDb::RequireDatabase().InTransaction());
    QTRY_COMPARE_WITH_TIMEOUT(dialogs->shown.size(), 1, TestSupport::kPatienceMs);
    const Dialogs::MessageBox told = dialogs->shown.constFirst().message;
    QCOMPARE(told.icon, Dialogs::Icon::Caution);
    if (deleted == 0)
        QCOMPARE(told.message, StoreAction::kSetGone());
    else
        QVERIFY2(told.message.contains(QStringLiteral("no longer")), qPrintable(told.message));
    // The typed name is not dropped without a word.
    if (change == u"rename")
        QVERIFY2((told.message + told.explanation).contains(QStringLiteral("\"Strand\"")),
                 qPrintable(told.message + told.explanation));
    if (deleted == 0) {
        QTRY_VERIFY_WITH_TIMEOUT(!editor.isVisible(), TestSupport::kPatienceMs);
        // With the set gone the editor has closed, so there are no rows left to check.
        return;
    }
    QVERIFY(editor.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(shownLevels(editor), storedLevels(set), TestSupport::kPatienceMs);
    // The list was already read again when the message came up, so the user never reads it beside
    // rows that are out of date.
    QCOMPARE(rowsWhenTold, storedLevels(set));
    // Five levels less the one deleted. This also rules out that the lists above agreed only
    // because both were empty.
    QCOMPARE(storedLevels(set).size(), 4);

    // The fresh rows work.
    typeName(editor, 0, QStringLiteral("Strand"));
    QTRY_COMPARE_WITH_TIMEOUT(storedLevels(set).constFirst(), QStringLiteral("1|Strand|Numeric"), TestSupport::kPatienceMs);
    QCOMPARE(shownLevels(editor), storedLevels(set));
    // Still one message: the rename on the fresh rows went through without another.
    QCOMPARE(dialogs->shown.size(), 1);
}

// Supplies main with a QApplication and runs the class. The moc file is included after it because
// a class with Q_OBJECT defined in a source file needs its generated code in the same unit.
QTEST_MAIN(TestLevelEditor)
#include "tst_leveleditor.moc"
