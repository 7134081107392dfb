/*
 * Checks that Guard stops exceptions at the edge of a handler: run() returns false and hands the
 * place and a description to the reporter, and wrap() gives the same protection to a callable
 * connected to a signal. Each test sets its own reporter, whose lambda may refer to the test's
 * local variables, so cleanup() removes it before the next test starts.
 */
#include "platform/Guard.h"
#include "platform/RuntimeException.h"
#include "tests/support/TestSupport.h"

#include <QtTest>
#include <stdexcept>

using namespace Qt::StringLiterals;

class TestGuard : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { Guard::setReporter(nullptr); }
    void reportsAndSwallows_data();
    void reportsAndSwallows();
    void completedRunReportsNothing();
    void throwingReporterDoesNotEscape();
    void eventLoopSurvivesAThrowingHandler();
};

void TestGuard::reportsAndSwallows_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("what");
    QTest::newRow("RuntimeException") << 0 << "IOException 5: disk full";
    QTest::newRow("std::exception") << 1 << "std::exception: bad thing";
    QTest::newRow("anything") << 2 << "unknown exception";
}

void TestGuard::reportsAndSwallows()
{
    QFETCH(int, kind);
    QFETCH(QString, what);
    QStringList reports;
    Guard::setReporter([&](const QString& where, const QString& w) { reports << where + QLatin1Char('|') + w; });
    // This also demands the warning: QtTest fails the test if no matching message arrives.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Caught in btnOk_Action")));
    const bool completed = Guard::run("btnOk_Action", [kind] {
        if (kind == 0)
            throw IOException(QStringLiteral("disk full"), 5);
        if (kind == 1)
            throw std::runtime_error("bad thing");
        // An int carries no text, so the report can only say "unknown exception".
        throw 42;
    });
    QVERIFY(!completed);
    QCOMPARE(reports, QStringList({QStringLiteral("btnOk_Action|") + what}));
}

void TestGuard::completedRunReportsNothing()
{
    int reports = 0, ran = 0;
    Guard::setReporter([&](const QString&, const QString&) { ++reports; });
    QVERIFY(Guard::run("fine", [&] { ++ran; }));
    auto handler = Guard::wrap("withArgument", [&](int n) { ran += n; });
    handler(10);
    // run() adds 1 and the wrapped handler adds its argument 10, so 11 shows that both ran once
    // and the argument came through.
    QCOMPARE(ran, 11);
    QCOMPARE(reports, 0);
}

void TestGuard::throwingReporterDoesNotEscape()
{
    Guard::setReporter([](const QString&, const QString&) { throw std::runtime_error("reporter broke"); });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Caught in x")));
    // Two exceptions are in play: the one from the callable and the one the reporter throws while
    // being told of it. Neither may leave run(), which still returns false.
    QVERIFY(!Guard::run("x", [] { throw RuntimeException(QStringLiteral("first")); }));
}

void TestGuard::eventLoopSurvivesAThrowingHandler()
{
    QStringList reports;
    Guard::setReporter([&](const QString& where, const QString&) { reports << where; });
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Caught in timer_Action")));
    QTimer failing;
    failing.setSingleShot(true);
    connect(&failing, &QTimer::timeout, this,
            Guard::wrap("timer_Action", [] { throw RuntimeException(QStringLiteral("in the loop")); }));
    bool later = false;
    // The failing timer is due at once and the other after 5 ms, so later turning true shows that
    // the loop kept running after the exception.
    failing.start(0);
    QTimer::singleShot(5, this, [&] { later = true; });
    QTRY_VERIFY_WITH_TIMEOUT(later, TestSupport::kPatienceMs);
    QCOMPARE(reports, QStringList({u"timer_Action"_s}));
}

QTEST_GUILESS_MAIN(TestGuard)
#include "tst_guard.moc"
