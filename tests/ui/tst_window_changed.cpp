// The main window when another program changed the shared file between the window's read and the user's click (a
// second real connection to the same encrypted file): what the user is told and when, which row is selected
// afterwards, the Positions and numbers a move leaves, what the editing dialogs store over a change made while
// they were open, what the level editor's toolbar does to levels another program changed, what the preferences
// store of the custom-numbering option another program changed, and that Move Up, Move Down and Delete act only on
// the rows the list showed.
#include "tests/ui/tst_level_cells.h"
#include "tests/ui/tst_window_shared_file.h"

#include "shell/MenuBar1.h"
#include "shell/TSLToolbar.h"
#include "ui/dialogs/AddSetWindow.h"
#include "ui/dialogs/LevelEditorWindow.h"
#include "ui/prefs/PreferencesWindow.h"

#include <QCheckBox>
#include <QTemporaryDir>

using namespace SharedFileTest;

namespace {

// The list's rows at the moment each message box is shown.
struct RowsWhenTold {
    explicit RowsWhenTold(Fixture& f)
    {
        f.dialogs().onMessage = [this, &f](const Dialogs::Shown&) { rows << f.rows(); };
    }
    QList<QStringList> rows;
};

// What a dialog showed when its save was over: still open, and with what in the field typed into.
struct AfterSave {
    bool open = false;
    QString field;
};

// Runs the dialog over the window: the other program changes what the dialog edits while it is open, the user
// types (or leaves the field as it was) and saves, and the dialog is closed afterwards if it stayed open.
AfterSave saveInDialog(Fixture& f, const QString& dialog, const QString& field, const QString& typed,
                       const std::function<void()>& otherChanges)
{
    AfterSave seen;
    TessalineWindow::sRunDialogHook = [&](QDialog& shown) {
        otherChanges();
        if (auto* editor = qobject_cast<StandardEditorWindow*>(&shown)) {
            QLineEdit* prefix = editor->tfPrefix;
            if (!typed.isNull() && field == QStringLiteral("prefix"))
                prefix->setText(typed);
            else if (!typed.isNull())
                editor->taDescription->setPlainText(typed);
            editor->btnSave->click();
            seen = {editor->result() != QDialog::Accepted,
                    field == QStringLiteral("prefix") ? prefix->text() : editor->taDescription->toPlainText()};
            if (seen.open)
                editor->btnCancel->click();
        } else if (auto* name = qobject_cast<AddSetWindow*>(&shown)) {
            if (!typed.isNull())
                name->tfSetName->setText(typed);
            name->btnOk->click();
            seen = {name->result() != QDialog::Accepted, name->tfSetName->text()};
            if (seen.open)
                name->btnCancel->click();
        } else if (auto* levels = qobject_cast<LevelEditorWindow*>(&shown)) {
            if (dialog == QStringLiteral("levelName")) {
                LevelCells::typeName(*levels, 1, typed);
                QLineEdit* open = LevelCells::openField(*levels);
                seen = {open != nullptr, open ? open->text() : QString()};
                // The typed name given up: Escape closes its field.
                if (open)
                    QTest::keyClick(open, Qt::Key_Escape);
            } else {
                levels->UpdateNumberFormat(2, typed.isNull() ? ModStandardsDb::kNumeric() : typed);
            }
            levels->btnOk->click();
        }
    };
    if (dialog == QStringLiteral("editor"))
        f.button("btnEditStandard")->click();
    else if (dialog == QStringLiteral("setName"))
        f.button("btnEditSet")->click();
    else
        Fixture::toolbarButton("ShowLevelsToolbarButton")->Action();
    TessalineWindow::sRunDialogHook = nullptr;
    return seen;
}

} // namespace

class TestWindowChanged : public QObject {
    Q_OBJECT
private slots:
    void afterAnotherProgramsChange_data();
    void afterAnotherProgramsChange();
    void savesOverAnotherProgramsChange_data();
    void savesOverAnotherProgramsChange();
    void levelCommandsActOnTheLevelsShown_data();
    void levelCommandsActOnTheLevelsShown();
    void preferencesWriteOnlyWhatTheUserChanged_data();
    void preferencesWriteOnlyWhatTheUserChanged();
    void selectionStaysOnTheStandard_data();
    void selectionStaysOnTheStandard();
    void commandsActOnTheRowsShown_data();
    void commandsActOnTheRowsShown();
};

