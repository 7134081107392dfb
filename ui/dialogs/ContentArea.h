#pragma once
// The standard editor's content area: a plain text area that follows each of the user's edits over the content the
// program put in (ContentText::EditedContent), so that what the user did not change is stored as it was, line
// breaks of any kind included, through typing, undo and redo, cutting, copying and pasting, and dragging text within
// it. Text cut, copied or dragged from it carries its exact characters along (beside the text as shown, which
// other programs read), and comes back with them when pasted or dropped here. A line break typed is a paragraph
// end, stored as LF, whichever key typed it: Shift+Return too, which would otherwise put in a line separator.
#include "ui/dialogs/ContentText.h"

#include <QPlainTextEdit>

class QKeyEvent;
class QMimeData;

class ContentArea : public QPlainTextEdit {
    Q_OBJECT
public:
    // The clipboard format that carries the exact characters, UTF-16 in the machine's byte order.
    static const char* const kExactFormat;

    explicit ContentArea(QWidget* parent = nullptr);

    // Puts a text in from the program: the user's edits, and the undo history, start from it.
    void ShowContent(const QString& content);
    // The content to store: what the program put in where the user left it, what the user typed elsewhere.
    QString Content() const { return mContent.Content(); }
    // The selection for the clipboard or a drag: as shown (line breaks LF), and with its exact characters.
    QMimeData* SelectionData() const { return createMimeDataFromSelection(); }
    // Inserts what the clipboard or a drop holds at the caret, as Paste does.
    void InsertData(const QMimeData* source) { insertFromMimeData(source); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // Puts in what a paste or drop brings: the exact characters it carries from a content area, else its text.
    void InsertFrom(const QMimeData* source);
    // The document's report of an edit (its positions): followed in mContent.
    void FollowChange(int position, int removed);

    ContentText::EditedContent mContent;
    // True while the program itself puts text in.
    bool mShowingContent = false;
    // The steps the document could undo after the last edit followed, and whether it has added one since.
    int mUndoSteps = 0;
    bool mStepAdded = false;
};
