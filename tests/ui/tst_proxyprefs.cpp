// The proxy page against the test session's keyring and a real squid: OK puts the password in the keyring and
// never in the preference file, and the sockets then pass the proxy with it; the port field's checks; Test Proxy
// puts the typed values in place for the test (squid sees them) and puts back exactly what was stored, also when
// the test fails or throws; the move of an old plain-text password; and, in a child without a D-Bus session, a
// keyring that cannot be written keeps the window open for a new password, while an old plain-text password that
// cannot be moved stays where it is and OK saves the rest.
#include "net/ModProxySettings.h"
#include "net/ProxyAwareSockets.h"
#include "platform/CredentialStore.h"
#include "platform/Dialogs.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "tests/net/ProxyPrefsFixture.h"
#include "tests/net/SocketEvents.h"
#include "tests/support/NetTestBench.h"
#include "tests/support/SquidProxy.h"
#include "ui/prefs/PreferencesWindow.h"
#include "ui/prefs/ProxyPrefsPanel.h"
#include "ui/prefs/TSLPrefsPanel.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextStream>
#include <QtTest>

using namespace TestSupport;

namespace {

const QString kUser = QStringLiteral("proxyuser");
const QString kPassword = QStringLiteral("proxy pass+1");
const QString kAddressKey = QStringLiteral("HTTPProxyAddress");
const QString kPortKey = QStringLiteral("HTTPProxyPort");
const QString kUserKey = QStringLiteral("HTTPProxyUsername");
const QString kOldPasswordKey = QStringLiteral("HTTPProxyPassword");

// A preferences window holding only the proxy page, over the fixture's preferences.
struct ProxyWindow {
    std::shared_ptr<ProxyPrefsPanel> panel = std::make_shared<ProxyPrefsPanel>();
    PrefsWindowPackage package;
    std::unique_ptr<PreferencesWindow> window;

    explicit ProxyWindow(DisplayPreferences& prefs) : package(prefs)
    {
        package.AddPanel(panel);
        window = std::make_unique<PreferencesWindow>(package, 0, QString());
        window->show();
    }
    void type(const QString& address, const QString& port, const QString& user, const QString& password)
    {
        panel->tfProxyAddress->setText(address);
        panel->tfProxyPort->setText(port);
        panel->tfProxyUsername->setText(user);
        panel->tfProxyPassword->setText(password);
    }
};

QByteArray fileOf(DisplayPreferences& prefs)
{
    prefs.Save();
    QFile file(prefs.PrefFilePath());
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

CredentialStore::Result keyringPassword() { return CredentialStore::Read(CredentialStore::ProxyPasswordKey()); }

} // namespace

class TestProxyPrefs : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void okPutsThePasswordInTheKeyringOnly();
    void ports_data();
    void ports();
    void testProxyPutsBackWhatWasStored_data();
    void testProxyPutsBackWhatWasStored();
    void missingPasswordIsPointedOutAndKept();
    void oldPasswordMovesOnce_data();
    void oldPasswordMovesOnce();
    void noKeyringKeepsTheWindowOpenAndThePassword();
    void noKeyringLeavesAnOldPasswordWhereItIs();

private:
    Dialogs::RecordingDialogs& dialogs() { return **mDialogs; }
    void needKeyring()
    {
        if (!mHaveKeyring)
            QSKIP("needs the D-Bus session with a keyring that scripts/test.sh starts");
    }
    // A real request through the proxy as the settings in place say; its status (0: no page).
    int requestThroughProxy()
    {
        ProxyAwareHTTPSocket socket;
        SocketEvents events(&socket);
        socket.ConfigureProxy();
        socket.Get(mBench.http->url(QStringLiteral("/GetStandards.ashx")));
        if (!events.waitFor(1, kPatienceMs) || !events.events[0].page)
            return 0;
        return events.events[0].status;
    }

