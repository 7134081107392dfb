/*
 * Carries one check from the claim to its outcome. CheckForUpdate takes the claim and starts a
 * thread, Event_Run decides whether to ask, Post sends the request, and Deliver queues the result
 * as a closure to the application object. A run that ends without Deliver gives the claim back in
 * run; otherwise the closure's RunningClaim does. sSeamMutex guards the replaceable version and
 * presenter, sThreadsMutex the list StopAll walks, and mSocketMutex the pointers through which
 * Cancel reaches a waiting request.
 */
#include "net/UpdateThread.h"

#include "base/MachineSettings.h"
#include "base/ModDebugLog.h"
#include "net/IUpdateable.h"
#include "net/ModNetworkPresence.h"
#include "net/ModUpdateCheck.h"
#include "net/ProxyAwareSockets.h"
#include "platform/AppInfo.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "prefs/XMLPreferences.h"
#include "shell/ModInstallationKey.h"
#include "xmldict/XmlDocument.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QList>
#include <QMutexLocker>
#include <memory>

namespace {

constexpr qint64 kMaxReplyBytes = 64 * 1024;

std::atomic<bool> sIsRunning{false};
std::atomic<int> sTimeLimitMs{15000};
QMutex sSeamMutex;
QString sRunningVersion;
UpdateThread::UpdateAvailablePresenter sPresenter;

// The constructor adds each thread and the destructor removes it under this lock, so a thread in
// sThreads cannot finish its destruction while StopAll holds the lock to cancel it.
QMutex sThreadsMutex;
QList<UpdateThread*> sThreads;

QString runningVersion()
{
    QMutexLocker lock(&sSeamMutex);
    return sRunningVersion.isEmpty() ? AppInfo::longVersion() : sRunningVersion;
}

// Gives the running claim back when the last holder lets go of it: after the outcome's call has returned on the
// event loop, or when a queued outcome is dropped unrun.
struct RunningClaim {
    ~RunningClaim() { UpdateThread::ReleaseRunning(); }
};

Dialogs::Icon iconFor(int code)
{
    // Event_Run passes 2 when the system reports no network and 1 for the failures after that,
    // which gives Stop and Caution.
    switch (code) {
    case 0: return Dialogs::Icon::Information;
    case 2: return Dialogs::Icon::Stop;
    default: return Dialogs::Icon::Caution;
    }
}

} // namespace

QString UpdateThread::kUnableToConnect()
{
    return QStringLiteral("Unable to connect to update server.  Check your Internet connection and try again.");
}

QString UpdateThread::kMostRecentVersion()
{
    return QStringLiteral("You are using the most recent version of <PRODNAME>!");
}

UpdateThread::UpdateThread(const QString& longProductName, const QString& shortProductName, QObject* parent,
                           bool showNegative, bool isBeta)
    : mLongProductName(longProductName),
      mShortProductName(shortProductName),
      mParentWindow(parent),
      mShowNegative(showNegative),
      mIsBeta(isBeta)
{
    QMutexLocker lock(&sThreadsMutex);
    sThreads.append(this);
}

UpdateThread::~UpdateThread()
{
    QMutexLocker lock(&sThreadsMutex);
    sThreads.removeAll(this);
}

bool UpdateThread::IsRunning() { return sIsRunning.load(); }

bool UpdateThread::ClaimRunning()
{
    // Test and set are one step: of two callers that arrive together, one changes false to true
    // and the other finds true and gets false back. ReleaseRunning stores false without asking who
    // holds the claim, so each successful claim must be released just once.
    bool expected = false;
    return sIsRunning.compare_exchange_strong(expected, true);
}

void UpdateThread::ReleaseRunning() { sIsRunning.store(false); }

void UpdateThread::SetUpdateAvailablePresenter(UpdateAvailablePresenter presenter)
{
    QMutexLocker lock(&sSeamMutex);
    sPresenter = std::move(presenter);
}

// Zero or a negative number restores the 15000 ms default.
void UpdateThread::SetTimeLimitForTesting(int milliseconds) { sTimeLimitMs = milliseconds > 0 ? milliseconds : 15000; }

void UpdateThread::SetRunningVersionForTesting(const QString& version)
{
    QMutexLocker lock(&sSeamMutex);
    sRunningVersion = version;
}

