#pragma once
// The in-memory debug log: the newest 100 messages with their time since the log started, and listeners.
// Safe to call from any thread: one lock guards the log and the listeners, which are called outside it.
#include "platform/RuntimeException.h"

#include <QList>
#include <QString>
#include <functional>
#include <typeinfo>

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

// Kept messages; the oldest goes when a new one would make more.
constexpr int kMaxItems = 100;

// Levels below 1 are ignored.
void DebugMessage(const QString& message, qint32 level);
// registrantClass: the full class name of the registering object (one listener per class). An empty handler
// changes nothing; an empty class name raises NilObjectException.
void AddDebugMessageHandler(const QString& registrantClass, NewDebugMessageDelegate handler);
// Oldest first.
QList<DebugLogItem> GetLog();

// The full (namespace-qualified, demangled) class name of a type: "ModStandardsDb::KVCSReader".
QString ClassNameOf(const std::type_info& type);

// Registers under the dynamic class name of registrant; a null registrant raises NilObjectException.
template <class T>
void AddDebugMessageHandler(const T* registrant, NewDebugMessageDelegate handler)
{
    if (!registrant)
        throw NilObjectException(QStringLiteral("AddDebugMessageHandler: no registrant"));
    AddDebugMessageHandler(ClassNameOf(typeid(*registrant)), std::move(handler));
}

// Sends the failures that Guard catches in event handlers to this log (level 1) as well as to qWarning. The
// application calls this once at start-up.
void RouteGuardReports();

// Test seam: back to the state at start-up (empty log, no registry, start time not yet fixed).
void ResetForTesting();
}
