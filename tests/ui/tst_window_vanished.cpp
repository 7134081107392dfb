// The standard commands when another program changed the shared file between the window's read and the user's
// click: a second real connection to the same encrypted file deletes, adds or leaves gaps among the rows the window
// shows. Each command then acts on what the file holds: it tells the user that the standard or set is gone and
// stores nothing in its place, the editor keeps what was typed, numbers and neighbours come from the file at the
// time of the write, and the command works again on the list shown afresh.
#include "tests/ui/tst_window_shared_file.h"

using namespace SharedFileTest;

namespace {

// The command works on the list shown afresh: on its first row (or, for a new top-level standard, on the shown
// set) it opens the editor, and the save stores "again" without a word.
void worksAgain(Fixture& f, const QString& command)
{
    const int told = int(f.dialogs().shown.size());
    if (command != QStringLiteral("addRoot"))
        f.rowAt(0)->setSelected(true);
    int opened = 0;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
        QVERIFY(editor);
        ++opened;
        editor->taDescription->setPlainText(QStringLiteral("again"));
        editor->btnSave->click();
    };
    runCommand(f, command, QStringLiteral("button"));
    TessalineWindow::sRunDialogHook = nullptr;
    QCOMPARE(opened, 1);
    QCOMPARE(f.dialogs().shown.size(), told);
    QVERIFY(storedStandards().join(u'\n').contains(QStringLiteral(" again")));
}

} // namespace

class TestWindowVanished : public QObject {
    Q_OBJECT
private slots:
    void editorCommandsOnAVanishedStandard_data();
    void editorCommandsOnAVanishedStandard();
    void saveAfterItVanishedKeepsTheEditor_data();
    void saveAfterItVanishedKeepsTheEditor();
    void numberIsTakenFromTheFileAtSave_data();
    void numberIsTakenFromTheFileAtSave();
    void moveActsOnTheFileAsItIs_data();
    void moveActsOnTheFileAsItIs();
    void moveButtonsFollowTheGaps_data();
    void moveButtonsFollowTheGaps();
    void deleteOfAVanishedStandard_data();
    void deleteOfAVanishedStandard();
};

void TestWindowVanished::editorCommandsOnAVanishedStandard_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("via");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("deleted"); // by the other program, after the window read the list
    QTest::addColumn<bool>("setGone");

    const QStringList b{QStringLiteral("B"), QStringLiteral("B1"), QStringLiteral("B2")};
    const auto row = [](const char* name, const char* command, const char* via, const char* selected,
                        const QStringList& deleted) {
        QTest::newRow(name) << QString::fromLatin1(command) << QString::fromLatin1(via) << QString::fromLatin1(selected)
                            << deleted << deleted.contains(QStringLiteral("set"));
    };
    row("edit", "edit", "button", "B1", {QStringLiteral("B1")});
    row("edit from the menu", "edit", "menu", "C", {QStringLiteral("C")});
    row("add child", "addChild", "button", "B1", {QStringLiteral("B1")});
    row("add child from the menu", "addChild", "menu", "A", {QStringLiteral("A")});
    row("add child, the parent's parent gone too", "addChild", "button", "B1", b);
    row("add sibling of a child", "addSibling", "button", "B1", {QStringLiteral("B1")});
    row("add sibling from the menu", "addSibling", "menu", "B2", {QStringLiteral("B2")});
    row("add top level, the set gone", "addRoot", "button", "", {QStringLiteral("set")});
    row("add child, the set gone", "addChild", "button", "A", {QStringLiteral("set")});
}

void TestWindowVanished::editorCommandsOnAVanishedStandard()
{
    QFETCH(QString, command);
    QFETCH(QString, via);
    QFETCH(QString, selected);
    QFETCH(QStringList, deleted);
    QFETCH(bool, setGone);
    Scene scene(selected);
    Fixture& f = scene.f;
    const Sets& sets = scene.sets;
    OtherProgram& other = scene.other;
    other.remove(sets.science, deleted);
    const QStringList inTheFile = storedStandards();
    int opened = 0;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        // An editor opened on what is gone: what a user would type and save there.
        ++opened;
        if (auto* editor = qobject_cast<StandardEditorWindow*>(&dialog)) {
            editor->taDescription->setPlainText(QStringLiteral("typed"));
            editor->btnSave->click();
        }
    };

    runCommand(f, command, via);

    QCOMPARE(storedStandards(), inTheFile);
    QCOMPARE(messagesShown(f), QStringList{setGone ? StoreAction::kSetGone() : StoreAction::kStandardGone()});
    QCOMPARE(f.dialogs().shown.first().message.icon, Dialogs::Icon::Caution);
    QCOMPARE(opened, 0);
    // Shown afresh: the gone rows are no longer listed, a gone set no longer offered.
    for (const QString& id : deleted)
        QVERIFY2(!f.rowFor(id), qPrintable(id));
    QCOMPARE(f.setNames().contains(QStringLiteral("Science")), !setGone);
    QCOMPARE(f.window().SelectedSet(), setGone ? sets.maths : sets.science);

    worksAgain(f, command);
}

