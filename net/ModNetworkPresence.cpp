/*
 * Keeps the system's last reported reachability in an atomic, so IsConnected can answer on any
 * thread without touching Qt's backend object. IsConnected prefers a forced answer and otherwise
 * calls Watch, which runs watchHere directly on the application's thread or queues it there.
 * watchHere then stores the current state and every later change.
 */
#include "net/ModNetworkPresence.h"

#include "platform/Guard.h"

#include <QCoreApplication>
#include <QMutex>
#include <QNetworkInformation>
#include <QThread>
#include <atomic>

namespace {

using Reachability = QNetworkInformation::Reachability;

QMutex gOverrideMutex;
std::function<bool()> gOverride;

// What the system said last, readable from any thread; unknown until a backend answers.
std::atomic<int> gReachability{int(Reachability::Unknown)};
std::atomic<bool> gWatching{false};

// On the event loop's thread: Qt's backend object lives there and tells of changes there.
void watchHere()
{
    // Several queued calls may arrive before the first has run; exchange lets one through. The
    // flag stays set even when no backend loads, so loading is tried once.
    if (gWatching.exchange(true))
        return;
    if (!QNetworkInformation::instance() && !QNetworkInformation::loadDefaultBackend())
        return;
    QNetworkInformation* info = QNetworkInformation::instance();
    if (!info)
        return;
    // The signal tells only of changes, so the present state has to be read here.
    gReachability = int(info->reachability());
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info,
                     Guard::wrap("ModNetworkPresence.ReachabilityChanged",
                                 [](Reachability reachability) { gReachability = int(reachability); }));
}

} // namespace

namespace ModNetworkPresence {

void Watch()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || gWatching)
        return;
    if (QThread::currentThread() == app->thread())
        watchHere();
    else
        QMetaObject::invokeMethod(app, Guard::wrap("ModNetworkPresence.Watch", [] { watchHere(); }),
                                  Qt::QueuedConnection);
}

bool IsConnected()
{
    std::function<bool()> forced;
    {
        QMutexLocker lock(&gOverrideMutex);
        // Copied under the lock but called after its release, so an override may itself call
        // setOverrideForTesting without deadlock.
        forced = gOverride;
    }
    if (forced)
        return forced();
    Watch();
    return gReachability.load() != int(Reachability::Disconnected);
}

void setOverrideForTesting(std::function<bool()> isConnected)
{
    QMutexLocker lock(&gOverrideMutex);
    gOverride = std::move(isConnected);
}

} // namespace ModNetworkPresence
