#pragma once
// This process's memory as /proc/self/status tells it, for the benchmarks' peaks. The high-water mark (VmHWM) is
// this process's own since its exec (getrusage would report the parent's, inherited through the fork that started
// it), so each measurement that needs a peak of its own runs in a child process.
#include <QByteArray>
#include <QFile>
#include <QString>

namespace ProcStatus {

// A line of /proc/self/status in KiB ("VmRSS:", "VmHWM:"); -1 when it cannot be read.
inline long statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray name(field);
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(name))
            return line.mid(name.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

inline long peakKiB() { return statusKiB("VmHWM:"); }

} // namespace ProcStatus