void TestWindowVanished::saveAfterItVanishedKeepsTheEditor_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("deleted"); // while the editor is open
    QTest::addColumn<QString>("save");

    const QStringList b{QStringLiteral("B"), QStringLiteral("B1"), QStringLiteral("B2")};
    const auto row = [](const char* name, const char* command, const char* selected, const QStringList& deleted,
                        const char* save) {
        QTest::newRow(name) << QString::fromLatin1(command) << QString::fromLatin1(selected) << deleted
                            << QString::fromLatin1(save);
    };
    row("edit", "edit", "C", {QStringLiteral("C")}, "btnSave");
    row("edit of a child, its parent deleted", "edit", "B2", b, "btnSave");
    row("add child", "addChild", "A", {QStringLiteral("A")}, "btnSave");
    row("add child, save and add sibling", "addChild", "B1", {QStringLiteral("B1")}, "btnSaveAndAddSibling");
    row("add sibling of a child", "addSibling", "B1", b, "btnSave");
    row("add top level, the set gone", "addRoot", "", {QStringLiteral("set")}, "btnSave");
    row("add top level, the set gone, save and add child", "addRoot", "", {QStringLiteral("set")},
        "btnSaveAndAddChild");
}

void TestWindowVanished::saveAfterItVanishedKeepsTheEditor()
{
    QFETCH(QString, command);
    QFETCH(QString, selected);
    QFETCH(QStringList, deleted);
    QFETCH(QString, save);
    const bool setGone = deleted.contains(QStringLiteral("set"));
    Scene scene(selected);
    Fixture& f = scene.f;
    const Sets& sets = scene.sets;
    OtherProgram& other = scene.other;
    QStringList inTheFile;
    int opened = 0;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
        QVERIFY(editor);
        ++opened;
        other.remove(sets.science, deleted);
        inTheFile = storedStandards();
        editor->taDescription->setPlainText(QStringLiteral("typed"));
        editor->tfPrefix->setText(QStringLiteral("P-"));
        editor->findChild<QPushButton*>(save)->click();
        // Still open, with everything typed, and the user told why.
        QCOMPARE(editor->result(), int(QDialog::Rejected));
        QCOMPARE(editor->taDescription->toPlainText(), QStringLiteral("typed"));
        QCOMPARE(editor->tfPrefix->text(), QStringLiteral("P-"));
        QVERIFY(editor->btnSave->isEnabled());
        QCOMPARE(messagesShown(f), QStringList{setGone ? StoreAction::kSetGone() : StoreAction::kStandardGone()});
        QCOMPARE(f.dialogs().shown.first().parent, editor);
        editor->btnCancel->click();
    };

    runCommand(f, command, QStringLiteral("button"));
    TessalineWindow::sRunDialogHook = nullptr;

    QCOMPARE(opened, 1);
    QCOMPARE(messagesShown(f).size(), 1);
    QCOMPARE(storedStandards(), inTheFile);
    for (const QString& id : deleted)
        QVERIFY2(!f.rowFor(id), qPrintable(id));
    QCOMPARE(f.window().SelectedSet(), setGone ? sets.maths : sets.science);

    worksAgain(f, command);
}

void TestWindowVanished::numberIsTakenFromTheFileAtSave_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("otherAdds"); // "ID parent position number", as another user saves it
    QTest::addColumn<QStringList>("stored");

    QTest::newRow("top level") << QStringLiteral("addRoot") << QStringLiteral("btnSave") << QStringLiteral("4.")
                               << QStringLiteral("D - 4 4.") << QStringList{QStringLiteral("new - 5 5. mine")};
    QTest::newRow("child, save and add sibling")
        << QStringLiteral("addChild") << QStringLiteral("btnSaveAndAddSibling") << QStringLiteral("2.3.")
        << QStringLiteral("B3 B 3 2.3.") << QStringList{QStringLiteral("new B 4 2.4. mine")};
    // A gap another program left among the siblings counts as it stands: the number follows the Position.
    QTest::newRow("top level after a gap")
        << QStringLiteral("addRoot") << QStringLiteral("btnSave") << QStringLiteral("4.") << QStringLiteral("D - 7 7.")
        << QStringList{QStringLiteral("new - 8 8. mine")};
}

