#pragma once
// The level editor's cells handled as a user handles them: a click in a name cell, typing, Return; the format
// menu answered.
#include "ui/dialogs/LevelEditorWindow.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QTimer>
#include <QTreeWidget>
#include <QtTest>

namespace LevelCells {

// The field of the name cell being edited, if any.
inline QLineEdit* openField(const LevelEditorWindow& editor)
{
    return editor.lbLevels->viewport()->findChild<QLineEdit*>();
}

// Clicks into the row's name cell as a user would and types the name, leaving the edit open.
inline void startTyping(LevelEditorWindow& editor, int row, const QString& name)
{
    editor.lbLevels_CellClick(row, 1, 5, 5);
    QLineEdit* field = openField(editor);
    QVERIFY(field);
    field->selectAll();
    field->setText(name);
}

// Types a name into the row's name cell as a user would: a click starts editing, Return ends it.
inline void typeName(LevelEditorWindow& editor, int row, const QString& name)
{
    startTyping(editor, row, name);
    QLineEdit* field = openField(editor);
    QVERIFY(field);
    QTest::keyClick(field, Qt::Key_Return);
    // The rename runs once the edit has finished.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Answers the next format menu: records its items, then chooses the given one, or dismisses it when empty.
inline void answerFormatMenu(const QString& choice, QStringList* itemsSeen)
{
    QTimer::singleShot(0, [choice, itemsSeen] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu)
            return;
        QAction* wanted = nullptr;
        for (QAction* action : menu->actions()) {
            if (itemsSeen)
                *itemsSeen << action->text();
            if (action->text() == choice)
                wanted = action;
        }
        if (wanted) {
            menu->setActiveAction(wanted);
            QTest::keyClick(menu, Qt::Key_Return);
        } else {
            QTest::keyClick(menu, Qt::Key_Escape);
        }
    });
}

} // namespace LevelCells
