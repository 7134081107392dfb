/*
 * Wraps the build's TESSALINE_ macros in functions; longVersion joins the three numbers with dots,
 * so 1, 4 and 2 give "1.4.2".
 */
#include "platform/AppInfo.h"

namespace AppInfo {

QString name() { return QStringLiteral(TESSALINE_APP_NAME); }
int majorVersion() { return TESSALINE_VERSION_MAJOR; }
int minorVersion() { return TESSALINE_VERSION_MINOR; }
int bugVersion() { return TESSALINE_VERSION_BUG; }

QString longVersion()
{
    return QStringLiteral("%1.%2.%3").arg(majorVersion()).arg(minorVersion()).arg(bugVersion());
}

} // namespace AppInfo
