#pragma once
// The framework's exception classes. Every failure the program raises derives from RuntimeException, which
// carries a message, a 32-bit error number and the call stack recorded where it was made.
#include <QString>
#include <QStringList>
#include <exception>

class RuntimeException : public std::exception {
public:
    explicit RuntimeException(const QString& message = {}, qint32 errorNumber = 0);
    ~RuntimeException() override = default;

    const char* what() const noexcept override { return mWhat.constData(); }
    QString Message() const { return mMessage; }
    qint32 ErrorNumber() const { return mErrorNumber; }
    void setMessage(const QString& message);
    void setErrorNumber(qint32 number) { mErrorNumber = number; }
    // Frames recorded at construction, innermost first, as demangled C++ symbols.
    QStringList Stack() const { return mStack; }
    // Replaces the recorded frames (a stack carried over from elsewhere, or made by a test).
    void setStack(const QStringList& frames) { mStack = frames; }
    // The class's name, for reports ("RuntimeException", "IOException", …).
    virtual QString className() const { return QStringLiteral("RuntimeException"); }

private:
    QString mMessage;
    QByteArray mWhat;
    qint32 mErrorNumber = 0;
    QStringList mStack;
};

#define TESSALINE_EXCEPTION(Name, Base)                                                              \
    class Name : public Base {                                                                       \
    public:                                                                                          \
        using Base::Base;                                                                            \
        QString className() const override { return QStringLiteral(#Name); }                         \
    };

// File input and output failed (open, read, write, close); errorNumber carries errno where known.
TESSALINE_EXCEPTION(IOException, RuntimeException)
// Malformed XML; the message is the reader's own, with line and column.
TESSALINE_EXCEPTION(XmlReaderException, RuntimeException)
// An operation on an object that is not there.
TESSALINE_EXCEPTION(NilObjectException, RuntimeException)
// Data in a form the reader does not understand (not gzip, too large, …).
TESSALINE_EXCEPTION(UnsupportedFormatException, RuntimeException)
// An index or value outside its range.
TESSALINE_EXCEPTION(OutOfBoundsException, RuntimeException)
