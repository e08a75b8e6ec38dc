/*
 * Builds a Result by streaming a connection's pending result set row by row into large shared
 * blocks, and turns the stored texts into typed values only when a reader asks for them. The
 * constructor keeps each column's name, type, character set and length, then sizes each fetched
 * row, takes space from allocateRow and writes a header of end offsets followed by zero-terminated
 * texts. cell and cellLength recover a text from those offsets, and every typed reader, value and
 * cellAt build on them. carries and serverTypeName judge a column only from what the constructor
 * kept, never from the rows.
 */
#include "db/Result.h"

#include "Error.h"
#include "db/Connection.h"

#include <mysql.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>

namespace vantrel::db {

namespace {

// The character set number the code treats as binary: a string or blob column with it holds bytes,
// so carries refuses it as Text and serverTypeName gives it a binary name.
constexpr unsigned binaryCharset = 63;

// YEAR and BIT are not listed here, so carries does not accept them for Integer or LargeInt.
bool isInteger(enum_field_types t) {
    switch (t) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
        return true;
    default:
        return false;
    }
}

// The server types that carry characters or bytes: text when their character set is not binary.
bool isStringType(enum_field_types t) {
    switch (t) {
    case MYSQL_TYPE_STRING:
    case MYSQL_TYPE_VAR_STRING:
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
    case MYSQL_TYPE_ENUM:
    case MYSQL_TYPE_SET:
    case MYSQL_TYPE_JSON:
        return true;
    default:
        return false;
    }
}

// The whole span must parse as one number: trailing characters, an empty span, a leading '+' or
// space, or an out-of-range value all return false. For example, "12a" and "" both fail.
template <typename T> bool parseNumber(const char* text, size_t length, T& out) {
    const char* end = text + length;
    const auto [ptr, ec] = std::from_chars(text, end, out);
    return ec == std::errc() && ptr == end;
}

// "YYYY-MM-DD", as the server writes DATE and the date part of DATETIME and TIMESTAMP.
QDate parseDate(const char* s, size_t n) {
    // The first ten characters need dashes at offsets 4 and 7; anything after them, such as a
    // time, is ignored. A month 2, day 30 text parses but gives an invalid QDate.
    int y = 0, m = 0, d = 0;
    if (n < 10 || s[4] != '-' || s[7] != '-' || !parseNumber(s, 4, y) || !parseNumber(s + 5, 2, m) ||
        !parseNumber(s + 8, 2, d))
        return {};
    return QDate(y, m, d); // invalid for the zero date 0000-00-00
}

} // namespace

// Text and Memo get the names "WideString" and "WideMemo", not their enumerator names. A value
// outside the enum falls through to an empty string.
QString valueTypeName(ValueType type) {
    switch (type) {
    case ValueType::Integer:
        return QStringLiteral("Integer");
    case ValueType::LargeInt:
        return QStringLiteral("LargeInt");
    case ValueType::Float:
        return QStringLiteral("Float");
    case ValueType::Boolean:
        return QStringLiteral("Boolean");
    case ValueType::Date:
        return QStringLiteral("Date");
    case ValueType::DateTime:
        return QStringLiteral("DateTime");
    case ValueType::Text:
        return QStringLiteral("WideString");
    case ValueType::Memo:
        return QStringLiteral("WideMemo");
    }
    return {};
}

Result::Result() = default;
Result::~Result() = default;
Result::Result(Result&&) noexcept = default;
Result& Result::operator=(Result&&) noexcept = default;

namespace {
// The top bit of a row's end word marks a NULL cell. The constructor refuses rows whose texts
// would reach this bit, so an offset never collides with the flag.
constexpr quint32 nullBit = 0x80000000u;
constexpr size_t blockBytes = size_t(1) << 22; // rows are packed into blocks of 4 MiB

// Deleter for the unique_ptr, so the result set is freed on every path out of the constructor,
// including a throw.
struct FreeResult {
    void operator()(MYSQL_RES* res) const { mysql_free_result(res); }
};
} // namespace

// Space comes from the current block, so rows get no allocation of their own. When the remaining
// space is too small, a new block is started and the tail of the old one is left unused. A row
// larger than 4 MiB gets a block of exactly its size. Returned pointers stay valid because the
// arrays owned by blocks_ never move.
char* Result::allocateRow(size_t bytes) {
    // Rounds up to a multiple of four with a mask, which works because the alignment is a power of
    // two. For example, 13 + 3 = 16 masks to 16, and 12 stays 12. This keeps the next row's end
    // words aligned.
    bytes = (bytes + alignof(quint32) - 1) & ~(alignof(quint32) - 1);
    if (blocks_.empty() || blockSize_ - blockUsed_ < bytes) {
        blockSize_ = std::max(blockBytes, bytes);
        blocks_.push_back(std::make_unique_for_overwrite<char[]>(blockSize_));
        blockUsed_ = 0;
    }
    char* row = blocks_.back().get() + blockUsed_;
    blockUsed_ += bytes;
    return row;
}

