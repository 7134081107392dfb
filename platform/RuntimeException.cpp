#include "platform/RuntimeException.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <cstdlib>
#include <memory>

namespace {

// A frame of an exception's constructor ("IOException::IOException(…)", or the base's constructor it runs):
// part of making the exception, not of the failure.
bool isConstructorFrame(const QString& frame)
{
    const QStringList parts = frame.section(QLatin1Char('('), 0, 0).split(QStringLiteral("::"));
    return parts.size() >= 2
           && (parts.last() == parts.at(parts.size() - 2) || parts.last() == QLatin1String("RuntimeException"));
}

[[gnu::noinline]] QStringList captureStack()
{
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::unique_ptr<char*, decltype(&std::free)> symbols(backtrace_symbols(frames, count), &std::free);
    QStringList out;
    if (!symbols)
        return out;
    for (int i = 0; i < count; ++i) {
        const QByteArray line(symbols.get()[i]);
        const int open = line.indexOf('(');
        const int plus = line.indexOf('+', open);
        if (open < 0 || plus <= open + 1) {
            out << QString::fromLocal8Bit(line);
            continue;
        }
        const QByteArray mangled = line.mid(open + 1, plus - open - 1);
        int status = 0;
        std::unique_ptr<char, decltype(&std::free)> demangled(
            abi::__cxa_demangle(mangled.constData(), nullptr, nullptr, &status), &std::free);
        out << (status == 0 && demangled ? QString::fromLocal8Bit(demangled.get()) : QString::fromLocal8Bit(mangled));
    }
    // Drop the frames of making the exception: this function (unnamed, being file-local; sanitizers may add
    // another) and the constructors, however many inlining left.
    while (!out.isEmpty() && (isConstructorFrame(out.first()) || out.first().contains(QLatin1String("(+0x"))))
        out.removeFirst();
    return out;
}

} // namespace

RuntimeException::RuntimeException(const QString& message, qint32 errorNumber)
    : mErrorNumber(errorNumber), mStack(captureStack())
{
    setMessage(message);
}

void RuntimeException::setMessage(const QString& message)
{
    mMessage = message;
    mWhat = message.toUtf8();
}
