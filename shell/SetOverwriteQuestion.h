#pragma once
// The question asked before a set that arrives from elsewhere (an imported set file, a converted master standards
// list) replaces the stored set with the same Set ID: titled "Confirm Overwrite", naming the stored set, with OK and
// Cancel, Cancel the default. Its texts keep the main window's keys, where the question was first asked.
#include <QString>

class QObject;

namespace SetOverwriteQuestion {

// True when no set is stored under setId (or setId is empty), or the user agrees to replace the stored one. Whether
// a set is stored is not guessed: when that cannot be read (another program holding the file, most often) nothing
// is asked, the answer is false and unreadable, when given, is set.
bool Confirm(QObject* parent, const QString& setId, bool* unreadable = nullptr);

QString kConfirmOverwrite(const QString& language = {});
QString kHasSetWithName(const QString& language = {}); // %SETNAME%: the stored set's name
// Told when Confirm could not read whether the set is stored.
QString kStoredSetNotChecked(const QString& language = {});

} // namespace SetOverwriteQuestion
