/*
 * Builds the update request's address and form, picks values out of the XML reply and decides
 * whether a version is newer or a check is due. GetXQLValue relies on select, which narrows a set
 * of nodes step by step along a path; IsNewer compares versions part by part through
 * LeadingNumber; DaysSinceLastCheck settles which days to compare and leaves the counting to
 * calendarDays. Nothing is kept between calls.
 */
#include "net/ModUpdateCheck.h"

#include "xmldict/XmlDocument.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

using XMLDictionary::XmlDocument;
using XMLDictionary::XmlNode;

namespace ModUpdateCheck {

HTTPSocket::FormFields FormFields(const RequestValues& values)
{
    return {
        {QStringLiteral("AppName"), values.appName},
        {QStringLiteral("Platform"), values.platform},
        {QStringLiteral("MachineKey"), values.machineKey},
        {QStringLiteral("ClientKey"), values.clientKey},
        {QStringLiteral("RequestType"),
         values.manual ? QStringLiteral("ManualUpdateCheck") : QStringLiteral("AutoUpdateCheck")},
        {QStringLiteral("EmailAddress"), values.emailAddress},
        {QStringLiteral("Version"), values.version},
        {QStringLiteral("CrashCount"), QString::number(values.crashCount)},
    };
}

QString ServiceURL(const QString& host, int number)
{
    return QStringLiteral("https://") + host + QLatin1StringView(kServicePath) + u'?' + QString::number(number);
}

// The upper bound is exclusive, so 99999 is the largest result.
int RandomRequestNumber() { return QRandomGenerator::global()->bounded(10000, 100000); }

namespace {

void collectDescendants(const XmlNode* node, const QString& name, QList<const XmlNode*>& out)
{
    for (int i = 0; i < node->childCount(); ++i) {
        const XmlNode* child = node->child(i);
        if (!child->isElement())
            continue;
        if (child->name() == name)
            out.append(child);
        // A match is searched as well, so an element of the same name nested inside it is also
        // found, after its parent. The list is therefore in document order.
        collectDescendants(child, name, out);
    }
}

QList<const XmlNode*> select(const XmlDocument& document, const QString& path)
{
    // Only the forms the service's paths use: a leading "//" or "/", then element names joined by "/".
    QString rest = path;
    // Has to be noted before the loop below strips the slashes, which are all that tells the two
    // forms apart.
    const bool anywhere = rest.startsWith(QStringLiteral("//"));
    while (rest.startsWith(u'/'))
        rest.remove(0, 1);
    const QStringList steps = rest.split(u'/');
    // Splitting an empty text gives one empty step, not an empty list, so a path of slashes alone
    // is caught by the second test.
    if (steps.isEmpty() || steps.first().isEmpty())
        return {};

    QList<const XmlNode*> current;
    if (anywhere) {
        // With "//" the first step may match at any depth; with "/" it must be the root element
        // itself.
        collectDescendants(document.node(), steps.first(), current);
    } else if (const XmlNode* root = document.documentElement(); root && root->name() == steps.first()) {
        current.append(root);
    }
    for (qsizetype s = 1; s < steps.size(); ++s) {
        QList<const XmlNode*> next;
        for (const XmlNode* node : std::as_const(current)) {
            for (int i = 0; i < node->childCount(); ++i) {
                const XmlNode* child = node->child(i);
                if (child->isElement() && child->name() == steps.at(s))
                    next.append(child);
            }
        }
        // Each step replaces the set with the matching direct children, keeping their order. Once
        // the set is empty it stays so, and the result is empty.
        current = next;
    }
    return current;
}

} // namespace

QString GetXQLValue(const XmlDocument& document, const QString& path)
{
    for (const XmlNode* node : select(document, path)) {
        // A matched element without any child ends the search.
        if (node->childCount() == 0)
            return {};
        const XmlNode* first = node->child(0);
        if (first->kind() == XmlNode::Kind::Text || first->kind() == XmlNode::Kind::CData) {
            if (!first->text().isEmpty())
                return first->text();
        }
    }
    return {};
}

double LeadingNumber(const QString& text)
{
    static const QRegularExpression number(QStringLiteral("^\\s*[+-]?\\d+"));
    const QRegularExpressionMatch match = number.match(text);
    // A double is used, so a very long run of digits does not overflow as an int would.
    return match.hasMatch() ? match.captured(0).trimmed().toDouble() : 0.0;
}

bool IsNewer(const QString& running, const QString& newVersion)
{
    const QStringList mine = running.split(u'.');
    const QStringList theirs = newVersion.split(u'.');
    // The first differing part decides: for 1.10.0 against 1.9.5 the second round finds 10 > 9 and
    // returns false before the 5 is looked at.
    for (qsizetype i = 0; i < qMax(mine.size(), theirs.size()); ++i) {
        const double a = i < mine.size() ? LeadingNumber(mine.at(i)) : 0.0;
        const double b = i < theirs.size() ? LeadingNumber(theirs.at(i)) : 0.0;
        if (a < b)
            return true;
        if (a > b)
            return false;
    }
    return false;
}

namespace {

// Years, months and days from a to b (a <= b), each as large as fits.
int calendarDays(QDate a, QDate b)
{
    // The plain difference can be one too many, so it is taken back when it overshoots b; months
    // work the same way. From 20 November to 5 January, 1 year drops to 0 and 2 months to 1,
    // leaving 16 days from 20 December: 30 + 16 = 46.
    int years = b.year() - a.year();
    if (a.addYears(years) > b)
        --years;
    a = a.addYears(years);
    int months = (b.year() - a.year()) * 12 + b.month() - a.month();
    if (a.addMonths(months) > b)
        --months;
    a = a.addMonths(months);
    return years * 365 + months * 30 + int(a.daysTo(b));
}

} // namespace

int DaysSinceLastCheck(const QDateTime& lastCheck, const QDateTime& now)
{
    // The last check counts from the start of its day (its seconds kept).
    const QDate lastDay = lastCheck.date();
    const QTime lastTime(0, 0, lastCheck.time().second());
    QDate nowDay = now.date();
    // This matters only in the first minute after midnight: with a last check at 12:00:45,
    // 00:00:30 the next day still counts as the same day and gives 0.
    if (now.time() < lastTime)
        nowDay = nowDay.addDays(-1);
    // A last check later than now gives a negative count; the arguments are swapped because
    // calendarDays needs the earlier day first.
    if (nowDay < lastDay)
        return -calendarDays(nowDay, lastDay);
    return calendarDays(lastDay, nowDay);
}

} // namespace ModUpdateCheck
