#pragma once
// Localised texts. Every text a user reads is looked up by a key made of the class or module that holds it, a
// point and the constant's name ("UpdateAvailableWindow.kTitle", "Menus.kAbout"), with its English text as the
// default.
//
// Translations are Qt translation files named tessaline_<language>.qm ("tessaline_de.qm", "tessaline_pt_BR.qm")
// in share/tessaline/translations, in the same installed tree as the settings file Tessaline.plist. Their one
// context is "Tessaline" and their source texts are the keys. A text no file holds is its English default.
#include <QString>

namespace Loc {

// The context of every text in a translation file.
inline constexpr char kContext[] = "Tessaline";

// The text stored under key in the translation of language ("de", "pt_BR"; empty: the user's language, taken
// from the locale), or englishDefault when that language has no file or its file does not hold the key. Each
// file is read once, on first use. Safe from any thread.
QString text(const char* key, const QString& englishDefault, const QString& language = {});

// A size in bytes as every message shows it, in whole binary units ("64 MiB", "1 GiB"), the same in every language.
QString dataSize(qint64 bytes);

// The folder the translation files are read from: <prefix>/share/tessaline/translations beside the program.
QString translationsFolder();

// Test seam: read the translation files from folder instead (empty: the installed folder again). Forgets every
// file read so far, and the user's language with them, so a new default locale counts from the next lookup.
void setTranslationsFolder(const QString& folder);

} // namespace Loc