void UpdateThread::Cancel()
{
    // The flag is set before the pointers are looked at, and Post publishes the pointers before it
    // tests the flag. A Cancel that comes too early to find a socket is therefore still seen by
    // Post, which then skips its wait.
    mCancelled = true;
    // Held until the call is queued: Post must take the same lock to clear the pointers before its
    // socket and loop go out of scope, so both still exist here.
    QMutexLocker lock(&mSocketMutex);
    if (HTTPSocket* socket = mHttpReq) {
        // The socket and the run's loop live in this thread: the cancellation runs there.
        QEventLoop* loop = mLoop;
        QMetaObject::invokeMethod(
            socket,
            [socket, loop] {
                socket->Close();
                loop->quit();
            },
            Qt::QueuedConnection);
    }
}

void UpdateThread::run()
{
    // mDelivered is written by Deliver and read below on this same thread, so it needs no lock.
    Guard::run("UpdateThread::Event_Run", [this] { Event_Run(); });
    // An outcome on its way releases the claim once handled; a run without one releases it here.
    if (!mDelivered)
        ReleaseRunning();
}

bool UpdateThread::CheckedToday(const QString& running)
{
    XMLPreferences prefs(QStringLiteral("updatePrefs"), false, true, false);
    const QDateTime now = Clock::now();
    // Without a stored date this falls back to now, which counts as 0 days, and the version falls
    // back to the running one. hasBeenCreated is what tells a first run from a check already made
    // today.
    const QDateTime last = prefs.GetDate(QStringLiteral("lastCheckDate"), now);
    const bool created = prefs.GetBoolean(QStringLiteral("hasBeenCreated"), false);
    const QString storedVersion = prefs.GetString(QStringLiteral("currentVersion"), running);
    const int days = ModUpdateCheck::DaysSinceLastCheck(last, now);
    ModDebugLog::DebugMessage(QStringLiteral("Number of days since last check: ") + QString::number(days), 1);
    // A last check dated after today (a clock that was set back) does not hold the checks off until that day.
    if (days == 0 && created && storedVersion == running) {
        ModDebugLog::DebugMessage(QStringLiteral("Days since last check less than threshold; exiting update check"),
                                  1);
        return true;
    }
    return false;
}

