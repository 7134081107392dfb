// The main window's set selector and set commands, over a real encrypted store and recorded dialogs.
#include "tests/ui/tst_window_fixture.h"

#include "shell/StoreAction.h"
#include "ui/dialogs/LevelEditorWindow.h"

#include <QTemporaryDir>
#include <utility>

using WindowTest::Fixture;

namespace {

// The dialog seam's recorder, which can let another program change the file while the first message box or
// file chooser of a command is open.
class RecordingWhileOpen : public Dialogs::RecordingDialogs {
public:
    // Empty by default, so a recorder without it behaves like its base class. It serves a single
    // use: a test that wants a change during a second command has to assign it again.
    std::function<void()> whileOpen;

    // The change runs before the base class records the box and answers it, so when the command
    // gets its answer the file is already different. chooseFile keeps the same order for the path.
    Dialogs::Choice showMessage(QObject* parent, const Dialogs::MessageBox& box) override
    {
        runOnce();
        return RecordingDialogs::showMessage(parent, box);
    }
    QString chooseFile(QObject* parent, const Dialogs::FileRequest& request) override
    {
        runOnce();
        return RecordingDialogs::chooseFile(parent, request);
    }

private:
    // Both overrides go through here, so whichever dialog comes first uses up the change.
    void runOnce()
    {
        // The member is emptied before the call, not after it, so a dialog opened by the change
        // itself, or a later one of the same command, finds nothing to run. In an export the
        // chooser triggers the deletion and the error box that follows does not repeat it.
        if (const std::function<void()> change = std::exchange(whileOpen, nullptr))
            change();
    }
};

// The messages shown from the given place on, without the question before a deletion.
QList<Dialogs::MessageBox> toldSince(const Dialogs::RecordingDialogs& dialogs, qsizetype from)
{
    // The start is an index into the recorder's list: 0 takes the whole record, and a size noted
    // earlier takes what came after it. A start equal to the current size gives an empty list.
    QList<Dialogs::MessageBox> out;
    for (qsizetype i = from; i < dialogs.shown.size(); ++i) {
        const Dialogs::Shown& shown = dialogs.shown.at(i);
        // File choosers share the list with messages and are passed over by kind. The question is
        // recognised by its exact title, so a change of that title in the window would make it
        // count as something the user was told.
        if (shown.kind == Dialogs::Shown::Message && shown.message.title != QStringLiteral("Confirm Deletion"))
            out << shown.message;
    }
    return out;
}

} // namespace

// A slot with a _data partner runs once for each row of it; Qt Test pairs the two by name, so they
// have to be renamed together. Each test body builds its own Fixture, and rows share no window.
class TestWindowSets : public QObject {
    Q_OBJECT
private slots:
    void listsLongIdsOnlyInByteOrder();
    void opensOnTheStoredSet_data();
    void opensOnTheStoredSet();
    void emptyDatabaseShowsThePlaceholder();
    void addSetThroughTheDialog();
    void renameRefillsAndKeepsTheRenamedSet_data();
    void renameRefillsAndKeepsTheRenamedSet();
    void deleteAsksFirst();
    void deletingTheLastSetShowsThePlaceholder();
    void customNumberingTravelsBothWays();
    void unusableDatabaseKeepsSetControlsDisabled_data();
    void unusableDatabaseKeepsSetControlsDisabled();
    void setCommandsOnASetDeletedElsewhere_data();
    void setCommandsOnASetDeletedElsewhere();
};

