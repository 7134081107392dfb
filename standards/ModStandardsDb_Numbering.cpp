// Numbering formats and the writers for letters and Roman numerals.
#include "standards/ModStandardsDb.h"

#include "platform/Loc.h"

namespace ModStandardsDb {

namespace {

// Turns a standard's position into the text shown for it: decimal, letters or Roman numerals. Each
// format pairs a translation key with a fixed English text, and that text is what gets stored and
// matched, while captions are only for display. To number a place, the format of its level is read
// from StandardLevels, matched to a writer function and that function applied to the position. A
// format that matches none of the letter or Roman names falls through to decimal, so a number is
// still written.
struct Format {
    const char* key;
    const char16_t* stored; // the English text, stored and compared whatever the user's language
};
constexpr Format kNumericFormat{"ModStandardsDb.kNumeric", u"Numeric"};
constexpr Format kUpperCaseAlphaFormat{"ModStandardsDb.kUpperCaseAlpha", u"Upper Case Alpha"};
constexpr Format kLowerCaseAlphaFormat{"ModStandardsDb.kLowerCaseAlpha", u"Lower Case Alpha"};
constexpr Format kUpperCaseRomanFormat{"ModStandardsDb.kUpperCaseRoman", u"Upper Case Roman"};
constexpr Format kLowerCaseRomanFormat{"ModStandardsDb.kLowerCaseRoman", u"Lower Case Roman"};
// In the order the level editor offers them.
constexpr const Format* kFormats[] = {&kNumericFormat, &kUpperCaseAlphaFormat, &kLowerCaseAlphaFormat,
                                      &kUpperCaseRomanFormat, &kLowerCaseRomanFormat};

QString stored(const Format& format) { return QString::fromUtf16(format.stored); }
QString caption(const Format& format, const QString& language)
{
    return Loc::text(format.key, stored(format), language);
}
// Compares the whole text without regard to letter case: "upper case roman" matches, a text with
// extra spaces does not.
bool isFormat(const QString& text, const Format& format)
{
    return text.compare(QStringView(format.stored), Qt::CaseInsensitive) == 0;
}

} // namespace

QString kNumeric(const QString& language) { return caption(kNumericFormat, language); }
QString kUpperCaseAlpha(const QString& language) { return caption(kUpperCaseAlphaFormat, language); }
QString kLowerCaseAlpha(const QString& language) { return caption(kLowerCaseAlphaFormat, language); }
QString kUpperCaseRoman(const QString& language) { return caption(kUpperCaseRomanFormat, language); }
QString kLowerCaseRoman(const QString& language) { return caption(kLowerCaseRomanFormat, language); }

QStringList NumberingFormats()
{
    QStringList formats;
    // The English texts are listed, not the captions, so that a chosen entry can be stored as it
    // is and recognised later by FormatterFor.
    for (const Format* format : kFormats)
        formats << stored(*format);
    return formats;
}

QString DefaultNumberingFormat() { return stored(kNumericFormat); }

QString NumberingFormatCaption(const QString& format, const QString& language)
{
    for (const Format* known : kFormats) {
        if (isFormat(format, *known))
            return caption(*known, language);
    }
    // A text that is none of the known formats is shown as it was given.
    return format;
}

QString GetAlpha(qint32 position, int base)
{
    // Bijective base 26: the two-letter rule (27 AA … 702 ZZ) carried on, 703 AAA; at most seven letters.
    QString out;
    // Letters come out last first, hence prepend. Subtracting 1 before the remainder and the
    // division makes up for the missing zero digit: 28 gives remainder 1 (B) and leaves 27 / 26 =
    // 1, which gives A, so "AB". Zero and negative positions never enter the loop and give an
    // empty text.
    for (qint64 n = position; n > 0; n = (n - 1) / 26)
        out.prepend(QChar(char16_t(base + (n - 1) % 26)));
    return out;
}

// base is the character code of the first letter. These wrappers fix it, so that FormatterFor can
// hand out functions taking only a position.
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
    // Values must stay in falling order, with each subtractive pair before the smaller single
    // letter; with 5 tried before 9, a 9 would come out as VIIII. A pair fits at most once,
    // because the step before it leaves too little for two.
    static constexpr Step steps[] = {{1000, "M", true}, {900, "CM", false}, {500, "D", true}, {400, "CD", false},
                                     {100, "C", true},  {90, "XC", false},  {50, "L", true},  {40, "XL", false},
                                     {10, "X", true},   {9, "IX", false},   {5, "V", true},   {4, "IV", false},
                                     {1, "I", true}};
    QString out;
    qint32 rest = position;
    // 1994 gives M (994 left), CM (94 left), XC (4 left) and IV. Zero and negative positions reach
    // no step and give an empty text.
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
    if (isFormat(format, kLowerCaseAlphaFormat))
        return &GetLowerCaseAlpha;
    if (isFormat(format, kLowerCaseRomanFormat))
        return &GetLowerCaseRoman;
    if (isFormat(format, kUpperCaseAlphaFormat))
        return &GetUpperCaseAlpha;
    if (isFormat(format, kUpperCaseRomanFormat))
        return &GetUpperCaseRoman;
    // Reached for Numeric, for an empty format and for unknown texts alike.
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

// Reads the level's format anew at each call, so a number of three levels built by
// GetNumberStringForId costs three format lookups.
QString GetNumberForLevelWithFormat(const QString& setId, qint32 level, qint32 position)
{
    return FormatPosition(GetNumberFormatForLevel(setId, level), position);
}

} // namespace ModStandardsDb
