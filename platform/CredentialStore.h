#pragma once
// The desktop's protected credential store (the Secret Service, through QtKeychain), for secrets that must never
// sit in a preference file. Entries are kept under the service "Tessaline" and a key of the caller's choosing.
//
// Every call is synchronous and may come from any thread once the QCoreApplication exists: the store's job runs
// on a thread of the store's own and the caller waits at most timeoutMs (no nested event loop in the caller).
//
// Three outcomes are kept apart:
//   Done        read: an entry was found (secret holds it, possibly empty); write/remove: it happened
//   NotFound    read: there is no entry for the key (removing a missing entry is Done: nothing was left)
//   Unavailable no store answered (no D-Bus session, no Secret Service), the store refused, or it did not
//               answer in time; message says why
// A locked keyring that the user does not unlock reads as NotFound: the Secret Service answers a lookup in a
// locked collection with "no such entry". Callers that treat NotFound as "no password" should say so in the log.
// There is never a plain-file fallback.
#include <QString>

namespace CredentialStore {

// The service name every entry is filed under ("Tessaline").
QString serviceName();
// Test seam: test programs that share one keyring each use their own service name. Set it before any thread
// uses the store; an empty name restores "Tessaline".
void setServiceNameForTesting(const QString& name);
// The entry that holds the proxy password (written by the proxy settings panel, read by the sockets).
inline QString ProxyPasswordKey() { return QStringLiteral("HTTPProxyPassword"); }

enum class Outcome { Done, NotFound, Unavailable };

struct Result {
    Outcome outcome = Outcome::Unavailable;
    QString secret;   // the entry's text after a successful read; empty otherwise
    QString message;  // the store's reason when Unavailable (never contains the secret)
    bool found() const { return outcome == Outcome::Done; }
};

inline constexpr int kDefaultTimeoutMs = 10000;

Result Read(const QString& key, int timeoutMs = kDefaultTimeoutMs);
// Writes or replaces the entry; an empty secret is written as an empty entry.
Result Write(const QString& key, const QString& secret, int timeoutMs = kDefaultTimeoutMs);
Result Remove(const QString& key, int timeoutMs = kDefaultTimeoutMs);

} // namespace CredentialStore