void TestWindowChanged::afterAnotherProgramsChange_data()
{
    QTest::addColumn<QString>("command"); // moveUp, moveDown, delete, or an editor command (edit, addChild, ...)
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("others");  // the other program's changes (see OtherProgram::apply)
    QTest::addColumn<bool>("whileOpen");      // made while the editor is open, else before the click
    QTest::addColumn<QString>("explanation"); // of the one message shown; null: none shown
    QTest::addColumn<QStringList>("rowsWhenTold");
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<QStringList>("stored"); // Science's standards afterwards

    const QString now = StoreAction::kListShownAfresh();
    const QString later = StoreAction::kListWillShowAfresh();
    const QStringList b{QStringLiteral("-B"), QStringLiteral("-B1"), QStringLiteral("-B2")};
    const QStringList listed{QStringLiteral("1. - a"), QStringLiteral("2. - b"), QStringLiteral("  2.1. - b1"),
                             QStringLiteral("  2.2. - b2"), QStringLiteral("3. - c")};
    const QStringList withoutB1{QStringLiteral("1. - a"), QStringLiteral("2. - b"), QStringLiteral("  2.2. - b2"),
                                QStringLiteral("3. - c")};
    const QStringList storedWithoutB1{QStringLiteral("A - 1 1. a"), QStringLiteral("B - 2 2. b"),
                                      QStringLiteral("B2 B 2 2.2. b2"), QStringLiteral("C - 3 3. c")};
    const QStringList storedWithoutB{QStringLiteral("A - 1 1. a"), QStringLiteral("C - 3 3. c")};
    const QStringList aAndC{QStringLiteral("1. - a"), QStringLiteral("3. - c")};

    // The standard gone: the message says the list shows the file as it is when it does (the window's own
    // commands show it first; the editor, which opens over it, says it will), and no standard the user did not
    // pick is selected.
    QTest::newRow("move down, the moved one gone")
        << QStringLiteral("moveDown") << QStringLiteral("B1") << QStringList{QStringLiteral("-B1")} << false << now
        << withoutB1 << withoutB1 << QString() << storedWithoutB1;
    QTest::newRow("move up, gone with its parent") << QStringLiteral("moveUp") << QStringLiteral("B2") << b << false
                                                   << now << aAndC << aAndC << QString() << storedWithoutB;
    const QStringList closed{QStringLiteral("1. - a"), QStringLiteral("2. - b"), QStringLiteral("  2.1. - b2"),
                             QStringLiteral("3. - c")};
    QTest::newRow("delete, already deleted")
        << QStringLiteral("delete") << QStringLiteral("B1") << QStringList{QStringLiteral("-B1")} << false << now
        << closed << closed << QString()
        << QStringList{QStringLiteral("A - 1 1. a"), QStringLiteral("B - 2 2. b"), QStringLiteral("B2 B 1 2.1. b2"),
                       QStringLiteral("C - 3 3. c")};
    QTest::newRow("add sibling, gone") << QStringLiteral("addSibling") << QStringLiteral("B1")
                                       << QStringList{QStringLiteral("-B1")} << false << now << withoutB1 << withoutB1
                                       << QString() << storedWithoutB1;
    QTest::newRow("edit, gone") << QStringLiteral("edit") << QStringLiteral("B1") << QStringList{QStringLiteral("-B1")}
                                << false << later << listed << withoutB1 << QString() << storedWithoutB1;
    const QStringList withoutB2{QStringLiteral("1. - a"), QStringLiteral("2. - b"), QStringLiteral("  2.1. - b1"),
                                QStringLiteral("3. - c")};
    QTest::newRow("add child, gone") << QStringLiteral("addChild") << QStringLiteral("B2")
                                     << QStringList{QStringLiteral("-B2")} << false << later << listed << withoutB2
                                     << QString()
                                     << QStringList{QStringLiteral("A - 1 1. a"), QStringLiteral("B - 2 2. b"),
                                                    QStringLiteral("B1 B 1 2.1. b1"), QStringLiteral("C - 3 3. c")};
    // Not gone, but another standard above it is: the edited standard stays selected, not the row at its old place.
    QTest::newRow("edit saved, a standard above deleted meanwhile")
        << QStringLiteral("edit") << QStringLiteral("B2") << QStringList{QStringLiteral("-A")} << true << QString()
        << QStringList()
        << QStringList{QStringLiteral("2. - b"), QStringLiteral("  2.1. - b1"), QStringLiteral("  2.2. - typed"),
                       QStringLiteral("3. - c")}
        << QStringLiteral("B2")
        << QStringList{QStringLiteral("B - 2 2. b"), QStringLiteral("B1 B 1 2.1. b1"),
                       QStringLiteral("B2 B 2 2.2. typed"), QStringLiteral("C - 3 3. c")};

    // Gaps another program left: a move closes them in the group it acts on, so the numbers run on without gaps.
    QTest::newRow("move down after a gap at the head")
        << QStringLiteral("moveDown") << QStringLiteral("B") << QStringList{QStringLiteral("-A")} << false << QString()
        << QStringList() << QStringList{QStringLiteral("1. - c"), QStringLiteral("2. - b")} << QStringLiteral("B")
        << QStringList{QStringLiteral("B - 2 2. b"), QStringLiteral("B1 B 1 2.1. b1"), QStringLiteral("B2 B 2 2.2. b2"),
                       QStringLiteral("C - 1 1. c")};
    QTest::newRow("children, a gap further on")
        << QStringLiteral("moveDown") << QStringLiteral("B1") << QStringList{QStringLiteral("+B3 B 5 2.5. b3")} << false
        << QString() << QStringList()
        << QStringList{QStringLiteral("1. - a"),      QStringLiteral("2. - b"),      QStringLiteral("  2.1. - b2"),
                       QStringLiteral("  2.2. - b1"), QStringLiteral("  2.3. - b3"), QStringLiteral("3. - c")}
        << QStringLiteral("B1") << QStringList{QStringLiteral("A - 1 1. a"),     QStringLiteral("B - 2 2. b"),
                                               QStringLiteral("B1 B 2 2.2. b1"), QStringLiteral("B2 B 1 2.1. b2"),
                                               QStringLiteral("B3 B 3 2.3. b3"), QStringLiteral("C - 3 3. c")};
}

