// The proxy-aware sockets against the fake vendor service on 127.0.0.1 (HTTPS with this run's test CA, and plain
// HTTP), without a proxy: what reaches the server, how the proxy settings land on the socket, TLS verification,
// time-outs and cancelling.
#include "net/ProxyAwareSockets.h"
#include "tests/net/ProxyPrefsFixture.h"
#include "tests/net/SocketEvents.h"
#include "tests/support/ClosedPort.h"
#include "tests/support/NetTestBench.h"

#include <QNetworkAccessManager>
#include <QtTest>

using namespace TestSupport;

// Runs the two proxy-aware sockets against fake services in this process and checks both what the
// server recorded and which events the socket raised. A test scripts a reply for a path, attaches
// a SocketEvents recorder, sends with Post or Get, waits for the outcome and then compares. The
// services start once and are shared by the whole run, while the preferences fixture is new for
// each test and each data row. The recorder has to be attached before the request is sent, and
// many tests go on watching after the outcome to prove that one request ends in one event.
class TestSockets : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase and cleanupTestCase once for the run, but init and cleanup around
    // each test and around each row of a _data slot, so rows don't share preferences.
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void formReachesServerIntact();
    void proxySettingsOnTheSocket_data();
    void proxySettingsOnTheSocket();
    void removedProxyIsCleared();
    void portOutOfRangeIsAnError_data();
    void portOutOfRangeIsAnError();
    void everyStatusIsAPage_data();
    void everyStatusIsAPage();
    void serverCertificateIsVerified();
    void failuresAreErrors_data();
    void failuresAreErrors();
    void silentServerTimesOutOnce();
    void synchronousPostIsBounded();
    void closeRaisesNothing();
    void synchronousPostFromItsOwnThread();
    void replyPastItsLimitIsAnError_data();
    void replyPastItsLimitIsAnError();
    void requestEventsInOrder_data();
    void requestEventsInOrder();

private:
    // The reference is valid only between init() and cleanup(), as the fixture owns the
    // preferences.
    DisplayPreferences& prefs() { return mFixture->prefs; }
    void setProxy(const QString& address, int port, const QString& user, const QString& password)
    {
        mFixture->setProxy(address, port, user, password);
    }

    NetTestBench mBench;
    // Borrowed from mBench, which owns both services; the pointers are set once it has started and
    // must not be used after it stops.
    FakeVendorService* mHttps = nullptr;
    FakeVendorService* mHttp = nullptr;
    // A third service, owned here and not by the bench, so mBench.reset() doesn't reach it and
    // initTestCase() has to start it separately.
    std::unique_ptr<FakeVendorService> mOtherCa;
    std::unique_ptr<ProxyPrefsFixture> mFixture;
    bool mHaveKeyring = false;
};

void TestSockets::initTestCase()
{
    // The bench comes first: the service pointers and the certificates used below are taken from
    // it.
    QVERIFY2(mBench.start(), qPrintable(mBench.errorText()));
    mHttps = mBench.https.get();
    mHttp = mBench.http.get();
    mOtherCa = std::make_unique<FakeVendorService>(FakeVendorService::Transport::Https);
    // The key pair has to be in place before listen(), so that the first handshake already
    // presents the certificate the sockets must refuse.
    mOtherCa->setCertificate(mBench.certs.otherServerCertificate(), mBench.certs.otherServerKey());
    QVERIFY(mOtherCa->listen());
    mHaveKeyring = ProxyPrefsFixture::useOwnKeyring();
}

void TestSockets::cleanupTestCase()
{
    // The stored password is removed only if useOwnKeyring() succeeded; otherwise the entry is
    // left alone.
    if (mHaveKeyring)
        CredentialStore::Remove(CredentialStore::ProxyPasswordKey());
    mOtherCa.reset();
    mBench.stop();
}

void TestSockets::init()
{
    mFixture = std::make_unique<ProxyPrefsFixture>();
    // Tests compare absolute request counts, such as exactly 1, so whatever an earlier test or row
    // sent must not be counted.
    mBench.reset();
}

void TestSockets::cleanup() { mFixture.reset(); }