void TestWindowSets::listsLongIdsOnlyInByteOrder()
{
    Fixture f;
    const QString art = Fixture::makeSet(QStringLiteral("art"));
    const QString maths = Fixture::makeSet(QStringLiteral("Maths"));
    // A set of another program: its ID is shorter than ten characters.
    Fixture::execute(QStringLiteral("INSERT INTO StandardAbbreviations (Abbreviation, Name) VALUES (?, ?)"),
                     {QStringLiteral("SHORT1234"), QStringLiteral("Aardvark")});

    // The sets are stored before the window opens, because opening is what fills the selector;
    // rows inserted afterwards through the store would not be listed by themselves.
    f.open();
    // Two rules are visible in this one list. "M" (0x4D) sorts before "a" (0x61) in byte order,
    // where an order ignoring case would put "art" first. "Aardvark" would lead in either order if
    // it were listed, but its ID has nine characters.
    QCOMPARE(f.setNames(), (QStringList{QStringLiteral("Maths"), QStringLiteral("art")}));
    QCOMPARE(f.pupSets()->itemData(0).toString(), maths);
    QCOMPARE(f.pupSets()->itemData(1).toString(), art);
    QVERIFY(f.pupSets()->isEnabled());
    // No selection was stored, so the window falls back to the first entry, and the label and the
    // commands below follow that set.
    QCOMPARE(f.window().SelectedSet(), maths);
    QCOMPARE(f.label("lblStandardsSet")->text(), QStringLiteral("Maths"));
    QVERIFY(f.button("btnEditSet")->isEnabled());
    QVERIFY(f.button("btnDeleteSet")->isEnabled());
    QVERIFY(f.button("btnAddRoot")->isEnabled());
    QVERIFY(f.lbStandards()->isEnabled());
    QVERIFY(Fixture::toolbarButton("ExportToolbarButton")->Enabled());
    QVERIFY(Fixture::toolbarButton("ShowLevelsToolbarButton")->Enabled());
}

void TestWindowSets::opensOnTheStoredSet_data()
{
    QTest::addColumn<QString>("stored"); // "" none, "?" unknown, else the set's name
    QTest::addColumn<QString>("selected");

    QTest::newRow("nothing stored") << QString() << QStringLiteral("Art");
    QTest::newRow("unknown set") << QStringLiteral("?") << QStringLiteral("Art");
    // This text is no set's name, so the lookup in the test hands it back unchanged and it is
    // stored literally. It is the value SelectedSet() reports for an empty list, and must not be
    // taken for a set once real ones exist.
    QTest::newRow("placeholder tag") << QStringLiteral("+ADDSET") << QStringLiteral("Art");
    // The fallback is "Art", the first by name, so this row and the next can pass only if the
    // stored ID is really used.
    QTest::newRow("third by name") << QStringLiteral("Zoology") << QStringLiteral("Zoology");
    QTest::newRow("second by name") << QStringLiteral("Maths") << QStringLiteral("Maths");
}

void TestWindowSets::opensOnTheStoredSet()
{
    QFETCH(QString, stored);
    QFETCH(QString, selected);
    Fixture f;
    QHash<QString, QString> ids;
    // The sets are made in an order that differs from their name order: "Zoology" is made first
    // but listed last. A fallback to the first set made would therefore show up as a failure.
    for (const QString& name : {QStringLiteral("Zoology"), QStringLiteral("Art"), QStringLiteral("Maths")})
        ids.insert(name, Fixture::makeSet(name));

    // The unknown ID is 36 characters long, so it is not ruled out by the length rule for listed
    // IDs; it fails to match because no such set is stored.
    if (stored == QStringLiteral("?"))
        Fixture::storeLastSelectedSet(QStringLiteral("00000000-0000-0000-0000-000000000000"));
    else
        Fixture::storeLastSelectedSet(ids.value(stored, stored));

    f.open();
    QCOMPARE(f.pupSets()->currentText(), selected);
    QCOMPARE(f.window().SelectedSet(), ids.value(selected));
}

