/*
 * Sends a plain request and then a secure one, and turns the sockets' signals into coloured ovals,
 * stored result texts and a final message. The handlers set their check's done flag, colour and
 * text; a regular reply or error leads on to the secure check, whose handlers call DoFinalCheck,
 * which acts once both flags are set. The ovals' fill colours double as the pass or fail record
 * that is read back at the end. mClosing has to be set before the sockets are closed, because it
 * makes the error handlers and StartSecureCheck ignore what comes afterwards.
 */
#include "ui/support/ProxyTestWindow.h"

#include "base/MachineSettings.h"
#include "base/ModDebugLog.h"
#include "net/ModNetworkPresence.h"
#include "net/ProxyAwareSockets.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "shell/ModWindow.h"
#include "shell/Strings.h"
#include "shell/UIUtility.h"
#include "ui/support/Oval.h"
#include "ui/support/ProgressWheel.h"
#include "ui/support/ProxyErrorWindow.h"

#include <QEvent>
#include <QLabel>
#include <QPushButton>

namespace {
// One allowance for both checks and the pause between them: a regular check that fails after 25 s
// leaves the secure request about 4 s.
constexpr int kMasterTimeoutMs = 30000;
constexpr int kSecureCheckDelayMs = 1000;
constexpr int kButtonsLeft = 20; // where the wheel stands, and Show Errors once the wheel is gone
// Each check only looks for one text in its reply and shows the reply when the text is missing. The test host's
// listing of standards sets and a proxy's error page are a few kilobytes; these leave ample room and keep a
// server or proxy that sends without end from filling memory.
constexpr qint64 kMaxRegularReplyBytes = 4 * 1024 * 1024;
constexpr qint64 kMaxSecureReplyBytes = 1024 * 1024;
} // namespace

QString ProxyTestWindow::kTitle() { return Loc::text("ProxyTestWindow.kTitle", QStringLiteral("Proxy Test")); }
QString ProxyTestWindow::kRegularCommunication()
{
    return Loc::text("ProxyTestWindow.kRegularCommunication", QStringLiteral("Regular communication"));
}
QString ProxyTestWindow::kEncryptedCommunication()
{
    return Loc::text("ProxyTestWindow.kEncryptedCommunication", QStringLiteral("Encrypted communication"));
}
QString ProxyTestWindow::kTesting() { return Loc::text("ProxyTestWindow.kTesting", QStringLiteral("Testing...")); }
QString ProxyTestWindow::kShowErrors()
{
    return Loc::text("ProxyTestWindow.kShowErrors", QStringLiteral("Show Errors"));
}
QString ProxyTestWindow::kAllTestsSuccessful()
{
    return Loc::text("ProxyTestWindow.kAllTestsSuccessful",
                     QStringLiteral("All tests were successful.  Your Internet connection is properly configured to "
                                    "connect with Korvath web services."));
}
QString ProxyTestWindow::kThereWereProblems()
{
    return Loc::text("ProxyTestWindow.kThereWereProblems",
                     QStringLiteral("There were problems connecting to Korvath web services.  Press the 'Show "
                                    "Errors' button to get more details."));
}
QString ProxyTestWindow::kNotConnectedToNetwork()
{
    return Loc::text("ProxyTestWindow.kNotConnectedToNetwork",
                     QStringLiteral("You are not connected to a network.  Please connect to an Internet-connected "
                                    "network, close this window, try again."));
}
QString ProxyTestWindow::kAuthenticationRequired()
{
    return Loc::text("ProxyTestWindow.kAuthenticationRequired",
                     QStringLiteral("(Skelda received a message indicating authentication is required)"));
}
QString ProxyTestWindow::kInvalidProxySettingsError()
{
    return Loc::text("ProxyTestWindow.kInvalidProxySettingsError",
                     QStringLiteral("(Skelda was unable to authenticate with your proxy server.  Your settings were "
                                    "likely improperly entered)"));
}
// ErrorText fills in %ERRORCODE%, so a translation has to keep that placeholder as it is.
QString ProxyTestWindow::kReceivedErrorCode()
{
    return Loc::text("ProxyTestWindow.kReceivedErrorCode",
                     QStringLiteral("(Skelda received no response but instead received error code: %ERRORCODE%)"));
}
QString ProxyTestWindow::kUnableToResolveAddress()
{
    return Loc::text("ProxyTestWindow.kUnableToResolveAddress",
                     QStringLiteral("(Skelda was unable to resolve the server's address.  This is because your "
                                    "Internet connection is improperly configured or is not connected)"));
}
QString ProxyTestWindow::kRegularTimeout()
{
    return Loc::text("ProxyTestWindow.kRegularTimeout",
                     QStringLiteral("(The attempt to connect to the regular socket timed out)"));
}
QString ProxyTestWindow::kSecureTimeout()
{
    return Loc::text("ProxyTestWindow.kSecureTimeout",
                     QStringLiteral("(The attempt to connect to the secure socket timed out)"));
}

