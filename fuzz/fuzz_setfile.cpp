// A set file as the user may hand it over: any bytes, through the gzip reader and on to the import.
#include "fuzz/FuzzTarget.h"
#include "fuzz/SetFileFuzzing.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    SetFileFuzzing::ImportSetFileBytes(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    return 0;
}
