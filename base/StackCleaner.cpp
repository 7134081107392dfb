/*
 * Frames pass one at a time through a filter that sorts them by their text alone: compiled-method
 * frames are rebuilt as signatures, start-up and unnamed frames vanish, and the rest pass
 * unchanged. Rebuilding splits a frame at its percent signs and runs the same one-pass type
 * decoder over the result codes and the parameter codes. Marker characters in the method name then
 * decide the wording around those types. An empty text means "drop this frame" throughout, and no
 * call leaves state behind for the next.
 */
#include "base/StackCleaner.h"

#include "platform/RuntimeException.h"

#include <QMap>
#include <algorithm>
#include <QSet>

namespace StackCleaner {
namespace {

// What the next character means. Signed, Unsigned, Float and Array take exactly one character and
// return to Start; Object and Bracket run until '>'. Codes that end before a type is complete add
// nothing for it.
enum class State { Start, Signed, Unsigned, Object, Float, Array, Bracket };

// QChar::digitValue gives -1 for a non-digit, which would turn "ix" into "int-8"; the test makes
// it 0.
int digitValue(QChar c) { return c.isDigit() ? c.digitValue() : 0; }

// C++ frames that belong to starting the process and running the event loop, not to the failure.
bool isStartUpFrame(const QString& frame)
{
    // The opening parenthesis in "main(" keeps functions whose names merely begin with main; a
    // bare "main" needs the exact comparison below.
    static const QStringList prefixes = {
        QStringLiteral("main("), QStringLiteral("__libc_start"), QStringLiteral("_start"),
        QStringLiteral("QCoreApplication::exec("), QStringLiteral("QGuiApplication::exec("),
        QStringLiteral("QApplication::exec("), QStringLiteral("QEventLoop::exec("),
    };
    if (frame == QLatin1String("main"))
        return true;
    return std::any_of(prefixes.cbegin(), prefixes.cend(), [&](const QString& p) { return frame.startsWith(p); });
}

// The framework's own naming of compiled methods, and its start-up frames.
bool isMangledFrame(const QString& frame)
{
    return frame.contains(QLatin1Char('%')) || frame == QLatin1String("_NewAppInstance")
           || frame == QLatin1String("_Main");
}

// backtrace_symbols gives "binary(+0x1a2b) [0x…]" for a frame it cannot name; nothing readable in it.
bool isUnnamedFrame(const QString& frame)
{
    return frame.contains(QLatin1String("(+0x")) || frame.contains(QLatin1String(" [0x"));
}

} // namespace

QStringList ParseParams(const QString& codes)
{
    QStringList types;
    QString className;
    QString bracketed;
    QMap<qsizetype, int> arrays; // index in types -> dimensions
    // A mark comes before its type, so it is kept under the index that type will get and applied
    // after the loop. In "&i4<Color>" the mark holds index 0, "int32" becomes "Color" there, and
    // the result is "byref Color"; a prefix added at once would be overwritten by the name.
    QSet<qsizetype> byRef;
    State state = State::Start;

    for (const QChar c : codes) {
        switch (state) {
        case State::Start:
            switch (c.unicode()) {
            case 'i': state = State::Signed; break;
            case 'u': state = State::Unsigned; break;
            case 'o': state = State::Object; break;
            case 'f': state = State::Float; break;
            case 'A': state = State::Array; break;
            case 'b': types << QStringLiteral("boolean"); break;
            case 's': types << QStringLiteral("string"); break;
            case 'c': types << QStringLiteral("color"); break;
            case 'v': types << QStringLiteral("variant"); break;
            case 'p': types << QStringLiteral("ptr"); break;
            case '&': byRef.insert(types.size()); break;
            // An enumeration is written as its integer code and its name in brackets: the name replaces the
            // integer, and its letters are not read as codes.
            case '<': state = State::Bracket; bracketed.clear(); break;
            default: break;
            }
            break;
        case State::Signed:
        case State::Unsigned:
            // The digit is a size in bytes: "i4" gives int32 and "u8" gives uint64.
            types << (state == State::Signed ? QStringLiteral("int") : QStringLiteral("uint"))
                         + QString::number(8 * digitValue(c));
            state = State::Start;
            break;
        case State::Object:
            if (c == QLatin1Char('>')) {
                types << className;
                className.clear();
                state = State::Start;
            } else if (c != QLatin1Char('<')) {
                className += c;
            }
            break;
        case State::Float:
            if (c == QLatin1Char('4'))
                types << QStringLiteral("single");
            else if (c == QLatin1Char('8'))
                types << QStringLiteral("double");
            state = State::Start;
            break;
        case State::Array:
            arrays.insert(types.size(), digitValue(c));
            state = State::Start;
            break;
        case State::Bracket:
            if (c == QLatin1Char('>')) {
                // Brackets with no type before them, or with nothing inside, change nothing.
                if (!types.isEmpty() && !bracketed.isEmpty())
                    types.last() = bracketed;
                state = State::Start;
            } else {
                bracketed += c;
            }
            break;
        }
    }

    // Marks recorded for a type that never came are ignored.
    for (auto it = arrays.cbegin(); it != arrays.cend(); ++it)
        if (it.key() < types.size())
            types[it.key()] += QLatin1Char('(') + QString(std::max(0, it.value() - 1), QLatin1Char(',')) + QLatin1Char(')');
    for (const qsizetype i : byRef)
        if (i < types.size())
            types[i].prepend(QStringLiteral("byref "));
    return types;
}

QString CleanMangledFunction(const QString& frameName)
{
    if (frameName == QLatin1String("_NewAppInstance") || frameName == QLatin1String("_Main")
        || frameName == QLatin1String("% main"))
        return {};
    // Empty parts are kept, so a method without a result still has three:
    // "Window1.Open%%o<Window1>" splits into the name, an empty result and the parameters. It
    // becomes "Sub Window1.Open()", as the object's own class is dropped below.
    const QStringList parts = frameName.split(QLatin1Char('%'));
    if (parts.size() < 3)
        return {};

    QString name = parts[0];
    QString resultType;
    if (!parts[1].isEmpty()) {
        const QStringList result = ParseParams(parts[1]);
        if (!result.isEmpty())
            resultType = result.last();
    }
    QStringList params = ParseParams(parts[2]);

    // With '$' the first parameter is the extended object and must stay visible, so it is labelled
    // and the own-class test is skipped.
    if (name.contains(QLatin1Char('$'))) {
        if (!params.isEmpty())
            params.first().prepend(QStringLiteral("extends "));
        name.remove(QLatin1Char('$'));
    } else if (!params.isEmpty() && params.first() == name.section(QLatin1Char('.'), 0, 0)) {
        params.removeFirst(); // the object's own class
    }
    if (name.contains(QLatin1Char('='))) {
        if (!params.isEmpty())
            params.last().prepend(QStringLiteral("assigns "));
        name.remove(QLatin1Char('='));
    }
    // Runs after the '=' step on the same last parameter, so a name with both marks reads
    // "paramarray assigns" and then the type.
    if (name.contains(QLatin1Char('*'))) {
        if (!params.isEmpty())
            params.last().prepend(QStringLiteral("paramarray "));
        name.remove(QLatin1Char('*'));
    }
    QString kind;
    // '#' outranks the result when the kind is chosen, though a result type is still appended at
    // the end.
    if (name.contains(QLatin1Char('#'))) {
        kind = QStringLiteral("Event");
        name.remove(QLatin1Char('#'));
    } else {
        kind = resultType.isEmpty() ? QStringLiteral("Sub") : QStringLiteral("Function");
    }

    QString text = kind + QLatin1Char(' ') + name
                   + (params.isEmpty() ? QStringLiteral("()") : QStringLiteral("( ") + params.join(QStringLiteral(", ")) + QStringLiteral(" )"));
    if (!resultType.isEmpty())
        text += QStringLiteral(" as ") + resultType;
    return text;
}

QStringList CleanStack(const RuntimeException& exception)
{
    QStringList cleaned;
    for (const QString& frame : exception.Stack()) {
        QString text;
        // This test comes first because "_Main" and "_NewAppInstance" hold no percent sign and
        // would otherwise pass as ordinary frames.
        if (isMangledFrame(frame))
            text = CleanMangledFunction(frame);
        else if (!isStartUpFrame(frame) && !isUnnamedFrame(frame))
            text = frame;
        if (!text.isEmpty())
            cleaned << text;
    }
    return cleaned;
}

} // namespace StackCleaner
