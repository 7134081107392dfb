// The sockets through a real squid with Basic authentication on loopback, to the fake vendor service (HTTPS
// through a CONNECT tunnel, plain HTTP forwarded): right credentials pass, wrong ones are answered once and then
// end in the proxy's 407 page, the password comes from the credential store before the old preference, user names
// and passwords beyond ASCII reach the proxy as UTF-8, and the credentials never reach the vendor's server.
#include "net/ProxyAwareSockets.h"
#include "tests/net/ProxyPrefsFixture.h"
#include "tests/net/SocketEvents.h"
#include "tests/support/NetTestBench.h"
#include "tests/support/SquidProxy.h"

#include <QNetworkAccessManager>
#include <QtTest>

using namespace TestSupport;

namespace {
const QString kUser = QStringLiteral("proxyuser");
const QString kPassword = QStringLiteral("proxy pass+1");
// Users beyond ASCII: Latin-1 letters only (which Qt would send as single Latin-1 bytes), and letters beyond
// Latin-1 (which Qt would send as "?").
const QString kLatin1User = QStringLiteral("jürgen");
const QString kLatin1Password = QStringLiteral("Pässwörd");
const QString kWideUser = QStringLiteral("Zoë-用户");
const QString kWidePassword = QStringLiteral("Pässwörd ✓ 密码");
}

class TestProxyAuth : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void rightCredentialsPass_data();
    void rightCredentialsPass();
    void wrongPasswordIsAnsweredOnceThen407_data();
    void wrongPasswordIsAnsweredOnceThen407();
    void passwordSource_data();
    void passwordSource();
    void changedSettingsApplyToTheNextRequest_data();
    void changedSettingsApplyToTheNextRequest();

private:
    bool haveStore() const { return mHaveKeyring; }
    void setProxy(const QString& user, const QString& prefPassword)
    {
        mFixture->setProxy(QStringLiteral("127.0.0.1"), mSquid.port(), user, prefPassword);
    }
    // Sends one request over the transport ("http": the plain socket configured then Get; "https": the secure
    // socket's Post) and returns the events it raised.
    SocketEvents* send(ProxyAwareSocket* socket, const QString& transport, const QString& path);

    NetTestBench mBench;
    SquidProxy mSquid;
    FakeVendorService* mHttps = nullptr;
    FakeVendorService* mHttp = nullptr;
    std::unique_ptr<ProxyPrefsFixture> mFixture;
    bool mHaveKeyring = false;
    std::vector<std::unique_ptr<SocketEvents>> mEvents;
};

void TestProxyAuth::initTestCase()
{
    QVERIFY2(mBench.start(), qPrintable(mBench.errorText()));
    mHttps = mBench.https.get();
    mHttp = mBench.http.get();
    mHttps->setReply(QStringLiteral("/EmailService/Emailer.ashx"), ScriptedReply::page(200, "Failure: Key cannot be null."));
    mHttp->setReply(QStringLiteral("/GetStandards.ashx"), ScriptedReply::page(200, "<standardSets></standardSets>"));
    QVERIFY2(mSquid.start({{kUser, kPassword}, {kLatin1User, kLatin1Password}, {kWideUser, kWidePassword}}),
             qPrintable(mSquid.errorText()));
    mHaveKeyring = ProxyPrefsFixture::useOwnKeyring();
}

void TestProxyAuth::cleanupTestCase()
{
    mSquid.stop();
    if (haveStore())
        CredentialStore::Remove(CredentialStore::ProxyPasswordKey());
    mBench.stop();
}

void TestProxyAuth::init()
{
    mFixture = std::make_unique<ProxyPrefsFixture>();
    mBench.reset();
    QVERIFY(mSquid.markLog());
    if (haveStore())
        CredentialStore::Remove(CredentialStore::ProxyPasswordKey());
}

void TestProxyAuth::cleanup()
{
    mEvents.clear();
    mFixture.reset();
}

SocketEvents* TestProxyAuth::send(ProxyAwareSocket* socket, const QString& transport, const QString& path)
{
    mEvents.push_back(std::make_unique<SocketEvents>(socket));
    if (transport == QLatin1String("http")) {
        auto* plain = static_cast<ProxyAwareHTTPSocket*>(socket);
        plain->ConfigureProxy();
        plain->Get(mHttp->url(path));
    } else {
        auto* secure = static_cast<ProxyAwareHTTPSecureSocket*>(socket);
        secure->SetFormData({{QStringLiteral("from"), QStringLiteral("a+b@example.org")}});
        secure->Post(mHttps->url(path));
    }
    return mEvents.back().get();
}

