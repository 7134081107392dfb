// The set name dialog: trimming, the empty-name message, rename mode and the button places.
#include "ui/dialogs/AddSetWindow.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"

#include <QLineEdit>
#include <QPushButton>
#include <QtTest>
#include <stdexcept>

class TestAddSetWindow : public QObject {
    Q_OBJECT
private slots:
    void okTrimsOrRefuses_data();
    void okTrimsOrRefuses();
    void renameModeShowsTheNameSelected_data();
    void renameModeShowsTheNameSelected();
    void cancelLeavesNoName();
    void buttonsTradePlacesAndReturnPressesOk();
    void failingHandlerIsReportedAndContained();
};

// An empty expectedName marks the rows in which OK must refuse; okTrimsOrRefuses() picks its
// branch by it.
void TestAddSetWindow::okTrimsOrRefuses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("expectedName");

    QTest::newRow("blank") << QStringLiteral("   ") << QString();
    QTest::newRow("empty") << QString() << QString();
    // Trimming touches the ends alone: the leading spaces and the tab go, the two spaces before
    // "Math" stay.
    QTest::newRow("spaces around") << QStringLiteral("  Grade 5  Math\t") << QStringLiteral("Grade 5  Math");
    // Shows that neither the field nor the dialog cuts a name of 600 characters.
    QTest::newRow("long") << QString(600, QLatin1Char('x')) << QString(600, QLatin1Char('x'));
    QTest::newRow("markup stays text") << QStringLiteral("<b>Art</b>") << QStringLiteral("<b>Art</b>");
}

void TestAddSetWindow::okTrimsOrRefuses()
{
    QFETCH(QString, typed);
    QFETCH(QString, expectedName);
    // Records messages instead of showing them, so the click on OK returns without anyone
    // answering a box.
    Dialogs::ScopedRecordingDialogs dialogs;

    AddSetWindow w;
    w.show();
    w.tfSetName->setText(typed);
    QTest::mouseClick(w.btnOk, Qt::LeftButton);

    QCOMPARE(w.SetName(), expectedName);
    // After a refusal the dialog stays open with the typed text untouched, blanks included, and
    // the message offers no Cancel caption.
    if (expectedName.isEmpty()) {
        QCOMPARE(dialogs->shown.size(), 1);
        QCOMPARE(dialogs->shown.first().message.message, QStringLiteral("Please enter a set name."));
        QCOMPARE(dialogs->shown.first().message.cancelCaption, QString());
        QVERIFY(w.isVisible());
        QCOMPARE(w.tfSetName->text(), typed);
    } else {
        QVERIFY(dialogs->shown.isEmpty());
        QVERIFY(!w.isVisible());
        QCOMPARE(w.result(), int(QDialog::Accepted));
    }
}

void TestAddSetWindow::renameModeShowsTheNameSelected_data()
{
    QTest::addColumn<QString>("current");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("accepted");

    QTest::newRow("name") << QStringLiteral("Maths") << QStringLiteral("Edit standards set name")
                          << QStringLiteral("Maths");
    // The field shows the name as stored, and the trimming waits until OK: " Art " goes in and
    // "Art" comes out.
    QTest::newRow("spaces kept in field") << QStringLiteral(" Art ") << QStringLiteral("Edit standards set name")
                                          << QStringLiteral("Art");
    QTest::newRow("empty is a new set") << QString() << QStringLiteral("Add new standards set") << QString();
}

void TestAddSetWindow::renameModeShowsTheNameSelected()
{
    QFETCH(QString, current);
    QFETCH(QString, title);
    QFETCH(QString, accepted);
    // Needed for the row without a name, where OK asks for one.
    Dialogs::ScopedRecordingDialogs dialogs;

    AddSetWindow w(current);
    QCOMPARE(w.windowTitle(), title);
    QCOMPARE(w.tfSetName->text(), current);
    // The whole name is selected, so typing replaces it at once.
    QCOMPARE(w.tfSetName->selectedText(), current);

    w.show();
    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    QCOMPARE(w.SetName(), accepted);
}

void TestAddSetWindow::cancelLeavesNoName()
{
    AddSetWindow w;
    w.show();
    // Text in the field must not leak out: SetName() is filled by OK, and after Cancel it remains
    // empty.
    w.tfSetName->setText(QStringLiteral("Zoology"));
    QTest::mouseClick(w.btnCancel, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    QCOMPARE(w.SetName(), QString());
}

void TestAddSetWindow::buttonsTradePlacesAndReturnPressesOk()
{
    AddSetWindow w;
    QCOMPARE(w.size(), QSize(326, 84));
    // OK sits on the right: Cancel spans 134 to 214, then come 12 pixels of gap, and OK spans 226
    // to 306, leaving 20 to the edge of the 326 wide window.
    QCOMPARE(w.btnOk->geometry(), QRect(226, 47, 80, 20));
    QCOMPARE(w.btnCancel->geometry(), QRect(134, 47, 80, 20));
    QCOMPARE(w.btnOk->text(), QStringLiteral("OK"));
    QCOMPARE(w.btnCancel->text(), QStringLiteral("Cancel"));
    QCOMPARE(w.tfSetName->nextInFocusChain(), w.btnOk);

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The keys are sent to the field and not to the button, so Return has to find its way from
    // there to OK.
    w.tfSetName->setFocus();
    QTest::keyClicks(w.tfSetName, QStringLiteral("Art"));
    QTest::keyClick(w.tfSetName, Qt::Key_Return);
    QCOMPARE(w.SetName(), QStringLiteral("Art"));
    QVERIFY(!w.isVisible());
}

// A handler that fails (here the message box itself) is reported under its name and leaves the dialog open,
// instead of unwinding through Qt's event handling.
void TestAddSetWindow::failingHandlerIsReportedAndContained()
{
    struct FailingDialogs : Dialogs::Provider {
        Dialogs::Choice showMessage(QObject*, const Dialogs::MessageBox&) override
        {
            throw std::runtime_error("no screen");
        }
        QString chooseFile(QObject*, const Dialogs::FileRequest&) override { return {}; }
    };
    // The provider is handed over as a unique_ptr and stays in place for the whole program until
    // another call replaces it.
    Dialogs::install(std::make_unique<FailingDialogs>());
    QStringList reports;
    // The lambda holds a reference to the local list, so the reporter must be removed before this
    // function ends.
    Guard::setReporter([&](const QString& where, const QString& what) { reports << where + QLatin1Char('|') + what; });

    AddSetWindow w;
    w.show();
    // Announces the expected warning; QtTest fails the test if it does not appear.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Caught in btnOk_Action")));
    QTest::mouseClick(w.btnOk, Qt::LeftButton); // no name: the handler asks for one
    // Both replacements are undone before the comparisons, because a failing QCOMPARE returns at
    // once and would leave them installed for later tests.
    Guard::setReporter(nullptr);
    Dialogs::install(nullptr);

    // One report, joined by the lambda from the handler's name and the exception's text with a bar
    // between them.
    QCOMPARE(reports, QStringList{QStringLiteral("btnOk_Action|std::exception: no screen")});
    QVERIFY(w.isVisible());
    QCOMPARE(w.SetName(), QString());
}

QTEST_MAIN(TestAddSetWindow)
#include "tst_window_addset.moc"
