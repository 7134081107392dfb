// The property-list reader: any bytes as a preference file's content.
#include "fuzz/FuzzTarget.h"
#include "xmldict/XMLDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const auto dictionary = XMLDictionary::Dictionary::create();
    if (XMLDictionary::LoadXMLBytes(dictionary, bytes)) {
        // What was read can be written again.
        XMLDictionary::ExportXMLString(dictionary, true);
        XMLDictionary::ExportXMLString(dictionary, false);
    }
    return 0;
}
