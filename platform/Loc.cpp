#include "platform/Loc.h"

namespace Loc {

QString text(const char* key, const QString& englishDefault)
{
    // English is the only language shipped; the key stays in every call so translations can be added
    // without touching the callers.
    Q_UNUSED(key);
    return englishDefault;
}

} // namespace Loc
