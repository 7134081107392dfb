#pragma once
// Turns the frames of an exception's call stack into readable signatures and drops the frames of the program's
// start-up. Frames in the compiled-method form "Module.Method%<result codes>%<parameter codes>" become
// "Function Module.Method( int32, string ) as boolean"; C++ frames (already demangled when the exception was
// made) are kept as they are.
#include <QString>
#include <QStringList>

class RuntimeException;

namespace StackCleaner {
// The cleaned frames in stack order; frames that clean to the empty text are left out.
QStringList CleanStack(const RuntimeException& exception);
// One frame's signature, or the empty text for a dropped frame.
QString CleanMangledFunction(const QString& frameName);
// One type name per type in the codes: "i4&sA1b" -> int32, byref string, boolean().
QStringList ParseParams(const QString& codes);
}
