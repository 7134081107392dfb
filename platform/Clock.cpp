/*
 * Reads copy the replaceable source under gMutex and call the copy after unlocking, so a source
 * may itself use the setters without a deadlock.
 */
#include "platform/Clock.h"

#include <QElapsedTimer>
#include <mutex>

namespace Clock {
namespace {
std::mutex gMutex;
std::function<qint64()> gMicros;
std::function<QDateTime()> gNow;

qint64 realMicroseconds()
{
    // Started by the first call, so the count begins near zero there; the division drops the
    // remainder, and 2500 ns give 2.
    static QElapsedTimer timer = [] { QElapsedTimer t; t.start(); return t; }();
    return timer.nsecsElapsed() / 1000;
}
} // namespace

qint64 microseconds()
{
    std::function<qint64()> source;
    {
        std::lock_guard lock(gMutex);
        source = gMicros;
    }
    return source ? source() : realMicroseconds();
}

QDateTime now()
{
    std::function<QDateTime()> source;
    {
        std::lock_guard lock(gMutex);
        source = gNow;
    }
    return source ? source() : QDateTime::currentDateTime();
}

void setMicrosecondsSource(std::function<qint64()> source)
{
    std::lock_guard lock(gMutex);
    gMicros = std::move(source);
}

void setNowSource(std::function<QDateTime()> source)
{
    std::lock_guard lock(gMutex);
    gNow = std::move(source);
}

} // namespace Clock
