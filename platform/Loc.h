#pragma once
// Localised text lookup: a key made of the holding class or module, a point and the constant's name
// ("UpdateAvailableWindow.kTitle"), with the English text as the default. English only for now.
#include <QString>

namespace Loc {
QString text(const char* key, const QString& englishDefault);
}
