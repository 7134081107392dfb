#pragma once
// The dialog in which the user sends a request to the maker's support: address (OK is enabled only for a valid
// trimmed address), request type, free text, an optional attachment (a regular file of at most 1,048,576 bytes)
// and "Send me a copy". OK posts the request (net/ModSupportRequest.h) through emailSocket; while it is outstanding
// every input is disabled and the dialog refuses to close. The request ends in its reply, a socket error, or
// TimeoutTimer: 60 s without progress (each progress event restarts it). After "Success" the address and the copy
// choice are stored in "ErrorReportingPrefs" and the dialog closes; otherwise it says what failed and stays open.
// However steadily it progresses, a request ends after 10 minutes in all (the socket's total limit), with the time-out
// message too.
//
// Usage: ContactSupportWindow window(QString(), this); ModWindow::MoveWindowToBeOnParentWindow(&window, this);
//        window.exec();
#include <QDialog>
#include <QString>
#include <memory>

class ProxyAwareHTTPSecureSocket;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTimer;
class XMLPreferences;

class ContactSupportWindow : public QDialog {
    Q_OBJECT
public:
    // startLocation: the tag of the request type to preselect ("reportbug"); empty for the first.
    explicit ContactSupportWindow(const QString& startLocation = QString(), QWidget* parent = nullptr);
    ~ContactSupportWindow() override;

    // Composes and posts the request (OK).
    void SendMessage();
    bool IsRunning() const { return mIsRunning; }
    // The attached file's path; empty for none.
    QString Attachment() const { return mAttachment; }

    // Closing is refused while a request is outstanding (close box, Escape, Cancel alike).
    void reject() override;

    static QString kTitle();
    static QString kYourEmail();
    static QString kContent();
    static QString kAdditionalInfo();
    static QString kAttachment();
    static QString kSendCopy();
    static QString kProxyTest();
    static QString kSupportRequest();
    static QString kReportABug();
    static QString kCalibrationLevels();
    static QString kAnyFile();
    static QString kSelectFileToAttach();
    static QString kPleaseSelectSmallerFile();
    static QString kAttachmentError();
    static QString kMessageSent();
    static QString kMessageFailed();
    static QString kTimeoutError();

    QLabel* StaticText2 = nullptr;
    QLineEdit* tfEmailAddress = nullptr;
    QLabel* StaticText1 = nullptr;
    QComboBox* pupContent = nullptr; // each row's data is its tag
    QLabel* StaticText3 = nullptr;
    QPlainTextEdit* taAdditionalInfo = nullptr;
    QLabel* StaticText4 = nullptr;
    QLineEdit* tfAttachmentName = nullptr;
    QPushButton* btnAttach = nullptr;
    QCheckBox* cbSendCopy = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnProxyTest = nullptr;
    ProxyAwareHTTPSecureSocket* emailSocket = nullptr;
    // Single shot, 60 s; restarted by every progress of the request (tests may shorten it with setInterval).
    QTimer* TimeoutTimer = nullptr;

private:
    void CreateControls();
    void Event_Open();
    void SetAttachment(const QString& path);
    void SetSending(bool sending);

    void tfEmailAddress_TextChange();
    void btnOk_Action();
    void btnCancel_Action();
    void btnAttach_Action();
    void btnProxyTest_Action();
    void emailSocket_PageReceived(int httpStatus, const QByteArray& content);
    void emailSocket_Error(int code);
    void emailSocket_Progress();
    void TimeoutTimer_Action();

    QString mAttachment;
    std::unique_ptr<XMLPreferences> mErrorPrefs;
    bool mIsRunning = false;
    bool mWaitCursor = false;
    QString mStartLocation;
};
