// Values, statements and in-memory results of the database wrapper.
#include "standards/ModStandardsDb_Database.h"

#include "base/Exceptions.h"

#include <cstring>
#include <limits>

namespace ModStandardsDb {

namespace {

// The leading decimal number of a text (after white space, with an optional sign); 0 when there is none.
// Saturates instead of overflowing, so a hostile text cannot wrap round.
qint64 leadingNumber(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
        negative = text.at(i) == u'-';
        ++i;
    }
    qint64 value = 0;
    bool saturated = false;
    for (; i < n && text.at(i) >= u'0' && text.at(i) <= u'9'; ++i) {
        const int digit = text.at(i).unicode() - u'0';
        // Tests before multiplying, since signed overflow is undefined. With 922337203685477580
        // read so far, a next digit of 7 still gives the exact maximum, while 8 sets the flag,
        // which later digits cannot clear.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            saturated = true;
        else
            value = value * 10 + digit;
    }
    // The lowest qint64 has no positive counterpart, so its text also ends up here and still comes
    // back exact.
    if (saturated)
        return negative ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return negative ? -value : value;
}

} // namespace

QString SqlValue::StringValue() const
{
    switch (kind()) {
    case Kind::Null: return QString();
    case Kind::Integer: return QString::number(std::get<qint64>(mValue));
    // Fifteen significant digits hide binary rounding noise: the sum 0.1 + 0.2 reads "0.3". The
    // text may therefore not give back the identical double.
    case Kind::Real: return QString::number(std::get<double>(mValue), 'g', 15);
    case Kind::Text: return std::get<QString>(mValue);
    case Kind::Blob: return QString::fromUtf8(std::get<QByteArray>(mValue));
    }
    return QString();
}

qint64 SqlValue::Int64Value() const
{
    switch (kind()) {
    case Kind::Null: return 0;
    case Kind::Integer: return std::get<qint64>(mValue);
    case Kind::Real: {
        const double d = std::get<double>(mValue);
        // Only NaN differs from itself. It has to leave before the cast, because converting it to
        // an integer is undefined.
        if (!(d == d))
            return 0;
        // The bound lies a little under 2^63 (about 9.223e18), so whatever reaches the cast below
        // fits. Values from 9.2e18 up become the maximum.
        if (d >= 9.2e18)
            return std::numeric_limits<qint64>::max();
        if (d <= -9.2e18)
            return std::numeric_limits<qint64>::min();
        return qint64(d);
    }
    // Reading stops at the first character that is not a digit: "12abc" gives 12, "-7.9" gives -7
    // and "abc" gives 0.
    case Kind::Text: return leadingNumber(std::get<QString>(mValue));
    case Kind::Blob: return leadingNumber(QString::fromUtf8(std::get<QByteArray>(mValue)));
    }
    return 0;
}

qint32 SqlValue::IntegerValue() const
{
    // Clamps to the nearer end of the range instead of dropping the high bits: 3000000000 becomes
    // 2147483647.
    const qint64 v = Int64Value();
    if (v > std::numeric_limits<qint32>::max())
        return std::numeric_limits<qint32>::max();
    if (v < std::numeric_limits<qint32>::min())
        return std::numeric_limits<qint32>::min();
    return qint32(v);
}

double SqlValue::DoubleValue() const
{
    switch (kind()) {
    case Kind::Real: return std::get<double>(mValue);
    // Unlike the integer reading, the whole text must be a number: "12abc" gives 0 here but 12
    // from Int64Value().
    case Kind::Text: return StringValue().trimmed().toDouble();
    default: return double(Int64Value());
    }
}

QByteArray SqlValue::BlobValue() const
{
    if (kind() == Kind::Blob)
        return std::get<QByteArray>(mValue);
    // Other kinds give the bytes of their text form, so the integer 42 becomes the two characters
    // "42" and Null an empty array.
    return StringValue().toUtf8();
}

QDateTime SqlValue::DateTimeValue() const
{
    // A number is not taken for a timestamp: whatever is not text gives an invalid date-time.
    if (kind() != Kind::Text)
        return QDateTime();
    const QString text = std::get<QString>(mValue).trimmed();
    // The form this system writes, read without the (slow) format parser.
    if (text.size() == 19 && text.at(4) == u'-' && text.at(7) == u'-' && text.at(10) == u' ' && text.at(13) == u':'
        && text.at(16) == u':') {
        const auto num = [&text](int from, int count) {
            int v = 0;
            for (int i = from; i < from + count; ++i) {
                const char16_t c = text.at(i).unicode();
                if (c < u'0' || c > u'9')
                    return -1;
                v = v * 10 + (c - u'0');
            }
            return v;
        };
        const QDate date(num(0, 4), num(5, 2), num(8, 2));
        const QTime time(num(11, 2), num(14, 2), num(17, 2));
        // The right shape can still hold an impossible date such as 2024-02-30, which falls
        // through to the parsers below.
        if (date.isValid() && time.isValid())
            return QDateTime(date, time);
    }
    QDateTime dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(text, QStringLiteral("yyyy-MM-ddTHH:mm:ss"));
    if (!dt.isValid()) {
        const QDate date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        // A date alone means the first moment of that day, which startOfDay() finds even where a
        // clock change skips midnight. If no form matched, dt stays invalid.
        if (date.isValid())
            dt = date.startOfDay();
    }
    return dt;
}

