#pragma once
// One user action on the standards database, as a window runs it: a click and everything it reads and writes.
// While it lives the calls on the connection share one busy wait (ModStandardsDb::DatabaseAction), so a file that
// another program holds costs the user one short wait, not one per statement. It also watches those calls: a
// command reads, asks Failed(), and stops instead of acting on a read that answered a neutral value ("no
// siblings", "no levels"). Tell() then says why, once per action: that the database is in use by another program
// when a call met its lock, else the caller's own words.
//
// When an action finds that another program replaced, moved, removed or rewrote the store's file (the connection is
// left: Database::Moved()), one place takes over once the action has ended and no dialog is open: the handler the
// main window registers (SetFileMovedHandler), which tells the user and opens the file the path names now. The
// action's own message is then left to it; a dialog open over the window says FileLostText() itself, and nothing
// more is said once whoever opened the file anew has told the user.
//
// A call that met something other than a regular file where SQLite opens one (a pipe another user planted as the
// journal) failed at once; Tell() then names it (kFileInTheWay()).
//
//   StoreAction action(this, mStandardsDB);
//   const QString name = ModStandardsDb::GetSetName(mSelectedSet);
//   if (action.Failed()) {
//       action.Tell(kTitle(), kStandardsNotRead());
//       return;
//   }
#include "platform/SharedFolderFile.h"

#include <QString>
#include <functional>
#include <memory>
#include <optional>

class QObject;
class QWidget;
namespace ModStandardsDb {
class Database;
class DatabaseAction;
} // namespace ModStandardsDb

class StoreAction {
public:
    // db: the store's shared connection as the window holds it; null: nothing to watch (the store's operations
    // raise without a connection, and Failed() stays false). Messages are shown over window.
    StoreAction(QWidget* window, std::shared_ptr<ModStandardsDb::Database> db);
    ~StoreAction();
    StoreAction(const StoreAction&) = delete;
    StoreAction& operator=(const StoreAction&) = delete;

    // A call on the connection failed since the action began.
    bool Failed() const;
    // One of them failed because another program held the file.
    bool Busy() const;
    // Another program replaced, moved, removed or rewrote the file: nothing of the action reached it since.
    bool Replaced() const;
    // A call met something other than a regular file where SQLite opens one.
    bool Refused() const;
    // Tells the user, with the caution icon, unless this action has told already: kDatabaseInUse() when a call
    // met another program's lock, kFileInTheWay() when one met something in the way, else message. The
    // explanation goes with either.
    void Tell(const QString& title, const QString& message, const QString& explanation = {});
    // What Tell() would show, for a caller that shows it later itself; std::nullopt when this action has told
    // already. Counts as told.
    std::optional<QString> Report(const QString& message);

    static QString kDatabaseInUse();
    // A window whose connection the store has let go after its file moved: nothing it does is stored.
    static QString kDatabaseReplaced();
    // The same after the file was found rewritten in place or damaged.
    static QString kDatabaseChanged();
    // The action had stored its change when the file was found replaced or changed.
    static QString kStoredThenReplaced();
    static QString kStoredThenChanged();
    // What became of the action whose connection was left: one of the four texts above.
    static QString FileLostText(const ModStandardsDb::Database& db);
    // Something that is not a regular file stands where SQLite opens one (%FILE%, %WHAT%).
    static QString kFileInTheWay();
    // What stands there, in the user's words: "a named pipe".
    static QString KindText(SharedFolderFile::Kind kind);

    // Who takes over when an action finds the store's file moved, run from the event loop (while context lives)
    // after the action has ended. One for the program: the main window. An empty handler takes it back.
    static void SetFileMovedHandler(QObject* context, std::function<void()> handler);
    // What a command says when the standard or set it acts on is no longer in the file (another program may
    // have deleted or changed it); the window shows the list afresh.
    static QString kStandardGone();
    static QString kSetGone();
    // Said with them, so that the message is true while it is read: the list has been shown afresh already, or
    // will be once the message is read.
    static QString kListShownAfresh();
    static QString kListWillShowAfresh();

private:
    QWidget* mWindow;
    std::shared_ptr<ModStandardsDb::Database> mDb;
    std::unique_ptr<ModStandardsDb::DatabaseAction> mAction;
    int mUncaught = 0;
};
