#include "net/HTTPSocket.h"

#include "platform/Guard.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

namespace {

const QByteArray kProxyAuthorization = QByteArrayLiteral("Proxy-Authorization");
// How much of a reply Qt may hold unread before it stops reading from the connection. The socket takes what
// arrives at once, so this only keeps Qt from racing ahead of a busy event loop.
constexpr qint64 kReadAhead = 256 * 1024;

int codeFor(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return HTTPSocket::kNameResolutionError;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
        return HTTPSocket::kLostConnection;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::ProxyTimeoutError:
        return HTTPSocket::kTimedOut;
    case QNetworkReply::SslHandshakeFailedError:
        return HTTPSocket::kSecureConnectionError;
    default:
        return HTTPSocket::kOtherError;
    }
}

} // namespace

HTTPSocket::HTTPSocket(QObject* parent)
    : QObject(parent), mManager(new QNetworkAccessManager(this))
{
    // Never the environment's or the system's proxy: a new socket connects directly.
    mManager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    // A redirect is the caller's page to judge, as any other status.
    mManager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    mTotalTimer.setSingleShot(true);
    connect(&mTotalTimer, &QTimer::timeout, this, Guard::wrap("HTTPSocket.TotalTimeout", [this] { onTotalTimeout(); }));
    connect(mManager, &QNetworkAccessManager::proxyAuthenticationRequired, this,
            Guard::wrap("HTTPSocket.ProxyAuthenticationRequired",
                        [this](const QNetworkProxy& proxy, QAuthenticator* authenticator) {
                            Q_UNUSED(proxy);
                            QString name;
                            QString password;
                            // Left untouched, Qt gives up and the request ends with status 407.
                            if (Event_ProxyAuthenticationRequired(authenticator->realm(), name, password)) {
                                authenticator->setUser(name);
                                authenticator->setPassword(password);
                            }
                        }));
    connect(mManager, &QNetworkAccessManager::authenticationRequired, this,
            Guard::wrap("HTTPSocket.AuthenticationRequired", [this](QNetworkReply*, QAuthenticator* authenticator) {
                emit AuthenticationRequired(authenticator->realm(), authenticator);
            }));
}

HTTPSocket::~HTTPSocket() { abandon(); }

void HTTPSocket::SetRequestHeader(const QString& name, const QString& value)
{
    const QByteArray key = name.trimmed().toLatin1();
    if (key.compare(kProxyAuthorization, Qt::CaseInsensitive) == 0)
        return;
    const QByteArray text = value.toUtf8();
    for (auto& header : mRequestHeaders)
        if (header.first.compare(key, Qt::CaseInsensitive) == 0) {
            header.second = text;
            return;
        }
    mRequestHeaders.append({key, text});
}