QString ProxyTestWindow::RegularURL()
{
    return QStringLiteral("http://%1/GetStandards.ashx").arg(MachineSettings::TestServicesHost());
}

QString ProxyTestWindow::SecureURL()
{
    return QStringLiteral("https://%1/EmailService/Emailer.ashx").arg(MachineSettings::WebServicesHost());
}

// The sockets come first because CreateControls connects their signals. They are given their reply
// limits here but their proxy settings only in Event_Activate, so making the window sends nothing.
ProxyTestWindow::ProxyTestWindow(QWidget* parent, DisplayPreferences* preferences) : QDialog(parent)
{
    sktSecure = new ProxyAwareHTTPSecureSocket(this, preferences);
    sktSecure->setObjectName(QStringLiteral("sktSecure"));
    sktSecure->SetMaxReplyBytes(kMaxSecureReplyBytes);
    sktRegular = new ProxyAwareHTTPSocket(this, preferences);
    sktRegular->setObjectName(QStringLiteral("sktRegular"));
    sktRegular->SetMaxReplyBytes(kMaxRegularReplyBytes);
    CreateControls();
    Event_Open();
}

ProxyTestWindow::~ProxyTestWindow()
{
    // No event of a socket may reach a half-destroyed window.
    mClosing = true;
    // The sockets are children of the window and are deleted by the base destructor, after this
    // class's own members are gone. Closing them here happens while the members their handlers use
    // still exist.
    sktRegular->Close();
    sktSecure->Close();
}

