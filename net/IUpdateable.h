#pragma once
// What a window implements to receive the outcome of an update check (net/UpdateThread.h). The check calls these
// on the event loop's thread, one call per check at most; the window decides what the user sees.
//   silent: true for the automatic check (its negative outcomes are not shown), false for one the user asked for.
#include "platform/Dialogs.h"

#include <QString>

class IUpdateable {
public:
    virtual ~IUpdateable() = default;

    // The service's newest version is not newer than the running one.
    virtual void NoUpdateAvailable(bool silent) = 0;
    // A newer version exists (automatic and manual checks alike). Texts as the service sent them; oldVersion is the
    // running version.
    virtual void UpdateAvailable(const QString& appName, const QString& newVersion, const QString& newVersionDate,
                                 const QString& oldVersion, const QString& updateURL) = 0;
    // The check failed. dialog is the message to show (title "Error", the failure text, one "OK" button); it is a
    // value, so the window builds the box itself on its own thread.
    virtual void UpdateError(const Dialogs::MessageBox& dialog, bool silent) = 0;
};
