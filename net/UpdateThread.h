#pragma once
// The update check: asks the maker's update service whether a newer version exists and tells the window that
// started it, through IUpdateable (net/IUpdateable.h) when the window implements it.
//
//   UpdateChecker().CheckForUpdate(u"Tessaline"_s, u"TSL"_s, window, /*showNegative*/ true, /*isBeta*/ false);
//
// One check runs at a time: a call while one runs starts nothing and shows nothing (the claim is atomic). The
// automatic check (showNegative false) runs at most once a calendar day per application version ("updatePrefs")
// and shows only a newer version; the manual one shows every outcome.
//
// Threads: the check runs on an UpdateThread that makes its own socket. Outcomes are posted to the event loop's
// thread and never waited for, so the check can neither block on a window nor deadlock the quit; the running
// claim is released only after the outcome's call has returned there (no second check while the update window of
// the first is open). When the application quits, running checks are cancelled and waited for (StopAll).
// A reply counts only with a 2xx status and XML content; the check date is recorded after such a reply only.
// When the system says there is no network connection (net/ModNetworkPresence.h; an unknown presence counts as
// connected), nothing is sent and the check fails with the stop icon.
#include "net/HTTPSocket.h"

#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

class QEventLoop;
class IUpdateable;

class UpdateThread : public QThread {
    Q_OBJECT
public:
    UpdateThread(const QString& longProductName, const QString& shortProductName, QObject* parent,
                 bool showNegative, bool isBeta);
    ~UpdateThread() override;

    // True while a check is under way (from its start until its outcome has been handled).
    static bool IsRunning();
    // Takes the running claim; false when a check holds it. Release gives it back.
    static bool ClaimRunning();
    static void ReleaseRunning();

    // Cancels the request of a running check: it ends at once without an outcome. Safe from any thread.
    void Cancel();

    // Fixed texts of the check.
    static QString kUnableToConnect();
    static QString kMostRecentVersion(); // "<PRODNAME>" stands for the product name

    // Shows the newer-version window for a parent without IUpdateable (installed by the windows' layer; without
    // one a message says that a newer version exists). Called on the event loop's thread.
    using UpdateAvailablePresenter =
        std::function<void(QObject* parent, const QString& appName, const QString& newVersion,
                            const QString& newVersionDate, const QString& oldVersion, const QString& updateURL)>;
    static void SetUpdateAvailablePresenter(UpdateAvailablePresenter presenter);

    // Test seams: the time limit of the request (default 15 s) and the running version (default the
    // application's; the daily rule applies from major version 1). Set them before starting checks.
    static void SetTimeLimitForTesting(int milliseconds);
    static void SetRunningVersionForTesting(const QString& version);

protected:
    void run() override;

private:
    void Event_Run();
    // True when the automatic check already ran today for this version.
    bool CheckedToday(const QString& runningVersion);
    QString Post(const QString& url, const HTTPSocket::FormFields& fields, int& status);
    void DispMsgBox(const QString& message, int icon, const QString& title);
    // Runs outcome on the event loop's thread with the parent (null when it is gone), then releases the claim.
    void Deliver(std::function<void(QObject* parent)> outcome);

    QString mLongProductName;
    QString mShortProductName;
    QPointer<QObject> mParentWindow;
    bool mShowNegative;
    bool mIsBeta;
    std::atomic<bool> mCancelled{false};
    bool mDelivered = false;
    QMutex mSocketMutex;
    HTTPSocket* mHttpReq = nullptr; // the request's socket and its wait: on the run's stack, in this thread
    QEventLoop* mLoop = nullptr;
};

class UpdateChecker {
public:
    // Starts a check on a thread of its own unless one is running, and returns at once.
    void CheckForUpdate(const QString& longProductName, const QString& shortProductName, QObject* parent,
                        bool showNegative, bool isBeta);
    // Cancels the running checks and waits for their threads, at most waitMs in all; true when none is left
    // running. Runs by itself when the application is about to quit.
    static bool StopAll(int waitMs = 3000);
};
