#include "base/ModDebugLog.h"

#include "platform/Clock.h"
#include "platform/Guard.h"

#include <cxxabi.h>
#include <cstdlib>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace ModDebugLog {
namespace {

struct Listener {
    NewDebugMessageDelegate handler;
    quint64 generation; // tells a replacement apart from the listener that was called
};

std::mutex mMutex;
QList<DebugLogItem> mDebugLog;
std::optional<std::map<QString, Listener>> mDebugListeners; // made on first use
double mStartTime = 0;
quint64 mNextGeneration = 0;

// Caller holds mMutex.
void firstUseIfDue()
{
    if (mDebugListeners)
        return;
    mDebugListeners.emplace();
    mDebugLog.clear();
    mStartTime = double(Clock::microseconds());
}

} // namespace

void DebugMessage(const QString& message, qint32 level)
{
    if (level < 1)
        return;

    std::vector<std::pair<QString, Listener>> listeners;
    std::optional<DebugLogItem> item;
    {
        std::lock_guard lock(mMutex);
        firstUseIfDue();
        item.emplace(double(Clock::microseconds()) - mStartTime, message);
        mDebugLog.append(*item);
        while (mDebugLog.size() > kMaxItems)
            mDebugLog.removeFirst();
        listeners.assign(mDebugListeners->begin(), mDebugListeners->end());
    }

    // Outside the lock, so a listener may record messages itself or take its time.
    for (const auto& [key, listener] : listeners) {
        if (!listener.handler)
            continue;
        try {
            listener.handler(*item);
        } catch (...) {
            // A failing listener is dropped; the message stays and the others still receive it. Only the
            // listener that failed goes, not one that replaced it meanwhile.
            std::lock_guard lock(mMutex);
            const auto found = mDebugListeners->find(key);
            if (found != mDebugListeners->end() && found->second.generation == listener.generation)
                mDebugListeners->erase(found);
        }
    }
}

void AddDebugMessageHandler(const QString& registrantClass, NewDebugMessageDelegate handler)
{
    if (registrantClass.isEmpty())
        throw NilObjectException(QStringLiteral("AddDebugMessageHandler: no registrant"));
    std::lock_guard lock(mMutex);
    firstUseIfDue();
    if (handler)
        (*mDebugListeners)[registrantClass] = Listener{std::move(handler), ++mNextGeneration};
}

QList<DebugLogItem> GetLog()
{
    std::lock_guard lock(mMutex);
    return mDebugLog;
}

QString ClassNameOf(const std::type_info& type)
{
    int status = 0;
    std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type.name(), nullptr, nullptr, &status), &std::free);
    return status == 0 && demangled ? QString::fromLatin1(demangled.get()) : QString::fromLatin1(type.name());
}

void RouteGuardReports()
{
    Guard::setReporter([](const QString& where, const QString& what) {
        DebugMessage(QStringLiteral("Exception caught in %1: %2").arg(where, what), 1);
    });
}

void ResetForTesting()
{
    std::lock_guard lock(mMutex);
    mDebugLog.clear();
    mDebugListeners.reset();
    mStartTime = 0;
}

} // namespace ModDebugLog
