/*
 * Checks a trace log that writes each run of the program to its own numbered file. ResetForTesting
 * stands for a program start, so one process can play many runs; the first WriteToDebugTraceLog
 * after it picks the next number, removes an old file if needed, writes two header lines and then
 * the text. Failures are not thrown to the caller but appear as messages in ModDebugLog, which is
 * why that log is reset as well. The helpers prepare and read the folder directly, without going
 * through the trace log.
 */
#include "tests/support/TestSupport.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/RuntimeException.h"
#include "base/ModDebugLog.h"
#include "base/ModDebugTrace.h"

#include <QtTest>
#include <csignal>
#include <sys/resource.h>
#include <thread>

using namespace Qt::StringLiterals;

// Each case gets its own user preferences folder and a fresh run of the trace log.
class TestDebugTrace : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void twelveRunsKeepTheNewestTen();
    void numberingAndRotation_data();
    void numberingAndRotation();
    void fileNumberOfNames_data();
    void fileNumberOfNames();
    void headerLines();
    void linesAreFlushedAtOnce();
    void folderThatCannotBeMadeIsReportedAndNextLineRetries();
    void oldestThatCannotBeDeletedIsReportedAndLineIsWritten();
    void firstLineFromWorkerThreadComesAfterHeader();
    void lineThatCannotBeWrittenGoesToTheDebugLog();

private:
    // Asked for anew on each call, since the preferences folder changes from case to case.
    QDir folder() const { return QDir(ModDebugTrace::TraceFolder()); }
    QStringList logFiles() const;
    QStringList linesOf(const QString& name) const;
    void touch(const QString& name) const;

    // Keeps the redirected preferences folder alive for the length of one case.
    std::unique_ptr<TestSupport::ScopedConfigHome> mHome;
};

QStringList TestDebugTrace::logFiles() const
{
    // Folders are listed too, because one case puts a folder where a log file would be.
    QStringList names = folder().entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);
    // Sorted by number, as sorting by name would put 10 before 2. Names with equal numbers, such
    // as two that are not counted, come in no fixed order.
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
        return ModDebugTrace::FileNumberOf(a) < ModDebugTrace::FileNumberOf(b);
    });
    return names;
}

// A file that cannot be opened gives an empty list. Empty pieces are skipped, so the newline at
// the end adds no entry, and a blank line in the file would not be counted either.
QStringList TestDebugTrace::linesOf(const QString& name) const
{
    QFile f(folder().filePath(name));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// A failed check in here is recorded but leaves only this helper; the calling case goes on. The
// folder is made first because the trace log may not have created it yet.
void TestDebugTrace::touch(const QString& name) const
{
    QVERIFY(folder().mkpath(QStringLiteral(".")));
    QFile f(folder().filePath(name));
    QVERIFY(f.open(QIODevice::WriteOnly));
}

void TestDebugTrace::init()
{
    // Comes before the resets so that nothing after it can resolve to the real preferences folder.
    mHome = std::make_unique<TestSupport::ScopedConfigHome>();
    ModDebugTrace::ResetForTesting();
    ModDebugLog::ResetForTesting();
}

void TestDebugTrace::cleanup()
{
    // The trace log lets go of its file while the folder still exists; the temporary folder goes
    // last.
    ModDebugTrace::ResetForTesting();
    Clock::setNowSource(nullptr);
    mHome.reset();
}

void TestDebugTrace::twelveRunsKeepTheNewestTen()
{
    QCOMPARE(ModDebugTrace::TraceFolder(), mHome->path() + QStringLiteral("/Korvath/TSL/DebugTraceLog"));
    for (int run = 1; run <= 12; ++run) {
        // Starts a new run, so run n writes file n. Run 11 removes file 1 and run 12 removes file
        // 2, which leaves 3 to 12.
        ModDebugTrace::ResetForTesting();
        ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("run %1").arg(run));
        ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("again %1").arg(run));
    }
    QStringList expected;
    for (int n = 3; n <= 12; ++n)
        expected << QStringLiteral("DebugTraceLog-%1.log").arg(n);
    QCOMPARE(logFiles(), expected);
    for (int n = 3; n <= 12; ++n) {
        const QStringList lines = linesOf(QStringLiteral("DebugTraceLog-%1.log").arg(n));
        // Two header lines plus two texts: the second call of a run continues the same file and
        // writes no new header.
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("Scanning session begun on: ")));
        QCOMPARE(lines[1], QStringLiteral("Using version: ") + AppInfo::longVersion());
        QCOMPARE(lines[2], QStringLiteral("run %1").arg(n));
        QCOMPARE(lines[3], QStringLiteral("again %1").arg(n));
    }
}

