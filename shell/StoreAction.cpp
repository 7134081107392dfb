#include "shell/StoreAction.h"

#include "platform/Dialogs.h"
#include "platform/Loc.h"
#include "standards/ModStandardsDb_Database.h"

#include <QWidget>

StoreAction::StoreAction(QWidget* window, std::shared_ptr<ModStandardsDb::Database> db)
    : mWindow(window), mDb(std::move(db))
{
    if (mDb)
        mAction = std::make_unique<ModStandardsDb::DatabaseAction>(*mDb);
}

StoreAction::~StoreAction() = default;

bool StoreAction::Failed() const { return mAction && mAction->Failed(); }

bool StoreAction::Busy() const { return mAction && mAction->Busy(); }

void StoreAction::Tell(const QString& title, const QString& message, const QString& explanation)
{
    if (const std::optional<QString> text = Report(message))
        Dialogs::inform(mWindow, title, *text, explanation, Dialogs::Icon::Caution);
}

std::optional<QString> StoreAction::Report(const QString& message)
{
    if (mDb && !mDb->ClaimFailureReport())
        return std::nullopt;
    return Busy() ? kDatabaseInUse() : message;
}

QString StoreAction::kDatabaseInUse()
{
    return Loc::text("StoreAction.kDatabaseInUse",
                     QStringLiteral("The standards database is in use by another program.  Please try again in a "
                                    "moment."));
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
