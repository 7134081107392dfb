// The support dialog's address rule against the rule spelled out by hand: one or more of A-Z a-z 0-9 . _ % + -,
// one "@", then one or more of A-Z a-z 0-9 . -, a ".", and two to four letters at the very end; a letter is an
// ASCII letter. The input is read as UTF-8, so letters from everywhere (the Kelvin sign, the long s) come by.
#include "fuzz/FuzzTarget.h"
#include "net/ModSupportRequest.h"

#include <cstdlib>

namespace {

bool isAsciiLetter(QChar c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool inLocalPart(QChar c) { return isAsciiLetter(c) || isDigit(c) || QStringView(u"._%+-").contains(c); }
bool inDomain(QChar c) { return isAsciiLetter(c) || isDigit(c) || c == u'.' || c == u'-'; }

bool referenceRule(const QString& address)
{
    const qsizetype at = address.indexOf(u'@');
    if (at <= 0)
        return false;
    for (qsizetype i = 0; i < at; ++i)
        if (!inLocalPart(address[i]))
            return false;
    const QStringView domain = QStringView(address).mid(at + 1);
    for (const QChar c : domain)
        if (!inDomain(c))
            return false; // a second "@" included
    // The last dot followed by two to four letters, with at least one character before that dot.
    for (qsizetype letters = 2; letters <= 4; ++letters) {
        const qsizetype dot = domain.size() - letters - 1;
        if (dot < 1 || domain[dot] != u'.')
            continue;
        bool allLetters = true;
        for (qsizetype i = dot + 1; i < domain.size(); ++i)
            allLetters = allLetters && isAsciiLetter(domain[i]);
        if (allLetters)
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QString address = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    if (ModSupportRequest::IsEmailValid(address) != referenceRule(address))
        std::abort();
    return 0;
}