void UpdateThread::Event_Run()
{
    const QString running = runningVersion();
    // The text before the first dot decides: "0.9.0" gives 0 and is checked at every start,
    // "1.2.0" gives 1 and falls under the daily rule. Manual and beta checks skip the rule in
    // either case.
    const bool dailyRule = ModUpdateCheck::LeadingNumber(running.section(u'.', 0, 0)) >= 1;
    if (dailyRule && !mShowNegative && !mIsBeta && CheckedToday(running))
        return;
    ModDebugLog::DebugMessage(QStringLiteral("Checking for update..."), 1);
    // Without a network nothing is sent, and the crash count stays for the next check.
    if (!ModNetworkPresence::IsConnected()) {
        DispMsgBox(kUnableToConnect(), 2, QStringLiteral("Error"));
        return;
    }

    ModUpdateCheck::RequestValues values;
    values.appName = mIsBeta ? mShortProductName + QStringLiteral("Beta") : mShortProductName;
    values.platform = ModInstallationKey::OSPlatform();
    values.machineKey = ModInstallationKey::MachineKey();
    values.clientKey = ModInstallationKey::UserKey();
    values.manual = mShowNegative;
    {
        XMLPreferences errorPrefs(QStringLiteral("ErrorReportingPrefs"), false, false, false);
        values.emailAddress = errorPrefs.GetString(QStringLiteral("EmailAddress"), QString());
    }
    values.version = running;
    values.crashCount = ModCrashCount::GetCrashCount(true);

    int status = 0;
    const QString reply = Post(ModUpdateCheck::ServiceURL(MachineSettings::WebServicesHost(),
                                                          ModUpdateCheck::RandomRequestNumber()),
                               ModUpdateCheck::FormFields(values), status);
    // No outcome is queued here, so run releases the claim.
    if (mCancelled)
        return;
    // An empty reply with status 0 or 204 ends here, and an automatic check then does not even
    // call UpdateError. An empty reply with status 500, or a proxy's 407, goes on to the next
    // test, where an IUpdateable parent is told with silent set.
    if (reply.isEmpty() && (status == 0 || (status >= 200 && status < 300))) {
        // Nothing arrived in time, or nothing usable: only the check the user asked for says so.
        if (mShowNegative)
            DispMsgBox(kUnableToConnect(), 1, QStringLiteral("Error"));
        return;
    }
    // An error page is no answer, however well it parses; nothing is recorded, so the next chance tries again.
    if (status < 200 || status >= 300) {
        DispMsgBox(kUnableToConnect(), 1, QStringLiteral("Error"));
        return;
    }
    XMLDictionary::XmlGuard::Limits limits;
    limits.maxDepth = XMLDictionary::XmlGuard::kMaxReplyDepth;
    const std::unique_ptr<XMLDictionary::XmlDocument> document =
        XMLDictionary::XmlDocument::parse(reply, nullptr, limits);
    // A reply that cannot be parsed is reported like a failed connection and also leaves the last
    // check date as it was.
    if (!document) {
        DispMsgBox(kUnableToConnect(), 1, QStringLiteral("Error"));
        return;
    }
    const QString newVersion = ModUpdateCheck::GetXQLValue(*document, QStringLiteral("//updatePackage/currentVersion"));
    const bool newer = ModUpdateCheck::IsNewer(running, newVersion);

    // Manual and beta checks record the date too, so they hold off an automatic check later that
    // day. The running version is stored, not the offered one: after an update from 1.2.0 to 1.3.0
    // the stored text differs and the next automatic check goes ahead the same day.
    Guard::run("UpdateThread::SaveLastCheck", [&] {
        XMLPreferences prefs(QStringLiteral("updatePrefs"), false, true, false);
        prefs.SetDate(QStringLiteral("lastCheckDate"), Clock::now());
        prefs.SetBoolean(QStringLiteral("hasBeenCreated"), true);
        prefs.SetString(QStringLiteral("currentVersion"), running);
        prefs.Save();
        ModDebugLog::DebugMessage(QStringLiteral("Saving last check date..."), 1);
    });

    if (!newer) {
        // The outcomes capture copies of what they need and never this: the thread object may
        // already be deleted when the event loop runs them.
        const bool silent = !mShowNegative;
        const QString text = kMostRecentVersion().replace(QStringLiteral("<PRODNAME>"), mLongProductName);
        // An IUpdateable parent hears of the result even in a silent check and gets the flag to
        // decide by; for other parents a silent check shows nothing.
        Deliver([silent, text](QObject* parent) {
            if (auto* updateable = dynamic_cast<IUpdateable*>(parent)) {
                updateable->NoUpdateAvailable(silent);
            } else if (!silent) {
                Dialogs::MessageBox box;
                box.title = QStringLiteral("No update available");
                box.message = text;
                box.icon = Dialogs::Icon::Information;
                Dialogs::showMessage(parent, box);
            }
        });
        return;
    }

    const QString date = ModUpdateCheck::GetXQLValue(*document, QStringLiteral("//updatePackage/versionDate"));
    const QString url = ModUpdateCheck::GetXQLValue(*document, QStringLiteral("//updatePackage/installWebPage"));
    // Copied to a local so that the [=] below captures the text; naming the member there would
    // capture this.
    const QString appName = mLongProductName;
    Deliver([=](QObject* parent) {
        if (auto* updateable = dynamic_cast<IUpdateable*>(parent)) {
            updateable->UpdateAvailable(appName, newVersion, date, running, url);
            return;
        }
        // The presenter is copied under the lock and called after it is released, so a window that
        // stays open, or a presenter that installs another, does not block on sSeamMutex.
        UpdateAvailablePresenter presenter;
        {
            QMutexLocker lock(&sSeamMutex);
            presenter = sPresenter;
        }
        if (presenter) {
            presenter(parent, appName, newVersion, date, running, url);
        } else {
            Dialogs::inform(parent, QString(),
                            Loc::text("UpdateThread.kUpdateIsAvailable",
                                      QStringLiteral("An update is available for %1: version %2."))
                                .arg(appName, newVersion));
        }
    });
}

