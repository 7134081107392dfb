#pragma once
// The hand-over between two starts of the program by the same user. The running copy listens on a local socket
// of its user in XDG_RUNTIME_DIR; a second start (refused by the "Tessaline" lock) sends it the set files it was
// given and exits once the running copy has taken them. The socket's folder and the socket itself must belong to
// the user: one made by another user is never used, nor removed.
#include <QObject>
#include <QStringList>

class QLocalServer;
class QLocalSocket;

namespace SingleInstance {

// The user's socket: "tessaline-<uid>" in XDG_RUNTIME_DIR (or Qt's runtime folder when that is not set).
QString SocketPath();

// A second start: hands the documents (absolute paths; none just raises the running window) to the running copy.
// True once it confirmed them within timeoutMs; false when there is no socket of this user (looked for again for a
// moment: a copy that has just taken the lock is about to listen), nobody answers, or the answer is not a
// confirmation. A copy still starting answers once its event loop runs.
bool HandOver(const QStringList& documents, int timeoutMs = 3000);

// The running copy's side. Listens while it exists; each accepted hand-over is confirmed to the sender at once
// and then reported by documentsReceived, so a question the import asks never keeps the sender waiting.
class Server : public QObject {
    Q_OBJECT
public:
    explicit Server(QObject* parent = nullptr);
    ~Server() override;

    // False when the socket could not be made (another user's file in the way, no runtime folder).
    bool listen();
    bool isListening() const;

signals:
    void documentsReceived(const QStringList& documents);

private:
    void accept();
    void read(QLocalSocket* socket);

    QLocalServer* mServer = nullptr;
};

} // namespace SingleInstance
