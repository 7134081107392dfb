/*
 * Builds a fixed-size preferences page with one check box and carries its state to and from the
 * preferences. The constructor makes the toolbar button and the controls; Initialize then fills
 * the box from the stored value and SavePreferences writes it back. Both go through the same key
 * constant, and nothing is stored when the box is merely clicked.
 */
#include "ui/prefs/TSLPrefsPanel.h"

#include "platform/Loc.h"
#include "prefs/DisplayPreferences.h"
#include "shell/UIUtility.h"

#include <QCheckBox>
#include <QGroupBox>

// The icons are compiled into this static library; registering them by hand keeps the linker from dropping them.
// Outside any namespace: Q_INIT_RESOURCE declares the resource's initialiser where it stands.
static QString prefsIcon(const char* name)
{
    // A function-local static is initialised once, on the first call, so the resource is
    // registered before the first icon path is returned and later calls skip the step.
    static const bool registered = [] {
        Q_INIT_RESOURCE(prefs);
        return true;
    }();
    Q_UNUSED(registered);
    return QStringLiteral(":/prefs/%1.png").arg(QLatin1StringView(name));
}


namespace {
const QString kAllowCustomNumbering = QStringLiteral("AllowCustomNumbering");
}

QString TSLPrefsPanel::kAllowRenumbering()
{
    return Loc::text("TSLPrefsPanel.kAllowRenumbering", QStringLiteral("Allow custom renumbering"));
}

QString TSLPrefsPanel::kMiscOptions()
{
    return Loc::text("TSLPrefsPanel.kMiscOptions", QStringLiteral("Miscellaneous Preferences"));
}

QString TSLPrefsPanel::kTooltip()
{
    return Loc::text("TSLPrefsPanel.kTooltip", QStringLiteral("Sets miscellaneous TSL preferences"));
}

TSLPrefsPanel::TSLPrefsPanel(QWidget* parent) : QWidget(parent)
{
    // The member's unique_ptr owns the button, unlike the group box and check box below, which
    // belong to their Qt parents.
    mToolbarButton = std::make_unique<PreferencesWindowToolbarButton>(
        QStringLiteral("Miscellaneous"), QStringLiteral("TSLPrefsToolbarButton"),
        prefsIcon("MiscellaneousPreferencesToolbarButton"), kTooltip());
    mToolbarButton->setToolButtonStyle(PreferencesWindowToolbarButton::kToggleStyle);

    setObjectName(QStringLiteral("TSLPrefsPanel"));
    setFixedSize(460, 280);
    const QFont font = UIUtility::LayoutFont(QStringLiteral("Segoe UI"), 12);
    GroupBox1 = new QGroupBox(kMiscOptions(), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setFont(font);
    GroupBox1->setGeometry(20, 14, 420, 70);
    cbAllowRenumbering = new QCheckBox(kAllowRenumbering(), GroupBox1);
    cbAllowRenumbering->setObjectName(QStringLiteral("cbAllowRenumbering"));
    cbAllowRenumbering->setFont(font);
    // Relative to GroupBox1, the parent, not to the page: the box at (20, 14) puts the check box
    // at (36, 44) on the page.
    cbAllowRenumbering->setGeometry(16, 30, 380, 22);
}

void TSLPrefsPanel::Initialize(DisplayPreferences& preferences)
{
    // A preference never stored reads as false, so custom numbering is off until the user turns it
    // on.
    cbAllowRenumbering->setChecked(preferences.GetBoolean(kAllowCustomNumbering, false));
}

void TSLPrefsPanel::SavePreferences(DisplayPreferences& preferences)
{
    preferences.SetBoolean(kAllowCustomNumbering, cbAllowRenumbering->isChecked());
}