void TestWindowChanged::afterAnotherProgramsChange()
{
    QFETCH(QString, command);
    QFETCH(QString, selected);
    QFETCH(QStringList, others);
    QFETCH(bool, whileOpen);
    QFETCH(QString, explanation);
    QFETCH(QStringList, rowsWhenTold);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QString, selectedAfter);
    QFETCH(QStringList, stored);
    Scene scene(selected);
    Fixture& f = scene.f;
    if (!whileOpen)
        scene.other.apply(scene.sets.science, others);
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
        QVERIFY(editor);
        if (whileOpen)
            scene.other.apply(scene.sets.science, others);
        editor->taDescription->setPlainText(QStringLiteral("typed"));
        editor->btnSave->click();
    };
    const RowsWhenTold told(f);
    f.dialogs().setNextAnswer(Dialogs::Choice::Action); // the deletion's confirmation

    if (command == QStringLiteral("moveUp") || command == QStringLiteral("moveDown"))
        f.button(command == QStringLiteral("moveUp") ? "btnMoveUp" : "btnMoveDown")->click();
    else if (command == QStringLiteral("delete"))
        f.button("btnDeleteStandard")->click();
    else
        runCommand(f, command, QStringLiteral("button"));
    TessalineWindow::sRunDialogHook = nullptr;

    QList<Dialogs::Shown> messages = f.dialogs().shown;
    QList<QStringList> rowsTold = told.rows;
    if (command == QStringLiteral("delete")) {
        messages.removeFirst();
        rowsTold.removeFirst();
    }
    QCOMPARE(messages.size(), explanation.isNull() ? 0 : 1);
    if (!explanation.isNull())
        QCOMPARE(rowsTold.first(), rowsWhenTold);
    QCOMPARE(f.selectedTag(), selectedAfter);
    QCOMPARE(f.window().SelectedNode(), selectedAfter);
    QCOMPARE(f.rows(), rowsAfter);
    QCOMPARE(scienceStored(), stored);
    if (!explanation.isNull()) {
        QCOMPARE(messages.first().message.message, StoreAction::kStandardGone());
        QCOMPARE(messages.first().message.explanation, explanation);
    }
}

void TestWindowChanged::savesOverAnotherProgramsChange_data()
{
    QTest::addColumn<QString>("dialog"); // editor (of B1), setName, levelName or levelFormat (of level 2)
    QTest::addColumn<QString>("field");  // the editor's field typed into: content or prefix
    QTest::addColumn<QString>("typed");  // null: left as opened (levelFormat: the format shown chosen again)
    QTest::addColumn<QString>("theirs"); // what the other program stores meanwhile (the editor: the content); null:
                                         // nothing
    QTest::addColumn<bool>("refused");   // this program's writes are refused: a save that changes nothing passes
    QTest::addColumn<int>("answer");     // to the question, when one is asked: Action replaces, Cancel keeps editing
    QTest::addColumn<bool>("asked");     // whether to replace the other program's change
    QTest::addColumn<bool>("told");      // that another program changed it
    QTest::addColumn<bool>("stays");     // the dialog stays open with what was typed
    QTest::addColumn<QString>("stored"); // afterwards: the editor's "prefix|content", else the name or format

    const QString other = QStringLiteral("OTHER PROGRAM TEXT");
    const int replace = int(Dialogs::Choice::Action);
    const int keep = int(Dialogs::Choice::Cancel);
    const auto row = [](const char* name, const char* dialog, const char* field, const QString& typed,
                        const QString& theirs, bool refused, int answer, bool asked, bool told, bool stays,
                        const QString& stored) {
        QTest::newRow(name) << QString::fromLatin1(dialog) << QString::fromLatin1(field) << typed << theirs << refused
                            << answer << asked << told << stays << stored;
    };
    // Left as it was here and changed elsewhere: nothing is written over the other change, and the user is told.
    row("editor, untouched, content changed elsewhere", "editor", "content", QString(), other, false, keep, false, true,
        false, QStringLiteral("|") + other);
    // Changed both here and elsewhere: asked, naming the other program's text.
    row("editor, content typed, changed elsewhere, replace", "editor", "content", QStringLiteral("mine"), other, false,
        replace, true, false, false, QStringLiteral("|mine"));
    row("editor, content typed, changed elsewhere, keep editing", "editor", "content", QStringLiteral("mine"), other,
        false, keep, true, false, true, QStringLiteral("|") + other);
    // Different fields changed here and elsewhere: both changes kept.
    row("editor, prefix typed, content changed elsewhere", "editor", "prefix", QStringLiteral("P-"), other, false, keep,
        false, true, false, QStringLiteral("P-|") + other);
    // A save that changes nothing writes nothing (every write would be refused).
    row("editor, untouched, nothing changed", "editor", "content", QString(), QString(), true, keep, false, false,
        false, QStringLiteral("|b1"));
    const QString otherName = QStringLiteral("Other Name");
    row("set name, untouched, renamed elsewhere", "setName", "", QString(), otherName, false, keep, false, true, false,
        otherName);
    row("set name, typed, renamed elsewhere, replace", "setName", "", QStringLiteral("Mine"), otherName, false, replace,
        true, false, false, QStringLiteral("Mine"));
    row("set name, typed, renamed elsewhere, keep editing", "setName", "", QStringLiteral("Mine"), otherName, false,
        keep, true, false, true, otherName);
    row("set name, untouched, nothing changed", "setName", "", QString(), QString(), true, keep, false, false, false,
        QStringLiteral("Science"));
    const QString otherLevel = QStringLiteral("Other Level");
    row("level name, typed, renamed elsewhere, replace", "levelName", "", QStringLiteral("Mine"), otherLevel, false,
        replace, true, false, false, QStringLiteral("Mine"));
    row("level name, typed, renamed elsewhere, keep editing", "levelName", "", QStringLiteral("Mine"), otherLevel,
        false, keep, true, false, true, otherLevel);
    const QString alpha = ModStandardsDb::kLowerCaseAlpha();
    const QString roman = ModStandardsDb::kUpperCaseRoman();
    row("level format, chosen, changed elsewhere, replace", "levelFormat", "", roman, alpha, false, replace, true,
        false, false, roman);
    row("level format, chosen, changed elsewhere, keep", "levelFormat", "", roman, alpha, false, keep, true, false,
        false, alpha);
    row("level format, the shown one chosen again, changed elsewhere", "levelFormat", "", QString(), alpha, false, keep,
        false, true, false, alpha);
}

