// The request half of the contact-support dialog: composing, posting, and the three ways a request ends.
#include "ui/support/ContactSupportWindow.h"

#include "base/ModDebugLog.h"
#include "net/ModSupportRequest.h"
#include "net/ProxyAwareSockets.h"
#include "platform/Dialogs.h"
#include "prefs/XMLPreferences.h"
#include "shell/AppObject.h"
#include "shell/Strings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

void ContactSupportWindow::SendMessage()
{
    ModSupportRequest::Request request;
    request.address = tfEmailAddress->text().trimmed();
    request.tag = pupContent->currentData().toString();
    request.sendCopy = cbSendCopy->isChecked();
    if (!mAttachment.isEmpty()) {
        ModSupportRequest::Attachment attachment;
        const ModSupportRequest::AttachmentProblem problem = ModSupportRequest::ReadAttachment(mAttachment, attachment);
        if (problem != ModSupportRequest::AttachmentProblem::None) {
            SetAttachment(QString());
            Dialogs::inform(this, QString(), problem == ModSupportRequest::AttachmentProblem::TooLarge
                                                 ? kPleaseSelectSmallerFile()
                                                 : kAttachmentError());
            return;
        }
        request.attachment = attachment;
    }
    // The address is checked here too: OK is not the only way to get here.
    if (!ModSupportRequest::IsEmailValid(request.address))
        return;
    request.body = ModSupportRequest::ComposeBody(request.address, taAdditionalInfo->toPlainText(),
                                                  AppObject::Scanner(), ModDebugLog::GetLog());

    SetSending(true);
    emailSocket->SetFormData(ModSupportRequest::BuildForm(request));
    emailSocket->Post(ModSupportRequest::EmailServiceURL());
}

void ContactSupportWindow::SetSending(bool sending)
{
    mIsRunning = sending;
    for (QWidget* control : std::initializer_list<QWidget*>{tfEmailAddress, pupContent, taAdditionalInfo,
                                                            tfAttachmentName, btnAttach, cbSendCopy, btnOk,
                                                            btnCancel, btnProxyTest})
        control->setEnabled(!sending);
    if (sending && !mWaitCursor)
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    else if (!sending && mWaitCursor)
        QGuiApplication::restoreOverrideCursor();
    mWaitCursor = sending;
    if (sending)
        TimeoutTimer->start();
    else
        TimeoutTimer->stop();
}

void ContactSupportWindow::emailSocket_Progress()
{
    // The limit is on silence, not on the whole transfer: a large attachment may take longer.
    if (mIsRunning)
        TimeoutTimer->start();
}

void ContactSupportWindow::emailSocket_PageReceived(int httpStatus, const QByteArray& content)
{
    if (!mIsRunning)
        return;
    SetSending(false);
    if (ModSupportRequest::IsSuccessReply(content)) {
        Dialogs::inform(this, QString(), kMessageSent());
        mErrorPrefs->SetBoolean(QStringLiteral("SendCopyOfSupportEmail"), cbSendCopy->isChecked());
        mErrorPrefs->SetString(QStringLiteral("EmailAddress"), tfEmailAddress->text().trimmed());
        mErrorPrefs->Save();
        accept();
        return;
    }
    Dialogs::inform(this, QString(),
                    httpStatus == 407 ? Strings::Errors::kProxyAuthenticationError() : kMessageFailed());
}

void ContactSupportWindow::emailSocket_Error(int code)
{
    // A request the time-out already ended has had its message.
    if (!mIsRunning)
        return;
    SetSending(false);
    // The socket's own limits (the whole request's, and its backup of the silence timer) are time-outs too.
    Dialogs::inform(this, QString(), code == HTTPSocket::kTimedOut ? kTimeoutError() : kMessageFailed());
}

void ContactSupportWindow::TimeoutTimer_Action()
{
    if (!mIsRunning)
        return;
    emailSocket->Close();
    SetSending(false);
    Dialogs::inform(this, QString(), kTimeoutError());
}