Result::Result(Connection& connection) {
    MYSQL* mysql = connection.mysql_;
    // mysql_use_result streams rows rather than storing them first, so each row is fetched and
    // copied into the blocks one at a time.
    std::unique_ptr<MYSQL_RES, FreeResult> res(mysql_use_result(mysql));
    if (!res) {
        // A null result with no error number means the statement had no result set. The Result
        // then has zero columns and zero rows.
        if (mysql_errno(mysql) != 0) throw Error(QString::fromUtf8(mysql_error(mysql)));
        return; // a statement without a result set
    }
    const MYSQL_FIELD* fields = mysql_fetch_fields(res.get());
    const unsigned columns = mysql_num_fields(res.get());
    names_.reserve(columns);
    columns_.reserve(columns);
    for (unsigned c = 0; c < columns; ++c) {
        names_.push_back(QString::fromUtf8(fields[c].name, fields[c].name_length));
        columns_.push_back({int(fields[c].type), fields[c].charsetnr, fields[c].length});
    }
    // The row header has one 32-bit end word per column; three columns give 12 bytes.
    const size_t head = sizeof(quint32) * columns;
    // The client reports the end of the rows and a failed or cut fetch alike, by a null row: the error
    // number tells them apart, and a failed fetch must never leave a partial result behind.
    while (MYSQL_ROW row = connection.fetchRow(res.get())) {
        const unsigned long* lengths = mysql_fetch_lengths(res.get());
        // Each cell costs its length plus one terminating zero, written even for NULL. For
        // example, texts of lengths 3 and 0 (NULL) in two columns give 8 + 4 + 1 = 13 bytes.
        size_t bytes = head;
        for (unsigned c = 0; c < columns; ++c)
            bytes += lengths[c] + 1;
        // Offsets must fit below the null bit. This check also makes the quint32 casts below
        // exact.
        if (bytes - head >= nullBit) throw Error(QStringLiteral("A row of the result is too long"));
        char* packed = allocateRow(bytes);
        auto* ends = reinterpret_cast<quint32*>(packed);
        char* text = packed + head;
        quint32 at = 0;
        for (unsigned c = 0; c < columns; ++c) {
            // Example with "abc" then NULL: "abc" is copied at 0 with its zero at 3, giving end
            // word 3, and `at` becomes 4. The NULL writes only a zero at 4, giving end word 4 with
            // the null bit set.
            const quint32 n = quint32(lengths[c]);
            if (row[c]) std::memcpy(text + at, row[c], n);
            text[at + n] = '\0';
            at += n;
            ends[c] = at | (row[c] ? 0 : nullBit);
            ++at;
        }
        // Only the row's start is kept; its bytes live in blocks_.
        rows_.push_back(packed);
    }
    if (mysql_errno(mysql) != 0) throw Error(QString::fromUtf8(mysql_error(mysql)));
}

// A column's text starts one past the previous column's end, which skips that column's zero. The
// previous end is masked, because a NULL neighbour still reserves its zero byte. Row and column
// must be in range.
const char* Result::cell(int row, int column) const {
    const quint32 end = ends(row)[column];
    if (end & nullBit) return nullptr;
    return texts(row) + (column == 0 ? 0 : (ends(row)[column - 1] & ~nullBit) + 1);
}

// A NULL cell gives 0, since its end equals its start; in the earlier example, column 1 gives 4 -
// 4 = 0.
size_t Result::cellLength(int row, int column) const {
    const quint32* e = ends(row);
    const quint32 start = column == 0 ? 0 : (e[column - 1] & ~nullBit) + 1;
    return (e[column] & ~nullBit) - start;
}

// A linear scan that returns the first match, so among names differing only in case the earliest
// column wins.
int Result::columnIndex(const QString& name) const {
    for (size_t c = 0; c < names_.size(); ++c)
        if (names_[c].compare(name, Qt::CaseInsensitive) == 0) return static_cast<int>(c);
    return -1;
}

int Result::requireColumn(const QString& name) const {
    const int c = columnIndex(name);
    if (c < 0) throw Error(QStringLiteral("Field '%1' not found").arg(name));
    return c;
}