void TestWindowChanged::savesOverAnotherProgramsChange()
{
    QFETCH(QString, dialog);
    QFETCH(QString, field);
    QFETCH(QString, typed);
    QFETCH(QString, theirs);
    QFETCH(bool, refused);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, told);
    QFETCH(bool, stays);
    QFETCH(QString, stored);
    Scene scene(QStringLiteral("B1"));
    Fixture& f = scene.f;
    const QString setId = scene.sets.science;
    const bool levels = dialog.startsWith(QStringLiteral("level"));
    const QString table = dialog == QStringLiteral("editor")    ? QStringLiteral("Standards")
                          : dialog == QStringLiteral("setName") ? QStringLiteral("StandardAbbreviations")
                                                                : QStringLiteral("StandardLevels");
    const QString column = dialog == QStringLiteral("editor")        ? QStringLiteral("Content")
                           : dialog == QStringLiteral("levelFormat") ? QStringLiteral("NumberingFormat")
                                                                     : QStringLiteral("Name");
    const QString where = dialog == QStringLiteral("editor") ? QStringLiteral("ID='B1'")
                          : levels                           ? QStringLiteral("Abbreviation=? AND Level=2")
                                                             : QStringLiteral("Abbreviation=?");
    const auto storedNow = [&] {
        auto rs = ModStandardsDb::RequireDatabase().Select(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(column, table, where),
            dialog == QStringLiteral("editor") ? QList<ModStandardsDb::SqlValue>()
                                               : QList<ModStandardsDb::SqlValue>{setId});
        const QString value = rs ? rs->IdxField(0).StringValue() : QStringLiteral("unreadable");
        return dialog == QStringLiteral("editor")
                   ? Fixture::column(QStringLiteral("B1"), QStringLiteral("Prefix")) + QLatin1Char('|') + value
                   : value;
    };
    if (refused)
        Fixture::execute(QStringLiteral("CREATE TEMP TRIGGER refused BEFORE UPDATE ON %1 "
                                        "BEGIN SELECT RAISE(ABORT, 'refused by the test'); END")
                             .arg(table));
    f.dialogs().setNextAnswer(Dialogs::Choice(answer));

    const AfterSave seen = saveInDialog(f, dialog, field, typed, [&] {
        if (!theirs.isNull())
            scene.other.run(QStringLiteral("UPDATE %1 SET %2=? WHERE %3").arg(table, column, where),
                            dialog == QStringLiteral("editor") ? QList<ModStandardsDb::SqlValue>{theirs}
                                                               : QList<ModStandardsDb::SqlValue>{theirs, setId});
    });

    QList<Dialogs::MessageBox> questions;
    QList<Dialogs::MessageBox> messages;
    for (const Dialogs::Shown& shown : f.dialogs().shown)
        (shown.message.cancelCaption.isEmpty() ? messages : questions) << shown.message;
    QCOMPARE(storedNow(), stored);
    QCOMPARE(questions.size(), asked ? 1 : 0);
    if (asked) {
        const QString question = questions.first().message + questions.first().explanation;
        QVERIFY2(question.contains(theirs), qPrintable(question));
    }
    QCOMPARE(messages.size(), told ? 1 : 0);
    QCOMPARE(seen.open, stays);
    if (stays)
        QCOMPARE(seen.field, typed);
    if (refused)
        Fixture::execute(QStringLiteral("DROP TRIGGER temp.refused"));
    // The list shows what the file holds.
    if (dialog == QStringLiteral("editor"))
        QCOMPARE(f.rowFor(QStringLiteral("B1")).text(),
                 stored.section(u'|', 0, 0) + QStringLiteral("2.1. - ") + stored.section(u'|', 1));
    if (dialog == QStringLiteral("setName"))
        QCOMPARE(f.setNames().contains(stored), true);
}

void TestWindowChanged::levelCommandsActOnTheLevelsShown_data()
{
    QTest::addColumn<QString>("command");    // add or delete, from the level editor's toolbar
    QTest::addColumn<QString>("theirs");     // what the other program does to Science's five levels while it is open
    QTest::addColumn<bool>("told");          // that the levels changed elsewhere and nothing was changed here
    QTest::addColumn<QStringList>("levels"); // stored afterwards, and shown: "number name"

    const QString addSix = QStringLiteral("INSERT INTO StandardLevels (Abbreviation, Level, Name, NumberingFormat) "
                                          "VALUES (?, 6, 'Theirs', 'Numeric')");
    const QString deleteFive = QStringLiteral("DELETE FROM StandardLevels WHERE Abbreviation=? AND Level=5");
    const QString renameFive = QStringLiteral("UPDATE StandardLevels SET Name='Renamed' WHERE Abbreviation=? AND "
                                              "Level=5");
    const auto levels = [](int count, const QString& last = QString()) {
        QStringList out;
        for (int n = 1; n <= count; ++n)
            out << QStringLiteral("%1 Level %1").arg(n);
        if (!last.isNull())
            out << last;
        return out;
    };
    // The last level shown is still the last one: the command acts.
    QTest::newRow("delete, nothing changed elsewhere") << QStringLiteral("delete") << QString() << false << levels(4);
    QTest::newRow("add, nothing changed elsewhere") << QStringLiteral("add") << QString() << false << levels(6);
    QTest::newRow("delete, the last level renamed elsewhere")
        << QStringLiteral("delete") << renameFive << false << levels(4);
    // Another program added or deleted a level: the one shown last is not the last any more (or gone). Nothing is
    // deleted or added on a guess; the user is told and sees the levels the file holds.
    QTest::newRow("delete, a level added after it elsewhere")
        << QStringLiteral("delete") << addSix << true << levels(5, QStringLiteral("6 Theirs"));
    QTest::newRow("delete, the last level deleted elsewhere")
        << QStringLiteral("delete") << deleteFive << true << levels(4);
    QTest::newRow("add, a level added elsewhere")
        << QStringLiteral("add") << addSix << true << levels(5, QStringLiteral("6 Theirs"));
    QTest::newRow("add, the last level deleted elsewhere") << QStringLiteral("add") << deleteFive << true << levels(4);
}

