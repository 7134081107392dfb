#include "net/ProxyAwareSockets.h"

#include "net/ModProxySettings.h"

namespace {

// Qt writes Basic credentials as Latin-1, which turns every other character into "?" and sends "ä" as one byte;
// proxies (squid's helpers, what curl sends) read them as UTF-8, as RFC 7617's charset="UTF-8" says. Qt is given
// a text whose Latin-1 bytes are the credential's UTF-8 bytes, so the proxy receives UTF-8. (A proxy that asks
// for NTLM, which Qt encodes as UTF-16, then sees other bytes for names and passwords beyond ASCII.)
QString asUtf8ForQt(const QString& text) { return QString::fromLatin1(text.toUtf8()); }

} // namespace

ProxyAwareSocket::ProxyAwareSocket(QObject* parent, DisplayPreferences* preferences)
    : HTTPSocket(parent), mPreferences(preferences)
{
}

bool ProxyAwareSocket::applyProxySettings()
{
    const ModProxySettings::Settings settings = ModProxySettings::Read(mPreferences);
    if (!settings.HasProxy()) {
        SetProxy(QNetworkProxy(QNetworkProxy::NoProxy));
        return true;
    }
    if (!settings.PortValid()) {
        // QNetworkProxy keeps 16 bits: 70000 would quietly become 4464.
        SetConfigurationError(kInvalidPort,
                              QStringLiteral("The proxy port %1 is not between 1 and 65535.").arg(settings.port));
        return false;
    }
    SetProxy(QNetworkProxy(QNetworkProxy::HttpProxy, settings.address, static_cast<quint16>(settings.port),
                           asUtf8ForQt(settings.userName), asUtf8ForQt(settings.password)));
    return true;
}

bool ProxyAwareSocket::Event_ProxyAuthenticationRequired(const QString&, QString& name, QString& password)
{
    if (mAttemptCount != 0)
        return false;
    const ModProxySettings::Settings settings = ModProxySettings::Read(mPreferences);
    name = asUtf8ForQt(settings.userName);
    password = asUtf8ForQt(settings.password);
    ++mAttemptCount;
    return true;
}

ProxyAwareHTTPSecureSocket::ProxyAwareHTTPSecureSocket(QObject* parent, DisplayPreferences* preferences)
    : ProxyAwareSocket(parent, preferences)
{
    SetSecure(true);
}

bool ProxyAwareHTTPSecureSocket::ConfigureProxy(bool secure)
{
    SetSecure(secure);
    return applyProxySettings();
}

void ProxyAwareHTTPSecureSocket::Post(const QString& url)
{
    ConfigureProxy(true);
    HTTPSocket::Post(url);
}

QString ProxyAwareHTTPSecureSocket::Post(const QString& url, int timeoutSeconds)
{
    ConfigureProxy(true);
    return HTTPSocket::Post(url, timeoutSeconds);
}

ProxyAwareHTTPSocket::ProxyAwareHTTPSocket(QObject* parent, DisplayPreferences* preferences)
    : ProxyAwareSocket(parent, preferences)
{
}

bool ProxyAwareHTTPSocket::ConfigureProxy() { return applyProxySettings(); }

void ProxyAwareHTTPSocket::Post(const QString& url)
{
    ConfigureProxy();
    HTTPSocket::Post(url);
}
