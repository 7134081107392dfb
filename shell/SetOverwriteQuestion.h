#pragma once
// The question asked before a set that arrives from elsewhere (an imported set file, a converted master standards
// list) replaces the stored set with the same Set ID: titled "Confirm Overwrite", naming the stored set, with OK and
// Cancel, Cancel the default. Its texts keep the main window's keys, where the question was first asked.
#include <QString>

class QObject;

namespace SetOverwriteQuestion {

// True when no set is stored under setId (or setId is empty), or the user agrees to replace the stored one.
bool Confirm(QObject* parent, const QString& setId);

QString kConfirmOverwrite(const QString& language = {});
QString kHasSetWithName(const QString& language = {}); // %SETNAME%: the stored set's name

} // namespace SetOverwriteQuestion
