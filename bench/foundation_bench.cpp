// Foundation throughput: GUIDs through the plug-in (against QUuid in the same run as the floor), debug log messages
// with two listeners (against appending to a bare list), and trace lines, each flushed to disk.
// Usage: foundation_bench [guids] [messages] [trace_lines]
#include "platform/ModIdentity.h"
#include "base/ModDebugLog.h"
#include "base/ModDebugTrace.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QUuid>

#include <cstdio>

namespace {

// Calls f with 0 to count - 1 and turns the total wall time into a rate: 100000 calls in 50 ms
// give 2,000,000 per second. The time of calling f itself is included.
template <class F>
double perSecond(int count, F&& f)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < count; ++i)
        f(i);
    // At least 1 ns is counted, so the division below cannot be by zero.
    const double seconds = std::max<qint64>(1, timer.nsecsElapsed()) / 1e9;
    return count / seconds;
}

// A missing argument gives the fallback; "0", "-5" or text that atoi reads as 0 gives 1, so each
// loop runs at least once.
int argOr(int argc, char** argv, int index, int fallback)
{
    return argc > index ? std::max(1, atoi(argv[index])) : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int guids = argOr(argc, argv, 1, 100000);
    const int messages = argOr(argc, argv, 2, 1000000);
    const int traceLines = argOr(argc, argv, 3, 20000);

    QString sink;
    std::printf("GenerateGUID via plug-in: %.0f/s\n", perSecond(guids, [&](int) { sink = ModIdentity::GenerateGUID(); }));
    std::printf("QUuid::createUuid (floor): %.0f/s\n",
                perSecond(guids, [&](int) { sink = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }));

    // Both listeners add to this one count by reference, and the exit code depends on it.
    qint64 received = 0;
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("BenchA"), [&](const DebugLogItem&) { ++received; });
    ModDebugLog::AddDebugMessageHandler(QStringLiteral("BenchB"), [&](const DebugLogItem&) { ++received; });
    const QString text = QStringLiteral("Saving last check date...");
    std::printf("DebugMessage, 2 listeners: %.0f/s\n", perSecond(messages, [&](int) { ModDebugLog::DebugMessage(text, 1); }));
    QList<DebugLogItem> bare;
    std::printf("bare bounded list (floor): %.0f/s\n", perSecond(messages, [&](int i) {
                    bare.append(DebugLogItem(i, text));
                    // The 101st append drops the oldest entry, so the list holds at most 100
                    // between calls.
                    if (bare.size() > 100)
                        bare.removeFirst();
                }));

    // Set before the first trace line, so config paths resolved through XDG_CONFIG_HOME from here
    // on lie in a folder removed when main returns.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
    std::printf("WriteToDebugTraceLog (flushed): %.0f/s\n",
                perSecond(traceLines, [&](int i) { ModDebugTrace::WriteToDebugTraceLog(QString::number(i)); }));
    // Exits with 1 if neither listener was ever called.
    return received > 0 ? 0 : 1;
}
