/*
 * Runs a window's work on the standards database as one action and turns a failure into a single
 * message for the user. The constructor opens the action, Tell() or Report() is called while the
 * object lives, and the destructor ends the action. If the connection has been left because its
 * file was replaced or damaged, the destructor also queues the handler registered with
 * SetFileMovedHandler(). That handler and its context are shared by every StoreAction, and
 * Report() stays silent where the handler will speak instead.
 */
#include "shell/StoreAction.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Database.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include <exception>

namespace {

// Becomes null when the context is destroyed. handlerTakesOver() is then false, and Report() gives
// the text itself.
QPointer<QObject> gMovedContext;
std::function<void()> gMovedHandler;
// True from queuing until the handler's turn, so several actions that end before the event loop
// runs again lead to one call.
bool gMovedQueued = false;

// The handler takes over for a connection that was left; it goes on with whichever connection the store holds.
bool handlerTakesOver(const std::shared_ptr<ModStandardsDb::Database>& db)
{
    return db && db->Moved() && gMovedHandler && gMovedContext;
}

// The store holds a connection opened anew since this one was left: whoever opened it has told the user.
bool reopenedSince(const std::shared_ptr<ModStandardsDb::Database>& db)
{
    const std::shared_ptr<ModStandardsDb::Database> held = ModStandardsDb::HeldStandardsDatabase();
    return held && held != db && !held->Moved();
}

bool modalOpen()
{
    // The cast guards against a plain QCoreApplication, which has no widgets to ask about.
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeModalWidget();
}

void queueMovedHandler()
{
    if (gMovedQueued)
        return;
    gMovedQueued = true;
    // Queued, so the handler runs from the event loop and not inside the destructor that asked for
    // it. The context is the receiver: Qt drops the call if it is destroyed first.
    QMetaObject::invokeMethod(gMovedContext.data(),
                              Guard::wrap("StoreAction.FileMoved",
                                          [] {
                                              // Cleared before the handler runs, so that a file
                                              // lost again during the handler can queue another
                                              // call.
                                              gMovedQueued = false;
                                              // Works on a copy, because the handler may itself
                                              // call SetFileMovedHandler() and so replace the
                                              // function that is running.
                                              if (const std::function<void()> handler = gMovedHandler)
                                                  handler();
                                          }),
                              Qt::QueuedConnection);
}

} // namespace

StoreAction::StoreAction(QWidget* window, std::shared_ptr<ModStandardsDb::Database> db)
    : mWindow(window), mDb(std::move(db)), mUncaught(std::uncaught_exceptions())
{
    // Without a database there is no action, and Failed(), Busy(), Replaced() and Refused() all
    // answer false.
    if (mDb)
        mAction = std::make_unique<ModStandardsDb::DatabaseAction>(*mDb);
}

StoreAction::~StoreAction()
{
    // Ended before the test below, so that InAction() tells of an enclosing action and not of this
    // one.
    mAction.reset();
    // Never from inside another action: what that one goes on to do must not meet a window rebuilt under it.
    if (mDb && !mDb->InAction() && handlerTakesOver(mDb))
        queueMovedHandler();
}

void StoreAction::SetFileMovedHandler(QObject* context, std::function<void()> handler)
{
    // A call queued for a context that has gone never runs: the next one is queued afresh.
    gMovedQueued = false;
    if (handler) {
        gMovedContext = context;
        gMovedHandler = std::move(handler);
    } else if (gMovedContext == context) {
        // Reached only for the context that is registered, so a window that signs off late does
        // not remove the handler its successor has set.
        gMovedContext = nullptr;
        gMovedHandler = nullptr;
    }
}

bool StoreAction::Failed() const { return mAction && mAction->Failed(); }

bool StoreAction::Busy() const { return mAction && mAction->Busy(); }

bool StoreAction::Replaced() const { return mDb && mDb->Moved(); }

bool StoreAction::Refused() const { return mAction && mAction->Refused(); }

void StoreAction::Tell(const QString& title, const QString& message, const QString& explanation)
{
    if (const std::optional<QString> text = Report(message))
        Dialogs::inform(mWindow, title, *text, explanation, Dialogs::Icon::Caution);
}

