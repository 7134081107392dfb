#include "base/ModDebugTrace.h"

#include "base/ModDebugLog.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/RuntimeException.h"
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <limits>
#include <memory>
#include <mutex>

namespace ModDebugTrace {
namespace {

const QString kPrefix = QStringLiteral("DebugTraceLog-");
const QString kSuffix = QStringLiteral(".log");

std::mutex mMutex;
std::unique_ptr<QFile> mOS; // the run's open file, or none

QString fileName(qint64 number) { return kPrefix + QString::number(number) + kSuffix; }

QDir makeTraceFolder()
{
    const QString prefs = SpecialFolders::userPreferences();
    if (prefs.isEmpty())
        throw IOException(QStringLiteral("The user preferences folder was not found"));
    QDir dir(prefs);
    for (const char* child : {"Korvath", "TSL", "DebugTraceLog"}) {
        const QString name = QString::fromLatin1(child);
        if (!dir.exists(name) && !dir.mkdir(name))
            throw IOException(QStringLiteral("Could not create the folder %1").arg(dir.filePath(name)));
        if (!dir.cd(name))
            throw IOException(QStringLiteral("Could not open the folder %1").arg(dir.filePath(name)));
    }
    return dir;
}

void writeHeaderLine(QFile& file, const QString& line)
{
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    if (file.write(bytes) != bytes.size())
        throw IOException(QStringLiteral("Could not write to %1: %2").arg(file.fileName(), file.errorString()),
                          qint32(file.error()));
}

// Caller holds mMutex.
void openTraceFile()
{
    const QDir dir = makeTraceFolder();

    qint64 lowest = std::numeric_limits<qint32>::max();
    qint64 highest = 0;
    bool any = false;
    const QStringList items = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& item : items) {
        const qint64 number = FileNumberOf(item);
        if (number < 0)
            continue;
        any = true;
        lowest = std::min(lowest, number);
        highest = std::max(highest, number);
    }
    const qint64 newNumber = any ? highest + 1 : 1;

    auto file = std::make_unique<QFile>(dir.filePath(fileName(newNumber)));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
        throw IOException(QStringLiteral("Could not open %1: %2").arg(file->fileName(), file->errorString()),
                          qint32(file->error()));
    }
    // From here the file counts as open, even if a header line fails.
    QFile& os = *file;
    mOS = std::move(file);

    const QDateTime now = Clock::now();
    writeHeaderLine(os, QStringLiteral("Scanning session begun on: ")
                            + QLocale::system().toString(now.date(), QLocale::ShortFormat) + QStringLiteral(" @ ")
                            + now.time().toString(QStringLiteral("HH:mm:ss")));
    writeHeaderLine(os, QStringLiteral("Using version: ") + AppInfo::longVersion());

    if (newNumber - lowest >= 10) {
        const QString oldest = dir.filePath(fileName(lowest));
        QFile old(oldest);
        if (old.exists() && !old.remove())
            throw IOException(QStringLiteral("Could not delete %1: %2").arg(oldest, old.errorString()),
                              qint32(old.error()));
    }
}

} // namespace

qint64 FileNumberOf(const QString& itemName)
{
    if (!itemName.contains(kPrefix))
        return -1;
    // The number starts after the prefix's length (wherever the prefix stands) and ends before the first ".log";
    // without ".log" the rest of the name is read. Only its leading digits count; none reads as 0.
    const qsizetype start = kPrefix.size();
    const qsizetype end = itemName.indexOf(kSuffix);
    const QString text = end < 0 ? itemName.mid(start) : itemName.mid(start, std::max<qsizetype>(0, end - start));
    qint64 value = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            break;
        // Saturate rather than overflow on absurdly long numbers.
        if (value < std::numeric_limits<qint64>::max() / 20)
            value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

void WriteToDebugTraceLog(const QString& text)
{
    QString failure;
    {
        std::lock_guard lock(mMutex);
        if (!mOS) {
            try {
                openTraceFile();
            } catch (const std::exception& e) {
                // The trace is a diagnostic: a folder that cannot hold it (a read-only ~/.config) must not fail
                // the lookup or the load being traced. The debug log says why; the next line tries again.
                const auto* runtime = dynamic_cast<const RuntimeException*>(&e);
                failure = QStringLiteral("exceptioned opening trace log: ")
                    + (runtime ? runtime->Message() : QString::fromLocal8Bit(e.what()));
            }
        }
        if (mOS) {
            const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
            if (mOS->write(bytes) != bytes.size() || !mOS->flush())
                failure = QStringLiteral("exceptioned writing to trace log");
        }
    }
    // Outside the lock: a debug log listener may well write a trace line.
    if (!failure.isEmpty())
        ModDebugLog::DebugMessage(failure, 1);
}

QString TraceFolder()
{
    return QDir(SpecialFolders::userPreferences()).filePath(QStringLiteral("Korvath/TSL/DebugTraceLog"));
}

void ResetForTesting()
{
    std::lock_guard lock(mMutex);
    mOS.reset();
}

} // namespace ModDebugTrace
