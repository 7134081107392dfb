#pragma once
// The application's own exception classes.
#include "platform/RuntimeException.h"

#include <limits>

// A file-system lookup failed. Never made without a message.
class FileHandlingException : public RuntimeException {
public:
    explicit FileHandlingException(const QString& message)
        : RuntimeException(message, std::numeric_limits<qint32>::max()) {}
    FileHandlingException(const QString& message, qint32 errorNumber) : RuntimeException(message, errorNumber) {}
    QString className() const override { return QStringLiteral("FileHandlingException"); }
};

// A file holds forms this application does not support.
TESSALINE_EXCEPTION(FormNotSupportedException, RuntimeException)
// A database statement failed where the caller must stop.
TESSALINE_EXCEPTION(DatabaseException, RuntimeException)