// Add Level and Delete Last Level act on the levels the editor shows: on a set whose levels another program changed
// meanwhile, nothing is added or deleted in the dark.
void TestWindowChanged::levelCommandsActOnTheLevelsShown()
{
    QFETCH(QString, command);
    QFETCH(QString, theirs);
    QFETCH(bool, told);
    QFETCH(QStringList, levels);
    Scene scene(QStringLiteral("B1"));
    Fixture& f = scene.f;
    const QString setId = scene.sets.science;
    const auto stored = [&] {
        QStringList out;
        for (const auto& level :
             ModStandardsDb::GetStandardLevelsForSet(setId).value_or(QList<ModStandardsDb::DatabaseStandardLevel>()))
            out << QStringLiteral("%1 %2").arg(level.Level).arg(level.Name);
        return out;
    };
    QStringList shownWhenTold;
    QStringList shownAfter;
    bool ran = false;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        auto* editor = qobject_cast<LevelEditorWindow*>(&dialog);
        QVERIFY(editor);
        ran = true;
        const auto shown = [editor] {
            QStringList out;
            for (int i = 0; i < editor->lbLevels->topLevelItemCount(); ++i)
                out << editor->lbLevels->topLevelItem(i)->text(0) + QLatin1Char(' ')
                           + editor->lbLevels->topLevelItem(i)->text(1);
            return out;
        };
        f.dialogs().onMessage = [&](const Dialogs::Shown&) { shownWhenTold = shown(); };
        if (!theirs.isNull())
            scene.other.run(theirs, {setId});
        for (QAction* item : editor->TSLToolbar1->actions()) {
            if (item->objectName()
                == QLatin1String(command == QStringLiteral("add") ? "AddLevelToolbarButton"
                                                                  : "DeleteLevelToolbarButton"))
                item->trigger();
        }
        shownAfter = shown();
        editor->btnOk->click();
    };
    Fixture::toolbarButton("ShowLevelsToolbarButton")->Action();
    TessalineWindow::sRunDialogHook = nullptr;

    QVERIFY(ran);
    QCOMPARE(stored(), levels);
    QCOMPARE(shownAfter, levels);
    const QStringList messages = messagesShown(f);
    QCOMPARE(messages, told ? QStringList{LevelEditorWindow::kLevelsChangedElsewhere()} : QStringList());
    if (told)
        QCOMPARE(shownWhenTold, levels);
}

void TestWindowChanged::preferencesWriteOnlyWhatTheUserChanged_data()
{
    QTest::addColumn<bool>("shown");     // the set's custom numbering as the window read it, and the box shows it
    QTest::addColumn<QString>("theirs"); // what the other program stores in the set's flag meanwhile; null: nothing
    QTest::addColumn<bool>("checked");   // the box as the user leaves it
    QTest::addColumn<bool>("held");      // the other program holds the file while OK is pressed
    QTest::addColumn<QString>("stored"); // the set's flag afterwards, as the file holds it (a new set's: none)
    QTest::addColumn<bool>("told");      // that another program changed the option, which it keeps
    QTest::addColumn<bool>("following"); // the option the window goes by afterwards

    // Left as it was: nothing is written, the other program's value stands and the window follows it.
    QTest::newRow("untouched, switched on elsewhere")
        << false << QStringLiteral("1") << false << false << QStringLiteral("1") << true << true;
    QTest::newRow("untouched on, switched off elsewhere")
        << true << QStringLiteral("0") << true << false << QStringLiteral("0") << true << false;
    QTest::newRow("untouched, another value stored elsewhere")
        << false << QStringLiteral("7") << false << false << QStringLiteral("7") << false << false;
    QTest::newRow("untouched, the file held elsewhere")
        << false << QString() << false << true << QString() << false << false;
    // Changed by the user: stored, also when the other program stored the same meanwhile.
    QTest::newRow("switched on") << false << QString() << true << false << QStringLiteral("1") << false << true;
    QTest::newRow("switched on, and elsewhere too")
        << false << QStringLiteral("1") << true << false << QStringLiteral("1") << false << true;
    QTest::newRow("switched off") << true << QString() << false << false << QStringLiteral("0") << false << false;
}

// OK in the preferences writes the custom-numbering option into the shown set only when the user changed it, compared
// with what the window showed and what the file holds then.
void TestWindowChanged::preferencesWriteOnlyWhatTheUserChanged()
{
    QFETCH(bool, shown);
    QFETCH(QString, theirs);
    QFETCH(bool, checked);
    QFETCH(bool, held);
    QFETCH(QString, stored);
    QFETCH(bool, told);
    QFETCH(bool, following);
    Scene scene(QStringLiteral("B1"), shown);
    Fixture& f = scene.f;
    const QString setId = scene.sets.science;
    QCOMPARE(f.displayPreferences().GetBoolean(QStringLiteral("AllowCustomNumbering"), !shown), shown);
    bool ran = false;
    QTimer::singleShot(0, [&] {
        auto* prefs = dynamic_cast<PreferencesWindow*>(QApplication::activeModalWidget());
        if (!prefs)
            return;
        ran = true;
        auto* box = prefs->findChild<QCheckBox*>(QStringLiteral("cbAllowRenumbering"));
        QVERIFY(box);
        QCOMPARE(box->isChecked(), shown);
        if (!theirs.isNull())
            scene.other.run(QStringLiteral("UPDATE StandardAbbreviations SET AllowCustomNumbering=? WHERE "
                                           "Abbreviation=?"),
                            {theirs.toLongLong(), setId});
        box->setChecked(checked);
        std::unique_ptr<TestSupport::OtherProgramHoldingTheFile> holder;
        if (held)
            holder = std::make_unique<TestSupport::OtherProgramHoldingTheFile>(f.store().databaseFile());
        prefs->cmdOK->click();
        if (prefs->isVisible())
            prefs->cmdCancel->click();
    });
    auto* bar = qobject_cast<MenuBar1*>(f.window().menuBar());
    QVERIFY(bar);
    bar->item(QStringLiteral("OptionsMenuItem"))->trigger();

    QVERIFY(ran);
    auto rs = ModStandardsDb::RequireDatabase().Select(
        QStringLiteral("SELECT AllowCustomNumbering FROM StandardAbbreviations WHERE Abbreviation=?"), {setId});
    QVERIFY(rs && !rs->AtEnd());
    QCOMPARE(rs->IdxField(0).StringValue(), stored);
    QCOMPARE(messagesShown(f), told ? QStringList{TessalineWindow::kNumberingChangedElsewhere()} : QStringList());
    QCOMPARE(f.displayPreferences().GetBoolean(QStringLiteral("AllowCustomNumbering"), !following), following);
}

