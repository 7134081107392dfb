// The standard editor: texts, controls, layout and the content area's menu. Reading and storing standards:
// StandardEditorWindow_Store.cpp.
#include "ui/dialogs/StandardEditorWindow.h"

#include "ui/dialogs/ContentArea.h"

#include "platform/Guard.h"
#include "platform/Loc.h"
#include "prefs/DisplayPreferences.h"
#include "shell/AppObject.h"
#include "shell/ModWindow.h"
#include "shell/Strings.h"
#include "shell/UIUtility.h"
#include "shell/VisibleText.h"

#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTextCursor>

#include <algorithm>

// Builds the standard editor dialog and carries out what the user does in it, apart from reading
// and storing standards. Both constructors take the same path: CreateControls makes, places and
// connects the controls, Event_Open adjusts them to the preferences, and the matching Initialize
// method prepares the dialog for editing or adding. The order matters, because the control
// pointers are null until CreateControls has run. Button clicks pass through small handlers to the
// save methods. Edits to the prefix are measured against mPrefixBeforeEdit, which ShowPrefix keeps
// in step with the field. The content area's menu is built afresh at each request and acted on by
// item data.
QString StandardEditorWindow::kAddStandard()
{
    return Loc::text("StandardEditorWindow.kAddStandard", QStringLiteral("Add Standard"));
}
QString StandardEditorWindow::kEditStandard()
{
    return Loc::text("StandardEditorWindow.kEditStandard", QStringLiteral("Edit Standard"));
}
QString StandardEditorWindow::kPrefix() { return Loc::text("StandardEditorWindow.kPrefix", QStringLiteral("Prefix:")); }
QString StandardEditorWindow::kStdTitle() { return Loc::text("StandardEditorWindow.kStdTitle", QStringLiteral("Title:")); }
QString StandardEditorWindow::kStdContent()
{
    return Loc::text("StandardEditorWindow.kStdContent", QStringLiteral("Content:"));
}
QString StandardEditorWindow::kSaveAndAddSibling()
{
    return Loc::text("StandardEditorWindow.kSaveAndAddSibling", QStringLiteral("Save and Add Sibling"));
}
QString StandardEditorWindow::kSaveAndAddChild()
{
    return Loc::text("StandardEditorWindow.kSaveAndAddChild", QStringLiteral("Save and Add Child"));
}
QString StandardEditorWindow::kCannotSaveStandard()
{
    return Loc::text("StandardEditorWindow.kCannotSaveStandard", QStringLiteral("The standard could not be saved."));
}
QString StandardEditorWindow::kChangesKept()
{
    return Loc::text("StandardEditorWindow.kChangesKept",
                     QStringLiteral("What you typed is still in the dialog. Try again, or copy it before you close "
                                    "the dialog."));
}
QString StandardEditorWindow::kTypedTextStays()
{
    return Loc::text("StandardEditorWindow.kTypedTextStays",
                     QStringLiteral("What you typed stays in the dialog until you close it; copy it first if you want "
                                    "to keep it."));
}
// The returned text still holds %FILE% as written, so the caller has to put the path in, and a
// translation must keep the marker.
QString StandardEditorWindow::kSavingToFileNow()
{
    return Loc::text("StandardEditorWindow.kSavingToFileNow",
                     QStringLiteral("Another program replaced, removed or changed the standards database while this "
                                    "dialog was open.  What you save now goes into \"%FILE%\", the file there now."));
}
QString StandardEditorWindow::kNoFileToSaveIn()
{
    return Loc::text("StandardEditorWindow.kNoFileToSaveIn",
                     QStringLiteral("Another program replaced, removed or changed the standards database while this "
                                    "dialog was open, and there is no standards database at \"%FILE%\" now that "
                                    "can be used, so the standard cannot be saved."));
}
QString StandardEditorWindow::kCannotReadStandard()
{
    return Loc::text("StandardEditorWindow.kCannotReadStandard",
                     QStringLiteral("The standard could not be read, so it cannot be edited now."));
}
QString StandardEditorWindow::kCannotPrepareStandard()
{
    return Loc::text("StandardEditorWindow.kCannotPrepareStandard",
                     QStringLiteral("The standards could not be read, so no standard can be added now."));
}

