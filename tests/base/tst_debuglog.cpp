/*
 * Sends messages through DebugMessage and checks both ends: the bounded list that GetLog returns
 * and the listeners, which are keyed by class name. Log, listeners, clock source and guard
 * reporter belong to the whole process, so init and cleanup reset around each case and each data
 * row. Listeners capture locals of their case by reference and must not be called once that case
 * has returned.
 */
#include "platform/Clock.h"
#include "platform/Guard.h"
#include "base/ModDebugLog.h"

#include <QtTest>
#include <atomic>
#include <stdexcept>
#include <thread>

using namespace Qt::StringLiterals;

namespace Audit {
// The virtual destructor makes the type polymorphic, so typeid on an object looks up its dynamic
// class. The namespace is there to check that the class name comes back qualified.
struct Reader { virtual ~Reader() = default; };
struct Writer { virtual ~Writer() = default; };
}

class TestDebugLog : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void keepsNewest100();
    void ignoresLevelsBelowOne_data();
    void ignoresLevelsBelowOne();
    void oneListenerPerClass();
    void throwingListenerRemovedOthersKeepReceiving();
    void replacementOfThrowingListenerSurvives();
    void classNamesOfObjects();
    void nullRegistrantRaises();
    void timeOffsetsFromFirstUse();
    void concurrentMessagesKeepBound();
    void guardedFailuresReachTheLog();
};

void TestDebugLog::init() { ModDebugLog::ResetForTesting(); }

void TestDebugLog::cleanup()
{
    // Cleared here and not at the end of the timing case, because a failing check returns early
    // while cleanup still runs. The source reads a local of that case, so it has to go before
    // anything asks for the time again.
    Clock::setMicrosecondsSource(nullptr);
    ModDebugLog::ResetForTesting();
}

void TestDebugLog::keepsNewest100()
{
    QVERIFY(ModDebugLog::GetLog().isEmpty());
    // One message more than the bound of 100: "1" falls out at the front, "2" becomes the first
    // entry and "101" stays last.
    for (int i = 1; i <= 101; ++i)
        ModDebugLog::DebugMessage(QString::number(i), 1);
    const auto log = ModDebugLog::GetLog();
    QCOMPARE(log.size(), 100);
    QCOMPARE(log.first().Message(), QStringLiteral("2"));
    QCOMPARE(log.last().Message(), QStringLiteral("101"));
}

void TestDebugLog::ignoresLevelsBelowOne_data()
{
    QTest::addColumn<int>("level");
    QTest::addColumn<bool>("kept");
    // 0 and -3 lie on the refused side, 1 is the lowest level kept, and 5 shows that higher levels
    // are kept too.
    QTest::newRow("0") << 0 << false;
    QTest::newRow("negative") << -3 << false;
    QTest::newRow("1") << 1 << true;
    QTest::newRow("5") << 5 << true;
}

void TestDebugLog::ignoresLevelsBelowOne()
{
    QFETCH(int, level);
    QFETCH(bool, kept);
    int calls = 0;
    // The list and the listener are checked together, since a message refused for its level must
    // reach neither of them.
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("Listener"), [&](const DebugLogItem&) { ++calls; });
    ModDebugLog::DebugMessage(QStringLiteral("m"), level);
    QCOMPARE(ModDebugLog::GetLog().size(), kept ? 1 : 0);
    QCOMPARE(calls, kept ? 1 : 0);
}

void TestDebugLog::oneListenerPerClass()
{
    QStringList first, second, other;
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("A"), [&](const DebugLogItem& i) { first << i.Message(); });
    // Same key as the line before, so this handler takes the place of the first one; "B" has its
    // own slot and is not touched.
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("A"), [&](const DebugLogItem& i) { second << i.Message(); });
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("B"), [&](const DebugLogItem& i) { other << i.Message(); });
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("A"), nullptr); // an empty handler removes nothing
    ModDebugLog::DebugMessage(QStringLiteral("x"), 1);
    ModDebugLog::DebugMessage(QStringLiteral("y"), 5);
    // Still empty after two messages, which shows the first handler was replaced and not joined by
    // the second.
    QVERIFY(first.isEmpty());
    QCOMPARE(second, QStringList({u"x"_s, u"y"_s}));
    QCOMPARE(other, QStringList({u"x"_s, u"y"_s}));
}

void TestDebugLog::throwingListenerRemovedOthersKeepReceiving()
{
    int throwerCalls = 0;
    QStringList other;
    // The exception must stay inside DebugMessage. If it came out, this test function would end at
    // the first message.
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("Thrower"), [&](const DebugLogItem&) {
        ++throwerCalls;
        throw std::runtime_error("listener failed");
    });
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("Other"), [&](const DebugLogItem& i) { other << i.Message(); });
    ModDebugLog::DebugMessage(QStringLiteral("first"), 1);
    ModDebugLog::DebugMessage(QStringLiteral("second"), 1);
    // Two messages but one call: the listener was dropped after "first". The log still holds both
    // messages, so a failing listener does not undo the entry.
    QCOMPARE(throwerCalls, 1);
    QCOMPARE(other, QStringList({u"first"_s, u"second"_s}));
    QCOMPARE(ModDebugLog::GetLog().size(), 2);
    QCOMPARE(ModDebugLog::GetLog().first().Message(), QStringLiteral("first"));
}

