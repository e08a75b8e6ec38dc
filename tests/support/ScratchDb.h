#pragma once
// A scratch database on the test server, created fresh for one test and dropped afterwards, loaded with
// the eMS schema (and optionally more SQL), so a test can hold exactly the rows that show its case.

#include "db/ConnectionSettings.h"

#include <QString>

namespace vantrel::test {

class ScratchDb {
public:
    // Creates database `name` (dropping an old one) and loads sql/ems/schema.sql into it.
    explicit ScratchDb(const QString& name);
    ~ScratchDb();
    ScratchDb(const ScratchDb&) = delete;
    ScratchDb& operator=(const ScratchDb&) = delete;

    // Runs SQL text (several statements) in the database through the mariadb client.
    void run(const QString& sql) const;
    db::ConnectionSettings settings() const;
    const QString& name() const { return name_; }

private:
    QString name_;
};

// Runs SQL text through the mariadb client on the test server; throws std::runtime_error with the
// client's output when it fails.
void runSql(const QString& sql, const QString& database = {});

} // namespace vantrel::test
