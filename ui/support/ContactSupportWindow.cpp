/*
 * Builds the support dialog, fills it from stored preferences and handles everything the user does
 * before a request is sent. The constructor sets up the socket, then creates and connects the
 * controls, then loads the saved values, and each step relies on the one before. Edits to the
 * address decide whether OK is enabled, and choosing a file only records its path, which is read
 * when the request is composed. The socket and timer signals are connected here to handlers that
 * end or prolong the request, and mIsRunning tells those handlers and reject() whether one is
 * outstanding.
 */
#include "ui/support/ContactSupportWindow.h"

#include "net/ModSupportRequest.h"
#include "net/ProxyAwareSockets.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "platform/RegularFile.h"
#include "prefs/XMLPreferences.h"
#include "shell/AppObject.h"
#include "shell/ModWindow.h"
#include "shell/Scanner.h"
#include "shell/Strings.h"
#include "shell/UIUtility.h"
#include "ui/support/ProxyTestWindow.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>

namespace {
// Longest silence allowed, 60 s. The socket gets 5 s more, 65 s, so TimeoutTimer normally fires
// first and the dialog ends the request itself.
constexpr int kTimeoutMs = 60000;
// The whole request, however steadily it progresses: a 1 MiB attachment goes out as about 1.4 MB of form, under
// five minutes even at 5 KB/s; twice that is left before a server that trickles its answer is given up on.
constexpr int kTotalLimitMs = 10 * 60 * 1000;
// The service answers "Success" or a short failure text; a page of this size is already no answer of it.
constexpr qint64 kMaxReplyBytes = 64 * 1024;
} // namespace