QString StandardEditorWindow::kChangedElsewhere()
{
    return Loc::text("StandardEditorWindow.kChangedElsewhere",
                     QStringLiteral("Another program changed this standard while you were editing it."));
}
QString StandardEditorWindow::kNothingSaved()
{
    return Loc::text("StandardEditorWindow.kNothingSaved",
                     QStringLiteral("You changed nothing, so nothing was saved.  The list will show the standard as "
                                    "the database holds it now."));
}
QString StandardEditorWindow::kSavedWithOtherChanges()
{
    return Loc::text("StandardEditorWindow.kSavedWithOtherChanges",
                     QStringLiteral("Your changes are saved.  What you did not change keeps what the other program "
                                    "stored; the list will show it."));
}

// Edit mode knows just the standard's ID at this point: mSetId and mParentID are still empty when
// InitializeEditing starts. That call runs inside the constructor, so its result has to be asked
// for afterwards through IsPrepared().
StandardEditorWindow::StandardEditorWindow(std::shared_ptr<ModStandardsDb::Database> db, const QString& standardId,
                                           QWidget* parent)
    : QDialog(parent), mEditing(true), mEditingId(standardId), mStandardsDatabase(std::move(db))
{
    CreateControls();
    Event_Open();
    setWindowTitle(kEditStandard());
    InitializeEditing();
}

// Add mode leaves mEditing at false and mEditingId empty. An empty parentId is valid and means a
// standard at the top level.
StandardEditorWindow::StandardEditorWindow(std::shared_ptr<ModStandardsDb::Database> db, const QString& setId,
                                           const QString& parentId, QWidget* parent)
    : QDialog(parent), mSetId(setId), mParentID(parentId), mStandardsDatabase(std::move(db))
{
    CreateControls();
    Event_Open();
    setWindowTitle(kAddStandard());
    InitializeAdding();
}

StandardEditorWindow::~StandardEditorWindow() = default;

