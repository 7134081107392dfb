/*
 * Checks that the clock's microsecond count does not run backwards, and that both of its sources
 * can be swapped for fixed ones and put back. The sources are shared by the whole program, so
 * cleanup() passes null for both after each test function, even one that stopped at a failed
 * check.
 */
#include "platform/Clock.h"

#include <QtTest>

class TestClock : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void microsecondsNeverGoBack();
    void sourcesCanBeReplacedAndRestored();
};

void TestClock::cleanup()
{
    Clock::setMicrosecondsSource(nullptr);
    Clock::setNowSource(nullptr);
}

void TestClock::microsecondsNeverGoBack()
{
    qint64 last = Clock::microseconds();
    QVERIFY(last >= 0);
    for (int i = 0; i < 1000; ++i) {
        const qint64 now = Clock::microseconds();
        QVERIFY(now >= last);
        last = now;
    }
}

void TestClock::sourcesCanBeReplacedAndRestored()
{
    const QDateTime fixed(QDate(2024, 3, 7), QTime(9, 5, 3));
    Clock::setMicrosecondsSource([] { return qint64(42); });
    Clock::setNowSource([fixed] { return fixed; });
    QCOMPARE(Clock::microseconds(), qint64(42));
    QCOMPARE(Clock::now(), fixed);

    Clock::setMicrosecondsSource(nullptr);
    Clock::setNowSource(nullptr);
    const qint64 first = Clock::microseconds();
    QThread::usleep(2000);
    // usleep() waits for at least the given time, so only a lower bound of 2000 holds; a busy
    // machine may take much longer.
    QVERIFY(Clock::microseconds() - first >= 2000);
    const QDateTime before = QDateTime::currentDateTime();
    const QDateTime now = Clock::now();
    QVERIFY(now >= before && now <= QDateTime::currentDateTime());
    QCOMPARE(now.timeSpec(), Qt::LocalTime);
}

QTEST_GUILESS_MAIN(TestClock)
#include "tst_clock.moc"
