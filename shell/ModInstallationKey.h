#pragma once
// The values with which the update check identifies the installation: a machine key shared by every user of the
// machine (a file in the maker's shared folder), a user key (the preference file "UserKey") and the platform
// text; the crash count; and the constant site-wide proxy settings.
#include <QString>

namespace ModInstallationKey {
// Each loads the keys on first use (once per run, whatever the outcome); safe from any thread.
QString MachineKey();
QString UserKey();
// The system's name followed by a space and its version text; the name alone when it reports no version.
QString OSPlatform();
// Loads the keys. Every failure inside ends the loading quietly and leaves what is not loaded empty; only a
// trace log that cannot write its first line raises, and then the next read tries again.
void LoadInstallationKeys();

// The machine key file's name in the maker's shared folder.
inline constexpr char kMachineKeyFileName[] = "TSLMachineKey.kvk";
// A machine key file larger than this is not a key and is not read.
inline constexpr qint64 kMaxMachineKeyFileSize = 1024;

// Test seam: forget the loaded keys.
void ResetForTesting();
} // namespace ModInstallationKey

namespace ModCrashCount {
// The stored count (0 when there is none); with reset true, 0 is stored and saved afterwards.
qint32 GetCrashCount(bool reset);
// Test seam: forget the store.
void ResetForTesting();
} // namespace ModCrashCount

namespace ModDeploymentPreferences {
QString ProxyServer();
qint32 ProxyPort();
QString ProxyUsername();
QString ProxyPassword();
} // namespace ModDeploymentPreferences
