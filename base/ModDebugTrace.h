#pragma once
// The trace log: one numbered file per run under <user preferences>/Korvath/TSL/DebugTraceLog, ten kept.
// Safe to call from any thread: opening and writing are serialised, so the header always comes first.
#include <QString>

namespace ModDebugTrace {
// Appends one line (opening the run's file first). Raises IOException when the folder or the file cannot be
// made or opened, when a header line cannot be written, or when the oldest file cannot be removed. A line that
// cannot be written goes to the debug log instead and raises nothing.
void WriteToDebugTraceLog(const QString& text);
// The folder the files go into.
QString TraceFolder();
// Test seam: forget the open file so the next line starts a new run.
void ResetForTesting();

// The number a folder item counts with, or -1 when it does not count (its name lacks "DebugTraceLog-").
qint64 FileNumberOf(const QString& itemName);
}
