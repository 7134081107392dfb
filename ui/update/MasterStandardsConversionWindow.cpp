/*
 * Sends a chosen file to a conversion service and imports the standards set that comes back.
 * DoConversion checks the file and posts it; the reply is parsed on a worker thread, and
 * ReplyParsed then takes the result on the window's thread to ConversionSuccess or an error
 * message. mConverting tells that an attempt is under way and mAttempt numbers it, so that the
 * late result of a cancelled attempt is ignored. Worker threads stay in mReadings after a cancel,
 * since a running thread must not be destroyed; the destructor cancels them and waits.
 */
#include "ui/update/MasterStandardsConversionWindow.h"

#include "net/ModStandardsConversion.h"
#include "net/ProxyAwareSockets.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "platform/RegularFile.h"
#include "shell/ImportNotes.h"
#include "shell/ModWindow.h"
#include "shell/SetOverwriteQuestion.h"
#include "shell/StoreAction.h"
#include "shell/Strings.h"
#include "shell/UIUtility.h"
#include "standards/ModStandardsDb_Xml.h"
#include "ui/support/ProgressWheel.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <utility>

QString MasterStandardsConversionWindow::kTitle()
{
    return Loc::text("MasterStandardsConversionWindow.kTitle", QStringLiteral("Convert Skelda 3 Master Standards List"));
}
QString MasterStandardsConversionWindow::kFile()
{
    return Loc::text("MasterStandardsConversionWindow.kFile", QStringLiteral("File:"));
}
QString MasterStandardsConversionWindow::kSelectFile()
{
    return Loc::text("MasterStandardsConversionWindow.kSelectFile", QStringLiteral("Select File"));
}
QString MasterStandardsConversionWindow::kConverting()
{
    return Loc::text("MasterStandardsConversionWindow.kConverting", QStringLiteral("Converting..."));
}
QString MasterStandardsConversionWindow::kSelectSk3File()
{
    return Loc::text("MasterStandardsConversionWindow.kSelectSk3File",
                     QStringLiteral("Select your Skelda 3 Master Standards List"));
}
QString MasterStandardsConversionWindow::kNetworkError()
{
    return Loc::text("MasterStandardsConversionWindow.kNetworkError",
                     QStringLiteral("There was a problem with your conversion.  Please verify your Internet "
                                    "connection and proxy settings and try again."));
}
QString MasterStandardsConversionWindow::kGeneralError()
{
    return Loc::text("MasterStandardsConversionWindow.kGeneralError",
                     QStringLiteral("There was a general error converting your file.  The server may be down.  "
                                    "Please try your conversion again later."));
}
QString MasterStandardsConversionWindow::kConversionFailedBadData()
{
    return Loc::text("MasterStandardsConversionWindow.kConversionFailedBadData",
                     QStringLiteral("The server returned bad data."));
}
// The shift turns bytes into whole megabytes of 1048576 bytes, rounding down: a limit of 16777216
// would read as 16. The number follows the constant, so the message stays true when the limit
// changes.
QString MasterStandardsConversionWindow::kFileTooLarge()
{
    return Loc::text("MasterStandardsConversionWindow.kFileTooLarge",
                     QStringLiteral("The file is larger than %SIZE% MB, the largest master standards list that can be "
                                    "converted.  Please choose another file."))
        .replace(QStringLiteral("%SIZE%"), QString::number(kMaxFileBytes >> 20));
}
QString MasterStandardsConversionWindow::kFileType()
{
    return QStringLiteral("Skelda 3 Master Standards List (*.bin)");
}

// The socket must exist before CreateControls, which connects its signals, and the buttons must
// exist before their heights are adjusted.
MasterStandardsConversionWindow::MasterStandardsConversionWindow(QWidget* parent) : QDialog(parent)
{
    sktConvert = new ProxyAwareHTTPSecureSocket(this);
    sktConvert->setObjectName(QStringLiteral("sktConvert"));
    sktConvert->SetMaxReplyBytes(kMaxReplyBytes);
    CreateControls();
    ModWindow::FixPushButtonHeights(this);
}

MasterStandardsConversionWindow::~MasterStandardsConversionWindow()
{
    sktConvert->Close();
    // A reading still under way ends within a few kilobytes once cancelled; it must not outlive the window.
    CancelReadings();
    // The waiting is a second loop on purpose: all readings have been told to stop by then, so
    // they wind down side by side. Qt treats destroying a running QThread as fatal, hence the wait
    // before the members go.
    for (Reading& reading : mReadings)
        reading.thread->wait();
}

// Only raises the flags; it neither waits nor removes entries, so it can be called from the
// window's thread without holding it up. Flags of readings that have already finished are set too,
// without effect.
void MasterStandardsConversionWindow::CancelReadings()
{
    for (Reading& reading : mReadings)
        reading.cancel->store(true);
}