void TestSockets::formReachesServerIntact()
{
    // Credentials are stored, but there is no proxy address: the request goes direct and carries no
    // credentials of any kind, even when a caller tries to set the header itself.
    setProxy(QStringLiteral("   "), 3128, QStringLiteral("user"), QStringLiteral("secret"));
    // The reply is registered under the path alone, while the post below adds "?12345": the query
    // plays no part in choosing the reply.
    mHttps->setReply(QStringLiteral("/Form.ashx"), ScriptedReply::page(200, "ok"));
    ProxyAwareHTTPSecureSocket socket;
    SocketEvents events(&socket);
    // The values hold the characters that have a meaning in a form body ("+", "&", "=", "%"), a
    // line break, a blank in a key, a non-ASCII letter and an empty value. An encoder that misses
    // one of them changes the list the server decodes.
    const HTTPSocket::FormFields fields = {
        {QStringLiteral("email"), QStringLiteral("a+b@example.org")},
        {QStringLiteral("text"), QStringLiteral("x & y = 100%\r\nnext line")},
        {QStringLiteral("base64"), QStringLiteral("ab+/cd==")},
        {QStringLiteral("key with space"), QStringLiteral("é")},
        {QStringLiteral("empty"), QString()},
    };
    socket.SetRequestHeader(QStringLiteral("Proxy-Authorization"), QStringLiteral("Basic dXNlcjpzZWNyZXQ="));
    // The two names differ only in case. Header names ignore case, so the second call must replace
    // the first and the server must see "second" alone.
    socket.SetRequestHeader(QStringLiteral("X-Test"), QStringLiteral("first"));
    socket.SetRequestHeader(QStringLiteral("x-test"), QStringLiteral("second"));
    socket.SetFormData(fields);
    socket.Post(mHttps->url(QStringLiteral("/Form.ashx?12345")));
    QVERIFY(events.waitFor(1, kPatienceMs));
    QVERIFY(events.events[0].page);
    QCOMPARE(events.events[0].status, 200);
    QCOMPARE(events.events[0].content, QByteArray("ok"));

    QCOMPARE(mHttps->requests().size(), 1);
    const RecordedRequest request = mHttps->requests().first();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, QStringLiteral("/Form.ashx"));
    QCOMPARE(request.query, QStringLiteral("12345"));
    QCOMPARE(request.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    // Comparing whole lists also checks the order of the fields and that the one without a value
    // is still sent.
    QCOMPARE(request.formFields(), fields);
    // The "+" is percent-encoded on the wire (a server decoding forms would read a bare "+" as a blank).
    QVERIFY(request.body.startsWith("email=a%2Bb%40example.org&"));
    // This covers blanks too: the one in "key with space" may not travel as "+", the usual short
    // form in form data.
    QVERIFY(!request.body.contains('+'));
    QVERIFY(!request.hasHeader("Proxy-Authorization"));
    QCOMPARE(request.header("X-Test"), QByteArray("second"));
    // NoProxy is an explicit setting. Qt's DefaultProxy would let a proxy set for the application
    // apply, so it would not be enough here.
    QCOMPARE(socket.Manager()->proxy().type(), QNetworkProxy::NoProxy);
}

void TestSockets::proxySettingsOnTheSocket_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QVariant>("port"); // invalid: not stored
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("expectedHost");
    QTest::addColumn<int>("expectedPort");
    QTest::addColumn<QString>("expectedUser");
    QTest::addColumn<QString>("expectedPassword");
    const QString u = QStringLiteral("user");
    const QString p = QStringLiteral("pw");
    const int none = QNetworkProxy::NoProxy;
    const int http = QNetworkProxy::HttpProxy;
    // In the NoProxy rows the expected host, port and credentials are placeholders: the test stops
    // at the type for them.
    QTest::newRow("no address, credentials stored") << QString() << QVariant(8080) << u << p << none << QString() << 0 << QString() << QString();
    QTest::newRow("blank address") << QStringLiteral(" \t ") << QVariant(8080) << u << p << none << QString() << 0 << QString() << QString();
    QTest::newRow("address trimmed, port kept") << QStringLiteral("  proxy.local ") << QVariant(8080) << u << p << http
                                                << QStringLiteral("proxy.local") << 8080 << u << p;
    // With an address but no usable port, the socket takes 3128. The next two rows reach the same
    // number from a stored 0 and from a port stored as text.
    QTest::newRow("no port stored") << QStringLiteral("proxy.local") << QVariant() << u << p << http
                                    << QStringLiteral("proxy.local") << 3128 << u << p;
    QTest::newRow("stored 0 is the default") << QStringLiteral("proxy.local") << QVariant(0) << u << p << http
                                             << QStringLiteral("proxy.local") << 3128 << u << p;
    // The text "8080" is not converted: the expected port is 3128, so only a value stored as an
    // integer counts.
    QTest::newRow("port stored as text") << QStringLiteral("proxy.local") << QVariant(QStringLiteral("8080")) << u << p
                                         << http << QStringLiteral("proxy.local") << 3128 << u << p;
    // 65535 is the largest value a 16-bit port can hold and must pass unchanged;
    // portOutOfRangeIsAnError() starts at the next one, 65536.
    QTest::newRow("highest port") << QStringLiteral("proxy.local") << QVariant(65535) << u << p << http
                                  << QStringLiteral("proxy.local") << 65535 << u << p;
    QTest::newRow("credentials trimmed") << QStringLiteral("proxy.local") << QVariant(3128) << QStringLiteral("  user ")
                                         << QStringLiteral(" pw\t") << http << QStringLiteral("proxy.local") << 3128 << u << p;
    QTest::newRow("no credentials") << QStringLiteral("proxy.local") << QVariant(3128) << QString() << QString() << http
                                    << QStringLiteral("proxy.local") << 3128 << QString() << QString();
}

