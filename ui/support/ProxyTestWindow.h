#pragma once
// Checks, on demand, whether the maker's web services are reached with the proxy settings in force: first the
// regular check (plain HTTP GET of /GetStandards.ashx on the test host), then the secure check (HTTPS GET of
// /EmailService/Emailer.ashx on the web-service host). Each check has an oval that turns from orange to green or
// red; when both are done the window says so and, when one failed, Show Errors opens a ProxyErrorWindow per failed
// check with what it got back. Everything not finished 30 s after the window was made counts as timed out.
//
// Usage (the caller waits until the user closes it; the proxy panel reads Success afterwards):
//     ProxyTestWindow window(this);
//     ModWindow::MoveWindowToBeOnParentWindow(&window, this);
//     window.exec();
//     const bool secureCheckPassed = window.Success();
//
// The checks start when the window is first shown and activated; the proxy settings are read then, from the
// application's DisplayPreferences (and the credential store). Both requests run on the window's own thread.
#include <QColor>
#include <QDialog>
#include <QString>
#include <QTimer>

class DisplayPreferences;
class Oval;
class ProgressWheel;
class ProxyAwareHTTPSecureSocket;
class ProxyAwareHTTPSocket;
class QLabel;
class QPushButton;

class ProxyTestWindow : public QDialog {
    Q_OBJECT
public:
    // preferences: where the sockets read the proxy settings (nullptr: the application's).
    explicit ProxyTestWindow(QWidget* parent = nullptr, DisplayPreferences* preferences = nullptr);
    ~ProxyTestWindow() override;

    // True when the secure check's reply held its expected text, whatever the regular check gave.
    bool Success() const { return mSuccess; }

    static QString kTitle();
    static QString kRegularCommunication();
    static QString kEncryptedCommunication();
    static QString kTesting();
    static QString kShowErrors();
    static QString kAllTestsSuccessful();
    static QString kThereWereProblems();
    static QString kNotConnectedToNetwork();
    static QString kAuthenticationRequired();
    static QString kInvalidProxySettingsError();
    static QString kReceivedErrorCode();
    static QString kUnableToResolveAddress();
    static QString kRegularTimeout();
    static QString kSecureTimeout();

    // The ovals' states.
    static QColor kTestingColor() { return QColor(255, 128, 0); }
    static QColor kPassedColor() { return QColor(0, 255, 0); }
    static QColor kFailedColor() { return QColor(255, 0, 0); }

    // What each check returned (the reply body or the text explaining its failure), as Show Errors shows it.
    QString RegularResult() const { return mRegularResult; }
    QString SecureResult() const { return mSecureResult; }

    // The regular and secure URLs for the current machine settings.
    static QString RegularURL();
    static QString SecureURL();

    ProxyAwareHTTPSecureSocket* sktSecure = nullptr;
    ProxyAwareHTTPSocket* sktRegular = nullptr;
    Oval* ovalRegular = nullptr;
    QLabel* StaticText1 = nullptr;
    QLabel* StaticText2 = nullptr;
    ProgressWheel* pwTesting = nullptr;
    QPushButton* btnOk = nullptr;
    Oval* ovalSecure = nullptr;
    QLabel* lblTesting = nullptr;
    QPushButton* btnShowErrors = nullptr;
    // Single shot, 30 s, running from creation (tests may shorten it with setInterval).
    QTimer* MasterTimeout = nullptr;
    // The pause between a failed regular check and the secure one (1 s), a timer so the window stays responsive.
    QTimer* SecureCheckDelay = nullptr;

protected:
    bool event(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

public:
    // Every way of closing (OK, the close box, Escape) passes here: an unfinished check is cut off first.
    void done(int result) override;


private:
    void CreateControls();
    void Event_Open();
    void Event_Activate();
    void Event_CancelClose();

    void CheckerThread_Run();
    void sktRegular_PageReceived(const QByteArray& content);
    void sktRegular_Error(int code);
    void sktRegular_AuthenticationRequired();
    void sktSecure_PageReceived(const QByteArray& content);
    void sktSecure_Error(int code);
    void sktSecure_AuthenticationRequired();
    void StartSecureCheck();
    void MasterTimeout_Action();
    void btnOk_Action();
    void btnShowErrors_Action();
    void DoFinalCheck();
    void ShowErrorWindow(const QString& type, const QString& message);

    static QString ErrorText(int code);

    bool mFirstActivated = false;
    bool mDoneRegular = false;
    bool mDoneSecure = false;
    bool mClosing = false;
    QString mRegularResult;
    QString mSecureResult;
    bool mSuccess = false;
};
