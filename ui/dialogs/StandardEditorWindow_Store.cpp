// The standard editor's reads and writes: preparing a new or an existing standard, and the three saves.
#include "ui/dialogs/StandardEditorWindow.h"

#include "platform/Dialogs.h"
#include "platform/Guard.h"
#include "shell/VisibleText.h"
#include "standards/ModStandardsDb.h"
#include "standards/ModStandardsDb_Tree.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <limits>

namespace {

// The number a new standard under parentId would get: the Positions of the parent's chain followed by the next
// free Position, each written in its level's format and followed by a point. Reads that fail raise.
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

// The prefix of the sibling added last, else the parent's; "" when neither can be read. Reads that fail raise.
QString proposedPrefix(const QString& setId, const QString& parentId)
{
    const QString newest = ModStandardsDb::GetNewestChild(setId, parentId);
    const auto standard = ModStandardsDb::GetDatabaseStandardForId(newest.isEmpty() ? parentId : newest);
    return standard ? standard->Prefix : QString();
}

} // namespace

void StandardEditorWindow::InitializeAdding()
{
    taDescription->clear();
    lblTitle->clear();
    ShowPrefix(QString());
    QString number;
    QString prefix;
    try {
        number = proposedNumber(mSetId, mParentID);
        prefix = proposedPrefix(mSetId, mParentID);
    } catch (const std::exception&) {
        ShowUnreadable(kCannotPrepareStandard());
        return;
    }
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
    std::optional<ModStandardsDb::DatabaseStandard> standard;
    try {
        standard = ModStandardsDb::GetDatabaseStandardForId(mEditingId);
    } catch (const std::exception&) {
        standard.reset();
    }
    if (!standard) {
        ShowUnreadable(kCannotReadStandard());
        return;
    }
    ShowPrefix(standard->Prefix);
    lblTitle->setText(standard->Number);
    tfNumber->setText(standard->Number);
    taDescription->setPlainText(standard->Content);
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
    // The prefix is stored as typed (but for half a character, which the store cannot hold); the number (the title
    // label, which follows the number field when that is shown) and the content without white space around them.
    return {VisibleText::WithoutLoneSurrogates(tfPrefix->text()), lblTitle->text().trimmed(),
            taDescription->toPlainText().trimmed()};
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
    bool saved = false;
    if (mEditing) {
        const FieldValues v = ValuesToStore();
        saved = ModStandardsDb::UpdateStandard(mEditingId, v.prefix, v.number, v.content);
    } else {
        saved = !AddWithFieldValues().isEmpty();
    }
    if (!saved) {
        ShowSaveFailed();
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
    const QString newId = AddWithFieldValues();
    if (newId.isEmpty()) {
        ShowSaveFailed();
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

void StandardEditorWindow::ShowSaveFailed()
{
    Dialogs::inform(this, QString(), kCannotSaveStandard(), kChangesKept(), Dialogs::Icon::Caution);
}

void StandardEditorWindow::ShowUnreadable(const QString& message)
{
    ShowPrefix(QString());
    lblTitle->clear();
    tfNumber->clear();
    taDescription->clear();
    for (QPushButton* save : {btnSave, btnSaveAndAddSibling, btnSaveAndAddChild})
        save->setEnabled(false);
    Dialogs::inform(this, QString(), message, QString(), Dialogs::Icon::Caution);
}