void TestSockets::proxySettingsOnTheSocket()
{
    QFETCH(QString, address);
    QFETCH(QVariant, port);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, type);
    QFETCH(QString, expectedHost);
    QFETCH(int, expectedPort);
    QFETCH(QString, expectedUser);
    QFETCH(QString, expectedPassword);
    prefs().SetString(QStringLiteral("HTTPProxyAddress"), address);
    // The variant's type picks how the port is stored: an int as an integer, any other valid value
    // as text, and an invalid one not at all, which leaves the key absent. Storing through one
    // call would merge the "no port stored" and "port stored as text" rows.
    if (port.typeId() == QMetaType::Int)
        prefs().SetInteger(QStringLiteral("HTTPProxyPort"), port.toInt());
    else if (port.isValid())
        prefs().SetString(QStringLiteral("HTTPProxyPort"), port.toString());
    prefs().SetString(QStringLiteral("HTTPProxyUsername"), user);
    prefs().SetString(QStringLiteral("HTTPProxyPassword"), password);

    ProxyAwareHTTPSecureSocket secure;
    ProxyAwareHTTPSocket plain;
    // Both classes read the same preferences, so one row checks both. The settings must be stored
    // before these calls, which copy them to the manager.
    QVERIFY(secure.ConfigureProxy(true));
    QVERIFY(plain.ConfigureProxy());
    // The casts give the braced list one element type; pointers to two different classes would not
    // compile here.
    for (HTTPSocket* socket : {static_cast<HTTPSocket*>(&secure), static_cast<HTTPSocket*>(&plain)}) {
        const QNetworkProxy proxy = socket->Manager()->proxy();
        QCOMPARE(int(proxy.type()), type);
        // Without a proxy only the type matters, so the remaining columns are skipped.
        if (type == QNetworkProxy::NoProxy)
            continue;
        QCOMPARE(proxy.hostName(), expectedHost);
        QCOMPARE(int(proxy.port()), expectedPort);
        QCOMPARE(proxy.user(), expectedUser);
        QCOMPARE(proxy.password(), expectedPassword);
    }
}

void TestSockets::removedProxyIsCleared()
{
    // A socket that once had a proxy goes direct, without credentials, once the user removed the address.
    setProxy(QStringLiteral("proxy.local"), 8080, QStringLiteral("user"), QStringLiteral("pw"));
    ProxyAwareHTTPSecureSocket socket;
    QVERIFY(socket.ConfigureProxy(true));
    // Confirms the starting point: without it, a socket that never took the proxy would pass the
    // checks below.
    QCOMPARE(socket.Manager()->proxy().type(), QNetworkProxy::HttpProxy);
    prefs().SetString(QStringLiteral("HTTPProxyAddress"), QString());
    // Changing the preference does not by itself alter the manager; the socket has to be
    // configured again to pick up the removal.
    QVERIFY(socket.ConfigureProxy(true));
    QCOMPARE(socket.Manager()->proxy().type(), QNetworkProxy::NoProxy);
    // The type alone would not show credentials left over from the earlier configuration, so they
    // are checked separately.
    QVERIFY(socket.Manager()->proxy().user().isEmpty());
    QVERIFY(socket.Manager()->proxy().password().isEmpty());
    // And a request then goes out directly.
    mHttps->setReply(QStringLiteral("/Direct"), ScriptedReply::page(200, "direct"));
    SocketEvents events(&socket);
    socket.Post(mHttps->url(QStringLiteral("/Direct")));
    QVERIFY(events.waitFor(1, kPatienceMs));
    QCOMPARE(events.events[0].status, 200);
}

