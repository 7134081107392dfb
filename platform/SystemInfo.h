#pragma once
// The running system's name and version as the program reports them to the maker's services and in its error
// reports. One place makes these texts so every caller names the system the same way.
#include <QString>

namespace SystemInfo {
// "Linux" (or "OSX" on macOS).
QString osName();
// The system's version text ("Debian GNU/Linux 12 (bookworm)"), empty when the system gives none.
QString osVersionText();
// osName() + " " + the version text, or osName() + " version not found" when there is none.
QString osPlatformText();
// osName() + " " + the version text, or osName() alone when there is none (the installation's platform text).
QString osPlatform();
// The osPlatformText() rule for a given version text.
QString platformTextFor(const QString& versionText);
}
