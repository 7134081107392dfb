#pragma once
// The dialog that turns a master standards list file (.bin) into a standards set through the maker's conversion
// service (net/ModStandardsConversion.h) and imports the returned set into the standards store. A successful import
// closes it; every failure is told in a message box and the dialog stays for another attempt.
//
// While a request runs the file and Convert buttons are disabled, the wheel turns, and Cancel ends the request
// (the dialog stays open); closing otherwise is refused. The request is bounded by the socket's inactivity limit,
// which ends it as a network error, and its reply by kMaxReplyBytes, counted as it arrives (a network error too).
//
// Only a regular file of at most kMaxFileBytes is sent: a named pipe or a device is a file error before anything is
// read, a larger file is refused with kFileTooLarge. The file is encoded a piece at a time into the request, never
// past the size checked when it was opened: a file that has grown since is a file error.
// The reply is read on a thread of its own, so the window keeps answering while a large one is parsed; the set
// is then imported here, after the same overwrite question as an imported set file when its Set ID is stored
// already (Cancel keeps the stored set and adds nothing; the dialog stays, with the file chosen). The window never
// waits for a reading: Cancel, and a new reply, cancel the reading under way, which ends on its own soon after.
// The import's rules hold as for a set file: a set whose ID the main window would not list is refused and told,
// nothing stored (the dialog stays, with the file chosen); standards placed at the top level of the set are named
// before the dialog closes.
//
// Usage: MasterStandardsConversionWindow window(this); ModWindow::MoveWindowToBeOnParentWindow(&window, this);
//        window.exec(); if (window.Converted()) InitializeSets(window.NewSetId());
#include <QDialog>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class ProgressWheel;
class ProxyAwareHTTPSecureSocket;
class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

namespace ModStandardsConversion {
struct Reply;
}

class MasterStandardsConversionWindow : public QDialog {
    Q_OBJECT
public:
    explicit MasterStandardsConversionWindow(QWidget* parent = nullptr);
    ~MasterStandardsConversionWindow() override;

    bool Converted() const { return mConverted; }
    QString NewSetId() const { return mNewSetId; }
    bool IsConverting() const { return mConverting; }

    QString SelectedFile() const { return mSelectedFile; }
    void SetSelectedFile(const QString& path);

    // Cancel while converting ends the request; otherwise it closes. Escape and the window manager come here too.
    void reject() override;

    static QString kTitle();
    static QString kFile();
    static QString kSelectFile();
    static QString kConverting();
    static QString kSelectSk3File();
    static QString kNetworkError();
    static QString kGeneralError();
    static QString kConversionFailedBadData();
    static QString kFileTooLarge(); // names kMaxFileBytes in MB

    // The largest master standards list sent. Posted in Base64 inside a form, a file takes about 1.6 times its
    // size in memory; a master list of this size holds far more than any school's standards.
    static constexpr qint64 kMaxFileBytes = qint64(32) << 20;
    // The largest reply read. It holds the converted set in Base64 (4/3 of the set document, about 860 bytes a
    // standard): room for some 75,000 standards, several times the largest curriculum a master list carries.
    // Reading it takes about four times its size for a moment (the XML reader keeps the set's text as UTF-16).
    static constexpr qint64 kMaxReplyBytes = qint64(64) << 20;
    static QString kFileType(); // the chooser's filter name for .bin files

    // Test seam: runs between the file's size check and its reading (empty: nothing).
    static void SetBeforeReadForTesting(std::function<void()> hook);
    // Test seam: runs on the reading thread before a reply is read (empty: nothing).
    static void SetParseHookForTesting(std::function<void()> hook);

    QLabel* StaticText1 = nullptr;
    QLineEdit* tfFileName = nullptr;
    QPushButton* btnSelectFile = nullptr;
    ProgressWheel* pwConversion = nullptr;
    QLabel* lblConverting = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    ProxyAwareHTTPSecureSocket* sktConvert = nullptr;

private:
    static std::function<void()> sBeforeReadForTesting;
    static std::function<void()> sParseHookForTesting;
    void CreateControls();
    void SelectFile();
    void DoConversion();
    void FinishConversionUI();
    // Parses the reply on a thread of its own; ReplyParsed continues on the window's thread.
    void ParseReplyAway(int httpStatus, const QByteArray& content);
    void ReplyParsed(int httpStatus, ModStandardsConversion::Reply& reply);
    void ConversionSuccess(const QByteArray& setDocument, int httpStatus);
    void ConversionError(const QString& message);
    void UnusableReply(int httpStatus);

    void btnCancel_Action();
    void btnOk_Action();
    void btnSelectFile_Action();
    void sktConvert_PageReceived(int httpStatus, const QByteArray& content);
    void sktConvert_Error();

    bool mConverted = false;
    bool mConverting = false;
    QString mNewSetId;
    QString mSelectedFile;
    // A reply's reading on its thread, and the flag that cancels it.
    struct Reading {
        std::unique_ptr<QThread> thread;
        std::shared_ptr<std::atomic<bool>> cancel;
    };
    // Cancels every reading under way; they end on their own.
    void CancelReadings();
    std::vector<Reading> mReadings; // the newest last; finished ones are dropped when the next starts
    quint64 mAttempt = 0; // counts requests, so the parse of a reply that Cancel left behind is not used
};