void TestDebugTrace::numberingAndRotation_data()
{
    QTest::addColumn<QStringList>("present");
    QTest::addColumn<QStringList>("after");
    QStringList oneToTen, twoToEleven;
    for (int n = 1; n <= 10; ++n) {
        oneToTen << QStringLiteral("DebugTraceLog-%1.log").arg(n);
        twoToEleven << QStringLiteral("DebugTraceLog-%1.log").arg(n + 1);
    }
    QTest::newRow("empty folder") << QStringList() << QStringList({u"DebugTraceLog-1.log"_s});
    // The highest number is 10, so the new file is 11 and the lowest, 1, is removed.
    QTest::newRow("1 to 10") << oneToTen << twoToEleven;
    // The new file is number 10 and nothing has to go yet.
    QTest::newRow("1 to 9") << oneToTen.mid(0, 9) << oneToTen;
    // The next number follows the highest one, 7 + 1 = 8; the gaps are not filled.
    QTest::newRow("3 and 7") << QStringList({u"DebugTraceLog-3.log"_s, u"DebugTraceLog-7.log"_s})
                             << QStringList({u"DebugTraceLog-3.log"_s, u"DebugTraceLog-7.log"_s, u"DebugTraceLog-8.log"_s});
    // Only two files are present, yet 2 is removed once 41 is due. The numbers decide this and not
    // how many files there are.
    QTest::newRow("2 and 40") << QStringList({u"DebugTraceLog-2.log"_s, u"DebugTraceLog-40.log"_s})
                              << QStringList({u"DebugTraceLog-40.log"_s, u"DebugTraceLog-41.log"_s});
    // The name without a number ranks as 0, the lowest, but the new number is just 10, so it
    // stays.
    QTest::newRow("x counts as 0") << QStringList({u"DebugTraceLog-x.log"_s, u"DebugTraceLog-9.log"_s})
                                   << QStringList({u"DebugTraceLog-x.log"_s, u"DebugTraceLog-9.log"_s, u"DebugTraceLog-10.log"_s});
    // Names without the log's own prefix neither raise the next number nor get removed: 50 is
    // ignored and numbering starts at 1.
    QTest::newRow("other names ignored")
        << QStringList({u"notes.txt"_s, u"Trace-50.log"_s})
        << QStringList({u"notes.txt"_s, u"Trace-50.log"_s, u"DebugTraceLog-1.log"_s});
}

void TestDebugTrace::numberingAndRotation()
{
    QFETCH(QStringList, present);
    QFETCH(QStringList, after);
    for (const QString& name : present)
        touch(name);
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("line"));
    QStringList got = logFiles();
    // Both lists are put in name order, because logFiles leaves names of equal number in any
    // order.
    std::sort(got.begin(), got.end());
    std::sort(after.begin(), after.end());
    QCOMPARE(got, after);
}

void TestDebugTrace::fileNumberOfNames_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("number");
    QTest::newRow("plain") << "DebugTraceLog-12.log" << qint64(12);
    // 0 means a log name without a readable number, which still takes part in the numbering; -1 in
    // the last row means the name is not counted at all.
    QTest::newRow("no number") << "DebugTraceLog-x.log" << qint64(0);
    QTest::newRow("leading digits") << "DebugTraceLog-7b.log" << qint64(7);
    // The ending does not matter to the number; the prefix and the digits after it do.
    QTest::newRow("no .log") << "DebugTraceLog-5.txt" << qint64(5);
    QTest::newRow("not counted") << "Trace-5.log" << qint64(-1);
}

void TestDebugTrace::fileNumberOfNames()
{
    QFETCH(QString, name);
    QFETCH(qint64, number);
    QCOMPARE(ModDebugTrace::FileNumberOf(name), number);
}

void TestDebugTrace::headerLines()
{
    // Single-digit hour, minute and second show that the time is padded to two places. The date
    // follows the system's locale, so the expected text is built with the same locale call and not
    // written out.
    Clock::setNowSource([] { return QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3)); });
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("hello"));
    const QStringList lines = linesOf(QStringLiteral("DebugTraceLog-1.log"));
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Scanning session begun on: ")
                           + QLocale::system().toString(QDate(2024, 3, 7), QLocale::ShortFormat)
                           + QStringLiteral(" @ 09:05:03"));
    QCOMPARE(lines[1], QStringLiteral("Using version: ") + AppInfo::longVersion());
    QCOMPARE(lines[2], QStringLiteral("hello"));
}

void TestDebugTrace::linesAreFlushedAtOnce()
{
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("one"));
    // Read through a second file object while the run is still going, so a line left in a write
    // buffer would be missing here. Three lines are the two headers and "one".
    QCOMPARE(linesOf(QStringLiteral("DebugTraceLog-1.log")).size(), 3);
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("two"));
    QCOMPARE(linesOf(QStringLiteral("DebugTraceLog-1.log")).last(), QStringLiteral("two"));
}