QByteArray HTTPSocket::EncodeForm(const FormFields& fields)
{
    QByteArray body;
    for (const auto& [key, value] : fields) {
        if (!body.isEmpty())
            body += '&';
        body += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

void HTTPSocket::SetFormData(const FormFields& fields) { mFormBody = EncodeForm(fields); }

QNetworkProxy HTTPSocket::Proxy() const { return mManager->proxy(); }

void HTTPSocket::SetProxy(const QNetworkProxy& proxy)
{
    mConfigErrorCode = 0;
    mConfigErrorMessage.clear();
    const QNetworkProxy current = mManager->proxy();
    if (current.type() != proxy.type() || current.hostName() != proxy.hostName() || current.port() != proxy.port()
        || current.user() != proxy.user() || current.password() != proxy.password()) {
        // Qt keeps answered proxy credentials and open connections per manager; none may outlive a change.
        mManager->clearAccessCache();
    }
    mManager->setProxy(proxy);
}

void HTTPSocket::SetConfigurationError(int code, const QString& message)
{
    SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
    mConfigErrorCode = code;
    mConfigErrorMessage = message;
}

bool HTTPSocket::Event_ProxyAuthenticationRequired(const QString&, QString&, QString&) { return false; }

QUrl HTTPSocket::requestUrl(const QString& url) const
{
    QUrl result = url.contains(QLatin1String("://"))
        ? QUrl(url)
        : QUrl((mSecure ? QStringLiteral("https://") : QStringLiteral("http://")) + url);
    if (mSecure && result.scheme() == QLatin1String("http"))
        result.setScheme(QStringLiteral("https"));
    return result;
}

void HTTPSocket::Post(const QString& url) { start(QByteArrayLiteral("POST"), url); }

void HTTPSocket::Get(const QString& url) { start(QByteArrayLiteral("GET"), url); }

void HTTPSocket::start(const QByteArray& verb, const QString& url)
{
    abandon();
    ++mGeneration;
    mTimedOut = false;
    mTooLarge = false;
    mConnectedSignalled = false;
    mHeadersSignalled = false;
    mBody.clear();
    mLastStatus = 0;
    mLastError = 0;
    mLastContent.clear();
    if (mConfigErrorCode != 0) {
        failLater(mConfigErrorCode, mConfigErrorMessage);
        return;
    }
    const QUrl target = requestUrl(url);
    if (!target.isValid() || target.host().isEmpty()) {
        failLater(kOtherError, QStringLiteral("The address is not valid: %1").arg(url));
        return;
    }
    QNetworkRequest request(target);
    for (const auto& header : std::as_const(mRequestHeaders))
        request.setRawHeader(header.first, header.second);
    request.setTransferTimeout(mTransferTimeoutMs);
    if (verb == "POST") {
        if (!request.hasRawHeader("Content-Type"))
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
        mReply = mManager->post(request, mFormBody);
    } else {
        mReply = mManager->get(request);
    }
    QNetworkReply* reply = mReply;
    reply->setReadBufferSize(kReadAhead);
    // A request with a body starts from the event loop, and Qt drops a buffer size set before that (measured:
    // a POST then buffers the whole reply): set it again once the request has started.
    QMetaObject::invokeMethod(
        reply, [reply] { reply->setReadBufferSize(kReadAhead); }, Qt::QueuedConnection);
    connect(reply, &QNetworkReply::encrypted, this, Guard::wrap("HTTPSocket.Connected", [this] { onConnected(); }));
    connect(reply, &QNetworkReply::requestSent, this, Guard::wrap("HTTPSocket.Connected", [this] { onConnected(); }));
    connect(reply, &QNetworkReply::metaDataChanged, this, Guard::wrap("HTTPSocket.Headers", [this] { onHeaders(); }));
    connect(reply, &QNetworkReply::readyRead, this, Guard::wrap("HTTPSocket.ReadyRead", [this] { onReadyRead(); }));
    connect(reply, &QNetworkReply::finished, this, Guard::wrap("HTTPSocket.Finished", [this] { onFinished(); }));
    connect(reply, &QNetworkReply::downloadProgress, this,
            Guard::wrap("HTTPSocket.ReceiveProgress", [this](qint64 received, qint64 total) {
                emit ReceiveProgress(received, total);
            }));
    connect(reply, &QNetworkReply::uploadProgress, this,
            Guard::wrap("HTTPSocket.SendProgress", [this](qint64 sent, qint64 total) { emit SendProgress(sent, total); }));
    if (mTotalTimeoutMs > 0)
        mTotalTimer.start(mTotalTimeoutMs);
}

QString HTTPSocket::Post(const QString& url, int timeoutSeconds)
{
    const int savedTotal = mTotalTimeoutMs;
    mTotalTimeoutMs = qMax(1, timeoutSeconds) * 1000;
    QEventLoop loop;
    bool done = false;
    auto quit = [&] {
        done = true;
        loop.quit();
    };
    const auto pageConnection = connect(this, &HTTPSocket::PageReceived, &loop, quit);
    const auto errorConnection = connect(this, &HTTPSocket::Error, &loop, quit);
    start(QByteArrayLiteral("POST"), url);
    mTotalTimeoutMs = savedTotal;
    if (!done)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    disconnect(pageConnection);
    disconnect(errorConnection);
    return mLastError == 0 ? QString::fromUtf8(mLastContent) : QString();
}

void HTTPSocket::Close()
{
    abandon();
    ++mGeneration;
    mLastContent.clear();
}

void HTTPSocket::abandon()
{
    mTotalTimer.stop();
    mBody.clear();
    if (QNetworkReply* reply = mReply) {
        mReply = nullptr;
        // Disconnected first: a cancelled request raises no event.
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
}

void HTTPSocket::onTotalTimeout()
{
    if (!mReply)
        return;
    mTimedOut = true;
    mReply->abort(); // ends in onFinished, which reports the time-out once
}

void HTTPSocket::onConnected()
{
    if (!mReply || mConnectedSignalled)
        return;
    mConnectedSignalled = true;
    emit Connected();
}

void HTTPSocket::onHeaders()
{
    QNetworkReply* reply = mReply;
    if (!reply || mHeadersSignalled)
        return;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid())
        return;
    // Headers come over a connection, whichever of its signals Qt gave first (or none, for a kept one).
    onConnected();
    mHeadersSignalled = true;
    emit HeadersReceived(status.toInt(), reply->rawHeaderPairs());
    // A body announced larger than the limit is refused before any of it is read.
    bool known = false;
    const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
    if (mReply != reply || !known)
        return;
    if (announced > mMaxReplyBytes)
        abortTooLarge();
    else
        mBody.reserve(announced); // one block of the announced size instead of one grown by doubling
}

void HTTPSocket::onReadyRead()
{
    QNetworkReply* reply = mReply;
    if (!reply || mTooLarge)
        return;
    if (mBody.size() + reply->bytesAvailable() > mMaxReplyBytes) {
        abortTooLarge();
        return;
    }
    mBody.append(reply->readAll());
}

void HTTPSocket::abortTooLarge()
{
    if (!mReply || mTooLarge)
        return;
    mTooLarge = true;
    mBody.clear();
    mReply->abort(); // ends in onFinished, which reports it once
}

void HTTPSocket::onFinished()
{
    QNetworkReply* reply = mReply;
    if (!reply)
        return;
    // What Qt still holds of the body arrived with the end of the reply.
    if (!mTooLarge && reply->bytesAvailable() > 0) {
        if (mBody.size() + reply->bytesAvailable() > mMaxReplyBytes)
            mTooLarge = true;
        else
            mBody.append(reply->readAll());
    }
    mReply = nullptr;
    mTotalTimer.stop();
    reply->deleteLater();
    const QString url = reply->url().toString();
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError error = reply->error();
    if (mTooLarge) {
        deliverError(kReplyTooLarge,
                     QStringLiteral("The reply is larger than the %1 bytes allowed.").arg(mMaxReplyBytes));
        return;
    }
    // An abort we did not ask for is Qt's inactivity limit (setTransferTimeout) at work.
    if (mTimedOut || error == QNetworkReply::OperationCanceledError) {
        deliverError(kTimedOut, QStringLiteral("The request timed out."));
        return;
    }
    if (status.isValid()) {
        deliverPage(url, status.toInt(), reply);
        return;
    }
    if (error == QNetworkReply::ProxyAuthenticationRequiredError) {
        // The proxy refused the credentials of a tunnel: Qt gives no status, but it is the proxy's 407.
        deliverPage(url, 407, reply);
        return;
    }
    deliverError(codeFor(error), reply->errorString());
}

void HTTPSocket::deliverPage(const QString& url, int status, QNetworkReply* reply)
{
    onHeaders();
    mLastStatus = status;
    mLastContent = std::exchange(mBody, QByteArray());
    const quint64 generation = mGeneration;
    emit DownloadComplete();
    // A handler may close the socket (which forgets mLastContent) or start another request: the handlers get a
    // copy of their own, which shares the bytes.
    const QByteArray content = mLastContent;
    if (generation == mGeneration)
        emit PageReceived(url, mLastStatus, reply->rawHeaderPairs(), content);
}

void HTTPSocket::deliverError(int code, const QString& message)
{
    mBody.clear();
    mLastStatus = 0;
    mLastError = code;
    mLastContent.clear();
    emit Error(code, message);
}

void HTTPSocket::failLater(int code, const QString& message)
{
    // Raised from the event loop, as any other outcome: the caller's Post or Get has returned by then.
    const quint64 generation = mGeneration;
    QTimer::singleShot(0, this, Guard::wrap("HTTPSocket.Error", [this, generation, code, message] {
        if (generation == mGeneration)
            deliverError(code, message);
    }));
}