    NetTestBench mBench;
    SquidProxy mSquid;
    std::unique_ptr<ProxyPrefsFixture> mFixture;
    std::unique_ptr<Dialogs::ScopedRecordingDialogs> mDialogs;
    bool mHaveKeyring = false;
};

void TestProxyPrefs::initTestCase()
{
    QVERIFY2(mBench.start(), qPrintable(mBench.errorText()));
    mBench.http->setReply(QStringLiteral("/GetStandards.ashx"), ScriptedReply::page(200, "<standardSets></standardSets>"));
    QVERIFY2(mSquid.start(kUser, kPassword), qPrintable(mSquid.errorText()));
    mHaveKeyring = ProxyPrefsFixture::useOwnKeyring();
}

void TestProxyPrefs::cleanupTestCase()
{
    ProxyPrefsPanel::setProxyTestRunner(nullptr);
    mSquid.stop();
    if (mHaveKeyring)
        CredentialStore::Remove(CredentialStore::ProxyPasswordKey());
    mBench.stop();
}

void TestProxyPrefs::init()
{
    mFixture = std::make_unique<ProxyPrefsFixture>();
    mDialogs = std::make_unique<Dialogs::ScopedRecordingDialogs>();
    if (mHaveKeyring)
        CredentialStore::Remove(CredentialStore::ProxyPasswordKey());
}

void TestProxyPrefs::cleanup()
{
    ProxyPrefsPanel::setProxyTestRunner(nullptr);
    mDialogs.reset();
    mFixture.reset();
}

void TestProxyPrefs::okPutsThePasswordInTheKeyringOnly()
{
    needKeyring();
    DisplayPreferences& prefs = mFixture->prefs;
    prefs.SetString(kOldPasswordKey, QStringLiteral("plain-old-secret"));
    ProxyWindow w(prefs);
    // The old preference is shown while the keyring holds nothing, and never in clear.
    QCOMPARE(w.panel->tfProxyPassword->text(), QStringLiteral("plain-old-secret"));
    QCOMPARE(w.panel->tfProxyPassword->echoMode(), QLineEdit::Password);
    w.type(QStringLiteral("  127.0.0.1 "), QString::number(mSquid.port()), QStringLiteral(" ") + kUser,
           kPassword + QStringLiteral(" "));
    w.window->cmdOK->click();
    QVERIFY(!w.window->isVisible());
    QVERIFY(dialogs().shown.isEmpty());

    QCOMPARE(prefs.GetString(kAddressKey, QString()), QStringLiteral("127.0.0.1"));
    QCOMPARE(prefs.GetInteger(kPortKey, 0), qint32(mSquid.port()));
    QCOMPARE(prefs.GetString(kUserKey, QString()), kUser);
    QCOMPARE(prefs.GetType(kOldPasswordKey), 0);
    const QByteArray file = fileOf(prefs);
    QVERIFY(!file.isEmpty());
    QVERIFY(!file.contains(kPassword.toUtf8()));
    QVERIFY(!file.contains("plain-old-secret"));
    const CredentialStore::Result stored = keyringPassword();
    QVERIFY2(stored.found(), qPrintable(stored.message));
    QCOMPARE(stored.secret, kPassword);
    // The sockets pass the proxy with it.
    QCOMPARE(requestThroughProxy(), 200);
}

void TestProxyPrefs::ports_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("stored"); // -1: refused, the stored 8080 stays
    QTest::addColumn<QString>("shownAgain");
    QTest::newRow("blank") << QString() << 0 << QString();
    QTest::newRow("0") << QStringLiteral("0") << -1 << QString();
    QTest::newRow("3128 between spaces") << QStringLiteral(" 3128 ") << 3128 << QStringLiteral("3128");
    QTest::newRow("65535") << QStringLiteral("65535") << 65535 << QStringLiteral("65535");
    QTest::newRow("65536") << QStringLiteral("65536") << -1 << QString();
    QTest::newRow("-1") << QStringLiteral("-1") << -1 << QString();
    QTest::newRow("abc") << QStringLiteral("abc") << -1 << QString();
    QTest::newRow("3128abc") << QStringLiteral("3128abc") << -1 << QString();
}

