#pragma once
// Opens a web address in the user's browser. Addresses can come from outside (the update service names its
// download page), so only http and https are opened.
#include <QUrl>
#include <functional>

namespace UrlOpener {
// False when the address is not an http or https address or the desktop could not open it.
bool OpenURL(const QUrl& url);
// Test seam: a handler that receives the addresses instead of the desktop (nullptr restores the desktop).
void setHandler(std::function<bool(const QUrl&)> handler);
}
