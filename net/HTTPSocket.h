#pragma once
// HTTP and HTTPS client connection with form posts, request headers, a proxy, a synchronous post with a time-out
// and asynchronous events. The proxy-aware sockets (net/ProxyAwareSockets.h) build on it; use those.
//
// Threads: the socket owns one QNetworkAccessManager, made with it; create the socket in the thread that uses it
// (a window's socket on the event loop's thread, the update check's socket inside its thread) and call it only
// from there. The synchronous Post runs a local event loop of that thread.
//
// One request at a time: a new request silently abandons one still running. Every request ends in exactly one
// event, PageReceived or Error, unless Close() cancelled it (then none). Before it, each at most once per request and
// in this order: Connected, HeadersReceived, DownloadComplete (the last only for a page); ReceiveProgress and
// SendProgress may come any number of times.
//   - a reply that carries an HTTP status is a page, whatever the status (404, 500, 407 …);
//   - a proxy that refuses the credentials is a page with status 407 over HTTP and HTTPS alike (over a TLS
//     tunnel Qt reports no status; the socket supplies 407 and an empty body);
//   - anything else (no connection, name not resolved, TLS not verified, time-out) is an Error.
// Every request is bounded: TransferTimeout (inactivity, default 30 s) always, and a total limit where one is
// given (the synchronous Post's time-out, SetTotalTimeout for the asynchronous ones). Its reply body is bounded by
// MaxReplyBytes, counted as the body arrives: a reply that announces a larger body, or whose body grows past the
// limit, is aborted there and ends in Error(kReplyTooLarge), so memory never holds more than the limit of it.
// TLS is always verified against the default configuration's CAs; no error is ever ignored.
#include <QAuthenticator>
#include <QByteArray>
#include <QList>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <utility>

class QNetworkAccessManager;

class HTTPSocket : public QObject {
    Q_OBJECT
public:
    // The codes of the Error event.
    enum ErrorCode {
        kOtherError = 100,            // any other failure; the message has Qt's text
        kLostConnection = 102,        // refused, reset or closed before a reply
        kNameResolutionError = 103,   // the host (or the proxy's host) was not resolved
        kTimedOut = 104,              // no progress for TransferTimeout, or the total limit passed
        kInvalidPort = 107,           // the proxy port is outside 1–65535
        kSecureConnectionError = 108, // TLS handshake or certificate verification failed
        kReplyTooLarge = 109          // the reply's body is larger than MaxReplyBytes
    };

    // The reply body a new socket accepts.
    static constexpr qint64 kDefaultMaxReplyBytes = qint64(1) << 20;

    // Form fields in the order they are sent.
    using FormFields = QList<std::pair<QString, QString>>;
    using Headers = QList<QNetworkReply::RawHeaderPair>;

    explicit HTTPSocket(QObject* parent = nullptr);
    ~HTTPSocket() override;

    // Request headers sent with every later request; setting a name again replaces its value. A
    // "Proxy-Authorization" header is refused (it would travel inside a TLS tunnel to the server): proxy
    // credentials go on the proxy only.
    void SetRequestHeader(const QString& name, const QString& value);
    // The body of the next posts: the fields as "application/x-www-form-urlencoded", every key and value
    // percent-encoded (so "+", "&", "=", "%" and line breaks arrive as they were).
    void SetFormData(const FormFields& fields);
    static QByteArray EncodeForm(const FormFields& fields);
    // The same for a body encoded already (as EncodeForm does), for a caller that builds a large one in pieces.
    void SetFormBody(QByteArray encoded) { mFormBody = std::move(encoded); }

    // True: requests run over TLS (an "http" address or one without a scheme is sent as "https").
    bool Secure() const { return mSecure; }
    void SetSecure(bool secure) { mSecure = secure; }

    // Asynchronous requests: the outcome arrives as PageReceived or Error.
    virtual void Post(const QString& url);
    void Get(const QString& url);
    // Synchronous post: waits at most timeoutSeconds (also bounded by TransferTimeout) and returns the body as
    // UTF-8 text, empty on failure or time-out. Raises the same events as the asynchronous post, from inside the
    // call. LastHTTPStatus() and LastErrorCode() tell a page from a failure afterwards.
    virtual QString Post(const QString& url, int timeoutSeconds);
    // Cancels the running request, if any (it raises no event), and forgets the last reply's body.
    void Close();
    bool IsBusy() const { return mReply != nullptr; }

