#pragma once
// A toolbar item that runs an action: caption, icon, tooltip, style and enabled state, kept until the toolbar's
// QAction is first asked for and then built from them once. Subclasses supply the icon and tooltip.
#include <QAction>
#include <QByteArray>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>


class ToolbarButton {
public:
    using ActionDelegate = std::function<void()>;

    // Style codes passed to the toolbar item.
    static constexpr qint32 kPushButtonStyle = 0;
    static constexpr qint32 kSeparatorStyle = 1;

    ToolbarButton(const QString& displayName, const QString& internalName);
    // A button with its icon (a PNG file, usually in a Qt resource: ":/dialogs/….png") and tooltip.
    ToolbarButton(const QString& displayName, const QString& internalName, const QString& iconFile,
                  const QString& tooltip);
    virtual ~ToolbarButton();
    ToolbarButton(const ToolbarButton&) = delete;
    ToolbarButton& operator=(const ToolbarButton&) = delete;

    // Runs the action callback when one is set.
    virtual void Action();

    ActionDelegate ActionHandler() const { return mActionHandler; }
    void setActionHandler(ActionDelegate handler) { mActionHandler = std::move(handler); }

    QString DisplayName() const { return mDisplayName; }
    void setDisplayName(const QString& name);

    // The item's enabled state; false while no item has been built.
    bool Enabled() const;
    void setEnabled(bool enabled);

    QPixmap Image() const { return mImage; }
    void setImage(const QPixmap& image) { mImage = image; }

    QString InternalName() const { return mInternalName; }
    void setInternalName(const QString& name) { mInternalName = name; }

    // The item's checked state; false, and not settable, while no item has been built.
    bool Pushed() const;
    void setPushed(bool pushed);

    // The toolbar item, built on first use and the same one afterwards. The button owns it.
    QAction* ToolButton();
    operator QAction*() { return ToolButton(); }

    qint32 ToolButtonStyle() const { return mToolButtonStyle; }
    void setToolButtonStyle(qint32 style) { mToolButtonStyle = style; }

    QString Tooltip() const { return mTooltip; }
    void setTooltip(const QString& tooltip);

protected:
    // For subclasses that set fields first and then call Constructor themselves.
    ToolbarButton() = default;
    void Constructor(const QString& displayName, const QString& internalName);
    // mImageContents (PNG file data) into mImage; invalid data leaves mImage as it was.
    virtual void CreatePicture();
    // Builds a new item from the fields.
    virtual void Initialize();

    bool mEnabled = true;
    QPixmap mImage;
    QByteArray mImageContents;
    std::unique_ptr<QAction> mToolButton;
    qint32 mToolButtonStyle = kPushButtonStyle;
    QString mTooltip;

private:
    ActionDelegate mActionHandler;
    QString mDisplayName;
    QString mInternalName;
};

// The process-wide registry of toolbar buttons by internal name; a later button replaces an earlier one of the
// same name. Released when the application object goes.
namespace ToolbarButtons {
void Initialize();
void AddButton(const std::shared_ptr<ToolbarButton>& button);
// Nullptr when no button has that name.
std::shared_ptr<ToolbarButton> GetButton(const QString& name);
} // namespace ToolbarButtons
