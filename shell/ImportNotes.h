#pragma once
// What the user is told when a set that arrives from elsewhere (an imported set file, a converted master standards
// list) is not stored as it came: its Set ID is not one this program keeps (nothing stored), or some of its
// standards were placed at the top level of the set because their parent is not one of its standards. path: the
// set file; empty for the set the conversion service sent.
#include <QString>

class QWidget;
namespace ModStandardsDb {
struct ImportRepairs;
}

namespace ImportNotes {

// Why nothing of the set was stored, naming the file (or the converted set) and the Set ID.
QString SetIdNotKept(const QString& path, const QString& setId);

// Tells, over the window, which standards were placed at the top level; nothing when none was.
void TellPlacedAtTopLevel(QWidget* window, const QString& title, const QString& path,
                          const ModStandardsDb::ImportRepairs& repairs);

QString kSetIdNotKeptInFile(const QString& language = {});       // %FILE%, %SETID%, %LENGTH%
QString kSetIdNotKeptInConversion(const QString& language = {}); // %SETID%, %LENGTH%
QString kPlacedAtTopInFile(const QString& language = {});        // %FILE%
QString kPlacedAtTopInConversion(const QString& language = {});
QString kPlacedAtTopWhy(const QString& language = {}); // %STANDARDS%: one line each
QString kAndMore(const QString& language = {});        // %COUNT%

} // namespace ImportNotes
