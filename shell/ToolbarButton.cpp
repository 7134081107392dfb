/*
 * Holds a button's properties in fields and copies them into a QAction when ToolButton first asks
 * for one. From then on the caption, tooltip and enabled setters update both field and item, while
 * image, internal name and style reach only the field, so set those beforehand. The registry below
 * shares buttons by name until the application object goes.
 */
#include "shell/ToolbarButton.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QIcon>

ToolbarButton::ToolbarButton(const QString& displayName, const QString& internalName)
{
    Constructor(displayName, internalName);
}

ToolbarButton::ToolbarButton(const QString& displayName, const QString& internalName, const QString& iconFile,
                             const QString& tooltip)
{
    Constructor(displayName, internalName);
    // A missing icon leaves the button with its caption only.
    QFile icon(iconFile);
    if (icon.open(QIODevice::ReadOnly))
        mImageContents = icon.readAll();
    // A virtual call inside a constructor runs this class's version, not a subclass's override.
    CreatePicture();
    setTooltip(tooltip);
}

ToolbarButton::~ToolbarButton() = default;

void ToolbarButton::Constructor(const QString& displayName, const QString& internalName)
{
    mDisplayName = displayName;
    mInternalName = internalName;
}

void ToolbarButton::Action()
{
    if (mActionHandler)
        mActionHandler();
}

void ToolbarButton::setDisplayName(const QString& name)
{
    mDisplayName = name;
    if (mToolButton)
        mToolButton->setText(name);
}

// Reads the item, not mEnabled, so it is false before the item exists even after setEnabled(true).
bool ToolbarButton::Enabled() const { return mToolButton && mToolButton->isEnabled(); }

void ToolbarButton::setEnabled(bool enabled)
{
    mEnabled = enabled;
    if (mToolButton)
        mToolButton->setEnabled(enabled);
}

bool ToolbarButton::Pushed() const { return mToolButton && mToolButton->isChecked(); }

void ToolbarButton::setPushed(bool pushed)
{
    if (!mToolButton)
        return;
    // QAction ignores setChecked unless it is checkable, so this comes first.
    mToolButton->setCheckable(true);
    mToolButton->setChecked(pushed);
}

void ToolbarButton::setTooltip(const QString& tooltip)
{
    mTooltip = tooltip;
    if (mToolButton)
        mToolButton->setToolTip(tooltip);
}

QAction* ToolbarButton::ToolButton()
{
    if (!mToolButton)
        Initialize();
    return mToolButton.get();
}

void ToolbarButton::CreatePicture()
{
    QPixmap picture;
    if (picture.loadFromData(mImageContents, "PNG"))
        mImage = picture;
}

// Assigning a new item destroys the previous one and leaves pointers to it dangling; ToolButton
// therefore calls this only while there is none.
void ToolbarButton::Initialize()
{
    mToolButton = std::make_unique<QAction>();
    mToolButton->setSeparator(mToolButtonStyle == kSeparatorStyle);
    mToolButton->setObjectName(mInternalName);
    mToolButton->setText(mDisplayName);
    if (!mImage.isNull())
        mToolButton->setIcon(QIcon(mImage));
    mToolButton->setToolTip(mTooltip);
    mToolButton->setEnabled(mEnabled);
}

namespace ToolbarButtons {
namespace {

using Registry = QHash<QString, std::shared_ptr<ToolbarButton>>;

// Null before first use and again after release().
std::unique_ptr<Registry>& registry()
{
    static std::unique_ptr<Registry> buttons;
    return buttons;
}

// The buttons own their toolbar items, which must go while the application object still exists.
void release() { registry().reset(); }

} // namespace

void Initialize()
{
    if (!registry()) {
        registry() = std::make_unique<Registry>();
        // Registered only when a registry is created, so repeated calls add no further routine.
        qAddPostRoutine(release);
    }
}

void AddButton(const std::shared_ptr<ToolbarButton>& button)
{
    Initialize();
    if (button)
        registry()->insert(button->InternalName(), button);
}

std::shared_ptr<ToolbarButton> GetButton(const QString& name)
{
    Initialize();
    return registry()->value(name);
}

} // namespace ToolbarButtons
