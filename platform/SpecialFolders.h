#pragma once
// The platform's special folders. Shared documents come from the machine settings (base).
#include <QString>

namespace SpecialFolders {
QString userPreferences(); // QStandardPaths::GenericConfigLocation (XDG_CONFIG_HOME)
QString documents();
QString desktop();
QString temporary();
}