// Defines one static text function per line. #name turns the function's name into the key, so
// kTitle is looked up as "ContactSupportWindow.kTitle" and renaming a function changes its key
// too. Each name also needs its declaration in the class.
#define CONTACT_TEXT(name, english) \
    QString ContactSupportWindow::name() { return Loc::text("ContactSupportWindow." #name, QStringLiteral(english)); }
CONTACT_TEXT(kTitle, "Contact Support")
CONTACT_TEXT(kYourEmail, "Your e-mail address:")
CONTACT_TEXT(kContent, "Content:")
CONTACT_TEXT(kAdditionalInfo, "Additional information:")
CONTACT_TEXT(kAttachment, "Attachment (optional):")
CONTACT_TEXT(kSendCopy, "Send me a copy")
CONTACT_TEXT(kProxyTest, "Proxy test...")
CONTACT_TEXT(kSupportRequest, "Support Request")
CONTACT_TEXT(kReportABug, "Report a Bug")
CONTACT_TEXT(kCalibrationLevels, "Calibration Levels")
CONTACT_TEXT(kAnyFile, "Any file")
CONTACT_TEXT(kSelectFileToAttach, "Select file to attach...")
CONTACT_TEXT(kPleaseSelectSmallerFile,
             "The maximum file size allowed for attachments is 1MB.  Please select a smaller file.")
CONTACT_TEXT(kAttachmentError, "There was a problem adding the file you selected as an attachment.  Please make sure "
                               "the file is not open, does exist, and isn't locked, and try again.")
CONTACT_TEXT(kMessageSent, "Message sent!")
CONTACT_TEXT(kMessageFailed, "Message failed to send.  Please check your Internet connection and try again.  If you "
                             "successfully complete the proxy test and the message continues to fail to send, "
                             "Korvath's servers may be down.")
CONTACT_TEXT(kTimeoutError,
             "Skelda timed out connecting to the server.  Please check your Internet connection and try again.")
#undef CONTACT_TEXT

ContactSupportWindow::ContactSupportWindow(const QString& startLocation, QWidget* parent)
    : QDialog(parent), mStartLocation(startLocation)
{
    emailSocket = new ProxyAwareHTTPSecureSocket(this);
    emailSocket->setObjectName(QStringLiteral("emailSocket"));
    // The dialog's own timer measures the silence; the socket's inactivity limit only backs it up, and its total
    // limit ends a request that keeps trickling in.
    emailSocket->SetTransferTimeout(kTimeoutMs + 5000);
    emailSocket->SetTotalTimeout(kTotalLimitMs);
    emailSocket->SetMaxReplyBytes(kMaxReplyBytes);
    // CreateControls has to run first: it makes the controls and connects textChanged, and
    // Event_Open relies on that connection when it puts in the stored address.
    CreateControls();
    Event_Open();
}

ContactSupportWindow::~ContactSupportWindow()
{
    // The socket is a child of the dialog and would be deleted only in the base class destructor,
    // after members such as mErrorPrefs are gone. Closing it here ends a request while they still
    // exist.
    emailSocket->Close();
    // Override cursors form a stack for the whole application. If the dialog is destroyed while
    // sending, the wait cursor SetSending pushed must be popped once, or it would stay on every
    // window.
    if (mWaitCursor)
        QGuiApplication::restoreOverrideCursor();
}

void ContactSupportWindow::CreateControls()
{
    setObjectName(QStringLiteral("ContactSupportWindow"));
    setWindowTitle(kTitle());
    setModal(true);
    setFixedSize(361, 359);
    // CustomizeWindowHint turns off the default window decorations, leaving the title and the
    // close button asked for here.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(UIUtility::LayoutFont(QStringLiteral("Segoe UI"), 12));

    auto label = [this](const QString& name, const QString& text, const QRect& place) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        // Plain text keeps Qt from guessing the format, so a translation containing something like
        // "<b>" is shown as written and not read as markup.
        l->setTextFormat(Qt::PlainText);
        l->setGeometry(place);
        return l;
    };
    StaticText2 = label(QStringLiteral("StaticText2"), kYourEmail(), QRect(20, 16, 130, 20));
    tfEmailAddress = new QLineEdit(this);
    tfEmailAddress->setObjectName(QStringLiteral("tfEmailAddress"));
    tfEmailAddress->setGeometry(155, 15, 186, 22);

    StaticText1 = label(QStringLiteral("StaticText1"), kContent(), QRect(20, 48, 130, 20));
    pupContent = new QComboBox(this);
    pupContent->setObjectName(QStringLiteral("pupContent"));
    pupContent->setGeometry(155, 47, 186, 22);

    StaticText3 = label(QStringLiteral("StaticText3"), kAdditionalInfo(), QRect(20, 80, 321, 20));
    taAdditionalInfo = new QPlainTextEdit(this);
    taAdditionalInfo->setObjectName(QStringLiteral("taAdditionalInfo"));
    taAdditionalInfo->setGeometry(20, 102, 321, 136);
    // Tab moves on to the next control instead of entering a tab character, so the keyboard can
    // leave the text field.
    taAdditionalInfo->setTabChangesFocus(true);
    taAdditionalInfo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    taAdditionalInfo->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    StaticText4 = label(QStringLiteral("StaticText4"), kAttachment(), QRect(20, 251, 140, 20));
    tfAttachmentName = new QLineEdit(this);
    tfAttachmentName->setObjectName(QStringLiteral("tfAttachmentName"));
    tfAttachmentName->setReadOnly(true);
    tfAttachmentName->setGeometry(163, 250, 140, 22);
    btnAttach = new QPushButton(QStringLiteral("..."), this);
    btnAttach->setObjectName(QStringLiteral("btnAttach"));
    // Buttons in a QDialog are auto-default unless told otherwise, and Enter would then press this
    // one when it has the focus. With it off here and on Cancel and the proxy test, Enter stays
    // with OK.
    btnAttach->setAutoDefault(false);
    btnAttach->setGeometry(309, 250, 32, 22);

    cbSendCopy = new QCheckBox(kSendCopy(), this);
    cbSendCopy->setObjectName(QStringLiteral("cbSendCopy"));
    cbSendCopy->setGeometry(20, 282, 321, 20);

    btnOk = new QPushButton(Strings::Common::kOk(), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(169, 316, 80, 22);
    btnOk->setDefault(true);
    // Stays disabled until tfEmailAddress_TextChange finds a valid address. If none is stored,
    // setting the empty text changes nothing and sends no signal, so this line alone keeps OK off.
    btnOk->setEnabled(false);

    btnCancel = new QPushButton(Strings::Common::kCancel(), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setGeometry(261, 316, 80, 22);
    btnCancel->setAutoDefault(false);

    btnProxyTest = new QPushButton(kProxyTest(), this);
    btnProxyTest->setObjectName(QStringLiteral("btnProxyTest"));
    btnProxyTest->setAutoDefault(false);
    btnProxyTest->setGeometry(20, 316, 110, 22);

    setTabOrder(tfEmailAddress, pupContent);
    setTabOrder(pupContent, taAdditionalInfo);
    setTabOrder(taAdditionalInfo, tfAttachmentName);
    setTabOrder(tfAttachmentName, btnAttach);
    setTabOrder(btnAttach, cbSendCopy);
    setTabOrder(cbSendCopy, btnOk);
    setTabOrder(btnOk, btnCancel);
    setTabOrder(btnCancel, btnProxyTest);

    TimeoutTimer = new QTimer(this);
    TimeoutTimer->setObjectName(QStringLiteral("TimeoutTimer"));
    TimeoutTimer->setSingleShot(true);
    TimeoutTimer->setInterval(kTimeoutMs);
    // Runs from construction, before any request. If it fires with none outstanding,
    // TimeoutTimer_Action returns at once, and SetSending(true) starts it again with the full
    // interval.
    TimeoutTimer->start();

    connect(tfEmailAddress, &QLineEdit::textChanged, this,
            Guard::wrap("tfEmailAddress_TextChange", [this] { tfEmailAddress_TextChange(); }));
    connect(btnOk, &QPushButton::clicked, this, Guard::wrap("btnOk_Action", [this] { btnOk_Action(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guard::wrap("btnCancel_Action", [this] { btnCancel_Action(); }));
    connect(btnAttach, &QPushButton::clicked, this, Guard::wrap("btnAttach_Action", [this] { btnAttach_Action(); }));
    connect(btnProxyTest, &QPushButton::clicked, this,
            Guard::wrap("btnProxyTest_Action", [this] { btnProxyTest_Action(); }));
    // The lambda passes on just the status and the body, the two values the handler uses to tell
    // success, a proxy refusal (407) and other failures apart.
    connect(emailSocket, &HTTPSocket::PageReceived, this,
            Guard::wrap("emailSocket_PageReceived", [this](const QString&, int status, const HTTPSocket::Headers&,
                                                          const QByteArray& content) {
                emailSocket_PageReceived(status, content);
            }));
    connect(emailSocket, &HTTPSocket::Error, this,
            Guard::wrap("emailSocket_Error", [this](int code, const QString&) { emailSocket_Error(code); }));
    // Progress in either direction counts: bytes sent and bytes received both restart
    // TimeoutTimer, so neither a long upload nor a slow answer is taken for silence.
    connect(emailSocket, &HTTPSocket::SendProgress, this,
            Guard::wrap("emailSocket_SendProgress", [this] { emailSocket_Progress(); }));
    connect(emailSocket, &HTTPSocket::ReceiveProgress, this,
            Guard::wrap("emailSocket_ReceiveProgress", [this] { emailSocket_Progress(); }));
    connect(TimeoutTimer, &QTimer::timeout, this,
            Guard::wrap("TimeoutTimer_Action", [this] { TimeoutTimer_Action(); }));
}

void ContactSupportWindow::Event_Open()
{
    ModWindow::FixPushButtonHeights(this);
    UIUtility::SwapButtonPositions(btnOk, btnCancel);
    // Replaces the end of the chain set in CreateControls: the focus now goes from the check box
    // to Cancel, then OK, then the proxy test, to go with the swapped buttons. Change the swap and
    // these lines together.
    setTabOrder(cbSendCopy, btnCancel);
    setTabOrder(btnCancel, btnOk);
    setTabOrder(btnOk, btnProxyTest);

    // Kept as a member because emailSocket_PageReceived writes the address and the copy choice
    // back to it after a successful send.
    mErrorPrefs = std::make_unique<XMLPreferences>(QStringLiteral("ErrorReportingPrefs"), false, true, false);
    cbSendCopy->setChecked(mErrorPrefs->GetBoolean(QStringLiteral("SendCopyOfSupportEmail"), true));
    // Setting a non-empty address emits textChanged, so a valid stored address enables OK without
    // the user typing anything.
    tfEmailAddress->setText(mErrorPrefs->GetString(QStringLiteral("EmailAddress"), QString()));

    // The second argument is the row's tag. SendMessage puts it in the request and the loop below
    // matches it against mStartLocation, so it must stay the same in every language while the
    // visible text may be translated.
    pupContent->addItem(kSupportRequest(), QStringLiteral("debuglog"));
    pupContent->addItem(kReportABug(), QStringLiteral("reportbug"));
    const Scanner* scanner = AppObject::Scanner();
    // AppObject::Scanner() may be null, so it is checked before the model is asked for. The
    // calibration row exists only for this one scanner model.
    if (scanner && scanner->ScannerModel() == ModScanner::kPellowScanner)
        pupContent->addItem(kCalibrationLevels(), QStringLiteral("calibration"));
    // Selected before the search, so a start location without a matching row leaves the first type
    // chosen, for example "calibration" when that row was not added.
    pupContent->setCurrentIndex(0);
    if (!mStartLocation.isEmpty()) {
        for (int row = 0; row < pupContent->count(); ++row) {
            // Letter case is ignored: "ReportBug" finds the tag "reportbug" and selects row 1.
            if (pupContent->itemData(row).toString().compare(mStartLocation, Qt::CaseInsensitive) == 0) {
                pupContent->setCurrentIndex(row);
                break;
            }
        }
    }
}

void ContactSupportWindow::tfEmailAddress_TextChange()
{
    // SendMessage trims the text in the same way, so the address judged here is the one that is
    // sent, and blanks around a pasted address do no harm.
    btnOk->setEnabled(ModSupportRequest::IsEmailValid(tfEmailAddress->text().trimmed()));
}

// Keeps the path and the visible field in step: for "/home/u/log.txt" the field shows "log.txt"
// while mAttachment holds the full path. An empty path clears both, which SendMessage uses to drop
// an attachment it could not read.
void ContactSupportWindow::SetAttachment(const QString& path)
{
    mAttachment = path;
    tfAttachmentName->setText(path.isEmpty() ? QString() : QFileInfo(path).fileName());
}

void ContactSupportWindow::btnAttach_Action()
{
    Dialogs::FileRequest request;
    request.mode = Dialogs::FileMode::Open;
    request.title = kSelectFileToAttach();
    request.folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    request.nameFilters = {kAnyFile() + QStringLiteral(" (*)")};
    // A refused file brings the chooser back after the message. The loop ends when a file is
    // accepted or the chooser returns an empty path, and in the second case an attachment chosen
    // earlier stays.
    for (;;) {
        const QString path = Dialogs::chooseFile(this, request);
        if (path.isEmpty())
            return;
        // Only a regular file can be sent: a named pipe would hold the send in open(), a device never ends.
        if (!RegularFile::IsRegularFile(path)) {
            Dialogs::inform(this, QString(), kAttachmentError());
            continue;
        }
        // A file of exactly the maximum size passes; one byte more is refused. The file can still
        // change before OK is pressed, so SendMessage handles the too-large case again when it
        // reads it.
        if (QFileInfo(path).size() > ModSupportRequest::kMaxAttachmentSize) {
            Dialogs::inform(this, QString(), kPleaseSelectSmallerFile());
            continue;
        }
        SetAttachment(path);
        return;
    }
}

void ContactSupportWindow::btnProxyTest_Action()
{
    ProxyTestWindow window(this);
    ModWindow::MoveWindowToBeOnParentWindow(&window, this);
    window.exec();
}

void ContactSupportWindow::btnOk_Action() { SendMessage(); }

void ContactSupportWindow::btnCancel_Action() { reject(); }

// QDialog sends Escape and the close box here as well, so disabling the Cancel button would not be
// enough. A successful send closes through accept(), after SetSending(false) has cleared
// mIsRunning.
void ContactSupportWindow::reject()
{
    if (mIsRunning)
        return;
    QDialog::reject();
}
