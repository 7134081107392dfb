#pragma once
// The trace log: one numbered file per run under <user preferences>/Korvath/TSL/DebugTraceLog, ten kept.
#include <QString>

namespace ModDebugTrace {
// Appends one line (opening the run's file first). Raises IOException when the file cannot be opened.
void WriteToDebugTraceLog(const QString& text);
// The folder the files go into.
QString TraceFolder();
// Test seam: forget the open file so the next line starts a new run.
void ResetForTesting();
}