void TestProxyPrefs::ports()
{
    QFETCH(QString, typed);
    QFETCH(int, stored);
    QFETCH(QString, shownAgain);
    DisplayPreferences& prefs = mFixture->prefs;
    prefs.SetInteger(kPortKey, 8080);
    {
        ProxyWindow w(prefs);
        QCOMPARE(w.panel->tfProxyPort->text(), QStringLiteral("8080"));
        w.panel->tfProxyPort->setText(typed);
        w.window->cmdOK->click();
        if (stored < 0) {
            // Refused in the panel: the window stays open with the message, nothing is stored.
            QVERIFY(w.window->isVisible());
            QCOMPARE(dialogs().shown.size(), qsizetype(1));
            QCOMPARE(dialogs().shown.first().message.message, ProxyPrefsPanel::kBadPort());
            QCOMPARE(prefs.GetInteger(kPortKey, 0), 8080);
            return;
        }
        QVERIFY(!w.window->isVisible());
        QCOMPARE(prefs.GetInteger(kPortKey, -1), stored);
    }
    ProxyWindow again(prefs);
    QCOMPARE(again.panel->tfProxyPort->text(), shownAgain);
}

void TestProxyPrefs::testProxyPutsBackWhatWasStored_data()
{
    QTest::addColumn<QString>("test"); // what the test window does
    QTest::addColumn<QString>("storedPassword"); // null: no entry
    QTest::addColumn<bool>("okAfterwards");
    QTest::newRow("passes, then Cancel") << QStringLiteral("squid") << QStringLiteral("stored pass") << false;
    QTest::newRow("passes, no entry before, then Cancel") << QStringLiteral("squid") << QString() << false;
    QTest::newRow("window throws, then Cancel") << QStringLiteral("throw") << QStringLiteral("stored pass") << false;
    QTest::newRow("window fails to show, then Cancel") << QStringLiteral("nothing") << QString() << false;
    QTest::newRow("passes, then OK") << QStringLiteral("squid") << QStringLiteral("stored pass") << true;
}

void TestProxyPrefs::testProxyPutsBackWhatWasStored()
{
    needKeyring();
    QFETCH(QString, test);
    QFETCH(QString, storedPassword);
    QFETCH(bool, okAfterwards);
    DisplayPreferences& prefs = mFixture->prefs;
    // Before: an address with spaces around it, no port, a user name.
    prefs.SetString(kAddressKey, QStringLiteral(" 10.9.8.7 "));
    prefs.SetString(kUserKey, QStringLiteral("someone"));
    if (!storedPassword.isNull())
        QVERIFY(CredentialStore::Write(CredentialStore::ProxyPasswordKey(), storedPassword).found());

    ModProxySettings::Settings during;
    int status = -1;
    QWidget* shownOver = nullptr;
    ProxyPrefsPanel::setProxyTestRunner([&](QWidget* over) {
        shownOver = over;
        during = ModProxySettings::Read();
        if (test == QLatin1String("squid"))
            status = requestThroughProxy();
        else if (test == QLatin1String("throw"))
            throw std::runtime_error("the test window broke");
    });
    ProxyWindow w(prefs);
    w.type(QStringLiteral(" 127.0.0.1"), QString::number(mSquid.port()), kUser, kPassword);
    w.panel->PushButton1->click();

    QCOMPARE(shownOver, static_cast<QWidget*>(w.window.get()));
    QCOMPARE(during.address, QStringLiteral("127.0.0.1"));
    QCOMPARE(during.port, qint32(mSquid.port()));
    QCOMPARE(during.userName, kUser);
    QCOMPARE(during.password, kPassword);
    if (test == QLatin1String("squid"))
        QCOMPARE(status, 200);
    // Exactly what was there before, and the fields keep what was typed.
    QCOMPARE(prefs.GetString(kAddressKey, QString()), QStringLiteral(" 10.9.8.7 "));
    QCOMPARE(prefs.GetType(kPortKey), 0);
    QCOMPARE(prefs.GetString(kUserKey, QString()), QStringLiteral("someone"));
    const CredentialStore::Result after = keyringPassword();
    QCOMPARE(after.found(), !storedPassword.isNull());
    QCOMPARE(after.secret, storedPassword.isNull() ? QString() : storedPassword);
    QCOMPARE(w.panel->tfProxyAddress->text(), QStringLiteral(" 127.0.0.1"));
    QCOMPARE(w.panel->tfProxyPassword->text(), kPassword);

    (okAfterwards ? w.window->cmdOK : w.window->cmdCancel)->click();
    if (okAfterwards) {
        QCOMPARE(prefs.GetString(kAddressKey, QString()), QStringLiteral("127.0.0.1"));
        QCOMPARE(keyringPassword().secret, kPassword);
    } else {
        QCOMPARE(prefs.GetString(kAddressKey, QString()), QStringLiteral(" 10.9.8.7 "));
        QCOMPARE(prefs.GetType(kPortKey), 0);
        QCOMPARE(keyringPassword().found(), !storedPassword.isNull());
    }
}