void TestDebugTrace::folderThatCannotBeMadeIsReportedAndNextLineRetries()
{
    // A file in the place of the folder: what a read-only ~/.config gives, also for root.
    QFile blocker(mHome->path() + QStringLiteral("/Korvath"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("lost"));
    const auto log = ModDebugLog::GetLog();
    QCOMPARE(log.size(), 1);
    // Only the beginning is compared; the detail after the colon is left open.
    QVERIFY2(log.first().Message().startsWith(QStringLiteral("exceptioned opening trace log: ")),
             qPrintable(log.first().Message()));
    // There is no reset between the two calls. A failed opening must not be remembered for the
    // rest of the run, so the next line tries again and gets file 1.
    QVERIFY(blocker.remove());
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("kept"));
    QCOMPARE(logFiles(), QStringList({u"DebugTraceLog-1.log"_s}));
    QCOMPARE(linesOf(QStringLiteral("DebugTraceLog-1.log")).last(), QStringLiteral("kept"));
}

void TestDebugTrace::oldestThatCannotBeDeletedIsReportedAndLineIsWritten()
{
    // A folder in the place of the oldest file cannot be removed as a file.
    QVERIFY(folder().mkpath(QStringLiteral("DebugTraceLog-1.log/inside")));
    for (int n = 2; n <= 10; ++n)
        touch(QStringLiteral("DebugTraceLog-%1.log").arg(n));
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("first"));
    // The folder counts as number 1 and the highest is 10, so file 11 is due and 1 should go. That
    // fails with one report, and file 11 is opened all the same.
    QCOMPARE(ModDebugLog::GetLog().size(), 1);
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("second"));
    const QStringList lines = linesOf(QStringLiteral("DebugTraceLog-11.log"));
    // Two headers, "first" and "second": the failed removal neither loses a line nor starts the
    // file twice.
    QCOMPARE(lines.size(), 4);
    QVERIFY(lines[0].startsWith(QStringLiteral("Scanning session begun on: ")));
    QCOMPARE(lines.mid(2), QStringList({QStringLiteral("first"), QStringLiteral("second")}));
}

void TestDebugTrace::firstLineFromWorkerThreadComesAfterHeader()
{
    std::vector<std::thread> threads;
    // All four threads may make the first call at the same moment, so opening the file and writing
    // the header must happen once and before any text.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t] {
            for (int i = 0; i < 25; ++i)
                ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("worker %1 line %2").arg(t).arg(i));
        });
    for (auto& th : threads)
        th.join();
    QCOMPARE(logFiles(), QStringList({u"DebugTraceLog-1.log"_s}));
    const QStringList lines = linesOf(QStringLiteral("DebugTraceLog-1.log"));
    // 4 x 25 = 100 lines plus 2 header lines. The order between threads is open, so the lines
    // below are checked only for their beginning.
    QCOMPARE(lines.size(), 102);
    QVERIFY(lines[0].startsWith(QStringLiteral("Scanning session begun on: ")));
    QVERIFY(lines[1].startsWith(QStringLiteral("Using version: ")));
    for (int i = 2; i < lines.size(); ++i)
        QVERIFY(lines[i].startsWith(QStringLiteral("worker ")));
}

void TestDebugTrace::lineThatCannotBeWrittenGoesToTheDebugLog()
{
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("before"));
    const QString path = folder().filePath(QStringLiteral("DebugTraceLog-1.log"));
    // The text is already on disk after the call above, so this is the full size, and a limit set
    // to it leaves no room for another byte.
    const qint64 size = QFileInfo(path).size();

    // A file-size limit at the current size makes the next write fail (EFBIG) the way a full disk would.
    rlimit old{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    // By default this signal ends the process. It is ignored before the limit is lowered, so that
    // the write returns an error instead.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit capped = old;
    // Only the soft limit is lowered. The hard limit stays as it was, which lets the old value be
    // set again without special rights.
    capped.rlim_cur = rlim_t(size);
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &capped), 0);
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("lost"));
    // Undone before the checks, since a failing check returns at once and would leave the whole
    // process under the limit. The signal handler comes back after the limit, so no write can meet
    // the low limit with the default action in force.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    const auto log = ModDebugLog::GetLog();
    QCOMPARE(log.size(), 1);
    QCOMPARE(log.first().Message(), QStringLiteral("exceptioned writing to trace log"));
    // The failed line must not end the run's log: the same file takes the next line once there is
    // room.
    ModDebugTrace::WriteToDebugTraceLog(QStringLiteral("after"));
    QCOMPARE(linesOf(QStringLiteral("DebugTraceLog-1.log")).last(), QStringLiteral("after"));
}

QTEST_GUILESS_MAIN(TestDebugTrace)
#include "tst_debugtrace.moc"
