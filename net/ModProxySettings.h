#pragma once
// The user's proxy settings, read afresh for every request from the application-wide DisplayPreferences
// ("HTTPProxyAddress", "HTTPProxyPort", "HTTPProxyUsername") and the credential store (the password; the old
// "HTTPProxyPassword" preference is read only when the store has no entry). Nothing is written back.
#include <QString>

class DisplayPreferences;

namespace ModProxySettings {

inline constexpr qint32 kDefaultPort = 3128;

struct Settings {
    QString address;   // trimmed; empty: no proxy
    qint32 port = kDefaultPort; // as stored; 0 (a blank field) and a missing value mean kDefaultPort
    QString userName;  // trimmed
    QString password;  // trimmed
    bool HasProxy() const { return !address.isEmpty(); }
    bool PortValid() const { return port >= 1 && port <= 65535; }
};

// Reads from the given preferences (nullptr: the application's; none at all: no proxy). A value of another
// type counts as missing. The password is looked up only when readPassword is true and there is an address.
Settings Read(DisplayPreferences* preferences = nullptr, bool readPassword = true);

// The trimmed proxy password: the credential store's entry, else the old preference.
QString ReadPassword(DisplayPreferences* preferences = nullptr);

// Moves a password still kept in the old "HTTPProxyPassword" preference into the credential store and, once the
// store holds it, deletes the preference and rewrites the file at once. An entry already in the store wins (the
// sockets never read the preference then); the preference goes all the same. Nothing changes while the store does
// not answer. True when the preference was removed.
bool MoveOldPasswordToCredentialStore(DisplayPreferences& preferences);

} // namespace ModProxySettings
