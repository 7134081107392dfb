#include "TessalineWindow.h"

// The set selector and the set commands. Until they are filled in, the selector stays empty and the commands do
// nothing.

void TessalineWindow::InitializeSets(const QString& setId) { Q_UNUSED(setId); }

void TessalineWindow::AddNewSet() {}

void TessalineWindow::ShowLevelEditor() {}

void TessalineWindow::PrefsUpdated(DisplayPreferences& preferences) { Q_UNUSED(preferences); }
