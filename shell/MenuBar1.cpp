/*
 * Builds the menu bar on first request and lets other code reach its menus and items by
 * objectName. The constructor runs the three builder methods, and each adds its menu first and
 * then finds it again by name to put items into it. Quit gets its handler here; the other items
 * are made without one. The shared bar is held by a guarded pointer, so after a bar is destroyed
 * the next request builds a fresh one, to which handlers must be attached again.
 */
#include "shell/MenuBar1.h"

#include "platform/Guard.h"
#include "shell/Strings.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>

namespace {
QPointer<MenuBar1>& sharedInstance()
{
    // QPointer turns null when the bar is deleted, which is how shared() knows to build a new one.
    static QPointer<MenuBar1> instance;
    return instance;
}
} // namespace

MenuBar1::MenuBar1()
{
    setObjectName(QStringLiteral("MenuBar1"));
    FileMenu();
    EditMenu();
    HelpMenuItem();
}

MenuBar1* MenuBar1::shared()
{
    QPointer<MenuBar1>& instance = sharedInstance();
    if (!instance)
        instance = new MenuBar1;
    return instance;
}

QMenu* MenuBar1::menu(const QString& name) const { return findChild<QMenu*>(name); }

QAction* MenuBar1::item(const QString& name) const
{
    // A menu is shown in the bar through its menuAction, so a menu's name also yields an action.
    // Menus are tried before plain items.
    if (QMenu* m = menu(name))
        return m->menuAction();
    return findChild<QAction*>(name);
}

QMenu* MenuBar1::addNamedMenu(const QString& name, const QString& caption)
{
    auto* m = new QMenu(caption, this);
    m->setObjectName(name);
    addMenu(m);
    return m;
}

QAction* MenuBar1::addNamedItem(const QString& menuName, const QString& name, const QString& caption,
                                const QKeySequence& shortcut)
{
    // The menu must have been added before, because the pointer is used below without a null test.
    QMenu* m = menu(menuName);
    // The menu owns the action. findChild searches recursively, so item() still finds it from the
    // bar.
    auto* a = new QAction(caption, m);
    a->setObjectName(name);
    a->setShortcut(shortcut);
    m->addAction(a);
    return a;
}

void MenuBar1::FileMenu()
{
    addNamedMenu(QStringLiteral("FileMenu"), QStringLiteral("&File"));
    addNamedItem(QStringLiteral("FileMenu"), QStringLiteral("SK3MSLConversionMenuItem"),
                 Strings::Menus::kSK3MSLConversion());
    QAction* quit = addNamedItem(QStringLiteral("FileMenu"), QStringLiteral("FileQuit"), QStringLiteral("&Quit"),
                                 QKeySequence(Qt::CTRL | Qt::Key_Q));
    quit->setMenuRole(QAction::QuitRole);
    // Closing the windows first lets the main window's close event save its preferences; the application then
    // quits when its last window has closed. A window that stays open keeps the application running.
    connect(quit, &QAction::triggered, this, Guard::wrap("FileQuit_Action", [] {
                QApplication::closeAllWindows();
                bool anyOpen = false;
                const QList<QWidget*> windows = QApplication::topLevelWidgets();
                // A popup menu can be a visible top-level widget, so menus are left out of the
                // count.
                for (const QWidget* w : windows)
                    anyOpen = anyOpen || (w->isVisible() && w->isWindow() && !qobject_cast<const QMenu*>(w));
                if (!anyOpen)
                    QCoreApplication::quit();
            }));
}

void MenuBar1::EditMenu()
{
    addNamedMenu(QStringLiteral("EditMenu"), Strings::Menus::kEdit());
    QAction* prefs = addNamedItem(QStringLiteral("EditMenu"), QStringLiteral("OptionsMenuItem"),
                                  Strings::Menus::kFilePreferences());
    prefs->setMenuRole(QAction::PreferencesRole);
}

void MenuBar1::HelpMenuItem()
{
    addNamedMenu(QStringLiteral("HelpMenuItem"), Strings::Menus::kHelp());
    addNamedItem(QStringLiteral("HelpMenuItem"), QStringLiteral("AppHelpMenuItem"), Strings::Menus::kTSLHelp());
    addNamedItem(QStringLiteral("HelpMenuItem"), QStringLiteral("CheckForUpdateMenuItem"),
                 Strings::Menus::kHelpCheckForUpdate());
    addNamedItem(QStringLiteral("HelpMenuItem"), QStringLiteral("ContactSupportMenuItem"),
                 Strings::Menus::kContactTechSupport(), QKeySequence(Qt::SHIFT | Qt::ALT | Qt::Key_T));
    addNamedItem(QStringLiteral("HelpMenuItem"), QStringLiteral("AboutMenuItem"), Strings::Menus::kAbout());
}
