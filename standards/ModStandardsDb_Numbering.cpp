// Numbering formats and the writers for letters and Roman numerals.
#include "standards/ModStandardsDb.h"

#include "platform/Loc.h"

namespace ModStandardsDb {

QString kNumeric() { return Loc::text("ModStandardsDb.kNumeric", QStringLiteral("Numeric")); }
QString kUpperCaseAlpha() { return Loc::text("ModStandardsDb.kUpperCaseAlpha", QStringLiteral("Upper Case Alpha")); }
QString kLowerCaseAlpha() { return Loc::text("ModStandardsDb.kLowerCaseAlpha", QStringLiteral("Lower Case Alpha")); }
QString kUpperCaseRoman() { return Loc::text("ModStandardsDb.kUpperCaseRoman", QStringLiteral("Upper Case Roman")); }
QString kLowerCaseRoman() { return Loc::text("ModStandardsDb.kLowerCaseRoman", QStringLiteral("Lower Case Roman")); }

QStringList NumberingFormats()
{
    return {kNumeric(), kUpperCaseAlpha(), kLowerCaseAlpha(), kUpperCaseRoman(), kLowerCaseRoman()};
}

QString GetAlpha(qint32 position, int base)
{
    // Bijective base 26: the two-letter rule (27 AA … 702 ZZ) carried on, 703 AAA; at most seven letters.
    QString out;
    for (qint64 n = position; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(char16_t(base + (n - 1) % 26)));
    return out;
}

QString GetUpperCaseAlpha(qint32 position) { return GetAlpha(position, 65); }
QString GetLowerCaseAlpha(qint32 position) { return GetAlpha(position, 97); }

QString GetRoman(qint32 position, bool lowerCase)
{
    // Thousands are unbounded (4000 MMMM) but a position only a hostile file carries must not build a huge text.
    if (position > kRomanLimit)
        return QString::number(position);
    struct Step {
        int value;
        const char* piece;
        bool repeat;
    };
    static constexpr Step steps[] = {{1000, "M", true}, {900, "CM", false}, {500, "D", true}, {400, "CD", false},
                                     {100, "C", true},  {90, "XC", false},  {50, "L", true},  {40, "XL", false},
                                     {10, "X", true},   {9, "IX", false},   {5, "V", true},   {4, "IV", false},
                                     {1, "I", true}};
    QString out;
    qint32 rest = position;
    for (const Step& step : steps) {
        if (rest >= step.value) {
            const qint32 times = step.repeat ? rest / step.value : 1;
            for (qint32 i = 0; i < times; ++i)
                out += QLatin1String(step.piece);
            rest -= times * step.value;
        }
    }
    return lowerCase ? out.toLower() : out;
}

QString GetUpperCaseRoman(qint32 position) { return GetRoman(position, false); }
QString GetLowerCaseRoman(qint32 position) { return GetRoman(position, true); }

PositionFormatter FormatterFor(const QString& format)
{
    const auto is = [&format](const QString& name) { return format.compare(name, Qt::CaseInsensitive) == 0; };
    if (is(kLowerCaseAlpha()))
        return &GetLowerCaseAlpha;
    if (is(kLowerCaseRoman()))
        return &GetLowerCaseRoman;
    if (is(kUpperCaseAlpha()))
        return &GetUpperCaseAlpha;
    if (is(kUpperCaseRoman()))
        return &GetUpperCaseRoman;
    return [](qint32 position) { return QString::number(position); };
}

QString FormatPosition(const QString& format, qint32 position)
{
    return FormatterFor(format)(position);
}

QString GetNumberFormatForLevel(const QString& setId, qint32 level)
{
    return Guarded(QString(), [&] {
        return SelectValue(QStringLiteral("SELECT NumberingFormat FROM StandardLevels WHERE Abbreviation=? AND Level=?"),
                           {setId, level}, QStringLiteral("NumberingFormat"))
            .StringValue();
    });
}

QString GetNumberForLevelWithFormat(const QString& setId, qint32 level, qint32 position)
{
    return FormatPosition(GetNumberFormatForLevel(setId, level), position);
}

} // namespace ModStandardsDb
