// The widget form of the dialog seam, inspected as built (nothing waits for a user); one box is shown and
// answered by a timer to check the choice that comes back.
#include "platform/gui/GuiDialogs.h"
#include "platform/gui/UrlOpener.h"
#include "tests/support/TestSupport.h"

#include <QtTest>
#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <atomic>
#include <thread>

// Most tests only build a dialog and read its properties. The two that call showMessage() need a
// timer started beforehand, since that call does not return until the box is answered.
class TestGuiDialogs : public QObject {
    Q_OBJECT
private slots:
    void textsArePlain();
    void buttonsDefaultAndEscape_data();
    void buttonsDefaultAndEscape();
    void modalityFollowsTheParent();
    void fileDialogs_data();
    void fileDialogs();
    void showMessageReturnsTheClickedChoice();
    void workerThreadsMessageIsShownByTheEventLoop();
    void installMakesItTheProvider();
    void urlOpenerOpensOnlyWebAddresses_data();
    void urlOpenerOpensOnlyWebAddresses();
};

// Finds a button by its exact caption. The result is null when no button carries it, so a caller
// that clicks must ask for a caption its request has set.
static QPushButton* buttonWithText(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* b : box.buttons())
        if (b->text() == text)
            return qobject_cast<QPushButton*>(b);
    return nullptr;
}

void TestGuiDialogs::textsArePlain()
{
    // Both texts contain markup on purpose: it has to appear letter by letter, not as bold type or
    // a link.
    Dialogs::MessageBox request;
    request.title = QStringLiteral("File Error");
    request.message = QStringLiteral("<b>set</b> could not be read");
    request.explanation = QStringLiteral("<a href='x'>reply</a>");
    const auto box = GuiDialogs::makeMessageBox(nullptr, request);
    QCOMPARE(box->windowTitle(), request.title);
    QCOMPARE(box->text(), request.message);
    QCOMPARE(box->textFormat(), Qt::PlainText);
    // textFormat() speaks for the main text only, and QMessageBox has no such getter for the
    // informative text. The label is therefore looked up by the object name Qt gives it; should
    // that name differ, the next check fails before the pointer is used.
    const auto* informative = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
    QVERIFY(informative);
    QCOMPARE(informative->text(), request.explanation);
    QCOMPARE(informative->textFormat(), Qt::PlainText);
}

void TestGuiDialogs::buttonsDefaultAndEscape_data()
{
    // Choices travel through the table as ints and are cast back to Dialogs::Choice in the test.
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("alternate");
    QTest::addColumn<int>("defaultChoice");
    QTest::addColumn<int>("escapeChoice");
    QTest::addColumn<QString>("expectDefault");
    QTest::addColumn<QString>("expectEscape");
    QTest::addColumn<int>("icon");
    // Escape asks for Cancel here, but the request has no Cancel button, so the escape key must
    // fall to the only button there is.
    QTest::newRow("OK only") << "" << "" << int(Dialogs::Choice::Action) << int(Dialogs::Choice::Cancel) << "Replace"
                             << "Replace" << int(QMessageBox::Information);
    QTest::newRow("Cancel default") << "Cancel" << "" << int(Dialogs::Choice::Cancel) << int(Dialogs::Choice::Cancel)
                                    << "Cancel" << "Cancel" << int(QMessageBox::Information);
    // Default and escape point to different buttons here, so mixing up the two would show.
    QTest::newRow("three buttons") << "Cancel" << "Don't Save" << int(Dialogs::Choice::Action)
                                   << int(Dialogs::Choice::Alternate) << "Replace" << "Don't Save"
                                   << int(QMessageBox::Information);
}

