// The proxy error window: the label names the check, the recorded text is shown unchanged and as plain text,
// and OK is the only way out.
#include "ui/support/ProxyErrorWindow.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest>

using namespace Qt::StringLiterals;

class TestProxyErrorWindow : public QObject {
    Q_OBJECT
private slots:
    void labelAndTextShowWhatTheCheckRecorded_data();
    void labelAndTextShowWhatTheCheckRecorded();
    void longTextScrollsAndCopiesButIsNotEditable();
    void onlyOkCloses();
};

void TestProxyErrorWindow::labelAndTextShowWhatTheCheckRecorded_data()
{
    QTest::addColumn<QString>("checkType");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("label");

    // A page with a heading, a link and an image, so that any treatment as rich text would leave
    // traces the test can find in the document.
    const QString squidPage = u"<html><body><h1>ERROR</h1><p>Cache Access Denied.</p><a href=\"x\">x</a>"
                              u"<img src=\"http://127.0.0.1:1/t.png\"></body></html>"_s;
    QTest::newRow("regular, squid page stays markup text")
        << u"regular"_s << squidPage
        << u"There was an error connecting to the regular site.  Below is what was returned to Skelda:"_s;
    QTest::newRow("secure, error description")
        << u"secure"_s << u"Host localhost not found"_s
        << u"There was an error connecting to the secure site.  Below is what was returned to Skelda:"_s;
    QTest::newRow("empty message") << u"secure"_s << QString()
        << u"There was an error connecting to the secure site.  Below is what was returned to Skelda:"_s;
    // The type itself contains %TYPE% and tags, and the label must carry both through literally.
    // The message adds a blank line, a tab and a trailing space, which would be lost if white
    // space were tidied.
    QTest::newRow("type with markup is not interpreted") << u"<b>%TYPE%</b>"_s << u"a\n\nb\t c "_s
        << u"There was an error connecting to the <b>%TYPE%</b> site.  Below is what was returned to Skelda:"_s;
}

void TestProxyErrorWindow::labelAndTextShowWhatTheCheckRecorded()
{
    QFETCH(QString, checkType);
    QFETCH(QString, message);
    QFETCH(QString, label);

    ProxyErrorWindow w(checkType, message);
    QCOMPARE(w.windowTitle(), u"Proxy Error"_s);
    QCOMPARE(w.lblErrMsg->text(), label);
    // A QLabel left at its default format guesses from the text, and the row with the <b> type
    // could then be shown as bold.
    QCOMPARE(w.lblErrMsg->textFormat(), Qt::PlainText);
    QVERIFY(w.lblErrMsg->wordWrap());
    QCOMPARE(w.taMsg->toPlainText(), message);
    // Shown as text: the document holds no markup of the page (no image, link or heading fetched or formatted).
    QVERIFY(!w.taMsg->document()->toHtml().contains(u"<img"_s));
    QVERIFY(!w.taMsg->document()->toHtml().contains(u"<h1"_s));
}

void TestProxyErrorWindow::longTextScrollsAndCopiesButIsNotEditable()
{
    // 300 lines are far more than a window 400 high can show, so the vertical scroll bar must have
    // a range.
    QStringList lines;
    for (int i = 0; i < 300; ++i)
        lines << u"line %1 of the proxy's reply"_s.arg(i);
    ProxyErrorWindow w(u"regular"_s, lines.join(u'\n'));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));

    QVERIFY(w.taMsg->verticalScrollBar()->maximum() > 0);
    QCOMPARE(w.taMsg->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QVERIFY(w.taMsg->isReadOnly());

    w.taMsg->setFocus();
    QTest::keyClicks(w.taMsg, u"typed"_s);
    QCOMPARE(w.taMsg->toPlainText(), lines.join(u'\n'));

    w.taMsg->selectAll();
    w.taMsg->copy();
    // Read-only must not stop copying: the clipboard has to hold the whole reply, with its line
    // breaks.
    QCOMPARE(QApplication::clipboard()->text(), lines.join(u'\n'));
}

void TestProxyErrorWindow::onlyOkCloses()
{
    ProxyErrorWindow w(u"secure"_s, u"x"_s);
    QCOMPARE(w.size(), QSize(600, 400));
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    QCOMPARE(w.minimumSize(), w.maximumSize());
    QVERIFY(!(w.windowFlags() & Qt::WindowCloseButtonHint));
    QVERIFY(!(w.windowFlags() & Qt::WindowMinMaxButtonsHint));
    QCOMPARE(w.btnOk->height(), 20);
    QVERIFY(!w.btnOk->isDefault());
    // Push buttons in a QDialog are auto-default unless told otherwise, and Return could then
    // press OK. Checking isDefault() alone would not cover that.
    QVERIFY(!w.btnOk->autoDefault());

    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // Escape (the cancel key) and Return do not close it: there is neither a cancel nor a default button.
    QTest::keyClick(&w, Qt::Key_Escape);
    QTest::keyClick(w.taMsg, Qt::Key_Return);
    // Leaving out the close button is just a hint to the window system, so close() is called
    // directly to show that the window itself declines. The check after it covers both keys as
    // well.
    w.close();
    QVERIFY(w.isVisible());

    QTest::mouseClick(w.btnOk, Qt::LeftButton);
    QVERIFY(!w.isVisible());
    // OK must end the dialog through accept, not merely hide it.
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

QTEST_MAIN(TestProxyErrorWindow)
#include "tst_proxyerrorwindow.moc"