void TestSockets::portOutOfRangeIsAnError_data()
{
    QTest::addColumn<int>("port");
    QTest::newRow("70000 (would wrap to 4464)") << 70000;
    // Cut to 16 bits, 65536 becomes 0 and -1 becomes 65535. Both would pass for ordinary values,
    // so the range has to be checked on the full integer.
    QTest::newRow("65536") << 65536;
    QTest::newRow("-1") << -1;
}

void TestSockets::portOutOfRangeIsAnError()
{
    QFETCH(int, port);
    setProxy(QStringLiteral("127.0.0.1"), port, QString(), QString());
    // A page is scripted although none may be fetched: a socket that ignored the bad port and went
    // direct would get a 200 and fail the checks.
    mHttps->setReply(QStringLiteral("/Never"), ScriptedReply::page(200, "should not be asked"));

    ProxyAwareHTTPSecureSocket secure;
    SocketEvents secureEvents(&secure);
    secure.SetFormData({{QStringLiteral("a"), QStringLiteral("b")}});
    // The test doesn't call ConfigureProxy() on this socket, so the error shows that Post reads
    // and checks the settings itself.
    secure.Post(mHttps->url(QStringLiteral("/Never")));
    QVERIFY(secureEvents.waitFor(1, kPatienceMs));
    QVERIFY(!secureEvents.events[0].page);
    QCOMPARE(secureEvents.events[0].code, int(HTTPSocket::kInvalidPort));
    // The message must name the stored number, such as 70000, not what is left of it after
    // narrowing.
    QVERIFY(secureEvents.events[0].message.contains(QString::number(port)));

    // The proxy test's way: configure, then Get.
    ProxyAwareHTTPSocket plain;
    SocketEvents plainEvents(&plain);
    // A failed configuration raises no event that this test waits for; it is the Get after it that
    // must report the bad port instead of sending.
    QVERIFY(!plain.ConfigureProxy());
    plain.Get(mHttp->url(QStringLiteral("/Never")));
    QVERIFY(plainEvents.waitFor(1, kPatienceMs));
    QCOMPARE(plainEvents.events[0].code, int(HTTPSocket::kInvalidPort));

    // The synchronous post returns nothing and raises the same one error.
    SocketEvents moreEvents(&secure);
    QCOMPARE(secure.Post(mHttps->url(QStringLiteral("/Never")), 5), QString());
    QCOMPARE(secure.LastErrorCode(), int(HTTPSocket::kInvalidPort));
    // Checked without waiting: the synchronous post has to raise its error before it returns.
    QCOMPARE(moreEvents.events.size(), 1);

    QVERIFY(secureEvents.stillAfter(200));
    // Neither service may have been asked, so a bad port doesn't fall back to a direct connection.
    QVERIFY(mHttps->requests().isEmpty());
    QVERIFY(mHttp->requests().isEmpty());
}

void TestSockets::everyStatusIsAPage_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("200") << 200 << QByteArray("<reply/>");
    QTest::newRow("302 not followed") << 302 << QByteArray("moved");
    QTest::newRow("404") << 404 << QByteArray("missing");
    QTest::newRow("500 with a body") << 500 << QByteArray("<reply>oops</reply>");
}

void TestSockets::everyStatusIsAPage()
{
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    ScriptedReply reply = ScriptedReply::page(status, body);
    // The target has no reply of its own. Following the redirect would show as a second request
    // and as a status other than 302.
    if (status == 302)
        reply.extraHeaders.append({QByteArrayLiteral("Location"), mHttps->url(QStringLiteral("/Elsewhere")).toUtf8()});
    mHttps->setReply(QStringLiteral("/Status"), reply);
    ProxyAwareHTTPSecureSocket socket;
    SocketEvents events(&socket);
    socket.Post(mHttps->url(QStringLiteral("/Status")));
    QVERIFY(events.waitFor(1, kPatienceMs));
    QVERIFY(events.events[0].page);
    QCOMPARE(events.events[0].status, status);
    QCOMPARE(events.events[0].content, body);
    QCOMPARE(socket.LastHTTPStatus(), status);
    // An HTTP error such as 404 or 500 is not a socket error: the status carries it and the error
    // code stays 0.
    QCOMPARE(socket.LastErrorCode(), 0);
    QCOMPARE(mHttps->requests().size(), 1);
}