void TestProxyPrefs::missingPasswordIsPointedOutAndKept()
{
    needKeyring();
    // With a user name but no password anywhere (as a locked keyring answers), the page says so, and OK with
    // the field left empty writes no empty password over one the keyring may still hold.
    DisplayPreferences& prefs = mFixture->prefs;
    prefs.SetString(kUserKey, kUser);
    ProxyWindow w(prefs);
    QVERIFY(w.panel->lblPasswordNote->isVisible());
    QCOMPARE(w.panel->lblPasswordNote->text(), ProxyPrefsPanel::kPasswordNotFound());
    w.window->cmdOK->click();
    QVERIFY(!w.window->isVisible());
    QCOMPARE(keyringPassword().outcome, CredentialStore::Outcome::NotFound);
}

void TestProxyPrefs::oldPasswordMovesOnce_data()
{
    QTest::addColumn<QString>("inStore"); // null: no entry before
    QTest::addColumn<QString>("expected");
    QTest::newRow("no entry: the old password moves") << QString() << QStringLiteral("legacy secret");
    QTest::newRow("an entry wins; the old one goes") << QStringLiteral("newer") << QStringLiteral("newer");
}

void TestProxyPrefs::oldPasswordMovesOnce()
{
    needKeyring();
    QFETCH(QString, inStore);
    QFETCH(QString, expected);
    if (!inStore.isNull())
        QVERIFY(CredentialStore::Write(CredentialStore::ProxyPasswordKey(), inStore).found());
    DisplayPreferences& prefs = mFixture->prefs;
    prefs.SetString(kOldPasswordKey, QStringLiteral("legacy secret"));
    QVERIFY(fileOf(prefs).contains("legacy secret"));

    QVERIFY(ModProxySettings::MoveOldPasswordToCredentialStore(prefs));
    QCOMPARE(keyringPassword().secret, expected);
    QCOMPARE(prefs.GetType(kOldPasswordKey), 0);
    // Rewritten at once, not only when the run ends.
    QFile file(prefs.PrefFilePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains("legacy secret"));
    QVERIFY(!prefs.IsDirty());

    // Once: a later start finds nothing to move and leaves the keyring alone.
    QVERIFY(CredentialStore::Write(CredentialStore::ProxyPasswordKey(), QStringLiteral("changed later")).found());
    QVERIFY(!ModProxySettings::MoveOldPasswordToCredentialStore(prefs));
    QCOMPARE(keyringPassword().secret, QStringLiteral("changed later"));
}

