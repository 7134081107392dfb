#pragma once
// The application's one menu bar: File (conversion, Quit), Edit (Preferences), Help (help, update check, support,
// About). Menus and items carry their internal names as objectName; windows attach their handlers by those names.
#include <QMenuBar>

class QAction;
class QMenu;

class MenuBar1 : public QMenuBar {
    Q_OBJECT
public:
    MenuBar1();

    // The shared instance, made on first use. A main window that takes it as its menu bar owns it from then on;
    // when that window is gone the next call makes a new one.
    static MenuBar1* shared();

    // A menu ("FileMenu", "EditMenu", "HelpMenuItem") or an item by its internal name; nullptr when there is none.
    QMenu* menu(const QString& name) const;
    QAction* item(const QString& name) const;

private:
    void FileMenu();
    void EditMenu();
    void HelpMenuItem();
    QMenu* addNamedMenu(const QString& name, const QString& caption);
    QAction* addNamedItem(const QString& menuName, const QString& name, const QString& caption,
                          const QKeySequence& shortcut = {});
};
