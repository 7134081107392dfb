#pragma once
// The in-memory debug log: the newest 100 messages with their time since the log started, and listeners.
#include <QList>
#include <QString>
#include <functional>

class DebugLogItem {
public:
    DebugLogItem(double timeOffset, const QString& message) : mTimeOffset(timeOffset), mMessage(message) {}
    QString Message() const { return mMessage; }
    double TimeOffset() const { return mTimeOffset; } // microseconds since the log started
private:
    double mTimeOffset;
    QString mMessage;
};

namespace ModDebugLog {
using NewDebugMessageDelegate = std::function<void(const DebugLogItem&)>;

void DebugMessage(const QString& message, qint32 level);
// registrantClass: the full class name of the registering object (one listener per class).
void AddDebugMessageHandler(const QString& registrantClass, NewDebugMessageDelegate handler);
QList<DebugLogItem> GetLog();
}
