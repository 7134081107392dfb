/*
 * Passes a panel's icon text on as Latin-1 bytes and makes the button checkable if it has the
 * toggle style.
 */
#include "ui/prefs/PrefsInterface.h"

PreferencesWindowToolbarButton::PreferencesWindowToolbarButton(const QString& displayName,
                                                               const QString& internalName,
                                                               const QString& iconBase64, const QString& tooltip)
    : ToolbarButton(displayName, internalName, iconBase64.toLatin1(), tooltip)
{
}

void PreferencesWindowToolbarButton::Initialize()
{
    ToolbarButton::Initialize();
    // The style is read just here, so it must be set before this runs.
    mToolButton->setCheckable(mToolButtonStyle == kToggleStyle);
}