namespace {
std::unique_ptr<ProxyAwareSocket> makeSocket(const QString& transport)
{
    if (transport == QLatin1String("http"))
        return std::make_unique<ProxyAwareHTTPSocket>();
    return std::make_unique<ProxyAwareHTTPSecureSocket>();
}

void addTransports()
{
    QTest::addColumn<QString>("transport");
    QTest::newRow("http") << QStringLiteral("http");
    QTest::newRow("https") << QStringLiteral("https");
}
} // namespace

void TestProxyAuth::rightCredentialsPass_data()
{
    // squid checks the apr1 hash of the UTF-8 bytes: credentials beyond ASCII pass only when sent as UTF-8.
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    for (const QString& transport : {QStringLiteral("http"), QStringLiteral("https")}) {
        QTest::addRow("%s, ASCII", qPrintable(transport)) << transport << kUser << kPassword;
        QTest::addRow("%s, Latin-1 letters", qPrintable(transport)) << transport << kLatin1User << kLatin1Password;
        QTest::addRow("%s, beyond Latin-1", qPrintable(transport)) << transport << kWideUser << kWidePassword;
    }
}

void TestProxyAuth::rightCredentialsPass()
{
    QFETCH(QString, transport);
    QFETCH(QString, user);
    QFETCH(QString, password);
    setProxy(user, password);
    const auto socket = makeSocket(transport);
    const QString path = transport == QLatin1String("http") ? QStringLiteral("/GetStandards.ashx")
                                                            : QStringLiteral("/EmailService/Emailer.ashx");
    SocketEvents* events = send(socket.get(), transport, path);
    QVERIFY(events->waitFor(1, kPatienceMs));
    QVERIFY2(events->events[0].page, qPrintable(events->events[0].message));
    QCOMPARE(events->events[0].status, 200);
    QCOMPARE(socket->Manager()->proxy().type(), QNetworkProxy::HttpProxy);
    // Qt answered the proxy's challenge with the credentials on the proxy; ours was not needed.
    QVERIFY(!socket->ProxyAuthenticationAttempted());
    QVERIFY(events->stillAfter(200));

    FakeVendorService& server = transport == QLatin1String("http") ? *mHttp : *mHttps;
    QCOMPARE(server.requests().size(), 1);
    const RecordedRequest request = server.requests().first();
    QVERIFY(!request.hasHeader("Proxy-Authorization"));
    QVERIFY(!request.body.contains(password.toUtf8()));
    // The request went through the proxy as the user (squid logs the name's UTF-8 bytes percent-encoded, in
    // lower case); over HTTPS as the user's tunnel to the service, logged when it closes.
    const QString loggedUser = QString::fromLatin1(QUrl::toPercentEncoding(user)).toLower();
    const QString logged =
        transport == QLatin1String("https")
            ? QStringLiteral("connect localhost:%1 %2").arg(mHttps->port()).arg(loggedUser)
            : QStringLiteral("get http://localhost:%1/getstandards.ashx %2").arg(mHttp->port()).arg(loggedUser);
    QVERIFY2(waitUntil([&] { return mSquid.accessLog().toLower().contains(logged); }, kPatienceMs),
             qPrintable(mSquid.accessLog()));
    if (transport == QLatin1String("https"))
        QCOMPARE(request.formValue(QStringLiteral("from")), QStringLiteral("a+b@example.org"));
}

void TestProxyAuth::wrongPasswordIsAnsweredOnceThen407_data() { addTransports(); }

void TestProxyAuth::wrongPasswordIsAnsweredOnceThen407()
{
    QFETCH(QString, transport);
    setProxy(kUser, QStringLiteral("wrong"));
    const auto socket = makeSocket(transport);
    SocketEvents* events = send(socket.get(), transport, QStringLiteral("/EmailService/Emailer.ashx"));
    QVERIFY(events->waitFor(1, kPatienceMs));
    QVERIFY2(events->events[0].page, qPrintable(events->events[0].message));
    QCOMPARE(events->events[0].status, 407);
    QVERIFY(socket->ProxyAuthenticationAttempted());
    QVERIFY(events->stillAfter(300));
    QVERIFY(mHttp->requests().isEmpty());
    QVERIFY(mHttps->requests().isEmpty());
    // The proxy saw no endless retries: the request without credentials, Qt's answer and our one answer. The
    // log is settled first: squid may write the last refusal's line after the client has it.
    QVERIFY(mSquid.settleLog());
    const int firstRound = mSquid.deniedCount();
    QVERIFY2(firstRound >= 2 && firstRound <= 3, qPrintable(mSquid.accessLog()));

    // A second request on the same socket is not answered again: it ends in 407 with fewer challenges.
    QVERIFY(mSquid.markLog());
    SocketEvents* again = send(socket.get(), transport, QStringLiteral("/EmailService/Emailer.ashx"));
    QVERIFY(again->waitFor(1, kPatienceMs));
    QCOMPARE(again->events[0].status, 407);
    QVERIFY(mSquid.settleLog());
    QVERIFY2(mSquid.deniedCount() >= 1, qPrintable(mSquid.accessLog()));
    QVERIFY2(mSquid.deniedCount() < firstRound, qPrintable(mSquid.accessLog()));
}

