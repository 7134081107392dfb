#pragma once
// The dialog that turns a master standards list file (.bin) into a standards set through the maker's conversion
// service (net/ModStandardsConversion.h) and imports the returned set into the standards store. A successful import
// closes it; every failure is told in a message box and the dialog stays for another attempt.
//
// While a request runs the file and Convert buttons are disabled, the wheel turns, and Cancel ends the request
// (the dialog stays open); closing otherwise is refused. The request is bounded by the socket's inactivity limit,
// which ends it as a network error.
//
// Usage: MasterStandardsConversionWindow window(this); ModWindow::MoveWindowToBeOnParentWindow(&window, this);
//        window.exec(); if (window.Converted()) InitializeSets(window.NewSetId());
#include <QDialog>
#include <QString>

class ProgressWheel;
class ProxyAwareHTTPSecureSocket;
class QLabel;
class QLineEdit;
class QPushButton;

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
    static QString kFileType(); // the chooser's filter name for .bin files

    QLabel* StaticText1 = nullptr;
    QLineEdit* tfFileName = nullptr;
    QPushButton* btnSelectFile = nullptr;
    ProgressWheel* pwConversion = nullptr;
    QLabel* lblConverting = nullptr;
    QPushButton* btnOk = nullptr;
    QPushButton* btnCancel = nullptr;
    ProxyAwareHTTPSecureSocket* sktConvert = nullptr;

private:
    void CreateControls();
    void SelectFile();
    void DoConversion();
    void FinishConversionUI();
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
};
