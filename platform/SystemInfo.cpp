/*
 * Joins a system name fixed at compile time to a version asked of Qt on each call. With an empty
 * version on Linux, osPlatformText gives "Linux version not found" and osPlatform gives "Linux".
 */
#include "platform/SystemInfo.h"

#include <QSysInfo>

namespace SystemInfo {

QString osName()
{
#ifdef Q_OS_MACOS
    return QStringLiteral("OSX");
#else
    return QStringLiteral("Linux");
#endif
}

QString osVersionText()
{
#ifdef Q_OS_MACOS
    return QSysInfo::productVersion();
#else
    return QSysInfo::prettyProductName().trimmed();
#endif
}

QString platformTextFor(const QString& versionText)
{
    return versionText.isEmpty() ? osName() + QStringLiteral(" version not found") : osName() + QLatin1Char(' ') + versionText;
}

QString osPlatformText() { return platformTextFor(osVersionText()); }

QString osPlatform()
{
    const QString version = osVersionText();
    return version.isEmpty() ? osName() : osName() + QLatin1Char(' ') + version;
}

} // namespace SystemInfo
