#include "ui/dialogs/ContentArea.h"

#include "platform/Guard.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <limits>

const char* const ContentArea::kExactFormat = "application/x-tessaline-content";

namespace {

// The text as a user reads it, whichever kind of line break it has.
QString readAs(const QString& text)
{
    QString out = ContentText::FromRawText(ContentText::Shown(text));
    out.replace(QChar(0x2028), u'\n');
    return out;
}

// The exact characters a clipboard or drop carries from a content area; null when it carries none.
QString exactText(const QMimeData* source)
{
    const QString format = QLatin1String(ContentArea::kExactFormat);
    if (!source || !source->hasFormat(format))
        return QString();
    const QByteArray bytes = source->data(format);
    if (bytes.isEmpty() || bytes.size() % 2 != 0)
        return QString();
    // Copied byte by byte: the bytes need not lie where UTF-16 units may be read.
    QString exact(bytes.size() / 2, Qt::Uninitialized);
    std::memcpy(exact.data(), bytes.constData(), size_t(bytes.size()));
    return exact;
}

} // namespace

ContentArea::ContentArea(QWidget* parent) : QPlainTextEdit(parent)
{
    connect(document(), &QTextDocument::undoCommandAdded, this,
            Guard::wrap("ContentArea::StepAdded", [this] { mStepAdded = true; }));
    connect(document(), &QTextDocument::contentsChange, this,
            Guard::wrap("ContentArea::FollowChange",
                        [this](int position, int removed, int) { FollowChange(position, removed); }));
}

void ContentArea::ShowContent(const QString& content)
{
    {
        const QScopedValueRollback showing(mShowingContent, true);
        // Either way the undo history starts afresh.
        if (content.isEmpty())
            clear();
        else
            setPlainText(content);
    }
    mContent.Reset(content);
    mUndoSteps = document()->availableUndoSteps();
    mStepAdded = false;
}

void ContentArea::FollowChange(int position, int removed)
{
    if (mShowingContent)
        return;
    // The document counts its closing paragraph end, which its text does not hold, so what was added follows
    // from what was removed and the new length. An edit made of several steps may report a stretch that no longer
    // fits: such a report is taken as a change from its position to the end.
    const QTextDocument* doc = document();
    const qsizetype length = doc->characterCount() - 1;
    const qsizetype before = mContent.Length();
    const qsizetype from = std::clamp<qsizetype>(position, 0, before);
    qsizetype gone = std::min<qsizetype>(removed, before - from);
    qsizetype come = gone + (length - before);
    if (come < 0 || from + come > length) {
        gone = before - from;
        come = length - from;
    }
    // An edit of the user's adds a step to the document's undo history or grows the last one (typing on); undo and
    // redo move through the history without adding one.
    const int steps = doc->availableUndoSteps();
    const bool edit = std::exchange(mStepAdded, false) || steps == mUndoSteps;
    if (!edit) {
        mContent.DropCarried();
        const bool recalled = mContent.RecallStep(steps, doc->toRawText().first(length));
        mUndoSteps = steps;
        if (recalled)
            return;
    }
    QTextCursor stretch(document());
    stretch.setPosition(int(from));
    stretch.setPosition(int(from + come), QTextCursor::KeepAnchor);
    mContent.Replace(from, gone, stretch.selectedText());
    // After an edit of the user's the steps the document could redo are gone from it.
    mContent.RecordStep(steps, edit ? std::min(mUndoSteps, steps) : std::numeric_limits<int>::max());
    mUndoSteps = steps;
}

void ContentArea::keyPressEvent(QKeyEvent* event)
{
    const bool shiftReturn = (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
                             && event->modifiers().testFlag(Qt::ShiftModifier);
    if (!shiftReturn) {
        QPlainTextEdit::keyPressEvent(event);
        return;
    }
    Guard::run("ContentArea::keyPressEvent", [&] {
        // As Return: a paragraph end, not a line separator (U+2028), which the content would keep as it is.
        QKeyEvent plain(event->type(), event->key(), event->modifiers() & ~Qt::ShiftModifier, event->text(),
                        event->isAutoRepeat(), ushort(event->count()));
        QPlainTextEdit::keyPressEvent(&plain);
        event->setAccepted(plain.isAccepted());
    });
}

QMimeData* ContentArea::createMimeDataFromSelection() const
{
    auto* data = new QMimeData;
    Guard::run("ContentArea::createMimeDataFromSelection", [&] {
        const QTextCursor cursor = textCursor();
        // Other programs read the selection as shown: no-break spaces and line separators stay what they are, a
        // line break is LF.
        data->setText(ContentText::FromRawText(cursor.selection().toRawText()));
        const QString exact =
            mContent.Exact(cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart());
        data->setData(QLatin1String(kExactFormat), QByteArray(reinterpret_cast<const char*>(exact.utf16()),
                                                              exact.size() * qsizetype(sizeof(char16_t))));
    });
    return data;
}

void ContentArea::insertFromMimeData(const QMimeData* source)
{
    Guard::run("ContentArea::insertFromMimeData", [&] { InsertFrom(source); });
}

void ContentArea::InsertFrom(const QMimeData* source)
{
    const QString exact = exactText(source);
    // Only what reads as the text offered: anything else goes in as text from elsewhere.
    if (exact.isNull() || readAs(exact) != readAs(source->text())) {
        QPlainTextEdit::insertFromMimeData(source);
        return;
    }
    // Expected by the document's next report, which comes once the paste or drop has ended (a drop moves text in
    // one edit); nothing else may take it for its own later.
    mContent.ExpectCarried(exact);
    QTimer::singleShot(0, this, Guard::wrap("ContentArea::DropCarried", [this] { mContent.DropCarried(); }));
    QTextCursor cursor = textCursor();
    cursor.insertText(exact);
    setTextCursor(cursor);
    ensureCursorVisible();
}