void TestWindowChanged::selectionStaysOnTheStandard_data()
{
    QTest::addColumn<QString>("command");    // what rebuilds the list (see below)
    QTest::addColumn<QString>("selected");   // the standard the user selected (B open: A, B, B1, B2, C)
    QTest::addColumn<QStringList>("others"); // the other program's changes before the command
    QTest::addColumn<QString>("selectedAfter");

    const QStringList aGone{QStringLiteral("-A")};
    const QStringList dAdded{QStringLiteral("+D - 0 0. d")};
    // Rows came or went above the selected one: the same standard stays selected, not the one now at its place.
    QTest::newRow("level editor closed, a row above gone")
        << QStringLiteral("levels") << QStringLiteral("B2") << aGone << QStringLiteral("B2");
    QTest::newRow("level editor closed, a row above added")
        << QStringLiteral("levels") << QStringLiteral("B1") << dAdded << QStringLiteral("B1");
    QTest::newRow("deletion cancelled, a row above gone")
        << QStringLiteral("delete cancelled") << QStringLiteral("B2") << aGone << QStringLiteral("B2");
    QTest::newRow("deletion cancelled, a top-level row above gone")
        << QStringLiteral("delete cancelled") << QStringLiteral("C") << aGone << QStringLiteral("C");
    QTest::newRow("expand all, a row above gone")
        << QStringLiteral("expand all") << QStringLiteral("B2") << aGone << QStringLiteral("B2");
    QTest::newRow("collapse all, a row above gone")
        << QStringLiteral("collapse all") << QStringLiteral("C") << aGone << QStringLiteral("C");
    QTest::newRow("set renamed, a row above gone")
        << QStringLiteral("rename") << QStringLiteral("B2") << aGone << QStringLiteral("B2");
    // The shown set replaced by an import: its rows show closed, so a standard inside a closed row is not shown.
    QTest::newRow("the shown set imported, a row above gone")
        << QStringLiteral("import") << QStringLiteral("C") << aGone << QStringLiteral("C");
    QTest::newRow("the shown set imported, the selected row inside a closed one")
        << QStringLiteral("import") << QStringLiteral("B2") << aGone << QString();
    // Gone: none selected, never a neighbour.
    QTest::newRow("level editor closed, the selected one gone")
        << QStringLiteral("levels") << QStringLiteral("B1") << QStringList{QStringLiteral("-B1")} << QString();
}

// Every rebuild of the list keeps the selection on the standard the user picked, wherever it is shown now, and on none
// when it is not shown: the commands that follow act on what is selected.
void TestWindowChanged::selectionStaysOnTheStandard()
{
    QFETCH(QString, command);
    QFETCH(QString, selected);
    QFETCH(QStringList, others);
    QFETCH(QString, selectedAfter);
    Scene scene(selected);
    Fixture& f = scene.f;
    const QString setId = scene.sets.science;
    QCOMPARE(f.window().SelectedNode(), selected);
    QTemporaryDir folder;
    const QString file = folder.filePath(QStringLiteral("science.kvcs"));
    scene.other.apply(setId, others);

    if (command == QStringLiteral("levels")) {
        TessalineWindow::sRunDialogHook = [](QDialog& dialog) {
            if (auto* editor = qobject_cast<LevelEditorWindow*>(&dialog))
                editor->btnOk->click();
        };
        Fixture::toolbarButton("ShowLevelsToolbarButton")->Action();
        TessalineWindow::sRunDialogHook = nullptr;
    } else if (command == QStringLiteral("delete cancelled")) {
        f.dialogs().setNextAnswer(Dialogs::Choice::Cancel);
        f.button("btnDeleteStandard")->click();
    } else if (command == QStringLiteral("expand all")) {
        QAction item;
        item.setData(int(TessalineWindow::MenuEntry::ExpandAll));
        f.window().lbStandards_ContextualMenuAction(&item);
    } else if (command == QStringLiteral("collapse all")) {
        QAction item;
        item.setData(int(TessalineWindow::MenuEntry::CollapseAll));
        f.window().lbStandards_ContextualMenuAction(&item);
    } else if (command == QStringLiteral("rename")) {
        Fixture::answerSetNameDialog(QStringLiteral("Zoology"));
        f.button("btnEditSet")->click();
        QCOMPARE(f.window().SelectedSet(), setId);
        QCOMPARE(f.pupSets()->currentText(), QStringLiteral("Zoology"));
        QCOMPARE(f.label("lblStandardsSet")->text(), QStringLiteral("Zoology"));
    } else if (command == QStringLiteral("import")) {
        f.dialogs().setNextFile(file);
        Fixture::toolbarButton("ExportToolbarButton")->Action();
        QVERIFY(QFileInfo(file).size() > 0);
        f.dialogs().setNextAnswer(Dialogs::Choice::Action); // replace the stored set
        f.window().OpenFile(file);
        QCOMPARE(f.window().SelectedSet(), setId);
    }

    QCOMPARE(messagesShown(f).filter(StoreAction::kDatabaseInUse()), QStringList());
    QCOMPARE(f.selectedTag(), selectedAfter);
    QCOMPARE(f.window().SelectedNode(), selectedAfter);
    QCOMPARE(f.panelText(),
             selectedAfter.isEmpty() ? QString() : Fixture::column(selectedAfter, QStringLiteral("Content")));
}