void TestSockets::serverCertificateIsVerified()
{
    // The service would answer with a 200, so a socket that skipped verification would deliver a
    // page and fail the test.
    mOtherCa->setReply(QStringLiteral("/Secret"), ScriptedReply::page(200, "must not be read"));
    ProxyAwareHTTPSecureSocket socket;
    SocketEvents events(&socket);
    socket.SetFormData({{QStringLiteral("password"), QStringLiteral("x")}});
    socket.Post(mOtherCa->url(QStringLiteral("/Secret")));
    QVERIFY(events.waitFor(1, kPatienceMs));
    QVERIFY(!events.events[0].page);
    QCOMPARE(events.events[0].code, int(HTTPSocket::kSecureConnectionError));
    // The handshake fails before any HTTP is sent, so the form with its password doesn't reach the
    // server.
    QVERIFY(mOtherCa->requests().isEmpty());
    QVERIFY(events.stillAfter(200));

    // The same request to the server with the test CA's certificate passes, by its name and by its address.
    mHttps->setReply(QStringLiteral("/Secret"), ScriptedReply::page(200, "fine"));
    for (const QString& host : {QStringLiteral("localhost"), QStringLiteral("127.0.0.1")}) {
        // A new recorder in each round, so that waitFor(1) means this request's event and not an
        // earlier one. The socket is the one that was just refused, which shows that a failed
        // handshake doesn't spoil it.
        SocketEvents passing(&socket);
        socket.Post(QStringLiteral("https://%1:%2/Secret").arg(host).arg(mHttps->port()));
        QVERIFY(passing.waitFor(1, kPatienceMs));
        QVERIFY2(passing.events[0].page, qPrintable(passing.events[0].message));
        QCOMPARE(passing.events[0].content, QByteArray("fine"));
    }
}

void TestSockets::failuresAreErrors_data()
{
    QTest::addColumn<bool>("secure");
    QTest::newRow("https") << true;
    QTest::newRow("http") << false;
}

void TestSockets::failuresAreErrors()
{
    QFETCH(bool, secure);
    // Nothing listens there: the connection is refused.
    const ClosedPort closed;
    QVERIFY(closed.port() != 0);
    const QString url = QStringLiteral("%1://127.0.0.1:%2/x")
                            .arg(secure ? QStringLiteral("https") : QStringLiteral("http"))
                            .arg(closed.port());
    std::unique_ptr<HTTPSocket> socket;
    if (secure)
        socket = std::make_unique<ProxyAwareHTTPSecureSocket>();
    else
        socket = std::make_unique<ProxyAwareHTTPSocket>();
    SocketEvents events(socket.get());
    socket->Post(url);
    QVERIFY(events.waitFor(1, kPatienceMs));
    QVERIFY(!events.events[0].page);
    // The code is the same for both transports: a refused https connection fails before TLS
    // begins, so it must not count as a certificate error.
    QCOMPARE(events.events[0].code, int(HTTPSocket::kLostConnection));
    QCOMPARE(socket->LastErrorCode(), int(HTTPSocket::kLostConnection));
    QVERIFY(events.stillAfter(200));
}

void TestSockets::silentServerTimesOutOnce()
{
    mHttps->setReply(QStringLiteral("/Silent"), ScriptedReply::silence());
    ProxyAwareHTTPSecureSocket socket;
    // The inactivity limit in milliseconds; the server sends nothing, so this is what ends the
    // request.
    socket.SetTransferTimeout(300);
    SocketEvents events(&socket);
    socket.Post(mHttps->url(QStringLiteral("/Silent")));
    QVERIFY(events.waitFor(1, kPatienceMs));
    QVERIFY(!events.events[0].page);
    QCOMPARE(events.events[0].code, int(HTTPSocket::kTimedOut));
    // 700 ms is more than twice the 300 ms limit, so a timer that fired again would be caught
    // here.
    QVERIFY(events.stillAfter(700));
    // One request at most: the limit runs from the start, so on a busy machine it may end the request before the
    // request reached the service.
    QVERIFY(mHttps->requests().size() <= 1);

    // A slow reply that keeps coming for longer than the total limit: the total limit ends it, once. The
    // inactivity limit is long again, so it cannot be what ends it.
    mHttps->setReply(QStringLiteral("/Slow"), ScriptedReply::slow(QByteArray(400, 'x'), 100, 4));
    SocketEvents slowEvents(&socket);
    // Must be raised before the Get. With 300 ms still in force, a pause in the reply could end
    // the request with the same kTimedOut, and the test could not tell which limit had acted.
    socket.SetTransferTimeout(kPatienceMs);
    socket.SetTotalTimeout(1500);
    socket.Get(mHttps->url(QStringLiteral("/Slow")));
    QVERIFY(slowEvents.waitFor(1, kPatienceMs));
    QCOMPARE(slowEvents.events[0].code, int(HTTPSocket::kTimedOut));
    QVERIFY(slowEvents.stillAfter(500));
}

