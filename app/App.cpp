#include "app/App.h"

#include "app/SingleInstance.h"

#include "ui/main/TessalineWindow.h"
#include "ui/update/UpdateAvailableWindow.h"
#include "platform/AppInfo.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "platform/NamedMutex.h"
#include "net/ModProxySettings.h"
#include "net/UpdateThread.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "shell/Scanner.h"
#include "base/ModDebugLog.h"

#include <QApplication>
#include <QFileInfo>
#include <QFileOpenEvent>
#include <QIcon>
#include <QTimer>
#include <cstdio>

// The application icon in its three sizes (resources/icons/tessaline.qrc). Outside any namespace: Q_INIT_RESOURCE
// declares the resource's initialiser where it stands, and registering it keeps the linker from dropping it.
static QIcon applicationIcon()
{
    Q_INIT_RESOURCE(tessaline);
    QIcon icon;
    for (int size : {48, 128, 256})
        icon.addFile(QStringLiteral(":/app/tessaline-%1.png").arg(size), QSize(size, size));
    return icon;
}

namespace {
int gMajorVersionOverride = -1;

int majorVersion() { return gMajorVersionOverride >= 0 ? gMajorVersionOverride : AppInfo::majorVersion(); }

// How often documents waiting for an open dialog to close look again.
constexpr int kModalRetryMs = 200;
} // namespace

App::App()
{
    setObjectName(QStringLiteral("App"));
    mDocumentTimer.setSingleShot(true);
    connect(&mDocumentTimer, &QTimer::timeout, this,
            Guard::wrap("App::Event_OpenDocument", [this] { openNextDocument(); }));
    if (qApp) {
        qApp->installEventFilter(this);
        connect(qApp, &QCoreApplication::aboutToQuit, this, Guard::wrap("App::Event_Close", [this] { Event_Close(); }));
    }
}

App::~App()
{
    // The window goes first: it has registered with the display preferences, which then write their file
    // when something in them changed.
    mHandOverServer.reset();
    delete mTSLWindow.data();
    AppObject::setDisplayPreferences(nullptr);
    mDisplayPreferences.reset();
    AppObject::setScanner(nullptr);
    Event_Close();
}

QString App::kAlreadyRunning(const QString& language)
{
    return Loc::text("App.kAlreadyRunning",
                     QStringLiteral("This application is already running.  Please use the currently running instance "
                                    "of the application."),
                     language);
}

QString App::kCloseSkeldaFirst(const QString& language)
{
    return Loc::text("App.kCloseSkeldaFirst", QStringLiteral("You must close Skelda prior to launching the Tessaline."),
                     language);
}

void App::setMajorVersionForTesting(int major) { gMajorVersionOverride = major; }

bool App::HoldsSingleInstanceLock() const { return mMutex && mMutex->isHeld(); }

App::StartResult App::Event_Open(const QStringList& documents)
{
    // Nothing may escape the start-up: whatever fails is told to the user and nothing is left half open.
    try {
        // Another copy may take the documents, and its working folder is not this one.
        QStringList absolute;
        for (const QString& path : documents)
            absolute << QFileInfo(path).absoluteFilePath();
        return startUp(absolute);
    } catch (const RuntimeException& e) {
        return refuse(StartResult::Failed, e.Message());
    } catch (const std::exception& e) {
        return refuse(StartResult::Failed, QString::fromLocal8Bit(e.what()));
    }
}

App::StartResult App::startUp(const QStringList& documents)
{
    mScanner = std::make_unique<::Scanner>();
    AppObject::setScanner(mScanner.get());

    if (majorVersion() < 1)
        ModDebugLog::AddDebugMessageHandler(this, [](const DebugLogItem& item) { LogToConsole(item); });

    {
        // Skelda is only probed: the lock is let go at once.
        NamedMutex companion(QStringLiteral("Skelda"));
        if (!companion.tryLock())
            return refuse(StartResult::CompanionRunning, kCloseSkeldaFirst());
        companion.release();
    }

    mMutex = std::make_unique<NamedMutex>(QStringLiteral("Tessaline"));
    if (!mMutex->tryLock()) {
        // The same user started it again, from the desktop or with set files: the running copy takes over.
        if (SingleInstance::HandOver(documents)) {
            mMutex.reset();
            return StartResult::HandedOver;
        }
        return refuse(StartResult::AlreadyRunning, kAlreadyRunning());
    }
    // From the moment the lock is held a later start hands its documents over rather than being refused, also
    // while this one is still building its window: they wait, after this start's own, until the window exists.
    mPendingDocuments = documents;
    startHandOverServer();

    QApplication::setQuitOnLastWindowClosed(true);
    QApplication::setWindowIcon(applicationIcon());

    mDisplayPreferences = std::make_unique<::DisplayPreferences>();
    AppObject::setDisplayPreferences(mDisplayPreferences.get());
    // A proxy password left in the preference file by an older version belongs in the credential store.
    ModProxySettings::MoveOldPasswordToCredentialStore(*mDisplayPreferences);

    // An update check whose window does not take the outcome itself shows the update window.
    UpdateThread::SetUpdateAvailablePresenter(&UpdateAvailableWindow::Present);
    mTSLWindow = makeMainWindow();
    mTSLWindow->show();
    openDocumentsLater({});
    return StartResult::Started;
}

