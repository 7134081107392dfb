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

QPointer<QObject> gMovedContext;
std::function<void()> gMovedHandler;
bool gMovedQueued = false;

// The handler takes over for the connection the store still holds; one the store has let go is its window's.
bool handlerTakesOver(const std::shared_ptr<ModStandardsDb::Database>& db)
{
    return db && db->Moved() && gMovedHandler && gMovedContext && ModStandardsDb::HeldStandardsDatabase() == db;
}

bool modalOpen()
{
    return qobject_cast<QApplication*>(QCoreApplication::instance()) && QApplication::activeModalWidget();
}

void queueMovedHandler()
{
    if (gMovedQueued)
        return;
    gMovedQueued = true;
    QMetaObject::invokeMethod(gMovedContext.data(),
                              Guard::wrap("StoreAction.FileMoved",
                                          [] {
                                              gMovedQueued = false;
                                              if (const std::function<void()> handler = gMovedHandler)
                                                  handler();
                                          }),
                              Qt::QueuedConnection);
}

} // namespace

StoreAction::StoreAction(QWidget* window, std::shared_ptr<ModStandardsDb::Database> db)
    : mWindow(window), mDb(std::move(db)), mUncaught(std::uncaught_exceptions())
{
    if (mDb)
        mAction = std::make_unique<ModStandardsDb::DatabaseAction>(*mDb);
}

StoreAction::~StoreAction()
{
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
        gMovedContext = nullptr;
        gMovedHandler = nullptr;
    }
}

bool StoreAction::Failed() const { return mAction && mAction->Failed(); }

bool StoreAction::Busy() const { return mAction && mAction->Busy(); }

bool StoreAction::Replaced() const { return mDb && mDb->Moved(); }

void StoreAction::Tell(const QString& title, const QString& message, const QString& explanation)
{
    if (const std::optional<QString> text = Report(message))
        Dialogs::inform(mWindow, title, *text, explanation, Dialogs::Icon::Caution);
}

std::optional<QString> StoreAction::Report(const QString& message)
{
    if (mDb && !mDb->ClaimFailureReport())
        return std::nullopt;
    if (Replaced()) {
        // Said by the handler, which takes over as soon as the action has ended, unless a dialog is in its way:
        // the dialog's window says it then.
        if (handlerTakesOver(mDb) && !modalOpen())
            return std::nullopt;
        mDb->ClaimMoveReport();
        return kDatabaseReplaced();
    }
    return Busy() ? kDatabaseInUse() : message;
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
    return Loc::text("StoreAction.kListShownAfresh", QStringLiteral("The list now shows what the database holds."));
}

QString StoreAction::kListWillShowAfresh()
{
    return Loc::text("StoreAction.kListWillShowAfresh", QStringLiteral("The list will show what the database holds."));
}
