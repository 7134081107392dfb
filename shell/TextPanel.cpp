#include "shell/TextPanel.h"

#include "shell/VisibleText.h"

namespace {

// What ends a paragraph of the view's document (as its plain text is read into it).
bool endsParagraph(QChar c)
{
    return c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar(0xFDD0) || c == QChar(0xFDD1);
}

// Where a full piece ending before `end` is best cut: after the last white space among its last characters, else at
// a character boundary.
qsizetype pieceEnd(const QString& text, qsizetype start, qsizetype end)
{
    constexpr qsizetype kLookBack = 256;
    for (qsizetype i = end - 1; i > start && i >= end - kLookBack; --i) {
        if (text.at(i).isSpace())
            return i + 1;
    }
    const qsizetype boundary = VisibleText::BoundaryAtOrBefore(text, end);
    return boundary > start ? boundary : end;
}

// The text as the view holds it: each paragraph longer than a piece broken into pieces. The text itself when none
// is.
QString inPieces(const QString& text)
{
    const qsizetype piece = TextPanel::kPieceLength;
    QString out;
    qsizetype copied = 0;
    qsizetype start = 0; // of the paragraph's piece under way
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (endsParagraph(text.at(i))) {
            start = i + 1;
        } else if (i + 1 - start >= piece) {
            const qsizetype cut = pieceEnd(text, start, i + 1);
            if (out.isEmpty())
                out.reserve(text.size() + text.size() / piece + 1);
            out.append(QStringView(text).sliced(copied, cut - copied));
            out.append(u'\n');
            copied = start = cut;
            i = cut - 1;
        }
    }
    if (copied == 0)
        return text;
    out.append(QStringView(text).sliced(copied));
    return out;
}

} // namespace

TextPanel::TextPanel(QWidget* parent) : QPlainTextEdit(parent)
{
    setReadOnly(true);
    setTextInteractionFlags(Qt::NoTextInteraction);
    setContextMenuPolicy(Qt::NoContextMenu);
    setUndoRedoEnabled(false);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    document()->setDocumentMargin(0);
    // What lies behind shows through, as behind a label, and the pointer does not offer a text to select.
    viewport()->setAutoFillBackground(false);
    viewport()->setCursor(Qt::ArrowCursor);
}

void TextPanel::setText(const QString& text)
{
    // The view holds nothing else, so the same text needs no second layout (a rebuild selecting it again).
    if (text == mText)
        return;
    mText = text;
    setPlainText(inPieces(text));
}
