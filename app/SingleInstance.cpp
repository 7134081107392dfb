#include "app/SingleInstance.h"

#include "platform/Guard.h"

#include <QDataStream>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace SingleInstance {
namespace {

// What a hand-over starts with, and what the running copy answers once it has taken the documents.
const QString kGreeting = QStringLiteral("Tessaline hand-over 1");
const QByteArray kConfirmation = QByteArrayLiteral("OK\n");
// A hand-over is a list of paths; anything much larger is not one.
constexpr qint64 kMaxMessage = 1024 * 1024;
// A sender that connects and then says nothing is dropped after this long.
constexpr int kSenderTimeoutMs = 5000;
// How long a second start looks again for a socket that is not there yet, and how often.
constexpr int kListenGraceMs = 1000;
constexpr int kListenRetryMs = 20;

QString runtimeFolder()
{
    const QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!folder.isEmpty())
        return folder;
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
}

// The path exists as the given kind (checked without following a link) and belongs to this user.
bool ownedByUser(const QString& path, mode_t kind)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return (info.st_mode & S_IFMT) == kind && info.st_uid == ::geteuid();
}

bool folderIsUsers(const QString& folder) { return !folder.isEmpty() && ownedByUser(folder, S_IFDIR); }

} // namespace

QString SocketPath()
{
    const QString folder = runtimeFolder();
    if (folder.isEmpty())
        return {};
    return QDir(folder).filePath(QStringLiteral("tessaline-%1").arg(::geteuid()));
}

bool HandOver(const QStringList& documents, int timeoutMs)
{
    const QString path = SocketPath();
    if (path.isEmpty() || !folderIsUsers(QFileInfo(path).path()))
        return false;

    const QDeadlineTimer deadline(timeoutMs);
    // The running copy listens from the moment it holds the lock. A start at that same moment may look before the
    // socket is there, or while a stale one is being replaced: for a moment, no socket or a refusal means "again".
    const QDeadlineTimer grace(std::min(kListenGraceMs, timeoutMs));
    std::unique_ptr<QLocalSocket> socket;
    for (;;) {
        struct stat info {};
        if (::lstat(QFile::encodeName(path).constData(), &info) == 0) {
            // Another user's socket (or a file planted in its place) is never talked to.
            if (!ownedByUser(path, S_IFSOCK))
                return false;
            socket = std::make_unique<QLocalSocket>();
            socket->connectToServer(path);
            if (socket->waitForConnected(int(deadline.remainingTime())))
                break;
            if (socket->error() != QLocalSocket::ConnectionRefusedError
                && socket->error() != QLocalSocket::ServerNotFoundError)
                return false;
        } else if (errno != ENOENT) {
            return false;
        }
        if (grace.hasExpired())
            return false;
        QThread::msleep(kListenRetryMs);
    }

    QByteArray message;
    QDataStream out(&message, QIODevice::WriteOnly);
    out << kGreeting << documents;
    socket->write(message);
    while (socket->bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket->waitForBytesWritten(int(deadline.remainingTime())))
            return false;
    }
    QByteArray reply;
    while (reply.size() < kConfirmation.size()) {
        if (socket->bytesAvailable() == 0
            && (deadline.hasExpired() || !socket->waitForReadyRead(int(deadline.remainingTime()))))
            return false;
        reply += socket->read(kConfirmation.size() - reply.size());
    }
    return reply == kConfirmation;
}

Server::Server(QObject* parent) : QObject(parent) {}

Server::~Server()
{
    if (mServer)
        mServer->close();
}

bool Server::listen()
{
    const QString path = SocketPath();
    if (path.isEmpty() || !folderIsUsers(QFileInfo(path).path()))
        return false;
    mServer = new QLocalServer(this);
    // Only this user may connect.
    mServer->setSocketOptions(QLocalServer::UserAccessOption);
    connect(mServer, &QLocalServer::newConnection, this, Guard::wrap("SingleInstance::accept", [this] { accept(); }));
    if (mServer->listen(path))
        return true;
    // Only the holder of the single-instance lock listens, so a socket of this user left by a copy that ended
    // without closing it is stale; anything else in its place is left alone.
    if (mServer->serverError() == QAbstractSocket::AddressInUseError && ownedByUser(path, S_IFSOCK)
        && QLocalServer::removeServer(path))
        return mServer->listen(path);
    return false;
}

bool Server::isListening() const { return mServer && mServer->isListening(); }

void Server::accept()
{
    while (QLocalSocket* socket = mServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this,
                Guard::wrap("SingleInstance::read", [this, socket] { read(socket); }));
        QTimer::singleShot(kSenderTimeoutMs, socket, [socket] { socket->abort(); });
    }
}

void Server::read(QLocalSocket* socket)
{
    if (socket->bytesAvailable() > kMaxMessage) {
        socket->abort();
        return;
    }
    QDataStream in(socket);
    in.startTransaction();
    QString greeting;
    QStringList documents;
    in >> greeting >> documents;
    if (!in.commitTransaction())
        return; // wait for the rest
    if (greeting != kGreeting) {
        socket->abort();
        return;
    }
    socket->write(kConfirmation);
    socket->flush();
    socket->disconnectFromServer();
    emit documentsReceived(documents);
}

} // namespace SingleInstance
