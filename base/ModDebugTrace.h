#pragma once
// The trace log: one numbered file per run under <user preferences>/Korvath/TSL/DebugTraceLog, ten kept.
// Safe to call from any thread: opening and writing are serialised, so the header always comes first.
#include <QString>

namespace ModDebugTrace {
// Appends one line (opening the run's file first). Never raises: when the folder or the file cannot be made or
// opened, a header line cannot be written or the oldest file cannot be removed, or the line cannot be written,
// the debug log (level 1) says so instead. A failed opening is tried again by the next line.
void WriteToDebugTraceLog(const QString& text);
// The folder the files go into.
QString TraceFolder();
// Test seam: forget the open file so the next line starts a new run.
void ResetForTesting();

// The number a folder item counts with, or -1 when it does not count (its name lacks "DebugTraceLog-").
qint64 FileNumberOf(const QString& itemName);
}