QString SqlValue::Literal() const
{
    if (IsNull())
        return QStringLiteral("NULL");
    QString text = StringValue();
    // Doubling the quotes keeps the literal closed: O'Brien becomes 'O''Brien'. Numbers are quoted
    // as well, so 5 becomes '5'.
    text.replace(u'\'', QStringLiteral("''"));
    return u'\'' + text + u'\'';
}

QString SqlStatement::Text() const
{
    QString out;
    out.reserve(sql.size() + values.size() * 16);
    qsizetype next = 0;
    for (const QChar c : sql) {
        // Values fill the question marks from left to right, and marks beyond the last value stay
        // as they are. The loop walks sql, not out, so a question mark inside an inserted value is
        // not replaced in turn.
        if (c == u'?' && next < values.size())
            out += values.at(next++).Literal();
        else
            out += c;
    }
    return out;
}

RecordSet::RecordSet(QStringList columns, const QList<SqlValue>& values) : RecordSet(std::move(columns))
{
    // Values are given row by row: with two columns, four values make two rows.
    for (const SqlValue& value : values)
        Append(value);
}

void RecordSet::AppendReal(double number)
{
    qint64 bits;
    // Stores the bit pattern in the integer slot of the cell; IdxField() copies it back the same
    // way, so the number returns unchanged.
    std::memcpy(&bits, &number, sizeof bits);
    mCells.append(Cell{bits, 0, SqlValue::Kind::Real});
}

void RecordSet::appendBytes(const char* data, qsizetype size, SqlValue::Kind kind)
{
    // The cell must be added before the bytes, because the current size of mBytes is where they
    // will start. "ab" then "cde" in an empty set give offset 0, size 2 and offset 2, size 3.
    mCells.append(Cell{mBytes.size(), size, kind});
    mBytes.append(data, size);
}

void RecordSet::Append(const SqlValue& value)
{
    switch (value.kind()) {
    case SqlValue::Kind::Null: AppendNull(); break;
    case SqlValue::Kind::Integer: AppendInteger(value.Int64Value()); break;
    case SqlValue::Kind::Real: AppendReal(value.DoubleValue()); break;
    case SqlValue::Kind::Text: {
        const QByteArray utf8 = value.StringValue().toUtf8();
        AppendText(utf8.constData(), utf8.size());
        break;
    }
    case SqlValue::Kind::Blob: {
        const QByteArray bytes = value.BlobValue();
        AppendBlob(bytes.constData(), bytes.size());
        break;
    }
    }
}

RecordSet::RecordSet(QStringList columns) : mColumns(std::move(columns))
{
    // The first of two equal names wins, as a lookup by name in SQL would.
    for (int i = 0; i < mColumns.size(); ++i) {
        const QString key = mColumns.at(i).toLower();
        if (!mIndex.contains(key))
            mIndex.insert(key, i);
    }
    for (int i = 0; i < mColumns.size(); ++i) {
        // Each spelling maps to the index its lower-case form won, so with columns "ID" and "id"
        // both names give 0, and an exact match agrees with the fallback lookup.
        if (!mExact.contains(mColumns.at(i)))
            mExact.insert(mColumns.at(i), mIndex.value(mColumns.at(i).toLower()));
    }
}

int RecordSet::columnIndex(const QString& name) const
{
    // Tries the name as spelled first, which spares the lower-case copy.
    if (const auto it = mExact.constFind(name); it != mExact.constEnd())
        return it.value();
    return mIndex.value(name.toLower(), -1);
}

SqlValue RecordSet::Field(const QString& name) const
{
    const int index = columnIndex(name);
    // The name is checked before the position, so an unknown column throws even when the result
    // has no rows.
    if (index < 0)
        throw DatabaseException(QStringLiteral("The result has no column named %1.").arg(name));
    return IdxField(index);
}

SqlValue RecordSet::IdxField(int index) const
{
    // Past the last row, or for an index out of range, the answer is Null and no cell is touched.
    if (AtEnd())
        return SqlValue();
    if (index < 0 || index >= mColumns.size())
        return SqlValue();
    // Cells lie in one list, row after row: with three columns, row 2 and index 1 (both from 0) is
    // cell 7.
    const Cell& cell = mCells.at(mCurrent * mColumns.size() + index);
    switch (cell.kind) {
    case SqlValue::Kind::Null: return SqlValue();
    case SqlValue::Kind::Integer: return SqlValue(cell.value);
    case SqlValue::Kind::Real: {
        double number;
        std::memcpy(&number, &cell.value, sizeof number);
        return SqlValue(number);
    }
    // For text and blobs the cell's value is an offset into mBytes, not the content; text is
    // decoded again at each read.
    case SqlValue::Kind::Text: return SqlValue(QString::fromUtf8(mBytes.constData() + cell.value, cell.size));
    case SqlValue::Kind::Blob: return SqlValue(mBytes.mid(cell.value, cell.size));
    }
    return SqlValue();
}

} // namespace ModStandardsDb