void TestSockets::synchronousPostIsBounded()
{
    mHttps->setReply(QStringLiteral("/Silent"), ScriptedReply::silence());
    mHttps->setReply(QStringLiteral("/Answer"), ScriptedReply::page(500, "<failure/>"));
    ProxyAwareHTTPSecureSocket socket;
    SocketEvents events(&socket);
    // The silent server is waited for one second, not for the inactivity limit, which is set far beyond the
    // test's patience: only the post's own bound can end it in time, however busy the machine.
    socket.SetTransferTimeout(10 * kPatienceMs);
    QElapsedTimer timer;
    timer.start();
    // This overload's limit is in seconds, unlike SetTransferTimeout(). It blocks until the
    // outcome and returns an empty string on failure, so the caller needs LastErrorCode() to learn
    // why.
    QCOMPARE(socket.Post(mHttps->url(QStringLiteral("/Silent")), 1), QString());
    QVERIFY2(timer.elapsed() < kPatienceMs, qPrintable(QString::number(timer.elapsed())));
    QCOMPARE(socket.LastErrorCode(), int(HTTPSocket::kTimedOut));
    // The blocking post still raises its event, once, and does so before returning.
    QCOMPARE(events.events.size(), 1);
    QVERIFY(events.stillAfter(300));

    // A page with an error status is returned with its status, for the caller to judge.
    QCOMPARE(socket.Post(mHttps->url(QStringLiteral("/Answer")), kPatienceMs / 1000), QStringLiteral("<failure/>"));
    QCOMPARE(socket.LastHTTPStatus(), 500);
    // The earlier time-out must not linger: a request that gets its page sets the error code back
    // to 0.
    QCOMPARE(socket.LastErrorCode(), 0);
}

void TestSockets::closeRaisesNothing()
{
    mHttps->setReply(QStringLiteral("/Silent"), ScriptedReply::silence());
    mHttps->setReply(QStringLiteral("/Answer"), ScriptedReply::page(200, "answer"));
    // After each request has been left, the service drops the connections it holds open: a request that went on
    // after all would raise that as an error while the test looks. (No request has a short inactivity limit: on a
    // busy machine it could end a request before it reached the service.)
    ProxyAwareHTTPSecureSocket socket;
    SocketEvents events(&socket);
    socket.Post(mHttps->url(QStringLiteral("/Silent")));
    // Makes sure the request is really in flight. Closing sooner could end it before it was sent,
    // and the test would prove nothing about a running one.
    QVERIFY(mHttps->waitForRequests(1, kPatienceMs));
    socket.Close();
    QVERIFY(!socket.IsBusy());
    // Comes after Close(), so that a connection the socket had kept would now break and raise an
    // error. The scripted replies are still needed after this, as the second half posts to the
    // same paths.
    mHttps->reset();
    QVERIFY(events.stillAfter(800));

    // A new request abandons the one still running: only its own outcome arrives.
    socket.Post(mHttps->url(QStringLiteral("/Silent")));
    QVERIFY(mHttps->waitForRequests(1, kPatienceMs));
    socket.Post(mHttps->url(QStringLiteral("/Answer")));
    QVERIFY(events.waitFor(1, kPatienceMs));
    // The first event must already be the answer; an error raised by the abandoned request would
    // have taken its place.
    QCOMPARE(events.events[0].content, QByteArray("answer"));
    mHttps->reset();
    QVERIFY(events.stillAfter(800));
}

