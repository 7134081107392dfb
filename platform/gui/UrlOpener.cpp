/*
 * Opens http and https addresses that name a host, through a replaceable handler or else the
 * desktop's own; the mutex guards that handler.
 */
#include "platform/gui/UrlOpener.h"

#include <QDesktopServices>
#include <mutex>

namespace UrlOpener {
namespace {
std::mutex gMutex;
std::function<bool(const QUrl&)> gHandler;
} // namespace

bool OpenURL(const QUrl& url)
{
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("https") && scheme != QLatin1String("http")))
        return false;
    std::function<bool(const QUrl&)> handler;
    {
        // Copied under the lock and called outside it, so a handler may itself call setHandler
        // without deadlock.
        std::lock_guard lock(gMutex);
        handler = gHandler;
    }
    return handler ? handler(url) : QDesktopServices::openUrl(url);
}

void setHandler(std::function<bool(const QUrl&)> handler)
{
    std::lock_guard lock(gMutex);
    gHandler = std::move(handler);
}

} // namespace UrlOpener