namespace {

// The child's side of noKeyringKeepsTheWindowOpenAndThePassword: no D-Bus session, so no keyring answers.
int childWithoutKeyring(const QString& secret)
{
    ProxyPrefsFixture fixture;
    Dialogs::ScopedRecordingDialogs dialogs;
    DisplayPreferences& prefs = fixture.prefs;
    QStringList out;
    prefs.SetString(kOldPasswordKey, QStringLiteral("old-plain"));
    out << (ModProxySettings::MoveOldPasswordToCredentialStore(prefs) ? QStringLiteral("moved") : QStringLiteral("kept"));
    prefs.DeletePref(kOldPasswordKey);
    {
        // The keyring cannot be read: the page says so, and OK without a new password saves the rest.
        ProxyWindow w(prefs);
        out << (w.panel->lblPasswordNote->text() == ProxyPrefsPanel::kPasswordUnreadable() ? QStringLiteral("note") : QStringLiteral("no-note"));
        w.type(QStringLiteral("127.0.0.1"), QStringLiteral("3128"), kUser, QString());
        w.window->cmdOK->click();
        out << (w.window->isVisible() ? QStringLiteral("open") : QStringLiteral("closed")) << QString::number(dialogs->shown.size());
    }
    bool shown = false;
    ProxyPrefsPanel::setProxyTestRunner([&](QWidget*) { shown = true; });
    {
        // A new password cannot be stored: the message, the window stays open, nothing saved.
        ProxyWindow w(prefs);
        w.type(QStringLiteral("10.0.0.1"), QStringLiteral("8080"), kUser, secret);
        w.window->cmdOK->click();
        out << (w.window->isVisible() ? QStringLiteral("open") : QStringLiteral("closed")) << prefs.GetString(kAddressKey, QString());
        out << (dialogs->shown.last().message.message == ProxyPrefsPanel::kPasswordNotSaved() ? QStringLiteral("told") : QStringLiteral("silent"));
        // Nor can a test put it in place: told again, and the test window is not shown.
        w.panel->PushButton1->click();
        out << (shown ? QStringLiteral("tested") : QStringLiteral("not-tested")) << QString::number(dialogs->shown.size());
        out << prefs.GetString(kAddressKey, QString());
    }
    ProxyPrefsPanel::setProxyTestRunner(nullptr);
    prefs.Save();
    QTextStream(stdout) << out.join(QLatin1Char(' ')) << Qt::endl;
    return 0;
}

} // namespace

void TestProxyPrefs::noKeyringKeepsTheWindowOpenAndThePassword()
{
    QTemporaryDir home;
    const QString secret = QStringLiteral("never-in-a-file-0815");
    QCOMPARE(TestSupport::runWithoutSession(home.path(), {QStringLiteral("--no-keyring"), secret}, 60000),
             QStringLiteral("kept note closed 0 open 127.0.0.1 told not-tested 2 127.0.0.1"));
    const QString holder = TestSupport::fileHolding(home.path(), secret.toUtf8());
    QVERIFY2(holder.isEmpty(), qPrintable(holder));
}