void TestWindowSets::emptyDatabaseShowsThePlaceholder()
{
    Fixture f;
    f.open();
    QCOMPARE(f.setNames(),
             QStringList{QStringLiteral("Click 'Add Standards Set' to create a new standards set...")});
    // The hint is a real entry of the selector with its own tag, which is why there is a current
    // index and why SelectedSet() returns "+ADDSET" and not an empty string. Code that takes
    // SelectedSet() for a stored ID has to allow for that.
    QCOMPARE(f.pupSets()->currentIndex(), 0);
    QVERIFY(!f.pupSets()->isEnabled());
    QCOMPARE(f.window().SelectedSet(), QStringLiteral("+ADDSET"));
    QCOMPARE(f.label("lblStandardsSet")->text(), QStringLiteral("Standards Set"));
    for (const char* name : {"btnEditSet", "btnDeleteSet", "btnAddRoot", "btnAddChild", "btnMoveUp"})
        QVERIFY2(!f.button(name)->isEnabled(), name);
    QVERIFY(!f.lbStandards()->isEnabled());
    QVERIFY(!Fixture::toolbarButton("ExportToolbarButton")->Enabled());
    QVERIFY(!Fixture::toolbarButton("ShowLevelsToolbarButton")->Enabled());
    // Adding and importing stay possible.
    QVERIFY(Fixture::toolbarButton("AddSetToolbarButton")->Enabled());
    QVERIFY(Fixture::toolbarButton("ImportToolbarButton")->Enabled());
    // An empty store is a normal start, not an error, so no box appears; an unusable file, tested
    // further down, does bring one.
    QVERIFY(f.dialogs().shown.isEmpty());
}

void TestWindowSets::addSetThroughTheDialog()
{
    Fixture f;
    Fixture::makeSet(QStringLiteral("Art"));
    Fixture::makeSet(QStringLiteral("Maths"));
    f.open();

    // Cancelled: nothing changes.
    QString title;
    // The answer is arranged before the command, since Action() comes back only after the dialog
    // has closed. The null name stands for Cancel, and the title is written through the pointer
    // while the dialog is open.
    Fixture::answerSetNameDialog(QString(), &title);
    Fixture::toolbarButton("AddSetToolbarButton")->Action();
    QCOMPARE(title, QStringLiteral("Add new standards set"));
    QCOMPARE(f.setNames(), (QStringList{QStringLiteral("Art"), QStringLiteral("Maths")}));

    // The blanks around the name are there on purpose: the list and the database must both hold
    // "Zoology" without them.
    Fixture::answerSetNameDialog(QStringLiteral("  Zoology "));
    Fixture::toolbarButton("AddSetToolbarButton")->Action();
    QCOMPARE(f.setNames(), (QStringList{QStringLiteral("Art"), QStringLiteral("Maths"), QStringLiteral("Zoology")}));
    // The new set is selected at its sorted place, after "Art" (0) and "Maths" (1), although the
    // window was showing "Art" until then.
    QCOMPARE(f.pupSets()->currentIndex(), 2);
    const QString zoology = f.window().SelectedSet();
    QCOMPARE(ModStandardsDb::GetSetName(zoology), QStringLiteral("Zoology"));
    // A set made through the dialog comes with five levels but no standards, hence the empty tree
    // next to an enabled button for a first root.
    QCOMPARE(ModStandardsDb::GetNumberOfLevelsForSet(zoology), 5);
    QCOMPARE(f.label("lblStandardsSet")->text(), QStringLiteral("Zoology"));
    QCOMPARE(f.topLevelRowCount(), 0);
    QVERIFY(f.button("btnAddRoot")->isEnabled());
}

void TestWindowSets::renameRefillsAndKeepsTheRenamedSet_data()
{
    QTest::addColumn<QString>("renamed");
    QTest::addColumn<QString>("newName"); // null: the dialog is cancelled
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("selected");

    // The renamed set moves from index 1 to 0, because "Algebra" sorts before "Art"; keeping the
    // old index would select the wrong set.
    QTest::newRow("Maths to Algebra") << QStringLiteral("Maths") << QStringLiteral("Algebra")
                                      << QStringList{QStringLiteral("Algebra"), QStringLiteral("Art")}
                                      << QStringLiteral("Algebra");
    // The renamed set stays shown, in its new place: not the set that now sorts first.
    QTest::newRow("Art to Zoology") << QStringLiteral("Art") << QStringLiteral("Zoology")
                                    << QStringList{QStringLiteral("Maths"), QStringLiteral("Zoology")}
                                    << QStringLiteral("Zoology");
    // Here neither the set's ID nor its index changes, only its name, so a label refreshed just on
    // a change of selection would still read "Art".
    QTest::newRow("Art keeps first place") << QStringLiteral("Art") << QStringLiteral("Arts")
                                           << QStringList{QStringLiteral("Arts"), QStringLiteral("Maths")}
                                           << QStringLiteral("Arts");
    QTest::newRow("cancelled") << QStringLiteral("Maths") << QString()
                               << QStringList{QStringLiteral("Art"), QStringLiteral("Maths")}
                               << QStringLiteral("Maths");
}