void TestProxyAuth::passwordSource_data()
{
    QTest::addColumn<QString>("stored"); // null: no entry in the credential store
    QTest::addColumn<QString>("preference"); // null: no such preference
    QTest::addColumn<int>("status");
    QTest::newRow("store wins over an old preference") << kPassword << QStringLiteral("wrong") << 200;
    QTest::newRow("store trimmed") << (QStringLiteral("  ") + kPassword + QStringLiteral(" ")) << QString() << 200;
    QTest::newRow("no entry: old preference") << QString() << kPassword << 200;
    QTest::newRow("wrong entry is not rescued by the preference") << QStringLiteral("wrong") << kPassword << 407;
    QTest::newRow("no password anywhere") << QString() << QString() << 407;
}

void TestProxyAuth::passwordSource()
{
    if (!haveStore())
        QSKIP("needs the D-Bus session with a keyring that scripts/test.sh starts");
    QFETCH(QString, stored);
    QFETCH(QString, preference);
    QFETCH(int, status);
    setProxy(kUser, preference);
    if (!stored.isNull())
        QVERIFY(CredentialStore::Write(CredentialStore::ProxyPasswordKey(), stored).found());
    ProxyAwareHTTPSecureSocket socket;
    SocketEvents* events = send(&socket, QStringLiteral("https"), QStringLiteral("/EmailService/Emailer.ashx"));
    QVERIFY(events->waitFor(1, kPatienceMs));
    QVERIFY2(events->events[0].page, qPrintable(events->events[0].message));
    QCOMPARE(events->events[0].status, status);
}

void TestProxyAuth::changedSettingsApplyToTheNextRequest_data()
{
    QTest::addColumn<QString>("transport");
    QTest::addColumn<QString>("newPassword"); // null: the password removed
    for (const QString& transport : {QStringLiteral("http"), QStringLiteral("https")}) {
        QTest::addRow("%s, password changed", qPrintable(transport)) << transport << QStringLiteral("changed");
        QTest::addRow("%s, password removed", qPrintable(transport)) << transport << QString();
    }
}

void TestProxyAuth::changedSettingsApplyToTheNextRequest()
{
    // One socket, reused (as a window's socket is): credentials that passed once are not kept after the user
    // changed them, and a removed proxy address means a direct request.
    QFETCH(QString, transport);
    QFETCH(QString, newPassword);
    const QString path = transport == QLatin1String("http") ? QStringLiteral("/GetStandards.ashx")
                                                            : QStringLiteral("/EmailService/Emailer.ashx");
    FakeVendorService& server = transport == QLatin1String("http") ? *mHttp : *mHttps;
    const auto socket = makeSocket(transport);
    setProxy(kUser, kPassword);
    SocketEvents* first = send(socket.get(), transport, path);
    QVERIFY(first->waitFor(1, kPatienceMs));
    QCOMPARE(first->events[0].status, 200);

    if (newPassword.isNull())
        mFixture->prefs.DeletePref(QStringLiteral("HTTPProxyPassword"));
    else
        mFixture->prefs.SetString(QStringLiteral("HTTPProxyPassword"), newPassword);
    SocketEvents* second = send(socket.get(), transport, path);
    QVERIFY(second->waitFor(1, kPatienceMs));
    QVERIFY2(second->events[0].page, qPrintable(second->events[0].message));
    QCOMPARE(second->events[0].status, 407);
    QCOMPARE(server.requests().size(), 1);

    QVERIFY(mSquid.markLog());
    mFixture->prefs.SetString(QStringLiteral("HTTPProxyAddress"), QStringLiteral("  "));
    SocketEvents* third = send(socket.get(), transport, path);
    QVERIFY(third->waitFor(1, kPatienceMs));
    QCOMPARE(third->events[0].status, 200);
    QCOMPARE(server.requests().size(), 2);
    QCOMPARE(socket->Manager()->proxy().type(), QNetworkProxy::NoProxy);
    QVERIFY(mSquid.settleLog());
    QVERIFY2(mSquid.accessLog().trimmed().isEmpty(), qPrintable(mSquid.accessLog()));
}

QTEST_GUILESS_MAIN(TestProxyAuth)
#include "tst_proxyauth.moc"
