/*
 * Defines the three register tables and binds each one to the shared register connection. The
 * connection opens with strict SQL mode and retries a read or a statement preparation once when
 * the connection proves lost. The connect toggle runs in two steps: fetch reads every table that
 * is not yet open, in order, and keeps the first failure; install then gives each read table its
 * rows and rethrows that failure.
 */
#include "register/Register.h"

#include "Error.h"

namespace vantrel::reg {

namespace {

using db::ValueType;

// The register database's tables as the program uses them; the database holds at least these columns.
constexpr RegisterColumn kRisks[] = {{"id", ValueType::LargeInt},
                                     {"riskname", ValueType::Text},
                                     {"risk_description", ValueType::Memo},
                                     {"risk_description_long", ValueType::Memo}};
constexpr RegisterColumn kControls[] = {{"id", ValueType::LargeInt},
                                        {"control_description", ValueType::Memo}};
constexpr RegisterColumn kInvolvement[] = {{"id", ValueType::LargeInt}, {"name", ValueType::Text}};

// Each definition gives the dataset name the program shows, the database table and its columns;
// the first column is the key the table orders by and writes against.
constexpr RegisterTableDef kRisksTable{"Risks", "risks", kRisks};
constexpr RegisterTableDef kControlsTable{"Controls", "controls", kControls};
constexpr RegisterTableDef kInvolvementTable{"Involvement", "involvement", kInvolvement};

} // namespace

db::ConnectionSettings RegisterConnection::defaultSettings() {
    db::ConnectionSettings s;
    s.host = QStringLiteral("localhost");
    s.port = 3306;
    s.database = QStringLiteral("vantrel");
    s.user = QStringLiteral("vantrel");
    return s;
}

db::Connection& RegisterConnection::connect() {
    if (connection_.isOpen()) return connection_;
    connection_.open(settings);
    // If the mode cannot be set, the new connection is closed before the error passes on, so
    // connect never leaves an open session without strict mode.
    try {
        // A name longer than its column must be refused, never silently cut, even on a server whose
        // default mode is not strict.
        connection_.execute(QStringLiteral(
            "SET SESSION sql_mode = CONCAT_WS(',', NULLIF(@@SESSION.sql_mode, ''), 'STRICT_ALL_TABLES')"));
    } catch (...) {
        connection_.close();
        throw;
    }
    return connection_;
}

bool RegisterConnection::dropIfLost() {
    if (!connection_.isLost()) return false;
    connection_.close();
    return true;
}

// Runs use once. When it throws Error and the connection turns out to be lost, the second connect
// opens a fresh connection and use runs one more time; a failure of that second run is not caught.
// An Error on a live connection passes straight on.
template <typename Use> auto RegisterConnection::onLiveConnection(Use use) {
    try {
        return use(connect());
    } catch (const Error&) {
        if (!dropIfLost()) throw;
    }
    return use(connect());
}

db::Result RegisterConnection::query(const QString& sql) {
    return onLiveConnection([&](db::Connection& c) { return c.query(sql); });
}

db::Statement RegisterConnection::prepare(const QString& sql) {
    return onLiveConnection([&](db::Connection& c) { return c.prepare(sql); });
}

Register::Register()
    : Risks(kRisksTable, DataConnection), Controls(kControlsTable, DataConnection),
      Involvement(kInvolvementTable, DataConnection) {}

void Register::setConnected(bool ticked) {
    // Ticked runs both steps at once on this thread.
    if (ticked) return install(fetch());
    for (RegisterTable* table : tables())
        table->close();
    DataConnection.disconnect();
}

Register::Fetched Register::fetch() {
    Fetched fetched;
    try {
        // Tables already open are skipped, so a repeated tick reads only those still closed.
        for (RegisterTable* table : tables())
            if (!table->isOpen()) fetched.tables.emplace_back(table, table->fetch());
    } catch (...) {
        fetched.failure = std::current_exception();
    }
    return fetched;
}

// Tables read before a failure are still opened: a failure reading Controls leaves Risks open and
// Involvement closed.
void Register::install(Fetched fetched) {
    for (auto& [table, rows] : fetched.tables)
        table->install(std::move(rows));
    if (fetched.failure) std::rethrow_exception(fetched.failure);
}

} // namespace vantrel::reg