void TestDebugLog::replacementOfThrowingListenerSurvives()
{
    // A listener of the same class registered while the failing one runs must not be dropped with it.
    QStringList replacement;
    // Registering from inside a running listener has to work without a deadlock. "one" reaches
    // this handler, which installs its successor and then throws; removal must take out the
    // handler that threw and not whatever now sits under "Window". "two" then reaches the
    // successor, and "one" is not delivered again.
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("Window"), [&](const DebugLogItem&) {
        ModDebugLog::AddDebugMessageHandler(QStringLiteral("Window"),
                                            [&](const DebugLogItem& i) { replacement << i.Message(); });
        throw RuntimeException(QStringLiteral("failed"));
    });
    ModDebugLog::DebugMessage(QStringLiteral("one"), 1);
    ModDebugLog::DebugMessage(QStringLiteral("two"), 1);
    QCOMPARE(replacement, QStringList({u"two"_s}));
}

void TestDebugLog::classNamesOfObjects()
{
    int readers = 0, writers = 0;
    Audit::Reader r1, r2;
    Audit::Writer w;
    ModDebugLog::AddDebugMessageHandler(&r1, [&](const DebugLogItem&) { readers += 100; });
    // r1 and r2 are two objects of one class and share a slot, so this handler replaces the one
    // above. The count is then 1; it would be 101 if both ran.
    ModDebugLog::AddDebugMessageHandler(&r2, [&](const DebugLogItem&) { ++readers; });
    ModDebugLog::AddDebugMessageHandler(&w, [&](const DebugLogItem&) { ++writers; });
    ModDebugLog::DebugMessage(QStringLiteral("m"), 1);
    QCOMPARE(readers, 1);
    QCOMPARE(writers, 1);
    QCOMPARE(ModDebugLog::ClassNameOf(typeid(r1)), QStringLiteral("Audit::Reader"));
}

void TestDebugLog::nullRegistrantRaises()
{
    const Audit::Reader* none = nullptr;
    // The typed null pointer selects the form that takes an object. In the second check the name
    // is missing as well as the handler, and that raises, although an empty handler under a real
    // name is accepted elsewhere in these cases.
    QVERIFY_THROWS_EXCEPTION(NilObjectException, ModDebugLog::AddDebugMessageHandler(none, [](const DebugLogItem&) {}));
    QVERIFY_THROWS_EXCEPTION(NilObjectException, ModDebugLog::AddDebugMessageHandler(QString(), nullptr));
}

void TestDebugLog::timeOffsetsFromFirstUse()
{
    qint64 now = 5'000'000;
    Clock::setMicrosecondsSource([&] { return now; });
    // The start is fixed at 5,000,000. "a" comes 250 microseconds later and "b" another 1000 after
    // that, giving 250 and 1250: offsets count from the start and not from the message before.
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("Starter"), nullptr); // first use fixes the start
    now += 250;
    ModDebugLog::DebugMessage(QStringLiteral("a"), 1);
    now += 1000;
    ModDebugLog::DebugMessage(QStringLiteral("b"), 1);
    const auto log = ModDebugLog::GetLog();
    QCOMPARE(log[0].TimeOffset(), 250.0);
    QCOMPARE(log[1].TimeOffset(), 1250.0);
}

void TestDebugLog::concurrentMessagesKeepBound()
{
    std::atomic<int> received{0};
    // Atomic because several threads can be inside the listener at once.
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("Counter"), [&](const DebugLogItem&) { ++received; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 500; ++i)
                ModDebugLog::DebugMessage(QStringLiteral("%1-%2").arg(t).arg(i), 1);
        });
    for (auto& th : threads)
        th.join();
    // Read after all threads are joined, so the 4 x 500 = 2000 messages are in and the last 100 of
    // them remain.
    const auto log = ModDebugLog::GetLog();
    QCOMPARE(log.size(), 100);
    QCOMPARE(received.load(), 2000);
    // Holds only if taking the time and appending the entry happen as one step. Otherwise a thread
    // could take an early time and append after a later one.
    for (int i = 1; i < log.size(); ++i)
        QVERIFY(log[i].TimeOffset() >= log[i - 1].TimeOffset());
}

void TestDebugLog::guardedFailuresReachTheLog()
{
    ModDebugLog::RouteGuardReports();
    // Has to stand before the run. It also makes the case fail if the warning does not come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Caught in btnOk_Action")));
    Guard::run("btnOk_Action", [] { throw IOException(QStringLiteral("disk full"), 28); });
    // Taken off before the checks, because a failing check returns at once and would leave the
    // reporter in place for later cases.
    Guard::setReporter(nullptr);
    const auto log = ModDebugLog::GetLog();
    QCOMPARE(log.size(), 1);
    // Built from the place given to Guard::run, the exception's class name, its number and its
    // text.
    QCOMPARE(log.first().Message(), QStringLiteral("Exception caught in btnOk_Action: IOException 28: disk full"));
}

// Runs without a display, as only a QCoreApplication is created.
QTEST_GUILESS_MAIN(TestDebugLog)
#include "tst_debuglog.moc"