void TestWindowChanged::commandsActOnTheRowsShown_data()
{
    QTest::addColumn<QString>("command");    // moveUp, moveDown or delete (answered OK)
    QTest::addColumn<QString>("selected");   // the standard the user selected
    QTest::addColumn<bool>("bOpen");         // B's row open (its children B1 and B2 shown)
    QTest::addColumn<bool>("typed");         // the set's numbers are typed: nothing is renumbered
    QTest::addColumn<QStringList>("others"); // the other program's changes after the list was shown
    QTest::addColumn<bool>("told");          // that the rows changed elsewhere, and nothing was moved or deleted
    QTest::addColumn<QStringList>("rowsAfter");
    QTest::addColumn<QString>("selectedAfter");
    QTest::addColumn<QStringList>("stored"); // Science's standards afterwards

    const QStringList planted{QStringLiteral("A - 1 1. a"), QStringLiteral("B - 2 2. b"),
                              QStringLiteral("B1 B 1 2.1. b1"), QStringLiteral("B2 B 2 2.2. b2"),
                              QStringLiteral("C - 3 3. c")};
    // The planted standards but for those whose IDs are given, with the rows given.
    const auto storedAs = [&planted](const QStringList& without, const QStringList& with) {
        QStringList out = with;
        for (const QString& row : planted) {
            if (!without.contains(row.section(u' ', 0, 0)))
                out << row;
        }
        out.sort();
        return out;
    };
    const auto row = [](const char* name, const char* command, const char* selected, bool bOpen, bool typed,
                        const QStringList& others, bool told, const QStringList& rowsAfter, const char* selectedAfter,
                        const QStringList& stored) {
        QTest::newRow(name) << QString::fromLatin1(command) << QString::fromLatin1(selected) << bOpen << typed << others
                            << told << rowsAfter << QString::fromLatin1(selectedAfter) << stored;
    };
    const QString a = QStringLiteral("1. - a");
    const QString b = QStringLiteral("2. - b");
    const QString b1 = QStringLiteral("  2.1. - b1");
    const QString b2 = QStringLiteral("  2.2. - b2");
    const QString c = QStringLiteral("3. - c");
    const QStringList dBetween{QStringLiteral("@C - 4"), QStringLiteral("+D - 3 3. d")};
    const QStringList dBetweenStored =
        storedAs({QStringLiteral("C")}, {QStringLiteral("C - 4 3. c"), QStringLiteral("D - 3 3. d")});
    const QStringList dBetweenRows{a, b, QStringLiteral("3. - d"), c};

    // A move changes places with the neighbour the list showed, or not at all: another standard now next to it
    // in the file is one the user never saw.
    row("move up, a standard inserted between", "moveUp", "C", false, false, dBetween, true, dBetweenRows, "C",
        dBetweenStored);
    row("move down, a standard inserted between", "moveDown", "B", false, false, dBetween, true, dBetweenRows, "B",
        dBetweenStored);
    row("move up, typed numbers, a standard inserted between", "moveUp", "C", false, true, dBetween, true, dBetweenRows,
        "C", dBetweenStored);
    row("move down among children, one inserted between", "moveDown", "B1", true, false,
        {QStringLiteral("@B2 B 3"), QStringLiteral("+B3 B 2 2.2. b3")}, true,
        {a, b, b1, QStringLiteral("  2.2. - b3"), b2, c}, "B1",
        storedAs({QStringLiteral("B2")}, {QStringLiteral("B2 B 3 2.2. b2"), QStringLiteral("B3 B 2 2.2. b3")}));
    row("move up, the neighbour shown deleted, another added", "moveUp", "C", false, false,
        {QStringLiteral("+D - 4 4. d"), QStringLiteral("-B"), QStringLiteral("-B1"), QStringLiteral("-B2")}, true,
        {a, c, QStringLiteral("4. - d")}, "C",
        {QStringLiteral("A - 1 1. a"), QStringLiteral("C - 3 3. c"), QStringLiteral("D - 4 4. d")});
    row("move up, the neighbour shown moved below it", "moveUp", "C", false, false, {QStringLiteral("@B - 4")}, true,
        {a, c, b}, "C", storedAs({QStringLiteral("B")}, {QStringLiteral("B - 4 2. b")}));
    row("move down, the neighbour shown moved to another parent", "moveDown", "B1", true, false,
        {QStringLiteral("@B2 - 4")}, true, {a, b, b1, c, QStringLiteral("2.2. - b2")}, "B1",
        storedAs({QStringLiteral("B2")}, {QStringLiteral("B2 - 4 2.2. b2")}));
    // The neighbour shown is still the one next to it: a standard added further on changes nothing.
    row("move down, a standard added after the neighbour", "moveDown", "B", false, false,
        {QStringLiteral("+D - 4 4. d")}, false, {a, QStringLiteral("2. - c"), QStringLiteral("3. - b")}, "B",
        {QStringLiteral("A - 1 1. a"), QStringLiteral("B - 3 3. b"), QStringLiteral("B1 B 1 3.1. b1"),
         QStringLiteral("B2 B 2 3.2. b2"), QStringLiteral("C - 2 2. c"), QStringLiteral("D - 4 4. d")});

    // A deletion takes the standard and what the list showed under it: a row shown without children still has
    // none, an open row has the children it shows, each of them as shown in turn.
    const QStringList aAndC{a, QStringLiteral("2. - c")};
    const QStringList onlyAAndC{QStringLiteral("A - 1 1. a"), QStringLiteral("C - 2 2. c")};
    row("delete a row shown without children, a child added", "delete", "A", false, false,
        {QStringLiteral("+D A 1 1.1. d")}, true, {a, b, c}, "A", storedAs({}, {QStringLiteral("D A 1 1.1. d")}));
    row("delete a row shown without children, typed numbers, a child added", "delete", "A", false, true,
        {QStringLiteral("+D A 1 1.1. d")}, true, {a, b, c}, "A", storedAs({}, {QStringLiteral("D A 1 1.1. d")}));
    row("delete an open row, a child added", "delete", "B", true, false, {QStringLiteral("+B3 B 3 2.3. b3")}, true,
        {a, b, b1, b2, QStringLiteral("  2.3. - b3"), c}, "B", storedAs({}, {QStringLiteral("B3 B 3 2.3. b3")}));
    row("delete an open row, a child deleted", "delete", "B", true, false, {QStringLiteral("-B2")}, true, {a, b, b1, c},
        "B", storedAs({QStringLiteral("B2")}, {}));
    row("delete an open row, a child moved to the top level", "delete", "B", true, false, {QStringLiteral("@B2 - 4")},
        true, {a, b, b1, c, QStringLiteral("2.2. - b2")}, "B",
        storedAs({QStringLiteral("B2")}, {QStringLiteral("B2 - 4 2.2. b2")}));
    row("delete an open row, a child added under a child shown without children", "delete", "B", true, false,
        {QStringLiteral("+D B1 1 2.1.1. d")}, true, {a, b, b1, b2, c}, "B",
        storedAs({}, {QStringLiteral("D B1 1 2.1.1. d")}));
    row("delete a closed row, its children deleted", "delete", "B", false, false,
        {QStringLiteral("-B1"), QStringLiteral("-B2")}, true, {a, b, c}, "B",
        storedAs({QStringLiteral("B1"), QStringLiteral("B2")}, {}));
    // What the user saw is still so: the deletion goes ahead. The children of a closed row were never shown, so
    // one added there goes with it; an open row's children in another order are still the ones shown.
    row("delete an open row, nothing changed", "delete", "B", true, false, {}, false, aAndC, "C", onlyAAndC);
    row("delete a closed row, a child added", "delete", "B", false, false, {QStringLiteral("+B3 B 3 2.3. b3")}, false,
        aAndC, "C", onlyAAndC);
    row("delete an open row, its children reordered", "delete", "B", true, false,
        {QStringLiteral("@B1 B 2"), QStringLiteral("@B2 B 1")}, false, aAndC, "C", onlyAAndC);
    // After a deletion the row shown next at its place is selected (the list is otherwise as the user saw it),
    // none after the last row.
    row("delete the last child of an open row", "delete", "B2", true, false, {}, false, {a, b, b1, c}, "C",
        storedAs({QStringLiteral("B2")}, {}));
    row("delete the last row", "delete", "C", false, false, {}, false, {a, b}, "", storedAs({QStringLiteral("C")}, {}));
}

