#pragma once
// Tells the user that a newer version exists: the running version, the new one with its release date, and the
// choice between the download page and "Not right now". The dialog only hands the choice back: with an
// IUpdateable parent, "Go to download page" closes it with ShouldQuit() true and URLToShow() set, and the parent
// opens the page and quits; with any other parent it opens the page itself and stays open.
// The texts come from the update service: they are shown as plain text.
#include <QDialog>
#include <QPointer>
#include <QString>

class QLabel;
class QPushButton;

class UpdateAvailableWindow : public QDialog {
    Q_OBJECT
public:
    UpdateAvailableWindow(const QString& appName, const QString& newVersion, const QString& newVersionDate,
                          const QString& oldVersion, const QString& updateURL, QWidget* parent = nullptr);

    // Read after the dialog has closed.
    bool ShouldQuit() const { return mShouldQuit; }
    QString URLToShow() const { return mURLToShow; }

    // Shows the dialog over parent for an update check whose window does not take the outcome itself; reads
    // nothing back.
    static void Present(QObject* parent, const QString& appName, const QString& newVersion,
                        const QString& newVersionDate, const QString& oldVersion, const QString& updateURL);

    QString AppName;
    QString NewVersion;
    QString NewVersionDate;
    QString OldVersion;
    QString UpdateURL;

    QLabel* txtTitle = nullptr;
    QLabel* StaticText2 = nullptr;
    QLabel* StaticText3 = nullptr;
    QLabel* txtOldVersion = nullptr;
    QLabel* txtNewVersion = nullptr;
    QPushButton* btnDownload = nullptr;
    QPushButton* btnSkip = nullptr;
    QLabel* txtNotice = nullptr;

protected:
    static QString kTitle();
    static QString kUpdateIsAvailable();
    static QString kYourVersion();
    static QString kNewVersion();
    static QString kGoToDownloadPage();
    static QString kNotRightNow();

private:
    void CreateControls();
    void btnDownload_Action();
    void btnSkip_Action();
    void Event_Open();

    QPointer<QWidget> mParentWindow;
    bool mShouldQuit = false;
    QString mURLToShow;
};