QString UpdateThread::Post(const QString& url, const HTTPSocket::FormFields& fields, int& status)
{
    // The loop outlives the socket, so a cancellation queued to the socket is dropped with it, never run late.
    QEventLoop loop;
    ProxyAwareHTTPSecureSocket socket;
    socket.SetTotalTimeout(sTimeLimitMs);
    // The reply is one small package of three short texts (a few hundred bytes); anything much larger is not it.
    socket.SetMaxReplyBytes(kMaxReplyBytes);
    socket.SetFormData(fields);
    // Post may signal before the loop has started, for example when the proxy port is out of
    // range. A quit before exec has no effect, so without this flag the wait would begin with
    // nothing left to end it.
    bool done = false;
    auto finish = [&] {
        done = true;
        loop.quit();
    };
    QObject::connect(&socket, &HTTPSocket::PageReceived, &loop, finish);
    QObject::connect(&socket, &HTTPSocket::Error, &loop, finish);
    {
        QMutexLocker lock(&mSocketMutex);
        mHttpReq = &socket;
        mLoop = &loop;
    }
    socket.Post(url);
    if (!done && !mCancelled)
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    {
        // Cleared before the socket and the loop are destroyed; from here on Cancel only sets the
        // flag.
        QMutexLocker lock(&mSocketMutex);
        mHttpReq = nullptr;
        mLoop = nullptr;
    }
    // The status is handed over even when the reply is emptied because of an error, so that
    // Event_Run can tell a refused request from one that got no answer.
    status = socket.LastHTTPStatus();
    return socket.LastErrorCode() == 0 ? QString::fromUtf8(socket.LastContent()) : QString();
}

void UpdateThread::DispMsgBox(const QString& message, int icon, const QString& title)
{
    Dialogs::MessageBox box;
    box.title = title;
    box.message = message;
    box.icon = iconFor(icon);
    box.actionCaption = QStringLiteral("OK");
    const bool silent = !mShowNegative;
    Deliver([box, silent](QObject* parent) {
        if (auto* updateable = dynamic_cast<IUpdateable*>(parent))
            updateable->UpdateError(box, silent);
        else if (!silent)
            Dialogs::showMessage(parent, box);
    });
}

void UpdateThread::Deliver(std::function<void(QObject* parent)> outcome)
{
    QCoreApplication* app = QCoreApplication::instance();
    // Returning before mDelivered is set leaves the claim to run. A cancellation after this test
    // does not call back an outcome already queued.
    if (!app || mCancelled)
        return;
    mDelivered = true;
    // Shared, because a RunningClaim captured by value would release the claim as soon as the
    // local or a temporary copy was destroyed.
    auto claim = std::make_shared<RunningClaim>();
    // The QPointer is read when the closure runs, so a window closed in the meantime arrives as
    // null and not as a dangling pointer.
    QMetaObject::invokeMethod(
        app,
        [claim, parent = mParentWindow, outcome = std::move(outcome)] {
            Guard::run("UpdateThread outcome", [&] { outcome(parent.data()); });
        },
        Qt::QueuedConnection);
}

void UpdateChecker::CheckForUpdate(const QString& longProductName, const QString& shortProductName, QObject* parent,
                                   bool showNegative, bool isBeta)
{
    if (!UpdateThread::ClaimRunning())
        return;
    // The system's network state is followed from the event loop's thread; the check reads it from its own.
    ModNetworkPresence::Watch();
    // The initialiser runs once, so later checks add no further connections.
    static const bool stopAtQuit = [] {
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] { UpdateChecker::StopAll(); });
        return true;
    }();
    Q_UNUSED(stopAtQuit);
    // The thread has no parent and deletes itself through deleteLater once it has finished; the
    // claim may outlast it in a queued outcome.
    auto* thread = new UpdateThread(longProductName, shortProductName, parent, showNegative, isBeta);
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

bool UpdateChecker::StopAll(int waitMs)
{
    QList<UpdateThread*> threads;
    {
        QMutexLocker lock(&sThreadsMutex);
        threads = sThreads;
        for (UpdateThread* thread : std::as_const(threads))
            thread->Cancel();
    }
    // One deadline for all threads: with 3000 ms, a first thread that takes 2000 leaves 1000 for
    // the rest. The waiting is done without sThreadsMutex, which constructors and destructors
    // need.
    const QDeadlineTimer deadline(waitMs);
    bool allStopped = true;
    // wait stands before && so that each thread is waited for even after an earlier one has timed
    // out.
    for (UpdateThread* thread : std::as_const(threads))
        allStopped = thread->wait(deadline) && allStopped;
    return allStopped;
}