void TestWindowVanished::numberIsTakenFromTheFileAtSave()
{
    QFETCH(QString, command);
    QFETCH(QString, save);
    QFETCH(QString, proposed);
    QFETCH(QString, otherAdds);
    QFETCH(QStringList, stored);
    Scene scene(command == QStringLiteral("addChild") ? QStringLiteral("B") : QString());
    Fixture& f = scene.f;
    const Sets& sets = scene.sets;
    OtherProgram& other = scene.other;
    const QStringList added = otherAdds.split(u' ');
    QString proposedSeen;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
        QVERIFY(editor);
        proposedSeen = editor->lblTitle->text();
        other.run(QStringLiteral("INSERT INTO Standards (ID, Parent_ID, Group_ID, Abbreviation, Level, HeadingID, "
                                 "Title, Content, LastUpdated, Prefix, Number) VALUES (?, ?, ?, ?, 1, ?, ?, 'theirs', "
                                 "'2024-01-02 03:04:05', '', ?)"),
                  {added[0], added[1] == QStringLiteral("-") ? ModStandardsDb::SqlValue() : added[1], added[0],
                   sets.science, added[2], added[3], added[3]});
        editor->taDescription->setPlainText(QStringLiteral("mine"));
        editor->findChild<QPushButton*>(save)->click();
        dialog.reject();
    };

    runCommand(f, command, QStringLiteral("button"));

    QCOMPARE(proposedSeen, proposed);
    QVERIFY(f.dialogs().shown.isEmpty());
    QStringList mine;
    for (const QString& row : storedStandards()) {
        if (row.endsWith(QStringLiteral(" mine")))
            mine << row;
    }
    QCOMPARE(mine, stored);
}

void TestWindowVanished::moveActsOnTheFileAsItIs_data()
{
    QTest::addColumn<QString>("moved");
    QTest::addColumn<int>("step");
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<bool>("shownAfresh"); // the list was shown again after the deletion, before the click
    QTest::addColumn<bool>("gone");
    QTest::addColumn<QStringList>("stored"); // Science's standards afterwards, but for M
    QTest::addColumn<QStringList>("rows");   // the list afterwards

    const QStringList b{QStringLiteral("B"), QStringLiteral("B1"), QStringLiteral("B2")};
    QTest::newRow("moved one deleted") << QStringLiteral("B") << 1 << QStringList{QStringLiteral("B")} << false << true
                                       << QStringList{QStringLiteral("A - 1 1. a"), QStringLiteral("B1 B 1 2.1. b1"),
                                                      QStringLiteral("B2 B 2 2.2. b2"), QStringLiteral("C - 3 3. c")}
                                       << QStringList{QStringLiteral("1. - a"), QStringLiteral("3. - c")};
    QTest::newRow("moved child deleted with its parent")
        << QStringLiteral("B1") << 1 << b << false << true
        << QStringList{QStringLiteral("A - 1 1. a"), QStringLiteral("C - 3 3. c")}
        << QStringList{QStringLiteral("1. - a"), QStringLiteral("3. - c")};
    // Positions 1 and 3 left, and shown so: the neighbour is found across the gap, and the group is closed up, so
    // the numbers run on without it. (A neighbour deleted after the list showed it is a change the move refuses:
    // tst_window_changed.)
    QTest::newRow("up across a gap") << QStringLiteral("C") << -1 << QStringList{QStringLiteral("B")} << true << false
                                     << QStringList{QStringLiteral("A - 2 2. a"), QStringLiteral("B1 B 1 2.1. b1"),
                                                    QStringLiteral("B2 B 2 2.2. b2"), QStringLiteral("C - 1 1. c")}
                                     << QStringList{QStringLiteral("1. - c"), QStringLiteral("2. - a")};
    QTest::newRow("down across a gap") << QStringLiteral("A") << 1 << QStringList{QStringLiteral("B")} << true << false
                                       << QStringList{QStringLiteral("A - 2 2. a"), QStringLiteral("B1 B 1 2.1. b1"),
                                                      QStringLiteral("B2 B 2 2.2. b2"), QStringLiteral("C - 1 1. c")}
                                       << QStringList{QStringLiteral("1. - c"), QStringLiteral("2. - a")};
}

