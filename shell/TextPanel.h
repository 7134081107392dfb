#pragma once
// A read-only view of a plain text of any length, in the look of a word-wrapping label: no frame, no margin, the
// background of what lies behind it, lines wrapped at its width (a word longer than a line wherever it must), a
// vertical scroll bar when the text is longer than the view. Unlike a label it lays the text out only as far as
// it is shown, a paragraph at a time, so a text of many megabytes shows at once. A paragraph longer than
// kPieceLength characters is laid out in pieces of about that length, each ending after a space where one is
// near: a line may end early where a piece ends (one line in some thousands), and nothing else differs.
// The text cannot be selected or edited; text() is the text exactly as given.
#include <QPlainTextEdit>
#include <QString>

class TextPanel : public QPlainTextEdit {
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText)
public:
    explicit TextPanel(QWidget* parent = nullptr);

    QString text() const { return mText; }
    // Shows the text from its start. The same text again keeps the view as it is.
    void setText(const QString& text);
    void clear() { setText(QString()); }

    static constexpr qsizetype kPieceLength = 65536;

private:
    QString mText;
};