void MasterStandardsConversionWindow::CreateControls()
{
    setObjectName(QStringLiteral("MasterStandardsConversionWindow"));
    setWindowTitle(kTitle());
    setModal(true);
    setFixedSize(533, 88);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::CustomizeWindowHint);
    setFont(UIUtility::LayoutFont(QStringLiteral("Segoe UI"), 12));

    StaticText1 = new QLabel(kFile(), this);
    StaticText1->setObjectName(QStringLiteral("StaticText1"));
    StaticText1->setTextFormat(Qt::PlainText);
    StaticText1->setGeometry(20, 16, 40, 20);

    tfFileName = new QLineEdit(this);
    tfFileName->setObjectName(QStringLiteral("tfFileName"));
    tfFileName->setReadOnly(true);
    tfFileName->setGeometry(64, 15, 337, 22);

    btnSelectFile = new QPushButton(kSelectFile(), this);
    btnSelectFile->setObjectName(QStringLiteral("btnSelectFile"));
    btnSelectFile->setAutoDefault(false);
    btnSelectFile->setGeometry(413, 15, 100, 22);

    pwConversion = new ProgressWheel(this);
    pwConversion->setObjectName(QStringLiteral("pwConversion"));
    pwConversion->setGeometry(20, 53, 16, 16);
    pwConversion->hide();

    lblConverting = new QLabel(kConverting(), this);
    lblConverting->setObjectName(QStringLiteral("lblConverting"));
    lblConverting->setTextFormat(Qt::PlainText);
    lblConverting->setGeometry(44, 51, 150, 20);
    lblConverting->hide();

    btnOk = new QPushButton(Strings::Common::kConvert(), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setAutoDefault(false);
    btnOk->setGeometry(341, 50, 80, 22);
    btnOk->setEnabled(false);

    btnCancel = new QPushButton(Strings::Common::kCancel(), this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnCancel->setAutoDefault(false);
    btnCancel->setGeometry(433, 50, 80, 22);

    setTabOrder(tfFileName, btnSelectFile);
    setTabOrder(btnSelectFile, btnOk);
    setTabOrder(btnOk, btnCancel);

    connect(btnSelectFile, &QPushButton::clicked, this,
            Guard::wrap("btnSelectFile_Action", [this] { btnSelectFile_Action(); }));
    connect(btnOk, &QPushButton::clicked, this, Guard::wrap("btnOk_Action", [this] { btnOk_Action(); }));
    connect(btnCancel, &QPushButton::clicked, this, Guard::wrap("btnCancel_Action", [this] { btnCancel_Action(); }));
    connect(sktConvert, &HTTPSocket::PageReceived, this,
            Guard::wrap("sktConvert_PageReceived", [this](const QString&, int status, const HTTPSocket::Headers&,
                                                         const QByteArray& content) {
                sktConvert_PageReceived(status, content);
            }));
    // The error's details are dropped, so whatever goes wrong with the connection gives the same
    // network message.
    connect(sktConvert, &HTTPSocket::Error, this, Guard::wrap("sktConvert_Error", [this] { sktConvert_Error(); }));
}

// Keeps the full path for reading the file but shows just its name: "/home/x/list.bin" appears as
// "list.bin". An empty path clears the choice and disables Convert, so the button is enabled only
// when there is a file to send.
void MasterStandardsConversionWindow::SetSelectedFile(const QString& path)
{
    mSelectedFile = path;
    tfFileName->setText(path.isEmpty() ? QString() : QFileInfo(path).fileName());
    btnOk->setEnabled(!path.isEmpty());
}

void MasterStandardsConversionWindow::SelectFile()
{
    Dialogs::FileRequest request;
    request.mode = Dialogs::FileMode::Open;
    request.title = kSelectSk3File();
    request.nameFilters = {kFileType()};
    const QString path = Dialogs::chooseFile(this, request);
    // An empty path means that nothing was chosen; the earlier choice is then left alone.
    if (!path.isEmpty())
        SetSelectedFile(path);
}

std::function<void()> MasterStandardsConversionWindow::sBeforeReadForTesting;

// The hook is static and so shared by all windows. DoConversion runs it between the size check and
// the reading, where a test can change the file.
void MasterStandardsConversionWindow::SetBeforeReadForTesting(std::function<void()> hook)
{
    sBeforeReadForTesting = std::move(hook);
}

std::function<void()> MasterStandardsConversionWindow::sParseHookForTesting;

void MasterStandardsConversionWindow::SetParseHookForTesting(std::function<void()> hook)
{
    sParseHookForTesting = std::move(hook);
}

// Reads the file and posts it, or reports why it cannot. Convert and Select File are disabled so
// that no second attempt can begin, while Cancel stays usable. The early exits restore the
// controls before their message, and before mConverting is set.
void MasterStandardsConversionWindow::DoConversion()
{
    btnOk->setEnabled(false);
    btnSelectFile->setEnabled(false);
    pwConversion->show();
    lblConverting->show();

    QFile file;
    std::optional<QByteArray> body;
    switch (RegularFile::Open(mSelectedFile, kMaxFileBytes, file)) {
    case RegularFile::Status::Ok: {
        // What is sent is at most what was checked: a file that has grown since is a file error.
        const qint64 checked = std::min(file.size(), kMaxFileBytes);
        if (sBeforeReadForTesting)
            sBeforeReadForTesting();
        body = ModStandardsConversion::BuildFormBody(file, checked);
        break;
    }
    case RegularFile::Status::TooLarge:
        FinishConversionUI();
        ConversionError(kFileTooLarge());
        return;
    // Both cases leave body empty and so share the general file error below with a form body that
    // could not be built.
    case RegularFile::Status::Unreadable:
    case RegularFile::Status::NotRegular:
        break;
    }
    if (!body) {
        FinishConversionUI();
        ConversionError(Strings::Errors::kFileError());
        return;
    }
    // Both are set before Post, so that an error signalled during the call already finds the
    // attempt under way. Set afterwards, mConverting would turn true again once the error had
    // cleared it.
    mConverting = true;
    ++mAttempt;
    sktConvert->SetFormBody(std::move(*body));
    sktConvert->Post(ModStandardsConversion::ConversionURL());
}

void MasterStandardsConversionWindow::FinishConversionUI()
{
    btnCancel->setEnabled(true);
    // Convert comes back only with a file still chosen. ConversionError clears the choice later
    // and thereby disables the button again.
    btnOk->setEnabled(!mSelectedFile.isEmpty());
    btnSelectFile->setEnabled(true);
    pwConversion->hide();
    lblConverting->hide();
}

void MasterStandardsConversionWindow::sktConvert_Error()
{
    FinishConversionUI();
    ConversionError(kNetworkError());
}

// ParseReplyAway has to come before Close: it puts the content into a QByteArray of its own, so
// the parse does not depend on what the socket keeps.
void MasterStandardsConversionWindow::sktConvert_PageReceived(int httpStatus, const QByteArray& content)
{
    // The busy display stays until the reply is read.
    ParseReplyAway(httpStatus, content);
    // The reply's bytes now live only as long as the parse needs them.
    sktConvert->Close();
}

// Parses the reply on a new thread, so a large document does not freeze the window. The reply, the
// bytes and the cancel flag are held by shared pointers captured in the lambdas, so the worker
// touches no member of the window.
void MasterStandardsConversionWindow::ParseReplyAway(int httpStatus, const QByteArray& content)
{
    // A reading that Cancel left behind is cancelled, never waited for: it ends on its own, unused.
    CancelReadings();
    // Entries of finished threads are removed here, when the next reading starts; those still
    // running stay in the list for the destructor to wait for.
    std::erase_if(mReadings, [](const Reading& reading) { return reading.thread->isFinished(); });
    // Written by the worker and read only after its finished signal, so the two threads do not use
    // it at the same time and it needs no lock.
    auto reply = std::make_shared<ModStandardsConversion::Reply>();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    // Handed over, so the reply's bytes go as soon as the parse is done with them.
    auto bytes = std::make_shared<QByteArray>(content);
    Reading& reading = mReadings.emplace_back();
    reading.cancel = cancel;
    // The hook is copied here, on the window's thread, so replacing the static one later does not
    // disturb a worker already made.
    reading.thread.reset(QThread::create([reply, bytes, cancel, hook = sParseHookForTesting] {
        if (hook)
            hook();
        const QByteArray data = std::exchange(*bytes, QByteArray());
        *reply = ModStandardsConversion::ParseReply(data, cancel.get());
    }));
    // Captured by value to recognise an outdated result. If attempt 3 is cancelled, mAttempt
    // becomes 4, and a new conversion makes it 5; the reading for 3 then finishes, 3 differs from
    // 5, and its reply is dropped.
    const quint64 attempt = mAttempt;
    // A lambda without parameters: queued across threads, finished's private-signal argument arrives as no object,
    // which Guard::wrap's parameter pack would bind to.
    connect(reading.thread.get(), &QThread::finished, this, [this, attempt, httpStatus, reply] {
        Guard::run("ReplyParsed", [&] {
            if (attempt == mAttempt && mConverting)
                ReplyParsed(httpStatus, *reply);
        });
    });
    // Started only after the connection is made, because a short parse could otherwise finish
    // before anyone listens and leave the window busy.
    reading.thread->start();
}

void MasterStandardsConversionWindow::ReplyParsed(int httpStatus, ModStandardsConversion::Reply& reply)
{
    FinishConversionUI();
    using Kind = ModStandardsConversion::Reply::Kind;
    switch (reply.kind) {
    // Ends the attempt without a message; the file stays chosen, so the user can convert again.
    case Kind::NoStatus:
        mConverting = false;
        return;
    case Kind::Refused:
        ConversionError(reply.message);
        return;
    case Kind::Unusable:
        UnusableReply(httpStatus);
        return;
    case Kind::Success:
        // The document is moved out of the shared reply, which is left empty, so it is not kept
        // alive there after the import.
        ConversionSuccess(std::exchange(reply.setDocument, QByteArray()), httpStatus);
        return;
    }
}

void MasterStandardsConversionWindow::UnusableReply(int httpStatus)
{
    // 407 is the HTTP status for a proxy that demands authentication, so the user is pointed to
    // the proxy rather than told that the server may be down.
    ConversionError(httpStatus == 407 ? Strings::Errors::kProxyAuthenticationError() : kGeneralError());
}

// Imports the converted set. mConverting is cleared first because the request is over: from here
// reject() closes the window instead of cancelling.
void MasterStandardsConversionWindow::ConversionSuccess(const QByteArray& setDocument, int httpStatus)
{
    mConverting = false;
    // The whole import shares one busy wait when another program holds the file.
    StoreAction action(this, ModStandardsDb::HeldStandardsDatabase());
    // A set already stored under the document's Set ID is replaced only when the user agrees, as on an import.
    bool unreadable = false;
    // unreadable is captured by reference so that the answer given during the import is still
    // known below, where a refusal by the user needs no message but a stored set that could not be
    // checked does.
    const auto confirmOverwrite = [this, &unreadable](const QString& setId) {
        return SetOverwriteQuestion::Confirm(this, setId, &unreadable);
    };
    ModStandardsDb::LoadOutcome outcome = ModStandardsDb::LoadOutcome::Failed;
    ModStandardsDb::ImportRepairs repairs;
    const bool completed = Guard::run("ConversionSuccess", [&] {
        outcome = ModStandardsDb::LoadStandardsFromXml(setDocument, confirmOverwrite, mNewSetId, nullptr, &repairs);
    });
    // The import did not run to its end, so outcome cannot be relied on. The reply is then treated
    // like an unusable one, which also clears the chosen file.
    if (!completed) {
        mNewSetId.clear();
        UnusableReply(httpStatus);
        return;
    }
    switch (outcome) {
    case ModStandardsDb::LoadOutcome::SetIdNotKept:
        // Nothing was stored; the file stays chosen.
        Dialogs::inform(this, QString(), ImportNotes::SetIdNotKept(QString(), std::exchange(mNewSetId, QString())));
        return;
    case ModStandardsDb::LoadOutcome::Declined:
        // The stored set stays as it is; the file stays chosen for another try.
        mNewSetId.clear();
        if (unreadable)
            action.Tell(QString(), SetOverwriteQuestion::kStoredSetNotChecked());
        return;
    case ModStandardsDb::LoadOutcome::Failed:
        mNewSetId.clear();
        if (action.Busy())
            action.Tell(QString(), kConversionFailedBadData());
        else
            Dialogs::inform(this, QString(), kConversionFailedBadData());
        return;
    // Only this case gets past the switch: mNewSetId keeps the new set's ID, repairs are reported
    // while the window is still open, and accept() then closes it.
    case ModStandardsDb::LoadOutcome::Stored:
        break;
    }
    ImportNotes::TellPlacedAtTopLevel(this, QString(), QString(), repairs);
    mConverted = true;
    accept();
}

// Clears the chosen file once the message has been shown, so another try starts with a new choice.
// Cancelling, by contrast, keeps the file.
void MasterStandardsConversionWindow::ConversionError(const QString& message)
{
    Dialogs::inform(this, QString(), message);
    SetSelectedFile(QString());
    mConverting = false;
}

void MasterStandardsConversionWindow::btnSelectFile_Action() { SelectFile(); }

void MasterStandardsConversionWindow::btnOk_Action() { DoConversion(); }

void MasterStandardsConversionWindow::btnCancel_Action() { reject(); }

// Serves both the Cancel button and Escape. During a conversion the first call only stops the
// attempt and leaves the window open; a second one closes it.
void MasterStandardsConversionWindow::reject()
{
    if (mConverting) {
        // The user gives up waiting: the request (or the reading of its reply) ends without a message and the file
        // stays chosen.
        sktConvert->Close();
        CancelReadings();
        // A finished signal may already be queued when the user cancels, too late for the cancel
        // flag; the new number makes its handler discard the result.
        ++mAttempt;
        mConverting = false;
        FinishConversionUI();
        return;
    }
    QDialog::reject();
}
