#pragma once
// A small report made from an exception: a one-line message with the error number, the cleaned call stack and
// the operating-system text.
#include "platform/RuntimeException.h"

#include <memory>
#include <type_traits>

class ErrorInformation {
public:
    // Keeps a copy of the exception of its own class.
    template <class E, class = std::enable_if_t<std::is_base_of_v<RuntimeException, E>>>
    explicit ErrorInformation(const E& exception) : ErrorInformation(std::make_shared<const E>(exception))
    {
    }
    // Raises NilObjectException for a missing exception.
    explicit ErrorInformation(std::shared_ptr<const RuntimeException> exception);

    QString ApplicationName;                               // always empty
    std::shared_ptr<const RuntimeException> ExceptionObject;
    QString Message;         // "Number: <n>  Message: <text>"
    QString OperatingSystem; // "Linux <version>" or "Linux version not found"
    QString SerialNumber;    // always empty
    QString StackTrace;      // cleaned frames joined with a carriage return
};