// Picks the text by the most telling cause: a lost file first, then a busy database, then a
// refused file, and the caller's message when none applies. An empty result means that nothing is
// to be shown.
std::optional<QString> StoreAction::Report(const QString& message)
{
    // When the claim is denied, nothing is shown, which keeps one failure from being told twice.
    if (mDb && !mDb->ClaimFailureReport())
        return std::nullopt;
    if (Replaced()) {
        // Said by the handler, which takes over as soon as the action has ended, unless a dialog is in its way:
        // the dialog's window says it then.
        if (handlerTakesOver(mDb) && !modalOpen())
            return std::nullopt;
        // The claim is made in every case that gets here. The text is dropped only when the claim
        // is denied and the store already holds a newer connection; otherwise the user still
        // learns that nothing was stored, or that it was stored before the loss.
        if (!mDb->ClaimMoveReport() && reopenedSince(mDb))
            return std::nullopt;
        return FileLostText(*mDb);
    }
    if (Busy())
        return kDatabaseInUse();
    // Both are needed: the database must name a refused file, and this action must itself have
    // been refused. Otherwise the caller's message is used.
    if (const std::optional<SharedFolderFile::Refusal> refused = mDb ? mDb->RefusedFile() : std::nullopt;
        refused && Refused()) {
        return kFileInTheWay()
            .replace(QStringLiteral("%FILE%"), refused->path)
            .replace(QStringLiteral("%WHAT%"), KindText(refused->kind));
    }
    return message;
}

QString StoreAction::kDatabaseInUse()
{
    return Loc::text("StoreAction.kDatabaseInUse",
                     QStringLiteral("The standards database is in use by another program.  Please try again in a "
                                    "moment."));
}

QString StoreAction::kDatabaseReplaced()
{
    return Loc::text("StoreAction.kDatabaseReplaced",
                     QStringLiteral("Another program replaced or removed the standards database while it was open "
                                    "here, so nothing was stored."));
}

QString StoreAction::kDatabaseChanged()
{
    return Loc::text("StoreAction.kDatabaseChanged",
                     QStringLiteral("Another program changed or damaged the standards database while it was open "
                                    "here, so nothing was stored."));
}

// Used when the change had reached the file before the connection was left, so the user does not
// enter it a second time.
QString StoreAction::kStoredThenReplaced()
{
    return Loc::text("StoreAction.kStoredThenReplaced",
                     QStringLiteral("The change was stored, but just after that another program replaced or removed "
                                    "the standards database."));
}

QString StoreAction::kStoredThenChanged()
{
    return Loc::text("StoreAction.kStoredThenChanged",
                     QStringLiteral("The change was stored, but just after that another program changed or damaged "
                                    "the standards database."));
}

// Two questions choose among four texts: was the change stored before the connection was left, and
// was the file damaged or replaced. Stored and not damaged, for example, gives
// kStoredThenReplaced().
QString StoreAction::FileLostText(const ModStandardsDb::Database& db)
{
    if (db.StoredBeforeLeft())
        return db.Damaged() ? kStoredThenChanged() : kStoredThenReplaced();
    return db.Damaged() ? kDatabaseChanged() : kDatabaseReplaced();
}

QString StoreAction::kFileInTheWay()
{
    return Loc::text("StoreAction.kFileInTheWay",
                     QStringLiteral("Nothing was read or stored: \"%FILE%\" is %WHAT%, not a regular file, which "
                                    "another user or program put beside the standards database.  Tessaline does not "
                                    "open it.  Have it removed, then try again."));
}

QString StoreAction::KindText(SharedFolderFile::Kind kind)
{
    // There is no default branch, so a compiler can warn when a new Kind has no text here. Each
    // phrase carries its article because it is set into a sentence at %WHAT%.
    switch (kind) {
    case SharedFolderFile::Kind::Link: return Loc::text("StoreAction.kLink", QStringLiteral("a link"));
    case SharedFolderFile::Kind::NamedPipe: return Loc::text("StoreAction.kNamedPipe", QStringLiteral("a named pipe"));
    case SharedFolderFile::Kind::Socket: return Loc::text("StoreAction.kSocket", QStringLiteral("a socket"));
    case SharedFolderFile::Kind::Device: return Loc::text("StoreAction.kDevice", QStringLiteral("a device"));
    case SharedFolderFile::Kind::Folder: return Loc::text("StoreAction.kFolder", QStringLiteral("a folder"));
    }
    return {};
}

QString StoreAction::kStandardGone()
{
    return Loc::text("StoreAction.kStandardGone",
                     QStringLiteral("This standard is no longer there.  Another program may have changed or deleted "
                                    "it."));
}

QString StoreAction::kSetGone()
{
    return Loc::text("StoreAction.kSetGone",
                     QStringLiteral("This standards set is no longer there.  Another program may have deleted it."));
}

QString StoreAction::kListShownAfresh()
{
    // Suits a list that has been reloaded by the time the message appears; kListWillShowAfresh()
    // suits one that is reloaded afterwards.
    return Loc::text("StoreAction.kListShownAfresh", QStringLiteral("The list now shows what the database holds."));
}

QString StoreAction::kListWillShowAfresh()
{
    return Loc::text("StoreAction.kListWillShowAfresh", QStringLiteral("The list will show what the database holds."));
}
