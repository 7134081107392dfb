/*
 * Asks Qt for each folder anew on every call; writableLocation gives an empty string when it
 * cannot determine the location, and creates nothing.
 */
#include "platform/SpecialFolders.h"

#include <QDir>
#include <QStandardPaths>

namespace SpecialFolders {

QString userPreferences() { return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation); }
QString documents() { return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); }
QString desktop() { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); }
QString temporary() { return QDir::tempPath(); }

} // namespace SpecialFolders
