#pragma once
// The toolbar of the main window and the level editor: the framework's toolbar, showing captions under icons.
#include <QToolBar>

class TSLToolbar : public QToolBar {
    Q_OBJECT
public:
    explicit TSLToolbar(QWidget* parent = nullptr);
};
