#include "shell/TSLToolbar.h"

TSLToolbar::TSLToolbar(QWidget* parent) : QToolBar(parent)
{
    setMovable(false);
    setFloatable(false);
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setIconSize(QSize(32, 32));
    // The toolbar is part of the window's frame: hiding it through the context menu would lose its commands.
    setContextMenuPolicy(Qt::PreventContextMenu);
}
