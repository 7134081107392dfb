// The menu commands of the application's menu bar, bound by item name, and the dialogs the window opens from
// its menus and toolbar: the About box, the online help page, the preferences window and the level editor.
#include "ui/main/TessalineWindow.h"

#include "ui/dialogs/AboutWindow.h"
#include "ui/dialogs/LevelEditorWindow.h"
#include "ui/prefs/PreferencesWindow.h"
#include "ui/prefs/ProxyPrefsPanel.h"
#include "ui/prefs/TSLPrefsPanel.h"
#include "ui/support/ContactSupportWindow.h"
#include "ui/update/MasterStandardsConversionWindow.h"

#include "base/MachineSettings.h"
#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "platform/Loc.h"
#include "platform/gui/UrlOpener.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "shell/MenuBar1.h"
#include "shell/ModWindow.h"
#include "shell/StoreAction.h"
#include "standards/ModStandardsDb.h"

#include <QAction>
#include <QScopeGuard>
#include <QUrl>

namespace {

QString kHelpNotOpened()
{
    return Loc::text("TessalineWindow.kHelpNotOpened",
                     QStringLiteral("The help page could not be opened in a web browser.  Its address is %URL%."));
}

} // namespace

QUrl TessalineWindow::HelpPageAddress()
{
    QString address = QStringLiteral("https://") + MachineSettings::HelpHost()
                      + QStringLiteral("/helpfiles/tsl/%PLATFORM%/index.html");
    // The help site keeps its pages under this platform name.
    address.replace(QLatin1String("%PLATFORM%"), QLatin1String("OSX"));
    return QUrl(address);
}

void TessalineWindow::AddMenuHandlers()
{
    auto* bar = qobject_cast<MenuBar1*>(menuBar());
    if (!bar)
        return;
    auto bind = [&](const char* name, const char* where, std::function<void()> handler) {
        if (QAction* item = bar->item(QLatin1String(name)))
            connect(item, &QAction::triggered, this, Guard::wrap(where, std::move(handler)));
    };
    bind("AboutMenuItem", "_AboutMenuItem_Action", [this] { _AboutMenuItem_Action(); });
    bind("AppHelpMenuItem", "_AppHelpMenuItem_Action", [this] { _AppHelpMenuItem_Action(); });
    bind("OptionsMenuItem", "_OptionsMenuItem_Action", [this] { _OptionsMenuItem_Action(); });
    bind("SK3MSLConversionMenuItem", "_SK3MSLConversionMenuItem_Action", [this] { _SK3MSLConversionMenuItem_Action(); });
    bind("ContactSupportMenuItem", "_ContactSupportMenuItem_Action", [this] { _ContactSupportMenuItem_Action(); });
}

bool TessalineWindow::_AboutMenuItem_Action()
{
    AboutWindow box(QString::fromLatin1(kAboutLogo), QString(), this);
    ModWindow::MoveWindowToBeOnParentWindow(&box, this);
    box.exec();
    return true;
}

bool TessalineWindow::_AppHelpMenuItem_Action()
{
    const QUrl address = HelpPageAddress();
    if (!UrlOpener::OpenURL(address))
        Dialogs::inform(this, kTitle(), kHelpNotOpened().replace(QLatin1String("%URL%"), address.toString()),
                        QString(), Dialogs::Icon::Caution);
    return false;
}

bool TessalineWindow::_OptionsMenuItem_Action()
{
    DisplayPreferences* prefs = AppObject::DisplayPreferences();
    if (!prefs)
        return true;
    // What the window shows of the set's custom numbering: OK stores the option only when the user changed it.
    mNumberingInPreferences = prefs->GetBoolean(QStringLiteral("AllowCustomNumbering"), false);
    const auto shown = qScopeGuard([this] { mNumberingInPreferences.reset(); });
    PrefsWindowPackage package(*prefs);
    package.AddPanel(std::make_shared<TSLPrefsPanel>());
    package.AddPanel(std::make_shared<ProxyPrefsPanel>());
    PreferencesWindow window(package, 0, QString(), this);
    ModWindow::MoveWindowToBeOnParentWindow(&window, this);
    window.exec();
    return true;
}

// A master standards list converted by the maker's service becomes a new set, shown at once.
bool TessalineWindow::_SK3MSLConversionMenuItem_Action()
{
    MasterStandardsConversionWindow window(this);
    ModWindow::MoveWindowToBeOnParentWindow(&window, this);
    RunDialog(window);
    if (window.Converted())
        InitializeSets(window.NewSetId());
    return true;
}

bool TessalineWindow::_ContactSupportMenuItem_Action()
{
    ContactSupportWindow window(QString(), this);
    ModWindow::MoveWindowToBeOnParentWindow(&window, this);
    RunDialog(window);
    return true;
}

void TessalineWindow::ShowLevelEditor()
{
    if (mSelectedSet.isEmpty() || mSelectedSet == AddSetTag())
        return;
    const StoreAction action(this, mStandardsDB);
    bool setGone = false;
    {
        LevelEditorWindow editor(mStandardsDB, mSelectedSet, this);
        // Levels that could not be read are not shown as none: the editor has said why and does not open. Nor
        // does it for a set that another program deleted, and it closes when it finds that out later.
        if (editor.IsPrepared()) {
            ModWindow::MoveWindowToBeOnParentWindow(&editor, this);
            RunDialog(editor);
        }
        setGone = editor.SetGone();
        if (!editor.IsPrepared() && !setGone)
            return;
    }
    // The editor has told the user: the window shows the sets the file holds.
    if (setGone)
        InitializeSets(QString());
    else
        RenumberList();
}