void TestWindowSets::renameRefillsAndKeepsTheRenamedSet()
{
    QFETCH(QString, renamed);
    QFETCH(QString, newName);
    QFETCH(QStringList, listed);
    QFETCH(QString, selected);
    Fixture f;
    const QString art = Fixture::makeSet(QStringLiteral("Art"));
    const QString maths = Fixture::makeSet(QStringLiteral("Maths"));
    f.open();
    f.choose(renamed == QStringLiteral("Art") ? art : maths);

    QString title;
    QString field;
    Fixture::answerSetNameDialog(newName, &title, &field);
    f.button("btnEditSet")->click();

    QCOMPARE(title, QStringLiteral("Edit standards set name"));
    // The dialog opens with the current name in its field, read before the answer replaces it.
    QCOMPARE(field, renamed);
    QCOMPARE(f.setNames(), listed);
    QCOMPARE(f.pupSets()->currentText(), selected);
    // The label follows the name in the database, also when the renamed set stays selected.
    QCOMPARE(f.label("lblStandardsSet")->text(), selected);
}

void TestWindowSets::deleteAsksFirst()
{
    Fixture f;
    const QString art = Fixture::makeSet(QStringLiteral("Art"));
    const QString maths = Fixture::makeSet(QStringLiteral("Maths"));
    // The standard gives the tree one row, so the later counts tell a cancelled deletion (still 1)
    // from a completed one (0, as "Art" has none).
    Fixture::addRoot(maths, QStringLiteral("1"), QStringLiteral("Count"));
    f.open();
    f.choose(maths);

    f.dialogs().setNextAnswer(Dialogs::Choice::Cancel);
    f.button("btnDeleteSet")->click();
    QCOMPARE(f.dialogs().shown.size(), 1);
    const Dialogs::MessageBox box = f.dialogs().shown.first().message;
    QCOMPARE(box.title, QStringLiteral("Confirm Deletion"));
    QCOMPARE(box.message,
             QStringLiteral("Are you sure you want to delete this set?  This action cannot be undone."));
    QCOMPARE(box.icon, Dialogs::Icon::Caution);
    QCOMPARE(box.actionCaption, QStringLiteral("OK"));
    QCOMPARE(box.cancelCaption, QStringLiteral("Cancel"));
    QCOMPARE(box.defaultChoice, Dialogs::Choice::Action);
    QVERIFY(ModStandardsDb::HasSetForId(maths));
    QCOMPARE(f.window().SelectedSet(), maths);
    QCOMPARE(f.topLevelRowCount(), 1);

    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    f.button("btnDeleteSet")->click();
    QVERIFY(!ModStandardsDb::HasSetForId(maths));
    // Deleting a set has to take its level rows along, not just its entry in the list of sets.
    QCOMPARE(ModStandardsDb::GetNumberOfLevelsForSet(maths), 0);
    QCOMPARE(f.setNames(), QStringList{QStringLiteral("Art")});
    QCOMPARE(f.window().SelectedSet(), art);
    QCOMPARE(f.topLevelRowCount(), 0);
    // Qt returns null when no override cursor is set. One left behind by the command would stay in
    // force for the whole application.
    QVERIFY(!QApplication::overrideCursor());
}

