// The standard editor's reads and writes: preparing a new or an existing standard, and the three saves. Each
// preparation and each save is a StoreAction (joined to the opener's when the opener runs one): what was proposed
// comes only from reads that all succeeded, and a failure is told once.
#include "ui/dialogs/StandardEditorWindow.h"

#include "ui/dialogs/ContentText.h"

#include "platform/Guard.h"
#include "shell/StoreAction.h"
#include "shell/VisibleText.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"

#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <limits>

namespace {

// The number a new standard under parentId would get: the Positions of the parent's chain followed by the next
// free Position, each written in its level's format and followed by a point. Reads raise without a connection;
// the caller's action tells whether any other failed.
QString proposedNumber(const QString& setId, const QString& parentId)
{
    QList<qint32> positions = ModStandardsDb::GetHeadingIdChainForId(parentId);
    const qint32 highest = ModStandardsDb::GetHighestHeadingPositionForId(setId, parentId);
    positions << (highest < std::numeric_limits<qint32>::max() ? highest + 1 : highest);
    QString number;
    qint32 level = 0;
    for (const qint32 position : std::as_const(positions))
        number += ModStandardsDb::GetNumberForLevelWithFormat(setId, ++level, position) + u'.';
    return number;
}

// The prefix of the sibling added last, else the parent's; "" when neither has one. Reads raise without a
// connection.
QString proposedPrefix(const QString& setId, const QString& parentId)
{
    const QString newest = ModStandardsDb::GetNewestChild(setId, parentId);
    const auto standard = ModStandardsDb::GetDatabaseStandardForId(newest.isEmpty() ? parentId : newest);
    return standard ? standard->Prefix : QString();
}

// A hidden widget keeps its resize events until it is first shown. A text area lays out its whole text again when
// its width arrives, which for a content of many megabytes takes seconds: delivered now, before the text goes in,
// the text is laid out once, for the width it is shown at.
void settleWidth(QAbstractScrollArea* area)
{
    area->ensurePolished();
    for (QWidget* widget : {static_cast<QWidget*>(area), area->viewport()}) {
        if (!widget->testAttribute(Qt::WA_PendingResizeEvent))
            continue;
        QResizeEvent resized(widget->size(), QSize());
        QCoreApplication::sendEvent(widget, &resized);
        widget->setAttribute(Qt::WA_PendingResizeEvent, false);
    }
}

} // namespace

QWidget* StandardEditorWindow::MessageOwner()
{
    return isVisible() || !parentWidget() ? static_cast<QWidget*>(this) : parentWidget();
}

void StandardEditorWindow::InitializeAdding()
{
    mStoredContent.clear();
    taDescription->clear();
    lblTitle->clear();
    ShowPrefix(QString());
    StoreAction action(MessageOwner(), mStandardsDatabase);
    QString number;
    QString prefix;
    try {
        number = proposedNumber(mSetId, mParentID);
        prefix = proposedPrefix(mSetId, mParentID);
    } catch (const std::exception&) {
        ShowUnreadable(action, kCannotPrepareStandard());
        return;
    }
    // A number or prefix made from a read that failed ("no siblings", "no levels") would be stored as if right.
    if (action.Failed()) {
        ShowUnreadable(action, kCannotPrepareStandard());
        return;
    }
    mPrepared = true;
    lblTitle->setText(number);
    tfNumber->setText(number);
    ShowPrefix(prefix);
    taDescription->moveCursor(QTextCursor::End);
    taDescription->setFocus();
}

