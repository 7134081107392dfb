// The full number of a standard: its chain of Positions, each in its level's format, each followed by a point.
#include "standards/ModStandardsDb_Tree.h"

namespace ModStandardsDb {

QString GetNumberStringForId(const QString& setId, const QString& standardId)
{
    return Guarded(QString(), [&] {
        const QList<qint32> chain = GetHeadingIdChainForId(standardId);
        QStringList parts;
        parts.reserve(chain.size());
        for (qsizetype i = 0; i < chain.size(); ++i)
            parts << GetNumberForLevelWithFormat(setId, qint32(i + 1), chain.at(i));
        return parts.join(u'.') + u'.';
    });
}

} // namespace ModStandardsDb
