#include "ui/dialogs/StandardEditorWindow.h"

#include "platform/Loc.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>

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

StandardEditorWindow::StandardEditorWindow(std::shared_ptr<ModStandardsDb::Database> db, const QString& standardId,
                                           QWidget* parent)
    : QDialog(parent), mEditing(true), mEditingId(standardId), mStandardsDatabase(std::move(db))
{
    CreateControls();
    Event_Open();
    setWindowTitle(kEditStandard());
    InitializeEditing();
}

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

void StandardEditorWindow::CreateControls()
{
    setObjectName(QStringLiteral("StandardEditorWindow"));
    tfPrefix = new QLineEdit(this);
    tfPrefix->setObjectName(QStringLiteral("tfPrefix"));
    tfNumber = new QLineEdit(this);
    tfNumber->setObjectName(QStringLiteral("tfNumber"));
    lblTitle = new QLabel(this);
    lblTitle->setObjectName(QStringLiteral("lblTitle"));
    taDescription = new QTextEdit(this);
    taDescription->setObjectName(QStringLiteral("taDescription"));
    btnSave = new QPushButton(this);
    btnSave->setObjectName(QStringLiteral("btnSave"));
    btnCancel = new QPushButton(this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    btnSaveAndAddSibling = new QPushButton(this);
    btnSaveAndAddSibling->setObjectName(QStringLiteral("btnSaveAndAddSibling"));
    btnSaveAndAddChild = new QPushButton(this);
    btnSaveAndAddChild->setObjectName(QStringLiteral("btnSaveAndAddChild"));
}

void StandardEditorWindow::Event_Open() {}
void StandardEditorWindow::btnCancel_Action() { reject(); }
void StandardEditorWindow::btnSave_Action() { SaveAndClose(); }
void StandardEditorWindow::btnSaveAndAddSibling_Action() { SaveAndAddSibling(); }
void StandardEditorWindow::btnSaveAndAddChild_Action() { SaveAndAddChild(); }
void StandardEditorWindow::tfNumber_TextChange() { UpdateTitle(); }
void StandardEditorWindow::InitializeAdding() {}
void StandardEditorWindow::InitializeEditing() {}
void StandardEditorWindow::SaveAndAddChild() {}
void StandardEditorWindow::SaveAndAddSibling() {}
void StandardEditorWindow::SaveAndClose() { accept(); }
void StandardEditorWindow::UpdateTitle() {}
