#pragma once
// The application's name and version, fixed by the build.
#include <QString>

namespace AppInfo {
QString name();         // "Tessaline"
int majorVersion();
int minorVersion();
int bugVersion();
QString longVersion();  // dotted numbers: "0.9.0"
}
