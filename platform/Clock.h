#pragma once
// The program's clock: microseconds since start and the local date and time. Tests may replace both.
#include <QDateTime>
#include <functional>

namespace Clock {
qint64 microseconds();
QDateTime now();
// Replace the sources (nullptr restores the real clock).
void setMicrosecondsSource(std::function<qint64()> source);
void setNowSource(std::function<QDateTime()> source);
}
