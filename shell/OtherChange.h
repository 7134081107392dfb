#pragma once
// What a save says when another program changed what it is about to write while the user was editing it: the
// question whether to replace the other program's change, which shows the other program's values as plain text,
// each on one line, shortened, and kept from reordering the text around it.
#include <QList>
#include <QString>

class QObject;

namespace OtherChange {

// A value the other program stored, with the caption the dialog shows for it ("Content:").
struct Value {
    QString label;
    QString text;
};

// Asks over parent: the message, the other program's values, and whether to replace them with the user's.
// Replace and Cancel, Cancel the default (what is kept when the question is dismissed); true for Replace.
bool AskReplace(QObject* parent, const QString& title, const QString& message, const QList<Value>& theirs);

// The other program's values as the question shows them, one a line.
QString ShownValues(const QList<Value>& theirs);

// At most this many characters of a value are shown.
constexpr qsizetype kShownLength = 200;

QString kReplace();
QString kReplaceQuestion();
QString kTheirValue(); // %LABEL%, %TEXT%

} // namespace OtherChange
