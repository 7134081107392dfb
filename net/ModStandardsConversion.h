#pragma once
// The maker's conversion service, which turns a master standards list file (.bin) into a standards set document.
// The request is a form with the one field "file" (the file's bytes in Base64, 76-character lines); the reply is
//   <conversionResult><status>Success</status><set>BASE64 OF THE SET DOCUMENT</set></conversionResult>
// where the element directly after <status> (no text between them) holds the set after "Success" (any letter
// case) and a message for the user after any other status.
#include <QByteArray>
#include <QString>
#include <atomic>
#include <optional>

class QIODevice;

namespace ModStandardsConversion {

// Where the file is posted: https://<WebServicesHost>/SK3Converter/StandardsConverter.ashx
QString ConversionURL();

// The request's form body for the file read from device: "file=" and the file's bytes in Base64 lines joined by
// CR LF, percent-encoded. Built a piece of whole lines at a time, so the file is never held whole beside its
// encoding: the body, about 1.6 times the file's size, is all that stays. At most maxBytes are read (the size the
// caller checked); nullopt when a read fails or the file holds more than that by the time it is read.
std::optional<QByteArray> BuildFormBody(QIODevice& file, qint64 maxBytes);

struct Reply {
    enum class Kind {
        NoStatus, // well-formed, but no <status> under <conversionResult>: nothing to say
        Success,  // setDocument holds the decoded set document (never empty)
        Refused,  // message holds the service's text for the user, unchanged
        Unusable  // not XML, a node or its text missing, the set not valid Base64, or no set at all
    };
    Kind kind = Kind::Unusable;
    QByteArray setDocument;
    QString message;
};

// Reads the reply in one pass without a document tree: besides the reply itself it holds the set's text as the
// XML reader gives it (UTF-16, twice its size) and the set decoded from it. Slow for a large reply: run it away
// from the window's thread. Setting cancel (from any thread) ends the reading within a few kilobytes, as Unusable.
Reply ParseReply(const QByteArray& content, const std::atomic<bool>* cancel = nullptr);

} // namespace ModStandardsConversion
