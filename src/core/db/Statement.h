#pragma once
// A prepared statement with bound parameters: the form every write takes, so that no value is ever
// pasted into SQL text. Made by Connection::prepare; owns the library's statement handle and must not
// outlive its connection. Movable, not copyable.

#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

struct st_mysql_stmt;

namespace vantrel::db {

class Statement {
public:
    ~Statement();
    Statement(Statement&&) noexcept;
    Statement& operator=(Statement&&) noexcept;

    int parameterCount() const;

    // Binds parameter i (from 0) for the next execute(); a binding stays until replaced.
    void bindNull(int i);
    void bindInt64(int i, qint64 value);
    void bindDouble(int i, double value);
    void bindBool(int i, bool value);
    void bindText(int i, const QString& value);
    // By the variant's type: invalid or null → NULL, bool, integers, double, dates as ISO text, else text.
    void bind(int i, const QVariant& value);

    // Runs the statement with the current bindings; every parameter must be bound. Throws Error with
    // the server's message on failure.
    void execute();
    quint64 affectedRows() const;
    quint64 insertId() const;

private:
    friend class Connection;
    explicit Statement(st_mysql_stmt* stmt);

    struct Param;
    Param& param(int i);
    [[noreturn]] void fail() const;

    struct Close {
        void operator()(st_mysql_stmt* stmt) const;
    };
    std::unique_ptr<st_mysql_stmt, Close> stmt_;
    std::vector<Param> params_;
};

} // namespace vantrel::db