void StandardEditorWindow::InitializeEditing()
{
    btnSaveAndAddChild->hide();
    btnSaveAndAddSibling->hide();
    StoreAction action(MessageOwner(), mStandardsDatabase);
    std::optional<ModStandardsDb::DatabaseStandard> standard;
    try {
        standard = ModStandardsDb::GetDatabaseStandardForId(mEditingId);
    } catch (const std::exception&) {
        standard.reset();
    }
    if (!standard || action.Failed()) {
        ShowUnreadable(action, kCannotReadStandard());
        return;
    }
    mPrepared = true;
    ShowPrefix(standard->Prefix);
    lblTitle->setText(standard->Number);
    tfNumber->setText(standard->Number);
    mStoredContent = standard->Content;
    settleWidth(taDescription);
    taDescription->setPlainText(mStoredContent);
    taDescription->moveCursor(QTextCursor::End);
    taDescription->setFocus();
}

void StandardEditorWindow::UpdateTitle()
{
    // The title label is what the saves read; the field feeds it only while the user can see and edit it.
    if (!tfNumber->isHidden())
        lblTitle->setText(tfNumber->text());
}

StandardEditorWindow::FieldValues StandardEditorWindow::ValuesToStore() const
{
    // The prefix is stored as typed; the number (the title label, which follows the number field when that is
    // shown) without white space around it. None keeps half a character, which the store would hold as "?".
    return {VisibleText::WithoutLoneSurrogates(tfPrefix->text()),
            VisibleText::WithoutLoneSurrogates(lblTitle->text()).trimmed(), ContentToStore()};
}

QString StandardEditorWindow::ContentToStore() const
{
    const QString content = ContentText::Edited(mStoredContent, taDescription->document()->toRawText());
    // A content the user left as it was is stored exactly as it was, white space around it included; one the user
    // changed without white space around it.
    if (content == mStoredContent)
        return mStoredContent;
    return VisibleText::WithoutLoneSurrogates(content).trimmed();
}

QString StandardEditorWindow::AddWithFieldValues()
{
    const FieldValues v = ValuesToStore();
    if (mParentID.isEmpty())
        return ModStandardsDb::AddRoot(mSetId, v.prefix, v.number, v.content);
    return ModStandardsDb::AddChild(mSetId, mParentID, v.prefix, v.number, v.content);
}

void StandardEditorWindow::SaveAndClose()
{
    StoreAction action(this, mStandardsDatabase);
    bool saved = false;
    if (mEditing) {
        const FieldValues v = ValuesToStore();
        saved = ModStandardsDb::UpdateStandard(mEditingId, v.prefix, v.number, v.content);
    } else {
        saved = !AddWithFieldValues().isEmpty();
    }
    if (!saved) {
        ShowSaveFailed(action);
        return;
    }
    accept();
}

void StandardEditorWindow::SaveAndAddSibling() { SaveAndPrepareNext(false); }

void StandardEditorWindow::SaveAndAddChild() { SaveAndPrepareNext(true); }

void StandardEditorWindow::SaveAndPrepareNext(bool underNewStandard)
{
    if (mEditing)
        return;
    StoreAction action(this, mStandardsDatabase);
    const QString newId = AddWithFieldValues();
    if (newId.isEmpty()) {
        ShowSaveFailed(action);
        return;
    }
    // Save and Add Child reports the new standard as its own parent: that is the row the list opens next.
    if (underNewStandard)
        mParentID = newId;
    // A failing handler must not leave the stored standard's text in the fields, where a second save would store
    // it twice: the dialog is prepared for the next standard either way.
    if (mNewStandardAddedHandler)
        Guard::run("NewStandardAddedHandler", [&] { mNewStandardAddedHandler(mParentID, newId); });
    InitializeAdding();
}

void StandardEditorWindow::ShowSaveFailed(StoreAction& action)
{
    action.Tell(QString(), kCannotSaveStandard(), kChangesKept());
}

void StandardEditorWindow::ShowUnreadable(StoreAction& action, const QString& message)
{
    mPrepared = false;
    mStoredContent.clear();
    ShowPrefix(QString());
    lblTitle->clear();
    tfNumber->clear();
    taDescription->clear();
    for (QPushButton* save : {btnSave, btnSaveAndAddSibling, btnSaveAndAddChild})
        save->setEnabled(false);
    action.Tell(QString(), message);
}
