#pragma once
// The maker's web services, played inside the test process on 127.0.0.1: HTTPS (QSslServer with the test
// certificate) or plain HTTP (QTcpServer). Replies are scripted per path (status, body, silence, a slow body);
// every request is recorded raw (method, target, headers, body) so tests assert what reached the server.
//
//   FakeVendorService service(FakeVendorService::Transport::Https);
//   service.setCertificate(certs.serverCertificate(), certs.serverKey());
//   QVERIFY(service.listen());
//   service.setReply(u"/UpdateCheck/CheckForUpdate.ashx"_s, ScriptedReply::page(200, "<xml/>"));
//   pointHostsAt(service);             // WebServicesHost = localhost:<port>
//   … run the code …
//   QVERIFY(service.waitForRequests(1, kPatienceMs));
//   const RecordedRequest request = service.requests().first();
//   QCOMPARE(request.formFields().first().first, u"email"_s);
//
// Each connection answers one request and closes ("Connection: close"). The service runs on the thread that made
// it; its event loop must run for it to answer (QTRY_*, QSignalSpy::wait or a local loop).
#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <memory>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace TestSupport {

using RawHeaders = QList<std::pair<QByteArray, QByteArray>>;

struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = QByteArrayLiteral("text/plain; charset=utf-8");
    RawHeaders extraHeaders;
    bool silent = false;   // read the request, then never answer (the connection stays open)
    int chunkDelayMs = 0;  // > 0: the body goes out in chunks of chunkSize bytes, one per delay
    int chunkSize = 16;
    // > 0: after body, this many bytes of fill follow, made as the connection takes them (never held whole).
    qint64 generatedSize = 0;
    char fill = 'A';
    bool announceLength = true; // false: no Content-Length; the body ends when the connection closes

    static ScriptedReply page(int status, const QByteArray& body);
    static ScriptedReply silence();
    static ScriptedReply slow(const QByteArray& body, int chunkDelayMs, int chunkSize = 16);
    // A 200 page of start followed by fill up to size bytes in all.
    static ScriptedReply large(const QByteArray& start, qint64 size, char fill = 'A', bool announceLength = true);
};

struct RecordedRequest {
    QByteArray method;
    QByteArray target;  // as sent: "/path?query"
    QString path;       // without the query
    QString query;
    RawHeaders headers; // in the order received
    QByteArray body;

    bool hasHeader(const QByteArray& name) const;
    QByteArray header(const QByteArray& name) const; // first of that name (case ignored), empty if none
    // The body read as a URL-encoded form, in order, keys and values percent-decoded ("+" stays "+").
    QList<std::pair<QString, QString>> formFields() const;
    QString formValue(const QString& key) const;
};

class FakeVendorService : public QObject {
    Q_OBJECT
public:
    enum class Transport { Http, Https };
    explicit FakeVendorService(Transport transport, QObject* parent = nullptr);
    ~FakeVendorService() override;

    // HTTPS only, before listen().
    void setCertificate(const QSslCertificate& certificate, const QSslKey& key);
    // Listens on 127.0.0.1 on a free port.
    bool listen();
    quint16 port() const;
    QString hostAndPort() const; // "localhost:<port>", the form the machine settings take
    QString url(const QString& pathAndQuery) const; // "https://localhost:<port><pathAndQuery>"

    // The reply to requests of this path (the query is ignored); paths without one get defaultReply (404).
    void setReply(const QString& path, const ScriptedReply& reply);
    void setDefaultReply(const ScriptedReply& reply);

    QList<RecordedRequest> requests() const { return mRequests; }
    // Runs the event loop until count requests arrived, at most timeoutMs.
    bool waitForRequests(int count, int timeoutMs);
    // TLS handshakes that failed (a client that refused the certificate).
    int handshakeFailures() const { return mHandshakeFailures; }
    // Bytes of generated bodies handed to connections so far (a client that stops reading stops it growing).
    qint64 generatedBytesSent() const { return mGeneratedBytesSent; }
    // Forgets the recorded requests and drops open connections (silent ones too).
    void reset();

private:
    void accept();
    void readFrom(QTcpSocket* socket);
    void answer(QTcpSocket* socket, const ScriptedReply& reply);
    void generate(QTcpSocket* socket, qint64 size, char fill);

    Transport mTransport;
    std::unique_ptr<QTcpServer> mServer;
    QSslCertificate mCertificate;
    QSslKey mKey;
    QHash<QString, ScriptedReply> mReplies;
    ScriptedReply mDefaultReply;
    QList<RecordedRequest> mRequests;
    QHash<QTcpSocket*, QByteArray> mBuffers;
    int mHandshakeFailures = 0;
    qint64 mGeneratedBytesSent = 0;
};

// Points the machine settings WebServicesHost (and TestServicesHost) at the services, until
// MachineSettings::clearOverrides().
void pointHostsAt(const FakeVendorService& webServices, const FakeVendorService* testServices = nullptr);

} // namespace TestSupport
