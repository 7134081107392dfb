/*
 * Gathers the proxy settings from the preferences and the credential store, and moves an old
 * password from the one to the other. Read stops at an empty address, so nothing else is looked up
 * without a proxy; otherwise it gets the password through ReadPassword, which asks the store
 * first. MoveOldPasswordToCredentialStore deletes the preference only after the store is known to
 * hold an entry.
 */
#include "net/ModProxySettings.h"

#include "base/ModDebugLog.h"
#include "platform/CredentialStore.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"

namespace ModProxySettings {
namespace {

constexpr int kIntegerKind = 2;
constexpr int kTextKind = 8;

// Typed reads that never complain: a value of another type is the default, as if missing.
QString text(DisplayPreferences& preferences, const QString& key)
{
    // The type is checked before the value is fetched, so a number stored under a text key reads
    // as empty.
    return preferences.GetType(key) == kTextKind ? preferences.GetString(key, QString()).trimmed() : QString();
}

DisplayPreferences* resolve(DisplayPreferences* preferences)
{
    return preferences ? preferences : AppObject::DisplayPreferences();
}

} // namespace

QString ReadPassword(DisplayPreferences* preferences)
{
    const CredentialStore::Result stored = CredentialStore::Read(CredentialStore::ProxyPasswordKey());
    // A found entry wins even when its secret is blank; the old preference serves when the entry
    // is missing or the store is unavailable.
    if (stored.found())
        return stored.secret.trimmed();
    if (stored.outcome == CredentialStore::Outcome::Unavailable)
        ModDebugLog::DebugMessage(QStringLiteral("Proxy password: the credential store is unavailable (%1)")
                                      .arg(stored.message),
                                  1);
    DisplayPreferences* prefs = resolve(preferences);
    return prefs ? text(*prefs, QStringLiteral("HTTPProxyPassword")) : QString();
}

Settings Read(DisplayPreferences* preferences, bool readPassword)
{
    Settings settings;
    DisplayPreferences* prefs = resolve(preferences);
    if (!prefs)
        return settings;
    settings.address = text(*prefs, QStringLiteral("HTTPProxyAddress"));
    if (!settings.HasProxy())
        return settings;
    const QString portKey = QStringLiteral("HTTPProxyPort");
    if (prefs->GetType(portKey) == kIntegerKind) {
        const qint32 stored = prefs->GetInteger(portKey, kDefaultPort);
        // Only 0 is replaced: a stored 70000 is kept as it is, and PortValid then returns false.
        settings.port = stored == 0 ? kDefaultPort : stored;
    }
    settings.userName = text(*prefs, QStringLiteral("HTTPProxyUsername"));
    if (readPassword)
        settings.password = ReadPassword(prefs);
    return settings;
}

bool MoveOldPasswordToCredentialStore(DisplayPreferences& preferences)
{
    const QString oldKey = QStringLiteral("HTTPProxyPassword");
    if (preferences.GetType(oldKey) == 0) // no such key
        return false;
    const QString key = CredentialStore::ProxyPasswordKey();
    const CredentialStore::Result stored = CredentialStore::Read(key);
    // Unavailable is not the same as no entry: the store may hold a password that cannot be seen
    // now, so nothing is written or deleted.
    if (stored.outcome == CredentialStore::Outcome::Unavailable)
        return false;
    if (!stored.found()) {
        const CredentialStore::Result written = CredentialStore::Write(key, text(preferences, oldKey));
        if (!written.found()) {
            ModDebugLog::DebugMessage(
                QStringLiteral("Proxy password: not moved to the credential store (%1)").arg(written.message), 1);
            // Leaving before DeletePref keeps the password in the preference, so a later call can
            // try again.
            return false;
        }
    }
    preferences.DeletePref(oldKey);
    preferences.Save();
    return true;
}

} // namespace ModProxySettings