void TestSockets::synchronousPostFromItsOwnThread()
{
    // The update check's way: the socket is made inside the worker thread and posts synchronously there, while
    // the event loop's thread keeps serving.
    mHttps->setReply(QStringLiteral("/Update"), ScriptedReply::page(200, "<version>1.2</version>"));
    // Set before the thread starts, so the worker doesn't read the preferences while they are
    // being written.
    setProxy(QString(), 3128, QString(), QString());
    QString result;
    int status = 0;
    // The lambda captures these locals by reference, so the thread must have finished before the
    // function returns. The plain result and status are read only after wait(), which orders them
    // after the worker's writes.
    std::atomic<bool> done{false};
    const QString url = mHttps->url(QStringLiteral("/Update"));
    QThread* thread = QThread::create([&] {
        // Built inside the lambda so that the socket, a QObject, belongs to the worker thread that
        // uses it.
        ProxyAwareHTTPSecureSocket socket;
        result = socket.Post(url, kPatienceMs / 1000);
        status = socket.LastHTTPStatus();
        done = true;
    });
    thread->start();
    // Keeps this thread's event loop turning while the worker blocks. Calling wait() straight away
    // would stop the service that has to answer, and the post could only time out.
    QTRY_VERIFY_WITH_TIMEOUT(done, kPatienceMs);
    QVERIFY(thread->wait(kPatienceMs));
    // The caller owns a thread made by QThread::create(), and it may be deleted only once it has
    // finished, hence the wait() before.
    delete thread;
    QCOMPARE(result, QStringLiteral("<version>1.2</version>"));
    QCOMPARE(status, 200);
}

void TestSockets::replyPastItsLimitIsAnError_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<bool>("announceLength");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("synchronous");
    // 64 MiB, or 67,108,864 bytes: large enough to tell a download stopped early from one that ran
    // to its end.
    const qint64 huge = qint64(64) << 20;
    const qint64 limit = HTTPSocket::kDefaultMaxReplyBytes;
    QTest::newRow("https, length announced") << true << true << huge << false;
    // With no length announced, the socket can notice the excess only by counting bytes as they
    // arrive.
    QTest::newRow("https, body ends at the close") << true << false << huge << false;
    QTest::newRow("http, body ends at the close") << false << false << huge << false;
    // Together with the last row this pins the boundary: the limit itself is still a page, one
    // byte more is an error.
    QTest::newRow("one byte past the limit") << true << true << limit + 1 << false;
    QTest::newRow("synchronous post") << true << false << huge << true;
    QTest::newRow("exactly the limit is a page") << true << false << limit << false;
}

void TestSockets::replyPastItsLimitIsAnError()
{
    QFETCH(bool, secure);
    QFETCH(bool, announceLength);
    QFETCH(qint64, size);
    QFETCH(bool, synchronous);
    const qint64 limit = HTTPSocket::kDefaultMaxReplyBytes;
    FakeVendorService* service = secure ? mHttps : mHttp;
    // The size covers the whole body, the "<reply>" prefix included; the row at exactly the limit
    // compares the received length with it.
    service->setReply(QStringLiteral("/Large"), ScriptedReply::large("<reply>", size, 'x', announceLength));
    std::unique_ptr<HTTPSocket> socket;
    if (secure)
        socket = std::make_unique<ProxyAwareHTTPSecureSocket>();
    else
        socket = std::make_unique<ProxyAwareHTTPSocket>();
    QCOMPARE(socket->MaxReplyBytes(), limit);
    SocketEvents events(socket.get());
    const QString url = service->url(QStringLiteral("/Large"));
    if (synchronous) {
        QCOMPARE(socket->Post(url, kPatienceMs / 1000), QString());
        QCOMPARE(events.events.size(), 1);
    } else {
        socket->Post(url);
        QVERIFY(events.waitFor(1, kPatienceMs));
    }
    // Only the row at exactly the limit comes this way. It must yield the complete body, and the
    // error checks below don't apply to it.
    if (size <= limit) {
        QVERIFY2(events.events[0].page, qPrintable(events.events[0].message));
        QCOMPARE(events.events[0].content.size(), size);
        return;
    }
    QVERIFY(!events.events[0].page);
    QCOMPARE(events.events[0].code, int(HTTPSocket::kReplyTooLarge));
    QCOMPARE(socket->LastErrorCode(), int(HTTPSocket::kReplyTooLarge));
    // The part received before the stop is not kept, so a caller can't take a truncated reply for
    // a whole one.
    QVERIFY(socket->LastContent().isEmpty());
    QVERIFY(!socket->IsBusy());
    QVERIFY(events.stillAfter(300));
    // Stopped while the body came, not once it was all there.
    if (size > 8 * limit)
        QVERIFY2(service->generatedBytesSent() < size / 2, qPrintable(QString::number(service->generatedBytesSent())));
}

