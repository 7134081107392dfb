#pragma once
// The maker's conversion service, which turns a master standards list file (.bin) into a standards set document.
// The request is a form with the one field "file" (the file's bytes in Base64, 76-character lines); the reply is
//   <conversionResult><status>Success</status><set>BASE64 OF THE SET DOCUMENT</set></conversionResult>
// where the element directly after <status> (no text between them) holds the set after "Success" (any letter
// case) and a message for the user after any other status.
#include "net/HTTPSocket.h"

#include <QByteArray>
#include <QString>

namespace ModStandardsConversion {

// Where the file is posted: https://<WebServicesHost>/SK3Converter/StandardsConverter.ashx
QString ConversionURL();

// The request form for the file's bytes.
HTTPSocket::FormFields BuildForm(const QByteArray& fileBytes);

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

Reply ParseReply(const QByteArray& content);

} // namespace ModStandardsConversion