// TINYINT(1) is reported only for length 1, the same test carries uses for Boolean. String and
// blob types take a binary or character name by the binary charset. An unlisted type shows as
// "type N".
QString Result::serverTypeName(int column) const {
    const Column& f = field(column);
    const bool binary = f.charset == binaryCharset;
    switch (enum_field_types(f.type)) {
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
        return QStringLiteral("DECIMAL");
    case MYSQL_TYPE_TINY:
        return f.length == 1 ? QStringLiteral("TINYINT(1)") : QStringLiteral("TINYINT");
    case MYSQL_TYPE_SHORT:
        return QStringLiteral("SMALLINT");
    case MYSQL_TYPE_INT24:
        return QStringLiteral("MEDIUMINT");
    case MYSQL_TYPE_LONG:
        return QStringLiteral("INT");
    case MYSQL_TYPE_LONGLONG:
        return QStringLiteral("BIGINT");
    case MYSQL_TYPE_FLOAT:
        return QStringLiteral("FLOAT");
    case MYSQL_TYPE_DOUBLE:
        return QStringLiteral("DOUBLE");
    case MYSQL_TYPE_NULL:
        return QStringLiteral("NULL");
    case MYSQL_TYPE_TIMESTAMP:
    case MYSQL_TYPE_TIMESTAMP2:
        return QStringLiteral("TIMESTAMP");
    case MYSQL_TYPE_DATE:
    case MYSQL_TYPE_NEWDATE:
        return QStringLiteral("DATE");
    case MYSQL_TYPE_TIME:
    case MYSQL_TYPE_TIME2:
        return QStringLiteral("TIME");
    case MYSQL_TYPE_DATETIME:
    case MYSQL_TYPE_DATETIME2:
        return QStringLiteral("DATETIME");
    case MYSQL_TYPE_YEAR:
        return QStringLiteral("YEAR");
    case MYSQL_TYPE_BIT:
        return QStringLiteral("BIT(%1)").arg(f.length);
    case MYSQL_TYPE_JSON:
        return QStringLiteral("JSON");
    case MYSQL_TYPE_ENUM:
        return QStringLiteral("ENUM");
    case MYSQL_TYPE_SET:
        return QStringLiteral("SET");
    case MYSQL_TYPE_TINY_BLOB:
    case MYSQL_TYPE_MEDIUM_BLOB:
    case MYSQL_TYPE_LONG_BLOB:
    case MYSQL_TYPE_BLOB:
        return binary ? QStringLiteral("BLOB") : QStringLiteral("TEXT");
    case MYSQL_TYPE_VARCHAR:
    case MYSQL_TYPE_VAR_STRING:
        return binary ? QStringLiteral("VARBINARY") : QStringLiteral("VARCHAR");
    case MYSQL_TYPE_STRING:
        return binary ? QStringLiteral("BINARY") : QStringLiteral("CHAR");
    case MYSQL_TYPE_GEOMETRY:
        return QStringLiteral("GEOMETRY");
    default:
        return QStringLiteral("type %1").arg(static_cast<int>(f.type));
    }
}

// Integer and LargeInt accept the same columns, and the 32-bit range is checked only when toInt
// reads a value. Boolean requires length 1, so a wider TINYINT or a longer BIT column is refused.
bool Result::carries(int column, ValueType type) const {
    const Column& c = field(column);
    const auto t = enum_field_types(c.type);
    switch (type) {
    case ValueType::Integer:
    case ValueType::LargeInt:
        return isInteger(t);
    case ValueType::Float:
        return t == MYSQL_TYPE_DOUBLE || t == MYSQL_TYPE_FLOAT || t == MYSQL_TYPE_DECIMAL ||
               t == MYSQL_TYPE_NEWDECIMAL;
    case ValueType::Boolean:
        return (t == MYSQL_TYPE_TINY || t == MYSQL_TYPE_BIT) && c.length == 1;
    case ValueType::Date:
        return t == MYSQL_TYPE_DATE || t == MYSQL_TYPE_NEWDATE;
    case ValueType::DateTime:
        return t == MYSQL_TYPE_DATETIME || t == MYSQL_TYPE_TIMESTAMP || t == MYSQL_TYPE_DATETIME2 ||
               t == MYSQL_TYPE_TIMESTAMP2;
    case ValueType::Text:
    case ValueType::Memo:
        return isStringType(t) && c.charset != binaryCharset;
    }
    return false;
}

// A NULL cell gives 0. BIT columns arrive as raw bytes, not digits, and are folded big-endian:
// bytes 0x01 0x02 give 258.
qint64 Result::toInt64(int row, int column) const {
    const char* s = cell(row, column);
    if (!s) return 0;
    if (field(column).type == MYSQL_TYPE_BIT) { // raw big-endian bytes
        quint64 v = 0;
        const size_t n = cellLength(row, column);
        for (size_t i = 0; i < n; ++i)
            v = (v << 8) | static_cast<unsigned char>(s[i]);
        return static_cast<qint64>(v);
    }
    // Other types must be plain decimal digits with an optional minus; a decimal point or an
    // exponent throws.
    const size_t n = cellLength(row, column);
    qint64 v = 0;
    if (!parseNumber(s, n, v))
        throw Error(
            QStringLiteral("'%1' is not a valid integer value").arg(QString::fromUtf8(s, qsizetype(n))));
    return v;
}