void TestSockets::requestEventsInOrder_data()
{
    QTest::addColumn<bool>("secure");
    QTest::addColumn<QString>("reply"); // "page", "large" (past the limit) or "refused"
    QTest::addColumn<QStringList>("expected");
    const QStringList page{QStringLiteral("Connected"), QStringLiteral("HeadersReceived 500"),
                           QStringLiteral("DownloadComplete"), QStringLiteral("PageReceived 500")};
    QTest::newRow("https page") << true << QStringLiteral("page") << page;
    QTest::newRow("http page") << false << QStringLiteral("page") << page;
    // The headers announce no length, so they are reported as usual and the error comes only while
    // the body is read. DownloadComplete must not appear. 109 is the number behind kReplyTooLarge,
    // so renumbering the codes fails here.
    QTest::newRow("https reply past the limit")
        << true << QStringLiteral("large")
        << QStringList{QStringLiteral("Connected"), QStringLiteral("HeadersReceived 200"), QStringLiteral("Error 109")};
    // No connection came about, so Connected must be missing too; 102 is the number behind
    // kLostConnection.
    QTest::newRow("refused connection") << true << QStringLiteral("refused")
                                        << QStringList{QStringLiteral("Error 102")};
}

void TestSockets::requestEventsInOrder()
{
    QFETCH(bool, secure);
    QFETCH(QString, reply);
    QFETCH(QStringList, expected);
    FakeVendorService* service = secure ? mHttps : mHttp;
    // 8 MiB without an announced length is past the default limit. The other rows script a
    // 100,000-byte page with status 500; the refused row never asks for it, as its URL is replaced
    // below.
    service->setReply(QStringLiteral("/Events"), reply == QLatin1String("large")
                                                     ? ScriptedReply::large("", qint64(8) << 20, 'x', false)
                                                     : ScriptedReply::page(500, QByteArray(100000, 'y')));
    QString url = service->url(QStringLiteral("/Events"));
    // Made for each row, not just the refused one, so that it outlives the request sent further
    // down.
    const ClosedPort closed;
    if (reply == QLatin1String("refused")) {
        QVERIFY(closed.port() != 0);
        url = QStringLiteral("https://127.0.0.1:%1/Events").arg(closed.port());
    }
    std::unique_ptr<HTTPSocket> socket;
    if (secure)
        socket = std::make_unique<ProxyAwareHTTPSecureSocket>();
    else
        socket = std::make_unique<ProxyAwareHTTPSocket>();
    QStringList seen;
    bool ended = false;
    HTTPSocket* s = socket.get();
    // The socket is the context object and lives in this thread, so each lambda runs at the moment
    // of the signal and the list keeps the order in which they were raised.
    connect(s, &HTTPSocket::Connected, s, [&] { seen << QStringLiteral("Connected"); });
    connect(s, &HTTPSocket::HeadersReceived, s,
            [&](int status, const HTTPSocket::Headers&) { seen << QStringLiteral("HeadersReceived %1").arg(status); });
    connect(s, &HTTPSocket::DownloadComplete, s, [&] { seen << QStringLiteral("DownloadComplete"); });
    connect(s, &HTTPSocket::PageReceived, s,
            [&](const QString&, int status, const HTTPSocket::Headers&, const QByteArray&) {
                seen << QStringLiteral("PageReceived %1").arg(status);
                // Only PageReceived and Error end a request; the other signals are steps on the
                // way and must not stop the wait.
                ended = true;
            });
    connect(s, &HTTPSocket::Error, s, [&](int code, const QString&) {
        seen << QStringLiteral("Error %1").arg(code);
        ended = true;
    });
    socket->Get(url);
    QVERIFY(waitUntil([&] { return ended; }, kPatienceMs));
    QTest::qWait(200); // nothing may follow the outcome
    QCOMPARE(seen, expected);

    // A second request on the same socket (a connection Qt may reuse) raises its own events again.
    if (reply == QLatin1String("page")) {
        // Both are cleared before the Get, or the wait would return at once on the first request's
        // result. The connections made above stay in force, so the events are recorded again
        // without reconnecting.
        seen.clear();
        ended = false;
        socket->Get(url);
        QVERIFY(waitUntil([&] { return ended; }, kPatienceMs));
        QCOMPARE(seen, expected);
    }
}

// Runs the tests under a QCoreApplication: they need an event loop for the network but no display.
QTEST_GUILESS_MAIN(TestSockets)
#include "tst_sockets.moc"
