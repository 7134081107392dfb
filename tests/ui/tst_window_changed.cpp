// The main window when another program changed the shared file between the window's read and the user's click (a
// second real connection to the same encrypted file): what the user is told and when, which row is selected
// afterwards, and the Positions and numbers a move leaves.
#include "tests/ui/tst_window_shared_file.h"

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

} // namespace

class TestWindowChanged : public QObject {
    Q_OBJECT
private slots:
    void afterAnotherProgramsChange_data();
    void afterAnotherProgramsChange();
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
    QTest::newRow("move up, four standards, the second deleted")
        << QStringLiteral("moveUp") << QStringLiteral("C")
        << QStringList{QStringLiteral("+D - 4 4. d"), QStringLiteral("-B"), QStringLiteral("-B1"),
                       QStringLiteral("-B2")}
        << false << QString() << QStringList()
        << QStringList{QStringLiteral("1. - c"), QStringLiteral("2. - a"), QStringLiteral("3. - d")}
        << QStringLiteral("C")
        << QStringList{QStringLiteral("A - 2 2. a"), QStringLiteral("C - 1 1. c"), QStringLiteral("D - 3 3. d")};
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

QTEST_MAIN(TestWindowChanged)
#include "tst_window_changed.moc"
