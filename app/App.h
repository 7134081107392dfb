#pragma once
// The application object: runs the start-up (the companion-program and single-instance guards, the display
// preferences, the main window), hands documents from the desktop to the main window and releases the
// single-instance lock when the application quits. It lives for the whole run, created by main() after the
// QApplication.
#include "ui/main/TessalineWindow.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <memory>

class DebugLogItem;
class DisplayPreferences;
class NamedMutex;
class Scanner;
namespace SingleInstance {
class Server;
}

class App : public QObject {
    Q_OBJECT
public:
    enum class StartResult {
        Started,           // the main window is open; the event loop may run
        CompanionRunning,  // Skelda holds its lock: told the user, nothing started
        AlreadyRunning,    // another instance holds "Tessaline": told the user, nothing started
        HandedOver,        // another instance of this user took the documents and came to the front; nothing shown
        Failed,            // a step of the start-up failed: told the user, nothing left open
    };

    App();
    ~App() override;

    // The start-up. Never raises: a failing step is reported through the dialog seam and gives Failed. The
    // documents (set files named on the command line) are opened once the window exists, or handed to the copy
    // of this user that is already running.
    StartResult Event_Open(const QStringList& documents = {});
    // A document handed over by the desktop; ignored while there is no main window.
    void Event_OpenDocument(const QString& path);
    // Releases the single-instance lock; runs when the application is about to quit.
    void Event_Close();

    static QString kAlreadyRunning(const QString& language = {});
    static QString kCloseSkeldaFirst(const QString& language = {});

    ::DisplayPreferences* DisplayPreferences() const { return mDisplayPreferences.get(); }
    const ::Scanner* Scanner() const { return mScanner.get(); }
    TessalineWindow* MainWindow() const { return mTSLWindow; }
    bool HoldsSingleInstanceLock() const;

    // Test seam: the major version that decides whether the debug log is echoed to the console.
    static void setMajorVersionForTesting(int major); // negative: the built version

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The last step of the start-up: makes the main window. Overridden by tests that start a second copy while
    // the first is still at this step.
    virtual TessalineWindow* makeMainWindow();

private:
    // The listener outlives the application object in the debug log's registry, so it keeps no reference to it.
    static void LogToConsole(const DebugLogItem& item);
    StartResult startUp(const QStringList& documents);
    // Listens for later starts of this user that hand over their documents: from the moment the lock is taken.
    void startHandOverServer();
    void Event_HandOver(const QStringList& documents);
    void openDocumentsLater(const QStringList& documents);
    void openNextDocument();
    StartResult refuse(StartResult result, const QString& message);

    std::unique_ptr<::DisplayPreferences> mDisplayPreferences;
    QPointer<TessalineWindow> mTSLWindow;
    std::unique_ptr<NamedMutex> mMutex;
    std::unique_ptr<::Scanner> mScanner;
    std::unique_ptr<SingleInstance::Server> mHandOverServer;
    // Documents named at start or handed over (also while the window is still being made), opened one at a time
    // once the window exists and no dialog is open.
    QStringList mPendingDocuments;
    QTimer mDocumentTimer;
};