void TestWindowSets::deletingTheLastSetShowsThePlaceholder()
{
    Fixture f;
    const QString only = Fixture::makeSet(QStringLiteral("Only"));
    Fixture::addRoot(only, QStringLiteral("1"));
    f.open();
    // A row is selected first so that the empty SelectedNode() after the deletion proves a reset;
    // without it the check would hold from the start.
    f.rowAt(0)->setSelected(true);
    QVERIFY(!f.window().SelectedNode().isEmpty());

    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    f.button("btnDeleteSet")->click();
    QCOMPARE(f.window().SelectedSet(), QStringLiteral("+ADDSET"));
    QVERIFY(!f.pupSets()->isEnabled());
    QCOMPARE(f.topLevelRowCount(), 0);
    QCOMPARE(f.window().SelectedNode(), QString());
    QCOMPARE(f.label("lblTitle")->text(), QString());
    QVERIFY(!f.button("btnDeleteSet")->isEnabled());
}

void TestWindowSets::customNumberingTravelsBothWays()
{
    Fixture f;
    const QString x = Fixture::makeSet(QStringLiteral("X"));
    const QString y = Fixture::makeSet(QStringLiteral("Y"));
    f.open();
    QCOMPARE(f.window().SelectedSet(), x);

    f.displayPreferences().SetBoolean(QStringLiteral("AllowCustomNumbering"), true);
    // Setting the value does not by itself reach the set; the notification makes the window store
    // it, and for the selected set alone, so Y's flag stays false.
    f.displayPreferences().NotifyIfUpdated();
    QVERIFY(ModStandardsDb::GetAllowCustomNumbering(x));
    QVERIFY(!ModStandardsDb::GetAllowCustomNumbering(y));

    f.choose(y);
    // The default passed is the opposite of the expected value, here and for X below. A preference
    // that was missing altogether would return the default and fail, so the window must have
    // written the set's own flag.
    QVERIFY(!f.displayPreferences().GetBoolean(QStringLiteral("AllowCustomNumbering"), true));
    f.choose(x);
    QVERIFY(f.displayPreferences().GetBoolean(QStringLiteral("AllowCustomNumbering"), false));
}

void TestWindowSets::unusableDatabaseKeepsSetControlsDisabled_data()
{
    QTest::addColumn<bool>("foreignSchema"); // false: a file that opens neither with nor without the key
    QTest::newRow("not a database") << false;
    QTest::newRow("not the store's schema") << true;
}

void TestWindowSets::unusableDatabaseKeepsSetControlsDisabled()
{
    QFETCH(bool, foreignSchema);
    Fixture f;
    // One of the two cases writes the file directly, without the store's code, so its folder has
    // to exist beforehand.
    f.store().makeMakerFolder();
    if (foreignSchema) {
        // A proper store is created first and then given a table it does not know. The commit puts
        // that table into the file, and the reset follows it so that the window's opening judges
        // the file anew.
        QVERIFY(ModStandardsDb::GetStandardsDatabase());
        QVERIFY(ModStandardsDb::RequireDatabase().Execute(QStringLiteral("CREATE TABLE Notes (a)")));
        QVERIFY(ModStandardsDb::RequireDatabase().Commit());
        ModStandardsDb::ResetForTesting();
    } else {
        // The file object lives only in this branch, so its destructor has closed and flushed the
        // bytes before the window opens the path.
        QFile file(f.store().databaseFile());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a'));
    }

    f.open();
    QVERIFY(!f.window().HasDatabase());
    QVERIFY(!f.pupSets()->isEnabled());
    for (const char* name : {"btnEditSet", "btnDeleteSet", "btnAddRoot"})
        QVERIFY2(!f.button(name)->isEnabled(), name);
    QVERIFY(!f.lbStandards()->isEnabled());
    // Add and Import are off here too, unlike with an empty store, since there is no database to
    // put a set into.
    for (const char* name : {"AddSetToolbarButton", "ImportToolbarButton", "ExportToolbarButton"})
        QVERIFY2(!Fixture::toolbarButton(name)->Enabled(), name);
    // The window says why and names the file: once in a message, and for as long as it stays open in the
    // selector and the label.
    const QString expected =
        TessalineWindow::kDatabaseDamaged().replace(QStringLiteral("%FILE%"), f.store().databaseFile());
    QCOMPARE(f.dialogs().shown.size(), 1);
    QCOMPARE(f.dialogs().shown.first().message.message, expected);
    QCOMPARE(f.pupSets()->currentText(), expected);
    QCOMPARE(f.window().findChild<QLabel*>(QStringLiteral("lblStandardsSet"))->text(), expected);
}

