// The main window's commands while another program holds the standards database: a second real connection on
// the same encrypted file holds BEGIN EXCLUSIVE, as a backup or sync tool or the scanning program may. Each command
// answers within one busy wait with the in-use message, once, opens no dialog on made-up values, stores nothing and
// leaves no transaction open; once the other program has committed, the same command works and stores what it
// should, the add commands with the right proposed number and prefix.
#include "tests/ui/tst_window_fixture.h"

#include "shell/StoreAction.h"
#include "shell/TextPanel.h"
#include "standards/ModStandardsDb_Xml.h"
#include "standards/SetFile.h"
#include "ui/dialogs/LevelEditorWindow.h"
#include "ui/dialogs/StandardEditorWindow.h"

#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTreeWidget>

using WindowTest::Fixture;
using namespace Qt::StringLiterals;

namespace {

// Four top-level standards with the prefix "RL", numbered 1. to 4.; the second has two children with the prefix K.
struct Science {
    QString set, a, b, c, d, b1, b2;
    static Science make()
    {
        Science s;
        s.set = Fixture::makeSet(QStringLiteral("Science"));
        const auto root = [&s](const char* number, const char* content) {
            return ModStandardsDb::AddRoot(s.set, QStringLiteral("RL"), QLatin1String(number), QLatin1String(content));
        };
        s.a = root("1.", "A");
        s.b = root("2.", "B");
        s.c = root("3.", "C");
        s.d = root("4.", "D");
        s.b1 = ModStandardsDb::AddChild(s.set, s.b, QStringLiteral("K"), QStringLiteral("2.1."), QStringLiteral("B1"));
        s.b2 = ModStandardsDb::AddChild(s.set, s.b, QStringLiteral("K"), QStringLiteral("2.2."), QStringLiteral("B2"));
        return s;
    }
    QString id(const QString& name) const
    {
        return QHash<QString, QString>{{u"A"_s, a}, {u"B"_s, b}, {u"C"_s, c}, {u"D"_s, d}, {u"B1"_s, b1}, {u"B2"_s, b2}}
            .value(name);
    }
};

// A set file of a set the store does not hold yet: one level, one standard.
void writeNewSetFile(const QString& path)
{
    SetFile::WriteSetFile(
        path, QStringLiteral("<customStandards name=\"Imported\" setId=\"IMPORTED-SET-0000-0000-000000000001\" "
                             "lastUpdated=\"2024-01-02 03:04:05\" allowCustomNumbering=\"False\"><levels>"
                             "<level number=\"1\" numberFormat=\"Numeric\">Level 1</level></levels><standards>"
                             "<standard id=\"IMPORTED-STANDARD-0000-000000000001\"><level>1</level>"
                             "<headingId>1</headingId><title>1.</title><content>Imported one</content>"
                             "<prefix></prefix><number>1.</number></standard></standards></customStandards>"));
}

} // namespace

class TestWindowBusy : public QObject {
    Q_OBJECT
private slots:
    void commandsAnswerAtOnceAndWorkOnceFree_data();
    void commandsAnswerAtOnceAndWorkOnceFree();
    void rowChosenWhileHeldShowsNoOtherStandard();
    void windowOpenedWhileHeldSaysSo();
};

void TestWindowBusy::commandsAnswerAtOnceAndWorkOnceFree_data()
{
    QTest::addColumn<QString>("command");
    for (const char* command : {"add top-level", "add child", "add sibling", "edit", "delete", "move", "renumber",
                                "rename set", "delete set", "level editor", "export", "import"})
        QTest::newRow(command) << QString::fromLatin1(command);
}