namespace {

// The window passed in becomes the Qt parent and deletes the label with itself, so the raw
// pointers kept in the members need no delete. The same holds for the fields and buttons made
// below.
QLabel* makeLabel(QWidget* window, const char* name, const QString& caption, const QRect& geometry)
{
    auto* label = new QLabel(caption, window);
    label->setObjectName(QLatin1StringView(name));
    // Without this QLabel guesses the format, and a stored title that looks like markup would be
    // rendered instead of shown as written.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setGeometry(geometry);
    return label;
}

QLineEdit* makeField(QWidget* window, const char* name, const QRect& geometry)
{
    auto* field = new QLineEdit(window);
    field->setObjectName(QLatin1StringView(name));
    field->setGeometry(geometry);
    // A QLineEdit holds 32767 characters at most by default and cuts longer text when it is set,
    // so a long stored value would already be shortened on display.
    UIUtility::AllowAnyLength(field);
    return field;
}

// Return in a field must never store anything: no button of the dialog is a default button, also not the one
// that happens to have the focus.
QPushButton* makeButton(QWidget* window, const char* name, const QString& caption, const QRect& geometry)
{
    auto* button = new QPushButton(caption, window);
    button->setObjectName(QLatin1StringView(name));
    button->setGeometry(geometry);
    // A push button inside a QDialog is auto-default unless told otherwise, so clearing the
    // default flag alone would still let Return press one.
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

} // namespace

void StandardEditorWindow::CreateControls()
{
    setObjectName(QStringLiteral("StandardEditorWindow"));
    setModal(true);
    // CustomizeWindowHint switches off the platform's default title bar hints, which leaves the
    // title and the close box, with no minimize, maximize or help button.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
    setFont(UIUtility::LayoutFont(QStringLiteral("Segoe UI"), 12));
    // The geometries below are written for this size. The content area (20 + 547) and the
    // rightmost button (487 + 80) both end at 567, which leaves a margin of 12 at the right.
    resize(579, 370);
    setMinimumSize(550, 64);
    setMaximumSize(32000, 32000);

    StaticText3 = makeLabel(this, "StaticText3", kPrefix(), {20, 14, 62, 20});
    tfPrefix = makeField(this, "tfPrefix", {91, 12, 75, 22});
    // Hidden below the content until custom numbering brings them into the first row.
    lblNumber = makeLabel(this, "lblNumber", QStringLiteral("Number:"), {152, 479, 62, 20});
    lblNumber->hide();
    tfNumber = makeField(this, "tfNumber", {226, 478, 80, 22});
    tfNumber->hide();
    lblTitleDesc = makeLabel(this, "lblTitleDesc", kStdTitle(), {178, 14, 62, 20});
    lblTitle = makeLabel(this, "lblTitle", QString(), {252, 14, 315, 20});
    StaticText2 = makeLabel(this, "StaticText2", kStdContent(), {20, 46, 100, 20});

    // The content is plain text: markup typed or stored in it is shown and kept as written. A plain text area lays
    // out only what it shows, so a content of many megabytes opens at once.
    taDescription = new ContentArea(this);
    taDescription->setObjectName(QStringLiteral("taDescription"));
    taDescription->setGeometry(20, 78, 547, 238);
    // Tab moves on to the next control instead of being typed into the content, so the keyboard
    // can leave the area.
    taDescription->setTabChangesFocus(true);
    // A bar that is always there keeps the width for the text the same, whether the content is
    // short or long.
    taDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    taDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // With this policy a request for the menu arrives as the customContextMenuRequested signal,
    // which ConnectHandlers answers; the area's built-in menu does not open.
    taDescription->setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette palette = taDescription->palette();
    palette.setColor(QPalette::Base, Qt::white);
    // Drawn in the inactive colours, a selection looks like ordinary text on white. It still
    // exists, so Cut and Copy can act on text that does not look selected.
    palette.setColor(QPalette::Inactive, QPalette::Highlight, Qt::white);
    palette.setColor(QPalette::Inactive, QPalette::HighlightedText, palette.color(QPalette::Active, QPalette::Text));
    taDescription->setPalette(palette);

    btnSaveAndAddChild = makeButton(this, "btnSaveAndAddChild", kSaveAndAddChild(), {20, 328, 146, 22});
    btnSaveAndAddSibling = makeButton(this, "btnSaveAndAddSibling", kSaveAndAddSibling(), {178, 328, 146, 22});
    btnSave = makeButton(this, "btnSave", Strings::Common::kSave(), {395, 328, 80, 22});
    btnCancel = makeButton(this, "btnCancel", Strings::Common::kCancel(), {487, 328, 80, 22});

    // Each call places its second control right after its first, so the calls form one chain and
    // must stay in this order. Tab passes over tfNumber while it is hidden.
    setTabOrder(tfPrefix, tfNumber);
    setTabOrder(tfNumber, taDescription);
    setTabOrder(taDescription, btnSaveAndAddChild);
    setTabOrder(btnSaveAndAddChild, btnSaveAndAddSibling);
    setTabOrder(btnSaveAndAddSibling, btnSave);
    setTabOrder(btnSave, btnCancel);

    LockControlEdges();
    // Connecting here, before the constructors go on to Event_Open and the Initialize methods,
    // means that a number the program sets later also reaches tfNumber_TextChange.
    ConnectHandlers();
}

// Event_Open later swaps Save with Cancel and moves the number controls into the first row. That
// works with the edges given here because Save and Cancel share theirs, and the number controls
// have the same ones as the title caption whose place they take. The casts give the mixed labels
// and fields the one type the list needs.
void StandardEditorWindow::LockControlEdges()
{
    const Qt::Edges leftTop = Qt::LeftEdge | Qt::TopEdge;
    const Qt::Edges leftTopRight = leftTop | Qt::RightEdge;
    // The prefix field keeps its width: stretched, it would run under the title or number beside it.
    for (QWidget* control : {static_cast<QWidget*>(StaticText3), static_cast<QWidget*>(tfPrefix),
                             static_cast<QWidget*>(lblNumber), static_cast<QWidget*>(tfNumber),
                             static_cast<QWidget*>(lblTitleDesc), static_cast<QWidget*>(StaticText2)})
        UIUtility::LockEdges(control, leftTop, this);
    UIUtility::LockEdges(lblTitle, leftTopRight, this);
    UIUtility::LockEdges(taDescription, leftTopRight | Qt::BottomEdge, this);
    UIUtility::LockEdges(btnSaveAndAddChild, Qt::LeftEdge | Qt::BottomEdge, this);
    UIUtility::LockEdges(btnSaveAndAddSibling, Qt::LeftEdge | Qt::BottomEdge, this);
    UIUtility::LockEdges(btnSave, Qt::RightEdge | Qt::BottomEdge, this);
    UIUtility::LockEdges(btnCancel, Qt::RightEdge | Qt::BottomEdge, this);
}

void StandardEditorWindow::ConnectHandlers()
{
    connect(btnCancel, &QPushButton::clicked, this, Guard::wrap("btnCancel_Action", [this] { btnCancel_Action(); }));
    connect(btnSave, &QPushButton::clicked, this, Guard::wrap("btnSave_Action", [this] { btnSave_Action(); }));
    connect(btnSaveAndAddSibling, &QPushButton::clicked, this,
            Guard::wrap("btnSaveAndAddSibling_Action", [this] { btnSaveAndAddSibling_Action(); }));
    connect(btnSaveAndAddChild, &QPushButton::clicked, this,
            Guard::wrap("btnSaveAndAddChild_Action", [this] { btnSaveAndAddChild_Action(); }));
    // textChanged also fires when the program sets the number, so the title follows in that case
    // too. The prefix below uses textEdited, which fires for the user's edits alone; otherwise
    // ShowPrefix would set off the limit check.
    connect(tfNumber, &QLineEdit::textChanged, this,
            Guard::wrap("tfNumber_TextChange", [this] { tfNumber_TextChange(); }));
    connect(tfPrefix, &QLineEdit::textEdited, this,
            Guard::wrap("tfPrefix_TextEdited", [this](const QString& text) { tfPrefix_TextEdited(text); }));
    connect(taDescription, &QWidget::customContextMenuRequested, this,
            Guard::wrap("taDescription_ContextualMenu", [this](const QPoint& pos) {
                QMenu menu(this);
                if (!taDescription_ConstructContextualMenu(menu))
                    return;
                // The position is relative to the viewport, so it is mapped from there and not
                // from the area's frame. exec() returns null when the menu is dismissed. The
                // chosen action belongs to the menu on the stack, so it is handled before the menu
                // goes out of scope.
                if (QAction* chosen = menu.exec(taDescription->viewport()->mapToGlobal(pos)))
                    taDescription_ContextualMenuAction(chosen);
            }));
}

void StandardEditorWindow::Event_Open()
{
    // The confirming button stands at the right.
    UIUtility::SwapButtonPositions(btnSave, btnCancel);
    ModWindow::FixPushButtonHeights(this);

    // Without a preferences object the dialog keeps its standard layout, the same as when the
    // preference is off.
    DisplayPreferences* preferences = AppObject::DisplayPreferences();
    if (preferences && preferences->GetBoolean(QStringLiteral("AllowCustomNumbering"), false)) {
        // The number becomes editable where the title stood; the hidden title label still carries what is stored.
        lblNumber->show();
        // The dialog is not on screen yet, so this merely undoes the hide() from CreateControls;
        // the field appears together with the dialog.
        tfNumber->show();
        lblNumber->move(lblTitleDesc->pos());
        // The label has just moved to x 178 and is 62 wide, so the field starts at 178 + 62 + 9 =
        // 249, level with the prefix field at y 12.
        tfNumber->move(lblNumber->x() + lblNumber->width() + 9, tfPrefix->y());
        lblTitleDesc->hide();
        lblTitle->hide();
    }
    // Set before the dialog is shown, this is remembered and takes effect when it opens, so typing
    // starts in the content and not in the prefix.
    taDescription->setFocus();
}

// Typing may not take the prefix past kPrefixLimit characters, but a longer prefix that came with an imported set
// is shown whole and may be shortened: only the characters an edit adds beyond the larger of the two limits are
// dropped, the end of what was typed or pasted first. A length limit on the field itself would cut the stored
// prefix as soon as it is shown, and the next save would store the cut text. Characters are counted as the user
// sees them and dropped whole: an emoji, a flag or a letter with its accent is one, never split in two halves.
void StandardEditorWindow::tfPrefix_TextEdited(const QString& text)
{
    // The allowance follows the last accepted text. A stored prefix of 20 characters may stay at
    // 20, but once it is shortened to 18 it cannot grow past 18 again, and from 16 down the fixed
    // limit applies.
    const qsizetype allowed = std::max<qsizetype>(kPrefixLimit, VisibleText::CharacterCount(mPrefixBeforeEdit));
    const qsizetype excess = VisibleText::CharacterCount(text) - allowed;
    if (excess <= 0) {
        mPrefixBeforeEdit = text;
        return;
    }
    // After typing or pasting, the cursor stands at the end of what was added, so the excess is
    // taken from just before it. With 10 plain letters and 10 more pasted after the fifth, the
    // text has 20 and the excess is 4: the cursor is at 15, positions 11 to 14 go, 16 letters
    // remain and the caret lands at 11.
    const int cursor = tfPrefix->cursorPosition();
    const qsizetype from = VisibleText::CharactersBefore(text, cursor, excess);
    // The text before the edit is the fallback, used when no cut can be found before the cursor or
    // the cut text is still too long. The caret is then held within that possibly shorter text.
    QString kept = mPrefixBeforeEdit;
    qsizetype caret = std::min<qsizetype>(cursor, kept.size());
    if (from >= 0) {
        QString shortened = text;
        shortened.remove(from, cursor - from);
        // Counted again because the pieces on either side of the cut now touch and may group into
        // visible characters differently than before.
        if (VisibleText::CharacterCount(shortened) <= allowed) {
            kept = shortened;
            caret = from;
        }
    }
    ShowPrefix(kept);
    // setText() leaves the caret at the end of the field, so it has to be put back after
    // ShowPrefix.
    tfPrefix->setCursorPosition(int(caret));
}

// Both steps belong together: a prefix set in the field without updating mPrefixBeforeEdit would
// have the next edit measured against, or restored to, an outdated text.
void StandardEditorWindow::ShowPrefix(const QString& prefix)
{
    mPrefixBeforeEdit = prefix;
    tfPrefix->setText(prefix);
}

void StandardEditorWindow::ShowContent(const QString& content) { taDescription->ShowContent(content); }

bool StandardEditorWindow::taDescription_ConstructContextualMenu(QMenu& base)
{
    const auto add = [&base](const QString& caption, ContentMenuItem item) {
        QAction* action = base.addAction(caption);
        // The separator gets no such data, and taDescription_ContextualMenuAction turns away an
        // action without it.
        action->setData(int(item));
    };
    add(QStringLiteral("Cut"), ContentMenuItem::Cut);
    add(QStringLiteral("Copy"), ContentMenuItem::Copy);
    add(QStringLiteral("Paste"), ContentMenuItem::Paste);
    base.addSeparator();
    add(QStringLiteral("Select All"), ContentMenuItem::SelectAll);
    return true;
}

// True means that the item was recognised, not that something changed: Paste with no text on the
// clipboard also answers true.
bool StandardEditorWindow::taDescription_ContextualMenuAction(QAction* hitItem)
{
    if (!hitItem || !hitItem->data().isValid())
        return false;
    QClipboard* clipboard = QGuiApplication::clipboard();
    // This is a copy of the area's cursor. Moving it or clearing its selection shows in the area
    // only after setTextCursor().
    QTextCursor cursor = taDescription->textCursor();
    // The selection as shown (no-break spaces and line separators stay what they are), with the characters it
    // stands for, which a paste here gives back.
    switch (ContentMenuItem(hitItem->data().toInt())) {
    case ContentMenuItem::Cut:
        // The clipboard is filled first, since the selection is gone after the removal. The
        // clipboard takes ownership of the data object.
        clipboard->setMimeData(taDescription->SelectionData());
        cursor.removeSelectedText();
        taDescription->setTextCursor(cursor);
        return true;
    case ContentMenuItem::Copy: clipboard->setMimeData(taDescription->SelectionData()); return true;
    case ContentMenuItem::Paste: {
        // Pasted text goes to the end of the content, whatever is selected or wherever the caret is.
        const QMimeData* data = clipboard->mimeData();
        // The clipboard may be empty or hold something without text, such as a picture; the
        // content then stays as it is.
        if (!data || !data->hasText())
            return true;
        // Dropping the selection keeps the paste from replacing it: with "b" selected in "abc",
        // pasting "X" gives "abcX". The cursor must be handed back to the area before InsertData,
        // so that the text goes in at the end.
        cursor.clearSelection();
        cursor.movePosition(QTextCursor::End);
        taDescription->setTextCursor(cursor);
        taDescription->InsertData(data);
        return true;
    }
    case ContentMenuItem::SelectAll:
        taDescription->selectAll();
        return true;
    }
    // Reached when the data holds a number that matches none of the menu's items.
    return false;
}

// Closes with the Rejected result, as Escape does, without asking about text that was typed.
void StandardEditorWindow::btnCancel_Action() { reject(); }
void StandardEditorWindow::btnSave_Action() { SaveAndClose(); }
void StandardEditorWindow::btnSaveAndAddSibling_Action() { SaveAndAddSibling(); }
void StandardEditorWindow::btnSaveAndAddChild_Action() { SaveAndAddChild(); }
void StandardEditorWindow::tfNumber_TextChange() { UpdateTitle(); }