// The generated main needs just the class declaration, so the two member functions defined below
// it still belong to the test and run with the others.
QTEST_MAIN(TestWindowSets)
#include "tst_window_sets.moc"

void TestWindowSets::setCommandsOnASetDeletedElsewhere_data()
{
    // The name picks the branch in run(); a value that matches none of the first four is carried
    // out as a deletion, so a new command needs its own branch there.
    QTest::addColumn<QString>("command");
    QTest::addColumn<bool>("whileOpen"); // deleted while the command's dialog is open, else before the click
    QTest::addColumn<bool>("told");      // the user hears that the set is no longer there

    QTest::newRow("rename, before the click") << QStringLiteral("rename") << false << true;
    QTest::newRow("rename, while the name is typed") << QStringLiteral("rename") << true << true;
    QTest::newRow("export, before the click") << QStringLiteral("export") << false << true;
    QTest::newRow("export, while the file is chosen") << QStringLiteral("export") << true << true;
    QTest::newRow("level editor, before the click") << QStringLiteral("levels") << false << true;
    QTest::newRow("level editor, while it is open") << QStringLiteral("levels") << true << true;
    // The preference change opens no dialog, so it has no row with the deletion inside one.
    QTest::newRow("custom numbering preference") << QStringLiteral("numbering") << false << true;
    // What the user asked for holds: the set is gone. Nothing to tell; the list shows the sets left.
    QTest::newRow("delete, before the click") << QStringLiteral("delete") << false << false;
    QTest::newRow("delete, while asked to confirm") << QStringLiteral("delete") << true << false;
}