void TestGuiDialogs::buttonsDefaultAndEscape()
{
    QFETCH(QString, cancel);
    QFETCH(QString, alternate);
    QFETCH(int, defaultChoice);
    QFETCH(int, escapeChoice);
    QFETCH(QString, expectDefault);
    QFETCH(QString, expectEscape);
    Dialogs::MessageBox request;
    request.actionCaption = QStringLiteral("Replace");
    request.cancelCaption = cancel;
    request.alternateCaption = alternate;
    request.defaultChoice = Dialogs::Choice(defaultChoice);
    request.escapeChoice = Dialogs::Choice(escapeChoice);
    const auto box = GuiDialogs::makeMessageBox(nullptr, request);
    // An empty caption makes no button. Each negated isEmpty() counts as 0 or 1, so the rows
    // expect 1, 2 and 3 buttons.
    QCOMPARE(box->buttons().size(), 1 + !cancel.isEmpty() + !alternate.isEmpty());
    QCOMPARE(box->defaultButton(), buttonWithText(*box, expectDefault));
    QCOMPARE(box->escapeButton(), buttonWithText(*box, expectEscape));
}

void TestGuiDialogs::modalityFollowsTheParent()
{
    QWidget window;
    // The request comes from a widget inside the window, yet the box must belong to the top-level
    // window and block that one only.
    auto* child = new QWidget(&window);
    Dialogs::MessageBox request;
    request.icon = Dialogs::Icon::Stop;
    const auto sheet = GuiDialogs::makeMessageBox(child, request);
    QCOMPARE(sheet->parentWidget(), &window);
    QCOMPARE(sheet->windowModality(), Qt::WindowModal);
    QCOMPARE(sheet->icon(), QMessageBox::Critical);

    // A plain QObject cannot be the parent of a widget. The box then has no parent, and with no
    // window to attach to it blocks the whole application.
    QObject notAWidget;
    const auto free = GuiDialogs::makeMessageBox(&notAWidget, request);
    QVERIFY(!free->parentWidget());
    QCOMPARE(free->windowModality(), Qt::ApplicationModal);
}

void TestGuiDialogs::fileDialogs_data()
{
    QTest::addColumn<bool>("save");
    QTest::newRow("open") << false;
    QTest::newRow("save") << true;
}

void TestGuiDialogs::fileDialogs()
{
    QFETCH(bool, save);
    QTemporaryDir dir;
    QWidget window;
    Dialogs::FileRequest request;
    request.mode = save ? Dialogs::FileMode::Save : Dialogs::FileMode::Open;
    request.title = QStringLiteral("Export");
    request.folder = dir.path();
    request.suggestedName = QStringLiteral("My Set.kvcs");
    request.nameFilters = {QStringLiteral("Custom Standards Set (*.kvcs)")};
    request.defaultSuffix = QStringLiteral("kvcs");
    const auto dialog = GuiDialogs::makeFileDialog(&window, request);
    QCOMPARE(dialog->acceptMode(), save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // A save may name a file that does not exist yet, while opening needs one that does.
    QCOMPARE(dialog->fileMode(), save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    QCOMPARE(dialog->windowTitle(), request.title);
    // The temporary folder may be reached through a symbolic link, so both paths are resolved
    // before they are compared.
    QCOMPARE(QDir(dialog->directory()).canonicalPath(), QDir(dir.path()).canonicalPath());
    QCOMPARE(dialog->nameFilters(), request.nameFilters);
    QCOMPARE(dialog->windowModality(), Qt::WindowModal);
    if (save) {
        QVERIFY(!dialog->selectedFiles().isEmpty());
        // The suggested name already ends in .kvcs and must come back as it is, without a second
        // suffix.
        QCOMPARE(QFileInfo(dialog->selectedFiles().first()).fileName(), request.suggestedName);
        // A name typed without an extension gets the asked-for one.
        dialog->selectFile(QStringLiteral("Typed"));
        QCOMPARE(QFileInfo(dialog->selectedFiles().first()).fileName(), QStringLiteral("Typed.kvcs"));
    }
}

void TestGuiDialogs::showMessageReturnsTheClickedChoice()
{
    Dialogs::MessageBox request;
    request.message = QStringLiteral("Replace the set?");
    request.cancelCaption = QStringLiteral("Cancel");
    request.alternateCaption = QStringLiteral("Keep Both");
    request.defaultChoice = Dialogs::Choice::Cancel;
    // Click "Keep Both" once the box is up; the timer also gives up after a while so nothing can hang.
    int attempts = 0;
    // The timer repeats because the box may not be up at the first tick; until then
    // activeModalWidget() finds no message box.
    QTimer clicker;
    connect(&clicker, &QTimer::timeout, this, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (box) {
            buttonWithText(*box, QStringLiteral("Keep Both"))->click();
        } else if (++attempts > 500) {
            // Reached at the 501st tick without a box, about five seconds at 10 ms each. Rejecting
            // any message box that exists lets showMessage() return.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* b = qobject_cast<QMessageBox*>(w))
                    b->reject();
        }
    });
    // This must come before showMessage(), which blocks here; the ticks are then delivered by the
    // event loop that runs while the box is open.
    clicker.start(10);
    GuiDialogs::WidgetDialogs dialogs;
    // The clicked choice differs from the default one, so an answer that merely repeats the
    // default would not pass.
    QCOMPARE(dialogs.showMessage(nullptr, request), Dialogs::Choice::Alternate);
}

// The preference stores and the trace log are used from worker threads; their messages must still be widgets of
// the event loop's thread, with the worker waiting for the answer.
void TestGuiDialogs::workerThreadsMessageIsShownByTheEventLoop()
{
    Dialogs::MessageBox request;
    request.message = QStringLiteral("Preferences Error!");
    request.cancelCaption = QStringLiteral("Cancel");
    // Written by the timer's handler and read at the end, both in this thread, so it needs no
    // lock. The answer comes from the worker and is atomic for that reason.
    QThread* boxThread = nullptr;
    QTimer clicker;
    connect(&clicker, &QTimer::timeout, this, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            boxThread = box->thread();
            buttonWithText(*box, QStringLiteral("Cancel"))->click();
        }
    });
    clicker.start(10);
    GuiDialogs::WidgetDialogs dialogs;
    // -1 stands for "no answer yet"; the wait below ends at any other value.
    std::atomic<int> answer{-1};
    std::thread worker([&] { answer = int(dialogs.showMessage(nullptr, request)); });
    // Waiting this way keeps the event loop turning, which shows the box and runs the clicker.
    // Calling join() first would block the very thread the worker is waiting for, and neither
    // would go on.
    QTRY_VERIFY_WITH_TIMEOUT(answer != -1, TestSupport::kPatienceMs);
    worker.join();
    QCOMPARE(Dialogs::Choice(answer.load()), Dialogs::Choice::Cancel);
    QCOMPARE(boxThread, QApplication::instance()->thread());
}

