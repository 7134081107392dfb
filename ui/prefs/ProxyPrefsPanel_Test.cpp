// Test Proxy: the values being edited are put in place for the length of the proxy test window, then what was
// stored before is put back exactly, whatever the test does.
#include "ui/prefs/ProxyPrefsPanel.h"

#include "base/ModDebugLog.h"
#include "platform/CredentialStore.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "shell/ModWindow.h"
#include "ui/support/ProxyTestWindow.h"

#include <QLineEdit>

namespace {

constexpr int kIntegerKind = 2;
constexpr int kTextKind = 8;

ProxyPrefsPanel::ProxyTestRunner& testRunner()
{
    static ProxyPrefsPanel::ProxyTestRunner runner;
    return runner;
}

// What the three keys and the password entry held before a test; a key missing (or of another type) before
// is removed again afterwards.
class StoredProxyValues {
public:
    explicit StoredProxyValues(DisplayPreferences& preferences) : mPreferences(preferences)
    {
        mAddress = text(QStringLiteral("HTTPProxyAddress"));
        if (mPreferences.GetType(QStringLiteral("HTTPProxyPort")) == kIntegerKind)
            mPort = mPreferences.GetInteger(QStringLiteral("HTTPProxyPort"), 0);
        mUserName = text(QStringLiteral("HTTPProxyUsername"));
        mPassword = CredentialStore::Read(CredentialStore::ProxyPasswordKey());
    }
    StoredProxyValues(const StoredProxyValues&) = delete;
    StoredProxyValues& operator=(const StoredProxyValues&) = delete;

    ~StoredProxyValues()
    {
        putBack(QStringLiteral("HTTPProxyAddress"), mAddress);
        const QString portKey = QStringLiteral("HTTPProxyPort");
        if (mPort)
            mPreferences.SetInteger(portKey, *mPort);
        else
            mPreferences.DeletePref(portKey);
        putBack(QStringLiteral("HTTPProxyUsername"), mUserName);
        const QString key = CredentialStore::ProxyPasswordKey();
        CredentialStore::Result restored;
        if (mPassword.found())
            restored = CredentialStore::Write(key, mPassword.secret);
        else if (mPassword.outcome == CredentialStore::Outcome::NotFound)
            restored = CredentialStore::Remove(key);
        else
            return; // the store did not answer before the test, so the test wrote nothing there either
        if (!restored.found())
            ModDebugLog::DebugMessage(
                QStringLiteral("Proxy test: the stored proxy password was not put back: %1").arg(restored.message), 1);
    }

private:
    std::optional<QString> text(const QString& key)
    {
        if (mPreferences.GetType(key) != kTextKind)
            return std::nullopt;
        return mPreferences.GetString(key, QString());
    }

    void putBack(const QString& key, const std::optional<QString>& value)
    {
        if (value)
            mPreferences.SetString(key, *value);
        else
            mPreferences.DeletePref(key);
    }

    DisplayPreferences& mPreferences;
    std::optional<QString> mAddress;
    std::optional<qint32> mPort;
    std::optional<QString> mUserName;
    CredentialStore::Result mPassword;
};

} // namespace

void ProxyPrefsPanel::setProxyTestRunner(ProxyTestRunner runner) { testRunner() = std::move(runner); }

void ProxyPrefsPanel::PushButton1_Action()
{
    DisplayPreferences* preferences = AppObject::DisplayPreferences();
    if (!preferences)
        return;
    const std::optional<qint32> port = CheckedPort();
    if (!port)
        return;
    RunProxyTest(*preferences, *port);
}

void ProxyPrefsPanel::RunProxyTest(DisplayPreferences& preferences, qint32 port)
{
    // Declared first, so what it holds goes back even when the test window fails or throws.
    const StoredProxyValues before(preferences);
    PutTypedValues(preferences, port);
    // Without the typed password in the store the test would try the stored one and mislead the user.
    if (!WritePassword())
        return;
    if (const ProxyTestRunner& runner = testRunner()) {
        runner(window());
        return;
    }
    // What the test finds is shown in its own window; it changes nothing stored here.
    ProxyTestWindow test(window());
    ModWindow::MoveWindowToBeOnParentWindow(&test, window());
    test.exec();
}