TessalineWindow* App::makeMainWindow() { return new TessalineWindow; }

void App::startHandOverServer()
{
    mHandOverServer = std::make_unique<SingleInstance::Server>();
    connect(mHandOverServer.get(), &SingleInstance::Server::documentsReceived, this,
            Guard::wrap("App::Event_HandOver", [this](const QStringList& documents) { Event_HandOver(documents); }));
    // Without the socket a later start says "already running" as before; this copy runs on.
    if (!mHandOverServer->listen())
        ModDebugLog::DebugMessage(QStringLiteral("No hand-over socket at ") + SingleInstance::SocketPath(), 1);
}

void App::Event_HandOver(const QStringList& documents)
{
    // Before the window exists the documents just wait: the window comes to the front when it is shown.
    if (mTSLWindow) {
        mTSLWindow->setWindowState(mTSLWindow->windowState() & ~Qt::WindowMinimized);
        mTSLWindow->show();
        mTSLWindow->raise();
        mTSLWindow->activateWindow();
    }
    openDocumentsLater(documents);
}

void App::openDocumentsLater(const QStringList& documents)
{
    mPendingDocuments += documents;
    if (mTSLWindow && !mPendingDocuments.isEmpty() && !mDocumentTimer.isActive())
        mDocumentTimer.start(0);
}

void App::openNextDocument()
{
    if (!mTSLWindow)
        return;
    // Not while a dialog is open: the import would change the window's set under it. One after the other, from
    // the event loop, since an import may ask before it replaces a set.
    if (QApplication::activeModalWidget()) {
        mDocumentTimer.start(kModalRetryMs);
        return;
    }
    if (mPendingDocuments.isEmpty())
        return;
    Event_OpenDocument(mPendingDocuments.takeFirst());
    if (!mPendingDocuments.isEmpty())
        mDocumentTimer.start(0);
}

App::StartResult App::refuse(StartResult result, const QString& message)
{
    // A window made before the failure is closed without a trace. The two guards refuse before any preference
    // store exists, so a refused start writes no preference file; after a later failure the display preferences
    // are released as at any end of the run. Nothing is handed over to a start that failed.
    mHandOverServer.reset();
    mPendingDocuments.clear();
    delete mTSLWindow.data();
    AppObject::setDisplayPreferences(nullptr);
    mDisplayPreferences.reset();
    Event_Close();
    mMutex.reset();
    Dialogs::MessageBox box;
    box.title = QStringLiteral("Tessaline");
    box.message = message;
    box.icon = result == StartResult::Failed ? Dialogs::Icon::Stop : Dialogs::Icon::Caution;
    Dialogs::showMessage(nullptr, box);
    return result;
}

void App::Event_OpenDocument(const QString& path)
{
    if (!mTSLWindow)
        return;
    try {
        mTSLWindow->OpenFile(path);
    } catch (const std::exception& e) {
        Dialogs::inform(mTSLWindow, QStringLiteral("Tessaline"), QString::fromLocal8Bit(e.what()));
    }
}

void App::Event_Close()
{
    try {
        if (mMutex && mMutex->isHeld())
            mMutex->release();
    } catch (...) {
    }
}

void App::LogToConsole(const DebugLogItem& item)
{
    std::fprintf(stderr, "%s\n", item.Message().toLocal8Bit().constData());
}

bool App::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == qApp && event->type() == QEvent::FileOpen) {
        const QString path = static_cast<QFileOpenEvent*>(event)->file();
        Guard::run("App::Event_OpenDocument", [&] { openDocumentsLater({path}); });
        return true;
    }
    return QObject::eventFilter(watched, event);
}
