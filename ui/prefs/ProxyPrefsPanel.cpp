#include "ui/prefs/ProxyPrefsPanel.h"

#include "base/ModDebugLog.h"
#include "platform/CredentialStore.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "prefs/DisplayPreferences.h"
#include "shell/ModWindow.h"
#include "shell/UIUtility.h"

#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

// The icons are compiled into this static library; registering them by hand keeps the linker from dropping them.
// Outside any namespace: Q_INIT_RESOURCE declares the resource's initialiser where it stands.
static QString prefsIcon(const char* name)
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(prefs);
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/prefs/%1.png").arg(QLatin1StringView(name));
}


namespace {

constexpr int kTextKind = 8;

QLabel* makeLabel(QWidget* parent, const char* name, const QString& text, const QRect& geometry, bool wrap)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    label->setGeometry(geometry);
    return label;
}

QLineEdit* makeField(QWidget* parent, const char* name, const QRect& geometry)
{
    auto* field = new QLineEdit(parent);
    field->setObjectName(QLatin1String(name));
    field->setGeometry(geometry);
    return field;
}

} // namespace

ProxyPrefsPanel::ProxyPrefsPanel(QWidget* parent) : QWidget(parent)
{
    mToolbarButton = std::make_unique<PreferencesWindowToolbarButton>(
        kItemName(), QStringLiteral("ProxyPreferencesToolbarButton"), prefsIcon("ProxyPreferencesToolbarButton"),
        kTooltip());
    mToolbarButton->setToolButtonStyle(PreferencesWindowToolbarButton::kToggleStyle);
    CreateControls();
}

void ProxyPrefsPanel::CreateControls()
{
    setObjectName(QStringLiteral("ProxyPrefsPanel"));
    setFixedSize(460, 280);
    const QFont systemFont = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    setFont(systemFont);

    StaticText7 = makeLabel(this, "StaticText7", kEncryptionNote(), QRect(10, 2, 440, 34), true);
    StaticText7->setAttribute(Qt::WA_TranslucentBackground);
    GroupBox1 = new QGroupBox(kProxySettings(), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(10, 38, 440, 240);
    // The caption's face; the controls inside keep the system face.
    GroupBox1->setFont(UIUtility::LayoutFont(QStringLiteral("Segoe UI"), 12));

    StaticText3 = makeLabel(GroupBox1, "StaticText3", kProxyInfo(), QRect(12, 22, 416, 34), true);
    StaticText2 = makeLabel(GroupBox1, "StaticText2", kProxyAddress(), QRect(12, 58, 130, 22), false);
    tfProxyAddress = makeField(GroupBox1, "tfProxyAddress", QRect(150, 58, 171, 22));
    StaticText1 = makeLabel(GroupBox1, "StaticText1", kProxyPort(), QRect(12, 84, 130, 22), false);
    tfProxyPort = makeField(GroupBox1, "tfProxyPort", QRect(150, 84, 56, 22));
    StaticText6 = makeLabel(GroupBox1, "StaticText6", kIfAuth(), QRect(12, 110, 416, 20), false);
    StaticText4 = makeLabel(GroupBox1, "StaticText4", kProxyUsername(), QRect(12, 132, 130, 22), false);
    tfProxyUsername = makeField(GroupBox1, "tfProxyUsername", QRect(150, 132, 171, 22));
    StaticText5 = makeLabel(GroupBox1, "StaticText5", kProxyPassword(), QRect(12, 158, 130, 22), false);
    tfProxyPassword = makeField(GroupBox1, "tfProxyPassword", QRect(150, 158, 171, 22));
    tfProxyPassword->setEchoMode(QLineEdit::Password);
    lblPasswordNote = makeLabel(GroupBox1, "lblPasswordNote", QString(), QRect(12, 182, 416, 30), true);
    lblPasswordNote->hide();
    PushButton1 = new QPushButton(kTestProxy(), GroupBox1);
    PushButton1->setObjectName(QStringLiteral("PushButton1"));
    PushButton1->setGeometry(170, 214, 100, 20);
    PushButton1->setAutoDefault(false);
    PushButton1->setFont(UIUtility::LayoutFont(QStringLiteral("Segoe UI"), 12));
    for (QWidget* control : std::initializer_list<QWidget*>{StaticText3, StaticText2, tfProxyAddress, StaticText1,
                                                            tfProxyPort, StaticText6, StaticText4, tfProxyUsername,
                                                            StaticText5, tfProxyPassword, lblPasswordNote})
        control->setFont(systemFont);
    setTabOrder(tfProxyAddress, tfProxyPort);
    setTabOrder(tfProxyPort, tfProxyUsername);
    setTabOrder(tfProxyUsername, tfProxyPassword);
    setTabOrder(tfProxyPassword, PushButton1);
    connect(PushButton1, &QPushButton::clicked, this,
            Guard::wrap("PushButton1_Action", [this] { PushButton1_Action(); }));
}

void ProxyPrefsPanel::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    ModWindow::FixPushButtonHeights(this);
}

