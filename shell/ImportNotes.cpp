/*
 * Words two notices about an import: a set refused for its ID, returned as text for the caller to
 * show, and standards moved to the top level, shown here in a dialog. An empty path selects the
 * wording for a conversion, any other path the wording for a file. Titles, contents and IDs go
 * through shown() before filled() puts them into a template, while the path goes in unshortened.
 */
#include "shell/ImportNotes.h"

#include "platform/Dialogs.h"
#include "platform/Loc.h"
#include "shell/VisibleText.h"
#include "standards/ModStandardsDb_Listing.h"
#include "standards/ModStandardsDb_Xml.h"

#include <QStringList>
#include <QWidget>

#include <initializer_list>
#include <utility>

namespace ImportNotes {

namespace {

// A named standard takes one line of the message, as its row in the standards list shows it.
constexpr qsizetype kNamedUnits = 120;

// Shortening comes first, so what the isolation adds is neither counted against the 120 units nor
// cut off.
QString shown(const QString& text) { return VisibleText::DirectionIsolated(VisibleText::OneLine(text, kNamedUnits)); }

// The text with each %NAME% placeholder replaced in one pass, so a value that holds a placeholder's name (a file
// name, a Set ID) is shown as it is.
QString filled(const QString& text, std::initializer_list<std::pair<QLatin1StringView, QString>> values)
{
    // Copies the text from one percent sign to the next. With %COUNT% as 3, "50% of %COUNT%" gives
    // "50% of 3": the sign at 2 matches no name and is copied, the one at 7 is replaced and the
    // search resumes at 14.
    QString out;
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(u'%'); at >= 0; at = text.indexOf(u'%', from)) {
        out += QStringView(text).sliced(from, at - from);
        // Moving past the sign before any match is known keeps the loop advancing; without it an
        // unmatched sign would be found again forever.
        from = at + 1;
        bool replaced = false;
        for (const auto& [name, value] : values) {
            if (QStringView(text).sliced(at).startsWith(name)) {
                out += value;
                from = at + name.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += u'%';
    }
    // The rest after the last percent sign, which is the whole text when there is none.
    out += QStringView(text).sliced(from);
    return out;
}

QString named(const ModStandardsDb::ImportRepairs::Standard& standard)
{
    // The ID stands in when title and content are both empty; one of them is enough for the form
    // with the dash. Title and content are shortened separately, so a line can be longer than 120
    // units.
    if (standard.title.isEmpty() && standard.content.isEmpty())
        return shown(standard.id);
    return shown(standard.title) + QStringLiteral(" - ") + shown(standard.content);
}

} // namespace

// The language is passed on to the lookup; SetIdNotKept and TellPlacedAtTopLevel leave it at its
// default.
QString kSetIdNotKeptInFile(const QString& language)
{
    return Loc::text("ImportNotes.kSetIdNotKeptInFile",
                     QStringLiteral("The standards set in \"%FILE%\" has the set ID \"%SETID%\", which is not one this "
                                    "program keeps (its sets have IDs of at least %LENGTH% characters; shorter ones "
                                    "belong to other programs), so nothing of the file was stored."),
                     language);
}

QString kSetIdNotKeptInConversion(const QString& language)
{
    return Loc::text("ImportNotes.kSetIdNotKeptInConversion",
                     QStringLiteral("The converted standards set has the set ID \"%SETID%\", which is not one this "
                                    "program keeps (its sets have IDs of at least %LENGTH% characters; shorter ones "
                                    "belong to other programs), so nothing of it was stored."),
                     language);
}

QString kPlacedAtTopInFile(const QString& language)
{
    return Loc::text("ImportNotes.kPlacedAtTopInFile",
                     QStringLiteral("Some standards of the set in \"%FILE%\" were placed at the top level of the set."),
                     language);
}

QString kPlacedAtTopInConversion(const QString& language)
{
    return Loc::text("ImportNotes.kPlacedAtTopInConversion",
                     QStringLiteral("Some standards of the converted set were placed at the top level of the set."),
                     language);
}

QString kPlacedAtTopWhy(const QString& language)
{
    // A translation has to keep %STANDARDS% exactly as spelled, since filled() matches the name
    // literally and the list of standards appears nowhere else in the dialog.
    return Loc::text("ImportNotes.kPlacedAtTopWhy",
                     QStringLiteral("Their parent is not one of the set's standards (it is a standard of another set, "
                                    "it is missing, or it is one of their own descendants), so they were stored as "
                                    "top-level standards, after the set's other top-level standards:\n\n%STANDARDS%"),
                     language);
}

QString kAndMore(const QString& language)
{
    return Loc::text("ImportNotes.kAndMore", QStringLiteral("and %COUNT% more"), language);
}

// The built-in conversion text has no %FILE%, so the empty path listed for it goes unused. The
// length comes from the listing's own constant, which keeps the number in the message in step with
// it.
QString SetIdNotKept(const QString& path, const QString& setId)
{
    return filled(
        path.isEmpty() ? kSetIdNotKeptInConversion() : kSetIdNotKeptInFile(),
        {{QLatin1StringView("%FILE%"), path},
         {QLatin1StringView("%SETID%"), shown(setId)},
         {QLatin1StringView("%LENGTH%"), QString::number(ModStandardsDb::Listing::kMinimumListedSetIdLength)}});
}

void TellPlacedAtTopLevel(QWidget* window, const QString& title, const QString& path,
                          const ModStandardsDb::ImportRepairs& repairs)
{
    // A count of zero or less means nothing was moved, and no dialog appears.
    if (repairs.placedAtTopLevel <= 0)
        return;
    QStringList lines;
    for (const auto& standard : repairs.named)
        lines << named(standard);
    // The count may exceed the number of standards named. With 25 placed and 20 named, a last line
    // says "and 5 more"; with equal numbers there is no such line.
    if (repairs.placedAtTopLevel > repairs.named.size())
        lines << filled(kAndMore(), {{QLatin1StringView("%COUNT%"),
                                      QString::number(repairs.placedAtTopLevel - repairs.named.size())}});
    const QString message = path.isEmpty() ? kPlacedAtTopInConversion()
                                           : filled(kPlacedAtTopInFile(), {{QLatin1StringView("%FILE%"), path}});
    // The message says what happened, and the explanation gives the reason with one line for each
    // named standard.
    Dialogs::inform(window, title, message,
                    filled(kPlacedAtTopWhy(), {{QLatin1StringView("%STANDARDS%"), lines.join(QLatin1Char('\n'))}}),
                    Dialogs::Icon::Caution);
}

} // namespace ImportNotes