// Reads 64 bits, then rejects values outside the 32-bit range; for example, 3000000000 throws with
// that number in the message.
qint32 Result::toInt(int row, int column) const {
    const qint64 v = toInt64(row, column);
    if (v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
        throw Error(QStringLiteral("'%1' is not a valid integer value").arg(v));
    return static_cast<qint32>(v);
}

// Parses the server's text, such as "1.5e3"; a DECIMAL column parses the same way. A NULL cell
// gives 0.0.
double Result::toDouble(int row, int column) const {
    const char* s = cell(row, column);
    if (!s) return 0;
    const size_t n = cellLength(row, column);
    double v = 0;
    if (!parseNumber(s, n, v))
        throw Error(QStringLiteral("'%1' is not a valid floating point value")
                        .arg(QString::fromUtf8(s, qsizetype(n))));
    return v;
}

// Any nonzero integer, including a BIT byte of 1, is true. A non-integer text throws from toInt64.
bool Result::toBool(int row, int column) const {
    return toInt64(row, column) != 0;
}

QDate Result::toDate(int row, int column) const {
    const char* s = cell(row, column);
    return s ? parseDate(s, cellLength(row, column)) : QDate();
}

// A zero or malformed date part gives an invalid QDateTime without throwing, while a bad time part
// throws. A bare date gives midnight.
QDateTime Result::toDateTime(int row, int column) const {
    const char* s = cell(row, column);
    if (!s) return {};
    const size_t n = cellLength(row, column);
    const QDate date = parseDate(s, n);
    if (!date.isValid()) return {};
    QTime time(0, 0);
    // At most 12 characters ("hh:mm:ss.zzz") are read after the space, so ".123456" is read as
    // ".123", milliseconds only.
    if (n > 11) { // "YYYY-MM-DD hh:mm:ss[.ffffff]"
        time = QTime::fromString(QString::fromLatin1(s + 11, qsizetype(std::min<size_t>(n - 11, 12))),
                                 Qt::ISODateWithMs);
        if (!time.isValid())
            throw Error(QStringLiteral("'%1' is not a valid date and time")
                            .arg(QString::fromLatin1(s, qsizetype(n))));
    }
    return QDateTime(date, time);
}

// Decodes the bytes as UTF-8. A NULL cell gives a null QString.
QString Result::toText(int row, int column) const {
    const char* s = cell(row, column);
    return s ? QString::fromUtf8(s, qsizetype(cellLength(row, column))) : QString();
}

// The view points into blocks_, whose arrays survive a move of the Result. NULL and an empty text
// both give an empty view; only isNull tells them apart.
std::string_view Result::utf8(int row, int column) const {
    const char* s = cell(row, column);
    return s ? std::string_view(s, cellLength(row, column)) : std::string_view();
}

// NULL is checked first, so it gives an empty RowCell instead of the readers' 0 or invalid date.
// Boolean is stored as the integer 0 or 1, and an invalid date from a zero date is passed to
// packDate as it is.
RowCell Result::cellAt(int row, int column, ValueType type) const {
    if (isNull(row, column)) return {};
    switch (type) {
    case ValueType::Integer:
    case ValueType::LargeInt:
        return toInt64(row, column);
    case ValueType::Float:
        return toDouble(row, column);
    case ValueType::Boolean:
        return qint64(toBool(row, column) ? 1 : 0);
    case ValueType::Date:
        return RowValues::packDate(toDate(row, column));
    case ValueType::DateTime:
        return RowValues::packDateTime(toDateTime(row, column));
    case ValueType::Text:
    case ValueType::Memo:
        return utf8(row, column);
    }
    return {};
}

// Unlike cellAt, Integer goes through toInt, so a value outside 32 bits throws here.
QVariant Result::value(int row, int column, ValueType type) const {
    if (isNull(row, column)) return {};
    switch (type) {
    case ValueType::Integer:
        return toInt(row, column);
    case ValueType::LargeInt:
        return toInt64(row, column);
    case ValueType::Float:
        return toDouble(row, column);
    case ValueType::Boolean:
        return toBool(row, column);
    case ValueType::Date:
        return toDate(row, column);
    case ValueType::DateTime:
        return toDateTime(row, column);
    case ValueType::Text:
    case ValueType::Memo:
        return toText(row, column);
    }
    return {};
}

} // namespace vantrel::db
