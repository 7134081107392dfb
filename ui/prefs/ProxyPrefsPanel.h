#pragma once
// The "Proxy" page: the HTTP proxy's address, port, user name and password, and a button that tries the values
// being edited in the proxy test window before they are saved. The password lives in the credential store,
// never written into the preferences file; one that an older version left there is moved into the store when the
// store takes it, and otherwise stays there (a note says so) without keeping OK from saving the other values.
#include "ui/prefs/PrefsInterface.h"

#include <QWidget>
#include <functional>
#include <optional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class ProxyPrefsPanel : public QWidget, public PrefsInterface {
public:
    // Shows the proxy test window modally over the given window; the proxy-aware sockets it uses read the values
    // in place at that moment.
    using ProxyTestRunner = std::function<void(QWidget* over)>;

    explicit ProxyPrefsPanel(QWidget* parent = nullptr);

    static QString kEncryptionNote();
    static QString kIfAuth();
    static QString kItemName();
    static QString kProxyAddress();
    static QString kProxyInfo();
    static QString kProxyPassword();
    static QString kProxyPort();
    static QString kProxySettings();
    static QString kProxyUsername();
    static QString kTestProxy();
    static QString kTooltip();
    static QString kBadPort();
    static QString kPasswordNotSaved();
    static QString kPasswordNotFound();
    static QString kPasswordUnreadable();
    static QString kPasswordNotMoved();

    // Test seam: what Test Proxy runs instead of the proxy test window (nullptr: the window).
    static void setProxyTestRunner(ProxyTestRunner runner);

    // The port a field's text stands for: blank is 0 (the sockets then use their default); a text that is not a
    // whole number from 1 to 65535 has none.
    static std::optional<qint32> PortFromText(const QString& text);

    void Activate() override {}
    PreferencesWindowToolbarButton* GetToolbarButton() override { return mToolbarButton.get(); }
    void Initialize(DisplayPreferences& preferences) override;
    bool PrepareSave() override;
    void SavePreferences(DisplayPreferences& preferences) override;
    QWidget* Control() override { return this; }

    void PushButton1_Action();

    QLabel* StaticText7 = nullptr;
    QGroupBox* GroupBox1 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* StaticText2 = nullptr;
    QLineEdit* tfProxyAddress = nullptr;
    QLabel* StaticText1 = nullptr;
    QLineEdit* tfProxyPort = nullptr;
    QLabel* StaticText6 = nullptr;
    QLabel* StaticText4 = nullptr;
    QLineEdit* tfProxyUsername = nullptr;
    QLabel* StaticText5 = nullptr;
    QLineEdit* tfProxyPassword = nullptr;
    QLabel* lblPasswordNote = nullptr;
    QPushButton* PushButton1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    // Where the password shown in the field came from.
    enum class PasswordSource { Store, OldPreference, NotFound, Unavailable };

    void CreateControls();
    // The port field's value, or none after telling the user why it is refused.
    std::optional<qint32> CheckedPort();
    // Writes the trimmed password field into the credential store; false after telling the user why not.
    bool WritePassword();
    // Address, port and user name as typed, into the preferences (the password goes to the credential store).
    void PutTypedValues(DisplayPreferences& preferences, qint32 port) const;
    void RunProxyTest(DisplayPreferences& preferences, qint32 port);

    std::unique_ptr<PreferencesWindowToolbarButton> mToolbarButton;
    PasswordSource mPasswordSource = PasswordSource::NotFound;
    QString mShownPassword;
    // The password shown comes from the old preference and the store cannot take it now: OK leaves it there.
    bool mOldPasswordStays = false;
};