void TestWindowBusy::commandsAnswerAtOnceAndWorkOnceFree()
{
    QFETCH(QString, command);
    Fixture f;
    const Science s = Science::make();
    // A number a renumbering rewrites, so that the renumbering commands show whether they ran.
    Fixture::execute(QStringLiteral("UPDATE Standards SET Number='x', Title='RLx' WHERE ID=?"), {s.d});
    f.open();
    f.rowFor(s.b)->setExpanded(true);
    QTemporaryDir folder;
    const QString exportPath = QDir(folder.path()).filePath(QStringLiteral("Science.kvcs"));
    const QString importPath = QDir(folder.path()).filePath(QStringLiteral("Imported.kvcs"));
    writeNewSetFile(importPath);

    // What a command gets to see of each dialog it opens, and what the test does in it once the file is free.
    QStringList opened;
    QString prefixSeen, numberSeen, contentSeen;
    std::function<void(QDialog&)> inDialog;
    TessalineWindow::sRunDialogHook = [&](QDialog& dialog) {
        opened << dialog.objectName();
        if (auto* editor = qobject_cast<StandardEditorWindow*>(&dialog)) {
            prefixSeen = editor->tfPrefix->text();
            numberSeen = editor->lblTitle->text();
            contentSeen = editor->taDescription->toPlainText();
        }
        if (inDialog)
            inDialog(dialog);
        else
            dialog.reject();
    };
    // A dialog that the window runs itself, not through the hook, must not hold the test: it is noted and closed.
    QTimer modalCatcher;
    QObject::connect(&modalCatcher, &QTimer::timeout, [&opened] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            opened << modal->objectName();
            modal->close();
        }
    });
    modalCatcher.start(50);

    int selections = 0; // rows chosen by run(): each a user action of its own, before the command's click
    const auto select = [&](const char* name) {
        ++selections;
        f.rowFor(s.id(QLatin1String(name)))->setSelected(true);
    };
    const auto confirmAndClick = [&](const char* button) {
        f.dialogs().setNextAnswer(Dialogs::Choice::Action);
        f.button(button)->click();
    };
    const auto run = [&] {
        if (command == u"add top-level") {
            f.button("btnAddRoot")->click();
        } else if (command == u"add child") {
            select("A");
            f.button("btnAddChild")->click();
        } else if (command == u"add sibling") {
            select("B1");
            f.button("btnAddSibling")->click();
        } else if (command == u"edit") {
            select("C");
            f.button("btnEditStandard")->click();
        } else if (command == u"delete") {
            select("C");
            confirmAndClick("btnDeleteStandard");
        } else if (command == u"move") {
            select("C");
            f.button("btnMoveDown")->click();
        } else if (command == u"renumber") {
            f.window().RenumberList();
        } else if (command == u"rename set") {
            f.button("btnEditSet")->click();
        } else if (command == u"delete set") {
            confirmAndClick("btnDeleteSet");
        } else if (command == u"level editor") {
            Fixture::toolbarButton("ShowLevelsToolbarButton")->Action();
        } else if (command == u"export") {
            Fixture::toolbarButton("ExportToolbarButton")->Action();
        } else if (command == u"import") {
            f.window().OpenFile(importPath);
        }
    };

    // ---- The file is held by the other program ----
    const QStringList rowsBefore = f.rows();
    const QStringList storedBefore = TestSupport::StoredRows(ModStandardsDb::RequireDatabase());
    auto other = std::make_unique<TestSupport::OtherProgramHoldingTheFile>(f.store().databaseFile());
    const qint64 waitedBefore = ModStandardsDb::RequireDatabase().BusyWaitMs();
    run();
    const qint64 waited = ModStandardsDb::RequireDatabase().BusyWaitMs() - waitedBefore;

    // One busy wait at the most for each user action (choosing the row, then the click), however many statements
    // it runs: as planned, which a busy machine stretches but cannot make longer or more.
    QVERIFY2(waited <= ModStandardsDb::Database::kBusyTimeoutMs * (1 + selections),
             qPrintable(QStringLiteral("%1 ms").arg(waited)));
    QStringList told;
    int fileChoosers = 0;
    for (const Dialogs::Shown& shown : f.dialogs().shown) {
        if (shown.kind == Dialogs::Shown::File)
            ++fileChoosers;
        else if (shown.message.title != TessalineWindow::kConfirmDeletion())
            told << shown.message.message;
    }
    QCOMPARE(told, QStringList{StoreAction::kDatabaseInUse()});
    // Nothing was proposed from reads that failed: no editor, set name dialog or level editor, no file chooser.
    QCOMPARE(opened, QStringList());
    QCOMPARE(fileChoosers, 0);
    QVERIFY(!ModStandardsDb::RequireDatabase().InTransaction());
    QCOMPARE(f.rows(), rowsBefore);
    QVERIFY(!QFileInfo::exists(exportPath));
    QVERIFY(!QApplication::overrideCursor());
    other->commit();
    other.reset();
    QCOMPARE(TestSupport::StoredRows(ModStandardsDb::RequireDatabase()), storedBefore);

    // ---- The file is free again: the same command works ----
    f.dialogs().shown.clear();
    opened.clear();
    const auto saveContent = [](const QString& content) {
        return [content](QDialog& dialog) {
            auto* editor = qobject_cast<StandardEditorWindow*>(&dialog);
            QVERIFY(editor);
            editor->taDescription->setPlainText(content);
            editor->btnSave->click();
        };
    };
    if (command.startsWith(u"add") || command == u"edit")
        inDialog = saveContent(QStringLiteral("New"));
    else if (command == u"rename set")
        inDialog = [&](QDialog& dialog) {
            auto* named = qobject_cast<AddSetWindow*>(&dialog);
            QVERIFY(named);
            contentSeen = named->tfSetName->text();
            named->tfSetName->setText(QStringLiteral("Biology"));
            named->btnOk->click();
        };
    else if (command == u"level editor")
        inDialog = [&](QDialog& dialog) {
            auto* levels = qobject_cast<LevelEditorWindow*>(&dialog);
            QVERIFY(levels);
            QCOMPARE(levels->lbLevels->topLevelItemCount(), 5);
            levels->AddNewLevel();
            levels->accept();
        };
    else if (command == u"export")
        f.dialogs().setNextFile(exportPath);
    run();
    modalCatcher.stop();

    const auto stored = [](const QString& where, const QString& column) {
        auto rs = ModStandardsDb::RequireDatabase().Select(
            QStringLiteral("SELECT %1 FROM Standards WHERE %2").arg(column, where));
        return rs && !rs->AtEnd() ? rs->IdxField(0).StringValue() : QStringLiteral("(none)");
    };
    const auto added = [&](const QString& column) { return stored(QStringLiteral("Content='New'"), column); };
    QStringList shownMessages;
    for (const Dialogs::Shown& shown : f.dialogs().shown) {
        if (shown.kind == Dialogs::Shown::Message && shown.message.title != TessalineWindow::kConfirmDeletion())
            shownMessages << shown.message.message;
    }
    QCOMPARE(shownMessages, QStringList());
    if (command.startsWith(u"add")) {
        const QString parent = command == u"add child" ? s.a : command == u"add sibling" ? s.b : QString();
        const QString expectedNumber = command == u"add child"     ? QStringLiteral("1.1.")
                                       : command == u"add sibling" ? QStringLiteral("2.3.")
                                                                   : QStringLiteral("5.");
        const QString expectedPrefix = command == u"add sibling" ? QStringLiteral("K") : QStringLiteral("RL");
        QCOMPARE(opened, QStringList{QStringLiteral("StandardEditorWindow")});
        QCOMPARE(numberSeen, expectedNumber);
        QCOMPARE(prefixSeen, expectedPrefix);
        QCOMPARE(added(QStringLiteral("Number")), expectedNumber);
        QCOMPARE(added(QStringLiteral("Prefix")), expectedPrefix);
        QCOMPARE(added(QStringLiteral("COALESCE(Parent_ID, '')")), parent);
        QCOMPARE(added(QStringLiteral("HeadingID")), expectedNumber.section(u'.', -2, -2));
    } else if (command == u"edit") {
        QCOMPARE(opened, QStringList{QStringLiteral("StandardEditorWindow")});
        QCOMPARE((QStringList{prefixSeen, numberSeen, contentSeen}), (QStringList{u"RL"_s, u"3."_s, u"C"_s}));
        QCOMPARE(Fixture::column(s.c, QStringLiteral("Content")), QStringLiteral("New"));
    } else if (command == u"delete") {
        QCOMPARE(stored(QStringLiteral("ID='%1'").arg(s.c), QStringLiteral("ID")), QStringLiteral("(none)"));
        QCOMPARE(Fixture::column(s.d, QStringLiteral("HeadingID")), QStringLiteral("3"));
        QCOMPARE(Fixture::column(s.d, QStringLiteral("Number")), QStringLiteral("3."));
    } else if (command == u"move") {
        QCOMPARE(Fixture::column(s.c, QStringLiteral("HeadingID")), QStringLiteral("4"));
        QCOMPARE(Fixture::column(s.c, QStringLiteral("Title")), QStringLiteral("RL4."));
        QCOMPARE(Fixture::column(s.d, QStringLiteral("Title")), QStringLiteral("RL3."));
    } else if (command == u"renumber") {
        QCOMPARE(Fixture::column(s.d, QStringLiteral("Number")), QStringLiteral("4."));
    } else if (command == u"rename set") {
        QCOMPARE(contentSeen, QStringLiteral("Science"));
        QCOMPARE(ModStandardsDb::GetSetName(s.set), QStringLiteral("Biology"));
    } else if (command == u"delete set") {
        QVERIFY(!ModStandardsDb::HasSetForId(s.set));
        QCOMPARE(Fixture::standardCount(), 0);
    } else if (command == u"level editor") {
        QCOMPARE(opened, QStringList{QStringLiteral("LevelEditorWindow")});
        QCOMPARE(ModStandardsDb::GetNumberOfLevelsForSet(s.set), 6);
        // Closing the level editor renumbers the set.
        QCOMPARE(Fixture::column(s.d, QStringLiteral("Number")), QStringLiteral("4."));
    } else if (command == u"export") {
        QCOMPARE(ModStandardsDb::GetSetIdFromXml(SetFile::ReadSetFile(exportPath), false), s.set);
    } else if (command == u"import") {
        QCOMPARE(f.window().SelectedSet(), QStringLiteral("IMPORTED-SET-0000-0000-000000000001"));
        QCOMPARE(stored(QStringLiteral("Content='Imported one'"), QStringLiteral("Abbreviation")),
                 QStringLiteral("IMPORTED-SET-0000-0000-000000000001"));
    }
    QVERIFY(!ModStandardsDb::RequireDatabase().InTransaction());
}

