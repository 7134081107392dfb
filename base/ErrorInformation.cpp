/*
 * Builds the whole report in the constructor, turning the shared exception into plain strings.
 */
#include "base/ErrorInformation.h"

#include "base/StackCleaner.h"
#include "platform/SystemInfo.h"

ErrorInformation::ErrorInformation(std::shared_ptr<const RuntimeException> exception)
    : ExceptionObject(std::move(exception))
{
    // Tests the member, since the parameter was moved from and is now empty; the lines below
    // dereference it unchecked.
    if (!ExceptionObject)
        throw NilObjectException(QStringLiteral("ErrorInformation: no exception"));
    StackTrace = StackCleaner::CleanStack(*ExceptionObject).join(QLatin1Char('\r'));
    Message = QStringLiteral("Number: ") + QString::number(ExceptionObject->ErrorNumber()) + QStringLiteral("  Message: ")
              + ExceptionObject->Message();
    OperatingSystem = SystemInfo::osPlatformText();
}
