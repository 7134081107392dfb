// The program: binds the identity plug-in, installs the real dialogs, runs the application object's start-up
// and then the event loop. Files named on the command line (the desktop's "Exec=tessaline %F") are opened once
// the main window exists, or by the copy of this user that is already running.
#include "app/App.h"
#include "platform/AppInfo.h"
#include "platform/Guard.h"
#include "platform/ModIdentity.h"
#include "platform/gui/GuiDialogs.h"
#include "base/ModDebugLog.h"

#include <QApplication>

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessaline"));
    QApplication::setApplicationVersion(AppInfo::longVersion());
    QApplication::setDesktopFileName(QStringLiteral("tessaline"));
    GuiDialogs::install();
    // A failure caught at the edge of an event handler goes into the debug log, which support requests carry.
    ModDebugLog::RouteGuardReports();

    QString error;
    if (!ModIdentity::bind(&error))
        ModDebugLog::DebugMessage(QStringLiteral("Ventrel not bound: ") + error, 1);

    App app;
    switch (app.Event_Open(application.arguments().mid(1))) {
    case App::StartResult::Started:
        break;
    case App::StartResult::Failed:
        return 1;
    default:
        // Refused, or handed over to the running copy of this user.
        return 0;
    }
    return application.exec();
}