namespace {

// The child's side of noKeyringLeavesAnOldPasswordWhereItIs: no D-Bus session, and a password an older version
// left in the preference file.
int childWithOldPasswordWithoutKeyring(const QString& oldSecret)
{
    ProxyPrefsFixture fixture;
    Dialogs::ScopedRecordingDialogs dialogs;
    DisplayPreferences& prefs = fixture.prefs;
    prefs.SetString(kAddressKey, QStringLiteral("127.0.0.1"));
    prefs.SetInteger(kPortKey, 3128);
    prefs.SetString(kUserKey, kUser);
    prefs.SetString(kOldPasswordKey, oldSecret);
    prefs.Save();
    QStringList out;
    // The start-up move finds no keyring.
    out << (ModProxySettings::MoveOldPasswordToCredentialStore(prefs) ? QStringLiteral("moved")
                                                                      : QStringLiteral("kept"));
    {
        // The real window's two pages. Only the other page's option changes; the password is left as shown.
        auto misc = std::make_shared<TSLPrefsPanel>();
        auto proxy = std::make_shared<ProxyPrefsPanel>();
        PrefsWindowPackage package(prefs);
        package.AddPanel(misc);
        package.AddPanel(proxy);
        PreferencesWindow window(package, 0, QString());
        window.show();
        out << (proxy->tfProxyPassword->text() == oldSecret ? QStringLiteral("shown") : QStringLiteral("not-shown"));
        out << (!proxy->lblPasswordNote->isHidden()
                        && proxy->lblPasswordNote->text() == ProxyPrefsPanel::kPasswordNotMoved()
                    ? QStringLiteral("noted")
                    : QStringLiteral("not-noted"));
        misc->cbAllowRenumbering->setChecked(true);
        proxy->tfProxyPort->setText(QStringLiteral("8080"));
        window.cmdOK->click();
        out << (window.isVisible() ? QStringLiteral("open") : QStringLiteral("closed"))
            << QString::number(dialogs->shown.size());
        out << (prefs.GetBoolean(QStringLiteral("AllowCustomNumbering"), false) ? QStringLiteral("custom")
                                                                                : QStringLiteral("plain"));
        out << QString::number(prefs.GetInteger(kPortKey, 0));
    }
    // The old password stays where it was, and the sockets still find it there.
    out << (prefs.GetString(kOldPasswordKey, QString()) == oldSecret ? QStringLiteral("stays")
                                                                     : QStringLiteral("gone"));
    out << (ModProxySettings::ReadPassword(&prefs) == oldSecret ? QStringLiteral("used") : QStringLiteral("unused"));
    {
        // A newly typed password still cannot be stored: the window stays open and nothing is saved.
        ProxyWindow w(prefs);
        w.panel->tfProxyPassword->setText(QStringLiteral("brand-new"));
        w.panel->tfProxyPort->setText(QStringLiteral("9090"));
        const qsizetype before = dialogs->shown.size();
        w.window->cmdOK->click();
        out << (w.window->isVisible() ? QStringLiteral("open") : QStringLiteral("closed"));
        out << (dialogs->shown.size() == before + 1
                        && dialogs->shown.last().message.message == ProxyPrefsPanel::kPasswordNotSaved()
                    ? QStringLiteral("told")
                    : QStringLiteral("silent"));
        out << QString::number(prefs.GetInteger(kPortKey, 0));
    }
    out << (prefs.GetString(kOldPasswordKey, QString()) == oldSecret ? QStringLiteral("stays")
                                                                     : QStringLiteral("gone"));
    // Still in the preference file, where the start-up move finds it next time.
    out << (fileOf(prefs).contains(oldSecret.toUtf8()) ? QStringLiteral("in-file") : QStringLiteral("not-in-file"));
    QTextStream(stdout) << out.join(QLatin1Char(' ')) << Qt::endl;
    return 0;
}

} // namespace

void TestProxyPrefs::noKeyringLeavesAnOldPasswordWhereItIs()
{
    QTemporaryDir home;
    const QString secret = QStringLiteral("old-plain-4711");
    QCOMPARE(TestSupport::runWithoutSession(home.path(), {QStringLiteral("--old-password"), secret}, 60000),
             QStringLiteral("kept shown noted closed 0 custom 8080 stays used open told 8080 stays in-file"));
    // Nowhere else: no plain-file fallback of the keyring.
    const QString holder = TestSupport::fileHolding(home.path(), secret.toUtf8());
    QVERIFY2(holder.isEmpty(), qPrintable(holder));
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--no-keyring") == 0)
        return childWithoutKeyring(QString::fromLocal8Bit(argv[2]));
    if (argc == 3 && qstrcmp(argv[1], "--old-password") == 0)
        return childWithOldPasswordWithoutKeyring(QString::fromLocal8Bit(argv[2]));
    TestProxyPrefs test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_proxyprefs.moc"
