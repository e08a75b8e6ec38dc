/*
 * Runs prepared statements: each bind call records one parameter's type and value in a Param slot
 * owned by the Statement. execute turns those slots into the client library's bind array, runs the
 * statement and drops any result set it brings. The number of slots comes from the handle at
 * construction, and every slot must be bound before execute. The Close deleter closes the handle.
 */
#include "db/Statement.h"

#include "Error.h"

#include <QDateTime>

#include <mysql.h>

namespace vantrel::db {

// One parameter's pending value: only the member matching `type` is used, and `bound` records
// whether any bind call has set the slot. The text is held as UTF-8 bytes because execute hands
// the library pointers into these members.
struct Statement::Param {
    enum_field_types type = MYSQL_TYPE_NULL;
    bool bound = false;
    long long integer = 0;
    double real = 0;
    QByteArray text;
};

void Statement::Close::operator()(st_mysql_stmt* stmt) const {
    mysql_stmt_close(stmt);
}

Statement::Statement(st_mysql_stmt* stmt) : stmt_(stmt) {
    params_.resize(mysql_stmt_param_count(stmt));
}
Statement::~Statement() = default;
int Statement::parameterCount() const {
    return static_cast<int>(params_.size());
}
Statement::Statement(Statement&&) noexcept = default;
Statement& Statement::operator=(Statement&&) noexcept = default;

void Statement::fail() const {
    throw Error(QString::fromUtf8(mysql_stmt_error(stmt_.get())));
}

// Resets the slot before marking it bound, so a rebind keeps nothing of the earlier value. For
// example, rebinding a text slot as an integer clears its bytes.
Statement::Param& Statement::param(int i) {
    if (i < 0 || i >= parameterCount())
        throw Error(
            QStringLiteral("Parameter %1 out of range (the statement has %2)").arg(i).arg(parameterCount()));
    Param& p = params_[static_cast<size_t>(i)];
    p = Param{};
    p.bound = true;
    return p;
}

void Statement::bindNull(int i) {
    param(i).type = MYSQL_TYPE_NULL;
}

void Statement::bindInt64(int i, qint64 value) {
    Param& p = param(i);
    p.type = MYSQL_TYPE_LONGLONG;
    p.integer = value;
}

void Statement::bindDouble(int i, double value) {
    Param& p = param(i);
    p.type = MYSQL_TYPE_DOUBLE;
    p.real = value;
}

// The server receives the integer 0 or 1.
void Statement::bindBool(int i, bool value) {
    bindInt64(i, value ? 1 : 0);
}

void Statement::bindText(int i, const QString& value) {
    Param& p = param(i);
    p.type = MYSQL_TYPE_STRING;
    p.text = value.toUtf8();
}

// ULong and ULongLong are not in the integer list, so they are sent as their decimal text. A
// date-time loses its milliseconds and time zone in the text form.
void Statement::bind(int i, const QVariant& value) {
    if (!value.isValid() || value.isNull()) return bindNull(i);
    switch (value.typeId()) {
    case QMetaType::Bool:
        return bindBool(i, value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
        return bindInt64(i, value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return bindDouble(i, value.toDouble());
    case QMetaType::QDate:
        return bindText(i, value.toDate().toString(Qt::ISODate));
    case QMetaType::QDateTime:
        return bindText(i, value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    default:
        return bindText(i, value.toString());
    }
}

// The bind array and lengths exist only during this call and point into params_, which the library
// reads while the call runs. A NULL parameter keeps a zeroed MYSQL_BIND with only its buffer type
// set.
void Statement::execute() {
    std::vector<MYSQL_BIND> binds(params_.size());
    std::vector<unsigned long> lengths(params_.size());
    for (size_t i = 0; i < params_.size(); ++i) {
        Param& p = params_[i];
        if (!p.bound) throw Error(QStringLiteral("Parameter %1 is not bound").arg(i));
        MYSQL_BIND& b = binds[i];
        b.buffer_type = p.type;
        switch (p.type) {
        case MYSQL_TYPE_LONGLONG:
            b.buffer = &p.integer;
            break;
        case MYSQL_TYPE_DOUBLE:
            b.buffer = &p.real;
            break;
        case MYSQL_TYPE_STRING:
            // The length is passed by pointer as well as in buffer_length; for example, "né" is 3
            // UTF-8 bytes.
            lengths[i] = static_cast<unsigned long>(p.text.size());
            b.buffer = p.text.data();
            b.buffer_length = lengths[i];
            b.length = &lengths[i];
            break;
        default:
            break; // MYSQL_TYPE_NULL needs no buffer
        }
    }
    // Binding is skipped for a statement with no placeholders.
    if (!binds.empty() && mysql_stmt_bind_param(stmt_.get(), binds.data())) fail();
    if (mysql_stmt_execute(stmt_.get())) fail();
    // A write has no result set; should a statement bring one, drop it so the connection stays usable.
    if (mysql_stmt_field_count(stmt_.get()) > 0 &&
        (mysql_stmt_store_result(stmt_.get()) || mysql_stmt_free_result(stmt_.get())))
        fail();
}

// Both values report on the most recent execute.
quint64 Statement::affectedRows() const {
    return mysql_stmt_affected_rows(stmt_.get());
}
quint64 Statement::insertId() const {
    return mysql_stmt_insert_id(stmt_.get());
}

} // namespace vantrel::db