// Move Up, Move Down and Delete act on the rows the list showed, checked in their own transaction: when another
// program changed them since, nothing is moved or deleted, the user is told, and the list is shown afresh with the
// same standard selected.
void TestWindowChanged::commandsActOnTheRowsShown()
{
    QFETCH(QString, command);
    QFETCH(QString, selected);
    QFETCH(bool, bOpen);
    QFETCH(bool, typed);
    QFETCH(QStringList, others);
    QFETCH(bool, told);
    QFETCH(QStringList, rowsAfter);
    QFETCH(QString, selectedAfter);
    QFETCH(QStringList, stored);
    Scene scene(QString(), typed);
    Fixture& f = scene.f;
    if (bOpen)
        f.rowFor(QStringLiteral("B"))->setExpanded(true);
    select(f, selected);
    QCOMPARE(f.window().SelectedNode(), selected);
    scene.other.apply(scene.sets.science, others);
    const RowsWhenTold whenTold(f);
    const bool deleting = command == QStringLiteral("delete");
    f.dialogs().setNextAnswer(Dialogs::Choice::Action); // the deletion's confirmation

    f.button(deleting                              ? "btnDeleteStandard"
             : command == QStringLiteral("moveUp") ? "btnMoveUp"
                                                   : "btnMoveDown")
        ->click();

    QCOMPARE(scienceStored(), stored);
    QList<Dialogs::Shown> messages = f.dialogs().shown;
    QList<QStringList> rowsTold = whenTold.rows;
    if (deleting) {
        QCOMPARE(messages.first().message.message, TessalineWindow::kAreYouSureDeleteRow());
        messages.removeFirst();
        rowsTold.removeFirst();
    }
    QCOMPARE(messages.size(), told ? 1 : 0);
    if (told) {
        QCOMPARE(messages.first().message.message, deleting ? TessalineWindow::kChildrenChangedElsewhere()
                                                            : TessalineWindow::kNeighbourChangedElsewhere());
        QCOMPARE(messages.first().message.explanation, StoreAction::kListShownAfresh());
        QCOMPARE(rowsTold.first(), rowsAfter);
    }
    QCOMPARE(f.rows(), rowsAfter);
    QCOMPARE(f.selectedTag(), selectedAfter);
    QCOMPARE(f.window().SelectedNode(), selectedAfter);
    QCOMPARE(f.panelText(),
             selectedAfter.isEmpty() ? QString() : Fixture::column(selectedAfter, QStringLiteral("Content")));
    QVERIFY(!ModStandardsDb::RequireDatabase().InTransaction());
}

QTEST_MAIN(TestWindowChanged)
#include "tst_window_changed.moc"