void ProxyTestWindow::CreateControls()
{
    setObjectName(QStringLiteral("ProxyTestWindow"));
    setWindowTitle(kTitle());
    setModal(true);
    setFixedSize(280, 186);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(UIUtility::LayoutFont(QStringLiteral("Segoe UI"), 12));

    ovalRegular = new Oval(this);
    ovalRegular->setObjectName(QStringLiteral("ovalRegular"));
    ovalRegular->setGeometry(20, 20, 20, 20);
    ovalRegular->SetFillColor(kTestingColor());

    StaticText1 = new QLabel(kRegularCommunication(), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setGeometry(52, 20, 208, 20);

    StaticText2 = new QLabel(kEncryptedCommunication(), this);
    StaticText2->setObjectName(QStringLiteral("StaticText2"));
    StaticText2->setTextFormat(Qt::PlainText);
    StaticText2->setGeometry(52, 52, 208, 20);

    pwTesting = new ProgressWheel(this);
    pwTesting->setObjectName(QStringLiteral("pwTesting"));
    pwTesting->setGeometry(kButtonsLeft, 150, 16, 16);

    btnOk = new QPushButton(Strings::Common::kOk(), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(180, 146, 80, 22);
    btnOk->setAutoDefault(false);
    btnOk->setDefault(false);

    ovalSecure = new Oval(this);
    ovalSecure->setObjectName(QStringLiteral("ovalSecure"));
    ovalSecure->setGeometry(20, 52, 20, 20);
    ovalSecure->SetFillColor(kTestingColor());

    lblTesting = new QLabel(kTesting(), this);
    lblTesting->setObjectName(QStringLiteral("lblTesting"));
    lblTesting->setTextFormat(Qt::PlainText);
    lblTesting->setWordWrap(true);
    lblTesting->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    lblTesting->setGeometry(20, 84, 240, 54);

    btnShowErrors = new QPushButton(kShowErrors(), this);
    btnShowErrors->setObjectName(QStringLiteral("btnShowErrors"));
    // This place, to the right of the wheel, is provisional: DoFinalCheck moves the button to the
    // left edge before showing it.
    btnShowErrors->setGeometry(72, 146, 96, 22);
    btnShowErrors->setAutoDefault(false);
    btnShowErrors->hide();

    MasterTimeout = new QTimer(this);
    MasterTimeout->setObjectName(QStringLiteral("MasterTimeout"));
    MasterTimeout->setSingleShot(true);
    MasterTimeout->setInterval(kMasterTimeoutMs);
    MasterTimeout->start();

    SecureCheckDelay = new QTimer(this);
    SecureCheckDelay->setObjectName(QStringLiteral("SecureCheckDelay"));
    SecureCheckDelay->setSingleShot(true);
    // Not started here: sktRegular_Error starts it, while a regular reply goes on to the secure
    // check without a pause.
    SecureCheckDelay->setInterval(kSecureCheckDelayMs);

    // The address, status and headers are dropped, as a check is judged by its reply's text alone:
    // a page without the expected text fails whatever its status code.
    connect(sktRegular, &HTTPSocket::PageReceived, this,
            Guard::wrap("sktRegular_PageReceived", [this](const QString&, int, const HTTPSocket::Headers&,
                                                         const QByteArray& content) {
                sktRegular_PageReceived(content);
            }));
    connect(sktRegular, &HTTPSocket::Error, this,
            Guard::wrap("sktRegular_Error", [this](int code, const QString&) { sktRegular_Error(code); }));
    connect(sktRegular, &HTTPSocket::AuthenticationRequired, this,
            Guard::wrap("sktRegular_AuthenticationRequired", [this] { sktRegular_AuthenticationRequired(); }));
    connect(sktSecure, &HTTPSocket::PageReceived, this,
            Guard::wrap("sktSecure_PageReceived", [this](const QString&, int, const HTTPSocket::Headers&,
                                                        const QByteArray& content) {
                sktSecure_PageReceived(content);
            }));
    connect(sktSecure, &HTTPSocket::Error, this,
            Guard::wrap("sktSecure_Error", [this](int code, const QString&) { sktSecure_Error(code); }));
    connect(sktSecure, &HTTPSocket::AuthenticationRequired, this,
            Guard::wrap("sktSecure_AuthenticationRequired", [this] { sktSecure_AuthenticationRequired(); }));
    // The secure request's other events are only logged.
    const auto logOn = [this](auto signal, const char* where, const char* message, qint32 level) {
        // The signals differ in their parameters, so the signal is taken as auto and the slot uses
        // none of its arguments. Capturing the message as a bare pointer is enough because the
        // callers pass string literals, which last as long as the program.
        connect(sktSecure, signal, this, Guard::wrap(where, [message, level] {
                    ModDebugLog::DebugMessage(QString::fromLatin1(message), level);
                }));
    };
    logOn(&HTTPSocket::Connected, "sktSecure_Connected", "Secure.Connected", 5);
    logOn(&HTTPSocket::HeadersReceived, "sktSecure_HeadersReceived", "Secure.HeadersReceived", 1);
    logOn(&HTTPSocket::ReceiveProgress, "sktSecure_ReceiveProgress", "Secure.ReceiveProgress", 5);
    logOn(&HTTPSocket::SendProgress, "sktSecure_SendProgress", "Secure.SendProgress", 5);
    logOn(&HTTPSocket::DownloadComplete, "sktSecure_DownloadComplete", "Secure.Downloadcomplete", 5);

    connect(btnOk, &QPushButton::clicked, this, Guard::wrap("btnOk_Action", [this] { btnOk_Action(); }));
    connect(btnShowErrors, &QPushButton::clicked, this,
            Guard::wrap("btnShowErrors_Action", [this] { btnShowErrors_Action(); }));
    connect(MasterTimeout, &QTimer::timeout, this,
            Guard::wrap("MasterTimeout_Action", [this] { MasterTimeout_Action(); }));
    connect(SecureCheckDelay, &QTimer::timeout, this, Guard::wrap("SecureCheckDelay", [this] {
                ModDebugLog::DebugMessage(QStringLiteral("Starting secure check after error..."), 1);
                StartSecureCheck();
            }));
}

// Runs after CreateControls, as it needs the buttons to exist. OK stays disabled until both checks
// have a result; the close box works meanwhile and goes through done().
void ProxyTestWindow::Event_Open()
{
    ModWindow::FixPushButtonHeights(this);
    btnOk->setEnabled(false);
}

bool ProxyTestWindow::event(QEvent* event)
{
    // The base class still gets the event afterwards, so the dialog's normal handling of
    // activation is kept.
    if (event->type() == QEvent::WindowActivate)
        Guard::run("Event_Activate", [this] { Event_Activate(); });
    return QDialog::event(event);
}

void ProxyTestWindow::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // A platform without window activation (offscreen, some window managers) still starts the checks once the
    // window is up.
    QMetaObject::invokeMethod(this, Guard::wrap("Event_Activate", [this] { Event_Activate(); }),
                              Qt::QueuedConnection);
}

// Can be called by each activation and by the queued call from showEvent; the first call does the
// work and later ones return at once.
void ProxyTestWindow::Event_Activate()
{
    if (mFirstActivated)
        return;
    // Set before anything else: closing the message below can activate the window again, and a
    // second pass would configure the sockets and send the regular request anew.
    mFirstActivated = true;
    sktRegular->ConfigureProxy();
    sktSecure->ConfigureProxy(true);

    // Without a network no request is sent. Marking both checks done makes MasterTimeout_Action
    // and Event_CancelClose return early later on. DoFinalCheck is not called, so Show Errors
    // stays hidden and both result texts stay empty.
    if (!ModNetworkPresence::IsConnected()) {
        ovalRegular->SetFillColor(kFailedColor());
        ovalSecure->SetFillColor(kFailedColor());
        mDoneRegular = true;
        mDoneSecure = true;
        pwTesting->hide();
        lblTesting->hide();
        Dialogs::inform(this, QString(), kNotConnectedToNetwork(), QString(), Dialogs::Icon::Caution);
        btnOk->setEnabled(true);
        return;
    }
    CheckerThread_Run();
}

// The regular GET is asynchronous, so it goes out from the window's own thread, where its socket lives.
void ProxyTestWindow::CheckerThread_Run() { sktRegular->Get(RegularURL()); }

// Judges the regular reply and then starts the secure check whether it passed or failed, since
// each check has its own light and the final message needs both.
void ProxyTestWindow::sktRegular_PageReceived(const QByteArray& content)
{
    ModDebugLog::DebugMessage(QStringLiteral("PageReceived Regular"), 1);
    mDoneRegular = true;
    // The whole body is kept, not just the verdict: when the expected text is missing, this is
    // what Show Errors displays.
    mRegularResult = QString::fromUtf8(content);
    if (mRegularResult.contains(QLatin1StringView("<standardSets>"))) {
        ovalRegular->SetFillColor(kPassedColor());
    } else {
        ovalRegular->SetFillColor(kFailedColor());
        // If credentials were already offered to the proxy and the expected page still did not
        // come, the reply is replaced by a text that points to the proxy settings.
        if (sktRegular->ProxyAuthenticationAttempted())
            mRegularResult = kInvalidProxySettingsError();
    }
    ModDebugLog::DebugMessage(QStringLiteral("Starting secure check..."), 1);
    StartSecureCheck();
}

void ProxyTestWindow::sktRegular_Error(int code)
{
    // Closing the sockets may itself report an error. Returning here keeps a timeout text already
    // stored and does not start the delay timer again.
    if (mClosing)
        return;
    mDoneRegular = true;
    ovalRegular->SetFillColor(kFailedColor());
    mRegularResult = ErrorText(code);
    // The secure check follows a second later; the window keeps answering meanwhile.
    SecureCheckDelay->start();
}

void ProxyTestWindow::sktRegular_AuthenticationRequired()
{
    mDoneRegular = true;
    ovalRegular->SetFillColor(kFailedColor());
    mRegularResult = kAuthenticationRequired();
}

// Reached directly from a regular reply, or from SecureCheckDelay after a regular error. The
// mClosing test keeps a late call from opening a new request once the window is closing or the
// time is up.
void ProxyTestWindow::StartSecureCheck()
{
    if (mClosing)
        return;
    sktSecure->Get(SecureURL());
}

void ProxyTestWindow::sktSecure_PageReceived(const QByteArray& content)
{
    ModDebugLog::DebugMessage(QStringLiteral("PageReceived Secure"), 5);
    mDoneSecure = true;
    mSecureResult = QString::fromUtf8(content);
    // The request carries no parameters, so this complaint about a missing key is the good answer:
    // it shows that the request got through to the service and that its reply came back.
    if (mSecureResult.contains(QLatin1StringView("Failure: Key cannot be null."))) {
        ovalSecure->SetFillColor(kPassedColor());
        // The one place where mSuccess becomes true; nothing resets it, so it holds for the life
        // of the window.
        mSuccess = true;
    } else {
        ovalSecure->SetFillColor(kFailedColor());
        if (sktSecure->ProxyAuthenticationAttempted())
            mSecureResult = kInvalidProxySettingsError();
    }
    DoFinalCheck();
}

void ProxyTestWindow::sktSecure_Error(int code)
{
    // After a timeout or a close, the result has been settled or is no longer wanted, so an error
    // from the closed socket must not replace it.
    if (mClosing)
        return;
    ModDebugLog::DebugMessage(QStringLiteral("Secure.Error"), 5);
    mDoneSecure = true;
    ovalSecure->SetFillColor(kFailedColor());
    mSecureResult = ErrorText(code);
    DoFinalCheck();
}

void ProxyTestWindow::sktSecure_AuthenticationRequired()
{
    mDoneSecure = true;
    ovalSecure->SetFillColor(kFailedColor());
    mSecureResult = kAuthenticationRequired();
    DoFinalCheck();
}

// A failed name lookup gets a sentence of its own because the user can act on it; other codes are
// put into the general text, so that 54 gives "... received error code: 54)".
QString ProxyTestWindow::ErrorText(int code)
{
    if (code == HTTPSocket::kNameResolutionError)
        return kUnableToResolveAddress();
    return kReceivedErrorCode().replace(QLatin1StringView("%ERRORCODE%"), QString::number(code));
}

void ProxyTestWindow::MasterTimeout_Action()
{
    // The timer is not stopped when the checks finish normally, so it can still fire while the
    // user reads the outcome; then there is nothing left to do.
    if (mDoneRegular && mDoneSecure)
        return;
    // Only a check without a result is marked as timed out. If the regular check passed and the
    // secure one is still waiting, the first oval stays green and only the second turns red.
    if (!mDoneRegular) {
        mDoneRegular = true;
        ovalRegular->SetFillColor(kFailedColor());
        mRegularResult = kRegularTimeout();
    }
    if (!mDoneSecure) {
        mDoneSecure = true;
        ovalSecure->SetFillColor(kFailedColor());
        mSecureResult = kSecureTimeout();
    }
    // The flag goes up before the sockets close, so an error caused by closing cannot overwrite
    // the timeout texts set above. Both done flags are set by now, so DoFinalCheck goes through to
    // the final message.
    mClosing = true;
    SecureCheckDelay->stop();
    sktRegular->Close();
    sktSecure->Close();
    DoFinalCheck();
}

// Shows the outcome once both checks are done, and returns without effect before that. Success
// needs both ovals green: a red regular check beside a green secure one reports problems here,
// although Success() returns true.
void ProxyTestWindow::DoFinalCheck()
{
    ModDebugLog::DebugMessage(QStringLiteral("DoFinalCheck called"), 1);
    if (!(mDoneRegular && mDoneSecure))
        return;
    btnOk->setEnabled(true);
    pwTesting->hide();
    if (ovalSecure->FillColor() == kPassedColor() && ovalRegular->FillColor() == kPassedColor()) {
        lblTesting->setText(kAllTestsSuccessful());
    } else {
        lblTesting->setText(kThereWereProblems());
        // The wheel has just been hidden, so the button can take its place at x = 20 instead of
        // 72; the vertical position is kept.
        btnShowErrors->move(kButtonsLeft, btnShowErrors->y());
        btnShowErrors->show();
    }
}

// With two failures the windows appear one after the other, because exec() in ShowErrorWindow does
// not return until the first is closed. The words passed are the untranslated ones that
// ProxyErrorWindow recognises.
void ProxyTestWindow::btnShowErrors_Action()
{
    if (ovalRegular->FillColor() == kFailedColor())
        ShowErrorWindow(QStringLiteral("regular"), mRegularResult);
    if (ovalSecure->FillColor() == kFailedColor())
        ShowErrorWindow(QStringLiteral("secure"), mSecureResult);
}

void ProxyTestWindow::ShowErrorWindow(const QString& type, const QString& message)
{
    ProxyErrorWindow window(type, message, this);
    ModWindow::MoveWindowToBeOnParentWindow(&window, this);
    window.exec();
}

void ProxyTestWindow::btnOk_Action() { accept(); }

// accept() and reject() both end up here. The requests are cut off before the base class ends the
// dialog, so no check is still running when the caller's exec() returns.
void ProxyTestWindow::done(int result)
{
    Guard::run("Event_CancelClose", [this] { Event_CancelClose(); });
    QDialog::done(result);
}

// Does nothing when both checks are done. Otherwise mClosing goes up first, and both timers are
// stopped along with the sockets, so neither a timeout nor a delayed secure check can follow the
// close.
void ProxyTestWindow::Event_CancelClose()
{
    if (mDoneRegular && mDoneSecure)
        return;
    mClosing = true;
    MasterTimeout->stop();
    SecureCheckDelay->stop();
    sktSecure->Close();
    sktRegular->Close();
}