// The current-standard panel shows the chosen row's standard or nothing, never the one chosen before.
void TestWindowBusy::rowChosenWhileHeldShowsNoOtherStandard()
{
    Fixture f;
    const Science s = Science::make();
    f.open();
    f.rowFor(s.a)->setSelected(true);
    QCOMPARE(f.control<TextPanel>("lblDescription")->text(), QStringLiteral("A"));

    TestSupport::OtherProgramHoldingTheFile other(f.store().databaseFile());
    const qint64 waitedBefore = ModStandardsDb::RequireDatabase().BusyWaitMs();
    f.rowFor(s.c)->setSelected(true);
    // One busy wait at the most, whatever the number of reads.
    QVERIFY(ModStandardsDb::RequireDatabase().BusyWaitMs() - waitedBefore <= ModStandardsDb::Database::kBusyTimeoutMs);
    QCOMPARE(f.window().SelectedNode(), s.c);
    QCOMPARE(f.label("lblTitle")->text(), QString());
    QCOMPARE(f.control<TextPanel>("lblDescription")->text(), QString());
    other.commit();
}

// Opened while another program holds the file, the window says so, and does not call the file damaged.
void TestWindowBusy::windowOpenedWhileHeldSaysSo()
{
    Fixture f;
    Science::make();
    ModStandardsDb::ResetForTesting();
    TestSupport::OtherProgramHoldingTheFile other(f.store().databaseFile());
    f.open();
    QVERIFY(!f.window().HasDatabase());
    QCOMPARE(f.dialogs().shown.size(), 1);
    QCOMPARE(f.dialogs().shown.first().message.message, TessalineWindow::kDatabaseInUse());
    QCOMPARE(f.pupSets()->currentText(), TessalineWindow::kDatabaseInUse());
    other.commit();
}

QTEST_MAIN(TestWindowBusy)
#include "tst_window_busy.moc"
