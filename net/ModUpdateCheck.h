#pragma once
// The pure pieces of the update check: the request's form, reading the service's reply, comparing versions and
// the once-a-day rule. The thread that runs a check is net/UpdateThread.h.
#include "net/HTTPSocket.h"

#include <QDateTime>
#include <QString>

namespace XMLDictionary {
class XmlDocument;
}

namespace ModUpdateCheck {

// The service's path on the web-services host.
inline constexpr char kServicePath[] = "/UpdateCheck/CheckForUpdate.ashx";

struct RequestValues {
    QString appName;      // the short product name, "Beta" appended for a beta build
    QString platform;
    QString machineKey;
    QString clientKey;
    bool manual = false;
    QString emailAddress;
    QString version;
    qint32 crashCount = 0;
};

// The form fields in the order the service expects them.
HTTPSocket::FormFields FormFields(const RequestValues& values);
// "https://<host>/UpdateCheck/CheckForUpdate.ashx?<number>"; the number keeps caches out of the way.
QString ServiceURL(const QString& host, int number);
// A fresh number from 10000 to 99999.
int RandomRequestNumber();

// The text of the first child of the first node at path ("//a/b/c": every element a, then its children b, then
// theirs c) whose first child has non-empty text; empty when none has.
QString GetXQLValue(const XMLDictionary::XmlDocument& document, const QString& path);

// True when newVersion is newer than running: the dotted parts compared as numbers from the first (1.10 > 1.9,
// 2.0 < 10.0); a part reads as its leading number ("2b" is 2, "b" is 0); a missing part on either side is 0, so
// a bug-fix release 1.2.1 is newer than 1.2, and 1.2.0 is the same.
bool IsNewer(const QString& running, const QString& newVersion);
// The leading number of a text ("12abc" is 12, " 7" is 7, "x" is 0).
double LeadingNumber(const QString& text);

// Whole days from the day of the last check to now's day, counted as years × 365 + months × 30 + days.
int DaysSinceLastCheck(const QDateTime& lastCheck, const QDateTime& now);

} // namespace ModUpdateCheck