    // Inactivity limit of every request in milliseconds (0: none; default 30000).
    void SetTransferTimeout(int ms) { mTransferTimeoutMs = ms; }
    int TransferTimeout() const { return mTransferTimeoutMs; }
    // Total limit of the asynchronous requests in milliseconds (0: none, the default).
    void SetTotalTimeout(int ms) { mTotalTimeoutMs = ms; }
    int TotalTimeout() const { return mTotalTimeoutMs; }
    // The largest reply body a request accepts, in bytes (after any content decoding). Each caller sets what its
    // replies need; a new socket takes kDefaultMaxReplyBytes.
    void SetMaxReplyBytes(qint64 bytes) { mMaxReplyBytes = qMax<qint64>(0, bytes); }
    qint64 MaxReplyBytes() const { return mMaxReplyBytes; }

    // The outcome of the last finished request: its status (0 when no page arrived), the Error code (0 when a
    // page arrived) and the page's body.
    int LastHTTPStatus() const { return mLastStatus; }
    int LastErrorCode() const { return mLastError; }
    QByteArray LastContent() const { return mLastContent; }

    // The proxy the next request goes through (NoProxy for a new socket).
    QNetworkProxy Proxy() const;
    // The socket's manager, for inspection (tests read its proxy()).
    QNetworkAccessManager* Manager() const { return mManager; }

signals:
    void PageReceived(const QString& url, int httpStatus, const HTTPSocket::Headers& headers,
                      const QByteArray& content);
    void Error(int code, const QString& message);
    void ReceiveProgress(qint64 bytesReceived, qint64 bytesTotal);
    void SendProgress(qint64 bytesSent, qint64 bytesTotal);
    // The connection is up for this request: the TLS handshake verified the server (HTTPS), or the request went
    // out (HTTP, or a connection Qt kept open).
    void Connected();
    // The reply's status line and headers arrived.
    void HeadersReceived(int httpStatus, const HTTPSocket::Headers& headers);
    // The whole body of a page arrived; PageReceived follows at once.
    void DownloadComplete();
    // The server (not the proxy) asks for credentials: a handler connected directly may fill the authenticator;
    // leaving it untouched ends the request with the server's page.
    void AuthenticationRequired(const QString& realm, QAuthenticator* authenticator);

protected:
    // Puts the proxy on the manager, replacing whatever was there; cached connections and credentials of a
    // different proxy are dropped.
    void SetProxy(const QNetworkProxy& proxy);
    // A configuration that cannot be used: every request raises this Error instead of going out, until the
    // next SetProxy clears it.
    void SetConfigurationError(int code, const QString& message);
    // The proxy asks for credentials that Qt could not give (none set, or refused). Return true with name and
    // password to answer; false ends the request with a page of status 407. The default refuses.
    virtual bool Event_ProxyAuthenticationRequired(const QString& realm, QString& name, QString& password);

private:
    void start(const QByteArray& verb, const QString& url);
    void onConnected();
    void onHeaders();
    void onReadyRead();
    // Aborts the running request because its body passed the limit; onFinished reports it once.
    void abortTooLarge();
    void onFinished();
    void onTotalTimeout();
    void failLater(int code, const QString& message);
    void deliverPage(const QString& url, int status, QNetworkReply* reply);
    void deliverError(int code, const QString& message);
    void abandon();
    QUrl requestUrl(const QString& url) const;

    QNetworkAccessManager* mManager = nullptr;
    QPointer<QNetworkReply> mReply;
    QTimer mTotalTimer;
    bool mSecure = false;
    bool mTimedOut = false;
    bool mTooLarge = false;
    bool mConnectedSignalled = false;
    bool mHeadersSignalled = false;
    QByteArray mBody; // the running request's body so far
    int mTransferTimeoutMs = 30000;
    int mTotalTimeoutMs = 0;
    qint64 mMaxReplyBytes = kDefaultMaxReplyBytes;
    quint64 mGeneration = 0; // counts requests, so a queued failure of an abandoned request is dropped
    Headers mRequestHeaders;
    QByteArray mFormBody;
    int mConfigErrorCode = 0;
    QString mConfigErrorMessage;
    int mLastStatus = 0;
    int mLastError = 0;
    QByteArray mLastContent;
};