// Another program deletes the shown set between the window's read and the command (or while the command's
// dialog is open): the command stores nothing, tells the user, shows the sets the file holds, and works on them.
void TestWindowSets::setCommandsOnASetDeletedElsewhere()
{
    QFETCH(QString, command);
    QFETCH(bool, whileOpen);
    QFETCH(bool, told);
    Fixture f;
    const QString art = Fixture::makeSet(QStringLiteral("Art"));
    const QString maths = Fixture::makeSet(QStringLiteral("Maths"));
    Fixture::addRoot(maths, QStringLiteral("1"), QStringLiteral("Count"));
    f.open();
    f.choose(maths);
    // Installing hands ownership to the dialog seam, and the raw pointer is kept just for
    // arranging answers and reading the record; it must not be deleted here. As the recorder
    // arrives after the window has opened, its list starts with the command under test.
    auto* recorder = new RecordingWhileOpen;
    Dialogs::install(std::unique_ptr<Dialogs::Provider>(recorder));

    QStringList rowsLeft;
    // The rows left right after the foreign deletion are kept as the yardstick: whatever the
    // command adds or alters afterwards makes the stored rows differ from them.
    const auto deleteMaths = [&] { rowsLeft = TestSupport::DeleteSetElsewhere(f.store().databaseFile(), maths); };
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("set.kvcs"));
    bool dialogRan = false;
    // The command as a user gives it; with deleteInside, another program deletes Maths while its dialog is open.
    const auto run = [&](bool deleteInside) {
        dialogRan = false;
        if (command == u"rename") {
            // click() blocks in the modal dialog's event loop, so the answer is queued before it
            // and runs inside that loop. The flag is captured by value because a queued call
            // should not lean on run()'s parameter.
            QTimer::singleShot(0, [&, deleteInside] {
                auto* dialog = qobject_cast<AddSetWindow*>(QApplication::activeModalWidget());
                // Without an open name dialog the cast yields null and dialogRan stays false,
                // which is how the test learns that the command stopped earlier.
                if (!dialog)
                    return;
                dialogRan = true;
                if (deleteInside)
                    deleteMaths();
                dialog->tfSetName->setText(QStringLiteral("Algebra"));
                dialog->btnOk->click();
            });
            f.button("btnEditSet")->click();
            // A name dialog that never opened leaves its answer waiting: it goes now, answering nothing.
            QCoreApplication::processEvents();
        } else if (command == u"export") {
            recorder->setNextFile(file);
            if (deleteInside)
                recorder->whileOpen = deleteMaths;
            Fixture::toolbarButton("ExportToolbarButton")->Action();
        } else if (command == u"levels") {
            // The hook receives the dialog the window was about to run. It is kept in a static, so
            // the flag is copied into it and not referenced.
            TessalineWindow::sRunDialogHook = [&, deleteInside](QDialog& dialog) {
                dialogRan = true;
                if (!deleteInside) {
                    dialog.reject();
                    return;
                }
                // The deletion comes first, so adding a level is then a write to a set that no
                // longer exists, which must be refused and reported.
                deleteMaths();
                static_cast<LevelEditorWindow&>(dialog).AddNewLevel();
            };
            Fixture::toolbarButton("ShowLevelsToolbarButton")->Action();
        } else if (command == u"numbering") {
            f.displayPreferences().SetBoolean(QStringLiteral("AllowCustomNumbering"), true);
            f.displayPreferences().NotifyIfUpdated();
        } else {
            recorder->setNextAnswer(Dialogs::Choice::Action);
            if (deleteInside)
                recorder->whileOpen = deleteMaths;
            f.button("btnDeleteSet")->click();
        }
    };

    // Exactly one deletion takes place per row: here, or inside the dialog through run(true).
    if (!whileOpen)
        deleteMaths();
    run(whileOpen);
    // Nothing was stored in the dark: no renamed row, no level or flag for the missing set, no file.
    QCOMPARE(TestSupport::StoredRows(ModStandardsDb::RequireDatabase()), rowsLeft);
    // A command that gives up halfway must also end its transaction; one left open would carry
    // over into the next command.
    QVERIFY(!ModStandardsDb::RequireDatabase().InTransaction());
    QVERIFY(!QFileInfo::exists(file));
    // A command that found the set gone before its dialog does not open it.
    if (command == u"rename" || command == u"levels")
        QCOMPARE(dialogRan, whileOpen);
    QCOMPARE(f.setNames(), QStringList{QStringLiteral("Art")});
    QCOMPARE(f.window().SelectedSet(), art);
    QCOMPARE(f.label("lblStandardsSet")->text(), QStringLiteral("Art"));
    // A deletion's confirmation is filtered out, so its two rows expect 0 messages even when the
    // question was asked.
    const QList<Dialogs::MessageBox> shown = toldSince(*recorder, 0);
    if (told) {
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().message, StoreAction::kSetGone());
        QCOMPARE(shown.first().icon, Dialogs::Icon::Caution);
    } else {
        QCOMPARE(shown.size(), 0);
    }
    // In this row the path had already been chosen when the set vanished, so the explanation has
    // to name it. Reading the first message is valid because this row expects to be told and the
    // count was checked to be 1.
    if (command == u"export" && whileOpen)
        QVERIFY2(shown.first().explanation.contains(file), qPrintable(shown.first().explanation));

    // On the fresh list the command works.
    const qsizetype before = recorder->shown.size();
    // Maths is already gone and Art is selected, so the same steps now act on Art and must take
    // effect without a message. For the deletion this removes the last set of the store.
    run(false);
    QCOMPARE(toldSince(*recorder, before).size(), 0);
    if (command == u"rename")
        QCOMPARE(ModStandardsDb::GetSetName(art), QStringLiteral("Algebra"));
    else if (command == u"export")
        QVERIFY(QFileInfo(file).size() > 0);
    else if (command == u"levels")
        QVERIFY(dialogRan);
    else if (command == u"numbering")
        QVERIFY(ModStandardsDb::GetAllowCustomNumbering(art));
    else
        QVERIFY(!ModStandardsDb::HasSetForId(art));
}
