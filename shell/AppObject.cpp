/*
 * Keeps two plain pointers that the setters overwrite and the getters return unchecked, with no
 * lock and no ownership; both are null until set.
 */
#include "shell/AppObject.h"

namespace AppObject {
namespace {
::DisplayPreferences* gDisplayPreferences = nullptr;
const ::Scanner* gScanner = nullptr;
} // namespace

::DisplayPreferences* DisplayPreferences() { return gDisplayPreferences; }
const ::Scanner* Scanner() { return gScanner; }
void setDisplayPreferences(::DisplayPreferences* preferences) { gDisplayPreferences = preferences; }
void setScanner(const ::Scanner* scanner) { gScanner = scanner; }
} // namespace AppObject
