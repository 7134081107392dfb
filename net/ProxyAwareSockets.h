#pragma once
// The sockets every request to the maker's services goes through. They put the user's proxy settings
// (net/ModProxySettings.h) on the socket before each Post, and answer at most one proxy challenge in their life.
//
//   ProxyAwareHTTPSecureSocket  HTTPS: update check (synchronous Post with a time-out, from its thread),
//                               conversion and support request (asynchronous Post), proxy test (ConfigureProxy,
//                               then Get)
//   ProxyAwareHTTPSocket        plain HTTP: the proxy test's probe (ConfigureProxy, then Get)
//
// Get and the plain socket's synchronous Post use what the last ConfigureProxy put on the socket; call it first.
//
// ConfigureProxy sets everything every time: with no address (empty or blanks) the socket goes direct
// (QNetworkProxy::NoProxy, never the environment's proxy), even when credentials are stored. The credentials go on
// the proxy only (Qt answers the proxy's first challenge with them), never in a request header, and reach the proxy
// as UTF-8 whatever their characters. A stored port of
// 0 means 3128; a port outside 1–65535 makes the next request end in Error(kInvalidPort) instead of going out.
// When the proxy refuses what Qt sent, Event_ProxyAuthenticationRequired answers once more with the stored name
// and password (mAttemptCount); after that the request ends in PageReceived with status 407, over HTTP and HTTPS.
#include "net/HTTPSocket.h"

class DisplayPreferences;

// What the two sockets share.
class ProxyAwareSocket : public HTTPSocket {
    Q_OBJECT
public:
    // preferences: where the proxy settings are read (nullptr: the application's DisplayPreferences).
    explicit ProxyAwareSocket(QObject* parent = nullptr, DisplayPreferences* preferences = nullptr);

    // Whether this socket has answered a proxy challenge.
    bool ProxyAuthenticationAttempted() const { return mAttemptCount > 0; }

protected:
    // Reads the settings and puts them on the socket. False when the port is out of range (the next request
    // then raises the Error).
    bool applyProxySettings();
    bool Event_ProxyAuthenticationRequired(const QString& realm, QString& name, QString& password) override;

private:
    DisplayPreferences* mPreferences;
    qint32 mAttemptCount = 0;
};

class ProxyAwareHTTPSecureSocket : public ProxyAwareSocket {
    Q_OBJECT
public:
    explicit ProxyAwareHTTPSecureSocket(QObject* parent = nullptr, DisplayPreferences* preferences = nullptr);

    // Puts the current proxy settings on the socket and sets Secure to secure (every Post passes true).
    bool ConfigureProxy(bool secure);
    // ConfigureProxy(true), then the asynchronous post of the form data.
    void Post(const QString& url) override;
    // ConfigureProxy(true), then the synchronous post (see HTTPSocket::Post).
    QString Post(const QString& url, int timeoutSeconds) override;
};

class ProxyAwareHTTPSocket : public ProxyAwareSocket {
    Q_OBJECT
public:
    explicit ProxyAwareHTTPSocket(QObject* parent = nullptr, DisplayPreferences* preferences = nullptr);

    bool ConfigureProxy();
    // ConfigureProxy(), then the asynchronous post. The synchronous Post is HTTPSocket's: it uses the last
    // configuration.
    void Post(const QString& url) override;
    using HTTPSocket::Post;
};
