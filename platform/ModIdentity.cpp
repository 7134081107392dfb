/*
 * Binds one function of a plug-in and turns the host strings it returns into GUID texts.
 * GenerateGUID goes through bind on each call, but only the first success loads and looks up; a
 * failure stores nothing, so the next call tries again.
 */
#include "platform/ModIdentity.h"

#include "platform/PluginHost.h"
#include "platform/RuntimeException.h"

#include <atomic>
#include <mutex>

namespace ModIdentity {
namespace {

std::mutex gBindMutex;
std::atomic<TslGenerateGUIDFn> gGenerateGUID{nullptr};

} // namespace

bool bind(QString* error)
{
    if (gGenerateGUID.load())
        return true;
    std::lock_guard lock(gBindMutex);
    // Another thread may have finished binding while this one waited for the lock.
    if (gGenerateGUID.load())
        return true;
    try {
        const auto plugin = PluginHost::load(PluginHost::pluginPath(QStringLiteral("Ventrel")));
        const auto fn = plugin->functionAs<TslGenerateGUIDFn>(QStringLiteral(TSL_DECL_GENERATE_GUID));
        if (!fn) {
            if (error)
                *error = QStringLiteral("The plug-in %1 does not offer %2")
                             .arg(plugin->path(), QStringLiteral(TSL_DECL_GENERATE_GUID));
            return false;
        }
        // The bare pointer outlives the local plugin because the host keeps the library open.
        gGenerateGUID.store(fn);
        return true;
    } catch (const RuntimeException& e) {
        if (error)
            *error = e.Message();
        return false;
    }
}

QString GenerateGUID()
{
    QString reason;
    if (!bind(&reason))
        throw RuntimeException(reason);
    const QString guid = PluginHost::takeString(gGenerateGUID.load()(1));
    // An empty ID would be stored as a set's or a standard's identity; never hand one out.
    if (guid.isEmpty())
        throw RuntimeException(QStringLiteral("The identity plug-in gave no GUID"));
    return guid;
}

} // namespace ModIdentity