void TestWindowVanished::moveActsOnTheFileAsItIs()
{
    QFETCH(QString, moved);
    QFETCH(int, step);
    QFETCH(QStringList, deleted);
    QFETCH(bool, shownAfresh);
    QFETCH(bool, gone);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, rows);
    Scene scene(moved);
    Fixture& f = scene.f;
    const Sets& sets = scene.sets;
    OtherProgram& other = scene.other;
    other.remove(sets.science, deleted);
    if (shownAfresh) {
        f.window().UpdateSelectedSet();
        QCOMPARE(f.selectedTag(), moved);
    }

    f.button(step > 0 ? "btnMoveDown" : "btnMoveUp")->click();

    QCOMPARE(scienceStored(), stored);
    QCOMPARE(messagesShown(f), gone ? QStringList{StoreAction::kStandardGone()} : QStringList());
    QCOMPARE(f.rows(), rows);
    if (!gone)
        QCOMPARE(f.selectedTag(), moved);

    // And on the fresh list: the first row moves down.
    f.rowAt(0)->setSelected(true);
    const QString first = f.selectedTag();
    f.button("btnMoveDown")->click();
    QCOMPARE(f.rowAt(1).id(), first);
    QCOMPARE(messagesShown(f).size(), gone ? 1 : 0);
}

void TestWindowVanished::moveButtonsFollowTheGaps_data()
{
    QTest::addColumn<QStringList>("deleted"); // before the window reads the list
    QTest::addColumn<QString>("selected");
    QTest::addColumn<bool>("up");
    QTest::addColumn<bool>("down");

    QTest::newRow("first, after a gap at the head")
        << QStringList{QStringLiteral("A")} << QStringLiteral("B") << false << true;
    QTest::newRow("after a gap in the middle")
        << QStringList{QStringLiteral("B")} << QStringLiteral("C") << true << false;
    QTest::newRow("first child, after a gap")
        << QStringList{QStringLiteral("B1")} << QStringLiteral("B2") << false << false;
}

void TestWindowVanished::moveButtonsFollowTheGaps()
{
    QFETCH(QStringList, deleted);
    QFETCH(QString, selected);
    QFETCH(bool, up);
    QFETCH(bool, down);
    Scene scene{QString()};
    scene.other.remove(scene.sets.science, deleted);
    scene.f.window().UpdateSelectedSet();

    select(scene.f, selected);

    // A button that is on moves the standard; one that would do nothing is off.
    QCOMPARE(scene.f.button("btnMoveUp")->isEnabled(), up);
    QCOMPARE(scene.f.button("btnMoveDown")->isEnabled(), down);
}

void TestWindowVanished::deleteOfAVanishedStandard_data()
{
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QStringList>("deleted"); // by the other program, which leaves the gap
    QTest::addColumn<bool>("typed");          // the set's numbers are typed: closed up, not renumbered
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QStringList>("rows");

    const QStringList b{QStringLiteral("B"), QStringLiteral("B1"), QStringLiteral("B2")};
    QTest::newRow("top level") << QStringLiteral("B") << b << false
                               << QStringList{QStringLiteral("A - 1 1. a"), QStringLiteral("C - 2 2. c")}
                               << QStringList{QStringLiteral("1. - a"), QStringLiteral("2. - c")};
    QTest::newRow("top level, typed numbers")
        << QStringLiteral("B") << b << true << QStringList{QStringLiteral("A - 1 1. a"), QStringLiteral("C - 2 3. c")}
        << QStringList{QStringLiteral("1. - a"), QStringLiteral("3. - c")};
    QTest::newRow("child") << QStringLiteral("B1") << QStringList{QStringLiteral("B1")} << false
                           << QStringList{QStringLiteral("A - 1 1. a"), QStringLiteral("B - 2 2. b"),
                                          QStringLiteral("B2 B 1 2.1. b2"), QStringLiteral("C - 3 3. c")}
                           << QStringList{QStringLiteral("1. - a"), QStringLiteral("2. - b"),
                                          QStringLiteral("  2.1. - b2"), QStringLiteral("3. - c")};
}

void TestWindowVanished::deleteOfAVanishedStandard()
{
    QFETCH(QString, selected);
    QFETCH(QStringList, deleted);
    QFETCH(bool, typed);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, rows);
    Scene scene(selected, typed);
    Fixture& f = scene.f;
    const Sets& sets = scene.sets;
    OtherProgram& other = scene.other;
    other.remove(sets.science, deleted);
    f.dialogs().setNextAnswer(Dialogs::Choice::Action);

    f.button("btnDeleteStandard")->click();

    QCOMPARE(scienceStored(), stored);
    QCOMPARE(messagesShown(f).mid(1), QStringList{StoreAction::kStandardGone()});
    QCOMPARE(f.rows(), rows);

    // And on the fresh list: the first row goes.
    f.rowAt(0)->setSelected(true);
    const QString first = f.selectedTag();
    f.dialogs().setNextAnswer(Dialogs::Choice::Action);
    f.button("btnDeleteStandard")->click();
    QVERIFY(!f.rowFor(first));
    QCOMPARE(messagesShown(f).size(), 3);
}

QTEST_MAIN(TestWindowVanished)
#include "tst_window_vanished.moc"
