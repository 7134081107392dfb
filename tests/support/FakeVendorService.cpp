/*
 * Plays an HTTP or HTTPS server on loopback that records what it receives and answers from a
 * script. A connection taken in accept() gets a buffer in mBuffers. readFrom() fills it until one
 * whole request is there, records that request and passes the reply scripted for its path to
 * answer(), which writes the body at once, by timer, or through generate(). All of this runs from
 * socket and timer signals, so nothing moves unless the event loop runs. Call listen() before
 * port(), url() or pointHostsAt(), as the port number is known only then.
 */
#include "tests/support/FakeVendorService.h"

#include "base/MachineSettings.h"
#include "tests/support/TestSupport.h"

#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>
#include <QUrl>

#include <memory>

namespace TestSupport {

ScriptedReply ScriptedReply::page(int status, const QByteArray& body)
{
    ScriptedReply reply;
    reply.status = status;
    reply.body = body;
    return reply;
}

ScriptedReply ScriptedReply::silence()
{
    ScriptedReply reply;
    reply.silent = true;
    return reply;
}

ScriptedReply ScriptedReply::slow(const QByteArray& body, int chunkDelayMs, int chunkSize)
{
    ScriptedReply reply = page(200, body);
    reply.chunkDelayMs = chunkDelayMs;
    // At least one byte per tick, or the count of bytes sent in answer() would never reach the end
    // of the body.
    reply.chunkSize = qMax(1, chunkSize);
    return reply;
}

ScriptedReply ScriptedReply::large(const QByteArray& start, qint64 size, char fill, bool announceLength)
{
    ScriptedReply reply = page(200, start);
    // Size counts start as well: a start of 10 bytes and a size of 1000 leave 990 to generate. A
    // size below the length of start gives 0, and start still goes out whole.
    reply.generatedSize = qMax<qint64>(0, size - start.size());
    reply.fill = fill;
    reply.announceLength = announceLength;
    return reply;
}

bool RecordedRequest::hasHeader(const QByteArray& name) const
{
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QByteArray RecordedRequest::header(const QByteArray& name) const
{
    for (const auto& header : headers)
        if (header.first.compare(name, Qt::CaseInsensitive) == 0)
            return header.second;
    return {};
}

QList<std::pair<QString, QString>> RecordedRequest::formFields() const
{
    QList<std::pair<QString, QString>> fields;
    // Splitting an empty body would give one empty piece, and so a field with no name.
    if (body.isEmpty())
        return fields;
    for (const QByteArray& pair : body.split('&')) {
        // Only the first '=' divides: "a=b=c" is key "a" with value "b=c". A piece without '=' is
        // a key with an empty value.
        const qsizetype equals = pair.indexOf('=');
        const QByteArray key = equals < 0 ? pair : pair.left(equals);
        const QByteArray value = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        fields.append({QUrl::fromPercentEncoding(key), QUrl::fromPercentEncoding(value)});
    }
    return fields;
}

// The first field of that name wins. A missing key and an empty value both give an empty string;
// formFields() tells them apart.
QString RecordedRequest::formValue(const QString& key) const
{
    for (const auto& field : formFields())
        if (field.first == key)
            return field.second;
    return {};
}

FakeVendorService::FakeVendorService(Transport transport, QObject* parent)
    : QObject(parent), mTransport(transport), mDefaultReply(ScriptedReply::page(404, QByteArrayLiteral("Not found")))
{
}

// The sockets' handlers use mBuffers, so they are disconnected here while the members still exist.
FakeVendorService::~FakeVendorService() { reset(); }

void FakeVendorService::setCertificate(const QSslCertificate& certificate, const QSslKey& key)
{
    mCertificate = certificate;
    mKey = key;
}

bool FakeVendorService::listen()
{
    if (mTransport == Transport::Https) {
        auto server = std::make_unique<QSslServer>();
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.setLocalCertificate(mCertificate);
        configuration.setPrivateKey(mKey);
        // Clients are not asked for a certificate of their own.
        configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
        server->setSslConfiguration(configuration);
        connect(server.get(), &QSslServer::errorOccurred, this, [this] { ++mHandshakeFailures; });
        connect(server.get(), &QSslServer::peerVerifyError, this, [this] { ++mHandshakeFailures; });
        mServer = std::move(server);
    } else {
        mServer = std::make_unique<QTcpServer>();
    }
    connect(mServer.get(), &QTcpServer::pendingConnectionAvailable, this, [this] { accept(); });
    return mServer->listen(QHostAddress::LocalHost, 0);
}

quint16 FakeVendorService::port() const { return mServer ? mServer->serverPort() : 0; }

QString FakeVendorService::hostAndPort() const { return QStringLiteral("localhost:%1").arg(port()); }

QString FakeVendorService::url(const QString& pathAndQuery) const
{
    return QStringLiteral("%1://%2%3")
        .arg(mTransport == Transport::Https ? QStringLiteral("https") : QStringLiteral("http"), hostAndPort(), pathAndQuery);
}

void FakeVendorService::setReply(const QString& path, const ScriptedReply& reply) { mReplies.insert(path, reply); }

void FakeVendorService::setDefaultReply(const ScriptedReply& reply) { mDefaultReply = reply; }

bool FakeVendorService::waitForRequests(int count, int timeoutMs)
{
    return waitUntil([&] { return mRequests.size() >= count; }, timeoutMs);
}

void FakeVendorService::reset()
{
    mRequests.clear();
    mGeneratedBytesSent = 0;
    // The keys are copied and the map emptied first, since the sockets are dropped one by one
    // afterwards. Scripted replies and the handshake failure count are kept.
    const QList<QTcpSocket*> open = mBuffers.keys();
    mBuffers.clear();
    for (QTcpSocket* socket : open) {
        // Before abort(), which emits disconnected: the handler from accept() would otherwise run
        // in the middle of this loop.
        socket->disconnect(this);
        socket->abort();
        socket->deleteLater();
    }
}

void FakeVendorService::accept()
{
    while (mServer->hasPendingConnections()) {
        QTcpSocket* socket = mServer->nextPendingConnection();
        // The entry must exist before readFrom() runs, as it ignores a socket that has none.
        mBuffers.insert(socket, {});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { readFrom(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            mBuffers.remove(socket);
            socket->deleteLater();
        });
        // Bytes that came before readyRead was connected may bring no further signal, so they are
        // read now.
        if (socket->bytesAvailable() > 0)
            readFrom(socket);
    }
}

void FakeVendorService::readFrom(QTcpSocket* socket)
{
    auto buffer = mBuffers.find(socket);
    if (buffer == mBuffers.end())
        return;
    buffer->append(socket->readAll());
    const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;
    RecordedRequest request;
    // Splitting on '\n' leaves a '\r' on the lines, which trimmed() removes. value() gives an
    // empty item where a malformed request line has too few parts.
    const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.method = requestLine.value(0);
    request.target = requestLine.value(1);
    qsizetype contentLength = 0;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        request.headers.append({line.left(colon).trimmed(), line.mid(colon + 1).trimmed()});
        if (request.headers.last().first.compare("Content-Length", Qt::CaseInsensitive) == 0)
            contentLength = request.headers.last().second.toLongLong();
    }
    // With the blank line at offset 100 and a Content-Length of 20, 124 bytes are needed. Until
    // then nothing is recorded, and the next read parses the headers again from the start.
    if (buffer->size() < headerEnd + 4 + contentLength)
        return; // the rest of the body is still on its way
    request.body = buffer->mid(headerEnd + 4, contentLength);
    // Emptied so that later bytes on this connection don't record the same request twice.
    buffer->clear();
    // A bare path gets a scheme and host so that QUrl splits it properly; a target in absolute
    // form is parsed as it stands.
    const QUrl target = request.target.startsWith('/') ? QUrl(QStringLiteral("http://localhost") + QString::fromLatin1(request.target))
                                                       : QUrl(QString::fromLatin1(request.target));
    request.path = target.path();
    request.query = target.query(QUrl::FullyEncoded);
    mRequests.append(request);
    // Comes last because answering may close the socket, which removes its buffer. The path is
    // percent-decoded: "/a%20b" finds the reply set for "/a b".
    answer(socket, mReplies.value(request.path, mDefaultReply));
}

void FakeVendorService::answer(QTcpSocket* socket, const ScriptedReply& reply)
{
    if (reply.silent)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " Scripted\r\n";
    head += "Content-Type: " + reply.contentType + "\r\n";
    if (reply.announceLength)
        head += "Content-Length: " + QByteArray::number(reply.body.size() + reply.generatedSize) + "\r\n";
    for (const auto& header : reply.extraHeaders)
        head += header.first + ": " + header.second + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    // A generated body takes precedence over chunkDelayMs.
    if (reply.generatedSize > 0) {
        socket->write(reply.body);
        generate(socket, reply.generatedSize, reply.fill);
        return;
    }
    if (reply.chunkDelayMs <= 0) {
        socket->write(reply.body);
        // Closes only after the pending bytes are written.
        socket->disconnectFromHost();
        return;
    }
    // A slow body: one chunk per tick, until it is all out.
    auto* timer = new QTimer(socket);
    // Shared so that the count lasts from tick to tick. A body of 40 bytes in chunks of 16 goes
    // out as 16, 16 and 8, the first after one delay; the count then stands at 48 and the
    // connection closes.
    auto sent = std::make_shared<qsizetype>(0);
    connect(timer, &QTimer::timeout, socket, [socket, timer, sent, reply] {
        socket->write(reply.body.mid(*sent, reply.chunkSize));
        *sent += reply.chunkSize;
        if (*sent >= reply.body.size()) {
            timer->stop();
            socket->disconnectFromHost();
        }
    });
    timer->start(reply.chunkDelayMs);
}

void FakeVendorService::generate(QTcpSocket* socket, qint64 size, char fill)
{
    // Written as the connection drains, a piece at a time: the service never holds the body, and a client that
    // stops reading (or aborts) stops it.
    static constexpr qint64 kPiece = 256 * 1024;
    const QByteArray piece(kPiece, fill);
    // The copies of pump held by the signal connections must count down the same number.
    auto left = std::make_shared<qint64>(size);
    auto* ssl = qobject_cast<QSslSocket*>(socket);
    // A TLS socket encrypts what it is given at once: its backlog is the encrypted bytes not yet sent.
    auto pending = [socket, ssl] { return socket->bytesToWrite() + (ssl ? ssl->encryptedBytesToWrite() : 0); };
    auto pump = [this, socket, piece, left, pending] {
        while (*left > 0 && pending() < 2 * kPiece && socket->state() == QAbstractSocket::ConnectedState) {
            // A size of 600000 goes out as 262144, 262144 and 75712 bytes.
            const qint64 n = qMin(*left, kPiece);
            socket->write(piece.constData(), n);
            *left -= n;
            mGeneratedBytesSent += n;
        }
        // The -1 marks the end as handled: bytesWritten still fires while the backlog drains, and
        // must not close again.
        if (*left == 0) {
            *left = -1;
            socket->disconnectFromHost();
        }
    };
    connect(socket, &QIODevice::bytesWritten, socket, pump);
    if (ssl)
        connect(ssl, &QSslSocket::encryptedBytesWritten, socket, pump);
    pump();
}

void pointHostsAt(const FakeVendorService& webServices, const FakeVendorService* testServices)
{
    // Reads the port now, so the service must already be listening; otherwise the setting becomes
    // "localhost:0".
    MachineSettings::setOverride(QStringLiteral("WebServicesHost"), webServices.hostAndPort());
    if (testServices)
        MachineSettings::setOverride(QStringLiteral("TestServicesHost"), testServices->hostAndPort());
}

} // namespace TestSupport
