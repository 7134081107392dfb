// The set XML itself: the input is wrapped in valid gzip, so every run reaches the XML reader and the import.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SetFileFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray xml(reinterpret_cast<const char*>(data), qsizetype(size));
    SetFileFuzzing::ImportSetFileBytes(SetFileFuzzing::Gzip(xml));
    return 0;
}