void TestGuiDialogs::installMakesItTheProvider()
{
    GuiDialogs::install();
    // The cast is made on a pointer, so another provider gives null and a failed check instead of
    // an exception.
    QVERIFY(dynamic_cast<GuiDialogs::WidgetDialogs*>(&Dialogs::provider()));
    // Installing null takes the widget form out again, so it does not stay behind for the tests
    // that follow.
    Dialogs::install(nullptr);
    QVERIFY(!dynamic_cast<GuiDialogs::WidgetDialogs*>(&Dialogs::provider()));
}

void TestGuiDialogs::urlOpenerOpensOnlyWebAddresses_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<bool>("opened");
    QTest::newRow("https") << "https://help.example.com/helpfiles/tsl/Linux/index.html" << true;
    QTest::newRow("http") << "http://example.com/download" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("custom scheme") << "x-handler://run?cmd=1" << false;
    // The scheme is accepted, but the third slash starts the path right away and leaves the host
    // empty.
    QTest::newRow("no host") << "https:///path" << false;
    QTest::newRow("empty") << "" << false;
}

void TestGuiDialogs::urlOpenerOpensOnlyWebAddresses()
{
    QFETCH(QString, url);
    QFETCH(bool, opened);
    QList<QUrl> seen;
    // The handler takes the place of the desktop's browser: it notes the address and reports
    // success, so nothing is really opened.
    UrlOpener::setHandler([&](const QUrl& u) { seen << u; return true; });
    QCOMPARE(UrlOpener::OpenURL(QUrl(url)), opened);
    // A refused address must not reach the handler at all; returning false after calling it would
    // not be enough.
    QCOMPARE(seen.size(), opened ? 1 : 0);
    UrlOpener::setHandler(nullptr);
}

// Widgets need a QApplication, which the guiless main of QtTest does not create.
QTEST_MAIN(TestGuiDialogs)
#include "tst_guidialogs.moc"