std::optional<qint32> ProxyPrefsPanel::PortFromText(const QString& text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return 0;
    bool ok = false;
    const int port = trimmed.toInt(&ok, 10);
    if (!ok || port < 1 || port > 65535)
        return std::nullopt;
    return port;
}

std::optional<qint32> ProxyPrefsPanel::CheckedPort()
{
    const std::optional<qint32> port = PortFromText(tfProxyPort->text());
    if (!port) {
        Dialogs::inform(window(), kProxySettings(), kBadPort(), QString(), Dialogs::Icon::Caution);
        tfProxyPort->setFocus();
        tfProxyPort->selectAll();
    }
    return port;
}

void ProxyPrefsPanel::Initialize(DisplayPreferences& preferences)
{
    tfProxyAddress->setText(preferences.GetString(QStringLiteral("HTTPProxyAddress"), QString()));
    const qint32 port = preferences.GetInteger(QStringLiteral("HTTPProxyPort"), 0);
    tfProxyPort->setText(port == 0 ? QString() : QString::number(port));
    tfProxyUsername->setText(preferences.GetString(QStringLiteral("HTTPProxyUsername"), QString()));

    const CredentialStore::Result stored = CredentialStore::Read(CredentialStore::ProxyPasswordKey());
    const QString oldKey = QStringLiteral("HTTPProxyPassword");
    const QString old = preferences.GetType(oldKey) == kTextKind ? preferences.GetString(oldKey, QString()) : QString();
    QString note;
    if (stored.found()) {
        mPasswordSource = PasswordSource::Store;
        mShownPassword = stored.secret;
    } else if (!old.isEmpty()) {
        mPasswordSource = PasswordSource::OldPreference;
        mShownPassword = old;
        // The start-up move found no keyring either: the password stays in the file until a later start.
        if (stored.outcome == CredentialStore::Outcome::Unavailable) {
            mOldPasswordStays = true;
            note = kPasswordNotMoved();
        }
    } else if (stored.outcome == CredentialStore::Outcome::NotFound) {
        // A locked keyring answers "not found" too: an expected password that is missing is pointed out.
        mPasswordSource = PasswordSource::NotFound;
        if (!tfProxyUsername->text().trimmed().isEmpty())
            note = kPasswordNotFound();
    } else {
        mPasswordSource = PasswordSource::Unavailable;
        ModDebugLog::DebugMessage(QStringLiteral("Proxy password not read: %1").arg(stored.message), 1);
        note = kPasswordUnreadable();
    }
    tfProxyPassword->setText(mShownPassword);
    lblPasswordNote->setText(note);
    lblPasswordNote->setVisible(!note.isEmpty());
}

bool ProxyPrefsPanel::WritePassword()
{
    const QString password = tfProxyPassword->text().trimmed();
    const CredentialStore::Result written = CredentialStore::Write(CredentialStore::ProxyPasswordKey(), password);
    if (written.found())
        return true;
    Dialogs::inform(window(), kProxySettings(), kPasswordNotSaved(), written.message, Dialogs::Icon::Stop);
    return false;
}

bool ProxyPrefsPanel::PrepareSave()
{
    if (!CheckedPort())
        return false;
    // A password that could not be read and was not retyped is left as it is in the store, so a locked or
    // missing keyring never turns into an empty password.
    const QString password = tfProxyPassword->text().trimmed();
    const bool unchanged = password == mShownPassword.trimmed();
    if (unchanged && mPasswordSource != PasswordSource::OldPreference)
        return true;
    if (unchanged) {
        // One found only in the old preference is moved into the store when the store takes it. Otherwise it
        // stays where it is (the sockets still read it there, the start-up move tries again) and the other
        // values are saved all the same: only a password the user typed must not be lost.
        if (mOldPasswordStays)
            return true;
        const CredentialStore::Result written = CredentialStore::Write(CredentialStore::ProxyPasswordKey(), password);
        if (!written.found()) {
            ModDebugLog::DebugMessage(QStringLiteral("Proxy password not moved: %1").arg(written.message), 1);
            mOldPasswordStays = true;
            Dialogs::inform(window(), kProxySettings(), kPasswordNotMoved(), written.message, Dialogs::Icon::Caution);
            return true;
        }
    } else if (!WritePassword()) {
        return false;
    }
    mPasswordSource = PasswordSource::Store;
    mOldPasswordStays = false;
    mShownPassword = password;
    return true;
}

void ProxyPrefsPanel::PutTypedValues(DisplayPreferences& preferences, qint32 port) const
{
    preferences.SetString(QStringLiteral("HTTPProxyAddress"), tfProxyAddress->text().trimmed());
    preferences.SetInteger(QStringLiteral("HTTPProxyPort"), port);
    preferences.SetString(QStringLiteral("HTTPProxyUsername"), tfProxyUsername->text().trimmed());
}

void ProxyPrefsPanel::SavePreferences(DisplayPreferences& preferences)
{
    PutTypedValues(preferences, PortFromText(tfProxyPort->text()).value_or(0));
    // The password is in the credential store now (PrepareSave); a copy in the file would outlive it. An old
    // password that could not be moved is the only copy, and stays.
    if (!mOldPasswordStays)
        preferences.DeletePref(QStringLiteral("HTTPProxyPassword"));
}
