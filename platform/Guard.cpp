/*
 * Describes the exception being handled, writes it to the debug output and then hands it to the
 * installed reporter, if there is one.
 */
#include "platform/Guard.h"

#include "platform/RuntimeException.h"

#include <QDebug>
#include <mutex>

namespace Guard {
namespace {
std::mutex gMutex;
Reporter gReporter;

QString describeCurrentException()
{
    try {
        // Rethrows to recover the type, so an exception must be in handling here; with none, a
        // bare throw ends the program.
        throw;
    } catch (const RuntimeException& e) {
        return QStringLiteral("%1 %2: %3").arg(e.className()).arg(e.ErrorNumber()).arg(e.Message());
    } catch (const std::exception& e) {
        return QStringLiteral("std::exception: %1").arg(QString::fromLocal8Bit(e.what()));
    } catch (...) {
        return QStringLiteral("unknown exception");
    }
}
} // namespace

void setReporter(Reporter reporter)
{
    std::lock_guard lock(gMutex);
    gReporter = std::move(reporter);
}

void reportCurrentException(const char* where) noexcept
{
    try {
        const QString place = QString::fromUtf8(where ? where : "?");
        const QString what = describeCurrentException();
        qWarning().noquote() << "Caught in" << place << "-" << what;
        // The copy is called after the lock is released, so a reporter may itself call setReporter
        // without a deadlock.
        Reporter reporter;
        {
            std::lock_guard lock(gMutex);
            reporter = gReporter;
        }
        if (reporter)
            reporter(place, what);
    } catch (...) {
        // Reporting must not become the failure it reports.
    }
}

} // namespace Guard
