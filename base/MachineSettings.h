#pragma once
// Machine-wide settings from Tessaline.plist: first $XDG_CONFIG_DIRS/Korvath/Tessaline.plist (default /etc/xdg),
// then the copy installed with the program (<prefix>/share/tessaline/Tessaline.plist, also in the build tree).
#include <QString>

namespace MachineSettings {
// Only the keys below are kept once the files are read. A file that cannot be read, holds more than a preference
// file may (XMLDictionary::MaxFileBytes) or is damaged is skipped for the next, with a trace-log line saying why.
//
// The raw value of one of the keys below, or fallback when no settings file has it.
QString value(const QString& key, const QString& fallback = {});

QString StandardsDatabaseKey();   // never log this
QString WebServicesHost();        // may carry a port: "localhost:8443"
QString TestServicesHost();
QString HelpHost();
QString SharedDocumentsFolder();  // default /srv/Shared

// Test seams: a value set here wins over every file until cleared; reload() forgets what was read.
void setOverride(const QString& key, const QString& value);
void clearOverrides();
void reload();
}
