// The main window's part of the update check: the Help menu's Check for Update item, the automatic check on the
// first activation (started from TessalineWindow.cpp) and the three outcomes the check hands to the window.
#include "ui/main/TessalineWindow.h"

#include "base/ModDebugLog.h"
#include "net/UpdateThread.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "platform/gui/UrlOpener.h"
#include "shell/MenuBar1.h"
#include "shell/ModWindow.h"
#include "ui/update/UpdateAvailableWindow.h"

#include <QAction>
#include <QUrl>

namespace {
const QString kLongProductName = QStringLiteral("Tessaline");
const QString kShortProductName = QStringLiteral("TSL");

QString kDownloadPageNotOpened()
{
    return Loc::text("TessalineWindow.kDownloadPageNotOpened",
                     QStringLiteral("The download page could not be opened, so %1 stays open."));
}
} // namespace

void TessalineWindow::BindCheckForUpdateMenuItem()
{
    QAction* item = MenuBar1::shared()->item(QStringLiteral("CheckForUpdateMenuItem"));
    if (!item)
        return;
    item->setEnabled(true);
    connect(item, &QAction::triggered, this,
            Guard::wrap("_CheckForUpdateMenuItem_Action", [this] { _CheckForUpdateMenuItem_Action(); }));
}

bool TessalineWindow::_CheckForUpdateMenuItem_Action()
{
    StartUpdateCheck(true);
    return true;
}

void TessalineWindow::StartUpdateCheck(bool manual)
{
    UpdateChecker().CheckForUpdate(kLongProductName, kShortProductName, this, manual, false);
}

void TessalineWindow::NoUpdateAvailable(bool silent)
{
    ModDebugLog::DebugMessage(QStringLiteral("NoUpdateAvailable"), 1);
    if (!silent)
        Dialogs::inform(this, QString(), kRunningLatestVersion());
}

void TessalineWindow::UpdateAvailable(const QString& appName, const QString& newVersion,
                                      const QString& newVersionDate, const QString& oldVersion,
                                      const QString& updateURL)
{
    ModDebugLog::DebugMessage(QStringLiteral("UpdateAvailable"), 1);
    UpdateAvailableWindow window(appName, newVersion, newVersionDate, oldVersion, updateURL, this);
    ModWindow::MoveWindowToBeOnParentWindow(&window, this);
    window.setWindowModality(Qt::ApplicationModal);
    RunDialog(window);
    if (!window.ShouldQuit())
        return;
    // The address comes from the service: only an http or https page is opened, and the program quits only
    // when it was, so the user is never left without the program and without the page.
    if (!UrlOpener::OpenURL(QUrl(window.URLToShow()))) {
        Dialogs::inform(this, QString(), kDownloadPageNotOpened().arg(appName), window.URLToShow());
        return;
    }
    if (QAction* quit = MenuBar1::shared()->item(QStringLiteral("FileQuit")))
        quit->trigger();
}

void TessalineWindow::UpdateError(const Dialogs::MessageBox& dialog, bool silent)
{
    ModDebugLog::DebugMessage(QStringLiteral("UpdateError"), 1);
    if (!silent)
        Dialogs::showMessage(nullptr, dialog);
}
