// The database layer against the real test server: connecting, typed reads, NULLs, the declared types'
// server types, prepared writes, and the failures that must surface as errors.

#include "Error.h"
#include "db/Connection.h"
#include "support/Errors.h"
#include "support/SilentServer.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

using namespace vantrel;
using db::ValueType;

using vantrel::test::errorOf;

namespace {

// A scratch database of its own per test program run, dropped at the end.
class DbTest : public ::testing::Test {
protected:
    static inline const QString scratch =
        QStringLiteral("db_scratch_%1").arg(QCoreApplication::applicationPid());

    // Connects without a default database and drops any leftover of the same name from an earlier
    // run that died before TearDown. It then creates the database afresh in utf8mb4, so the
    // non-Latin text in the tests round-trips, and makes it current so that unqualified table
    // names land in it.
    void SetUp() override {
        conn.open(test::testServer(QString()));
        conn.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + scratch);
        conn.execute(QStringLiteral("CREATE DATABASE ") + scratch + QStringLiteral(" CHARACTER SET utf8mb4"));
        conn.execute(QStringLiteral("USE ") + scratch);
    }
    // Some tests close conn on purpose, and the drop is skipped for them because it needs an open
    // connection.
    void TearDown() override {
        if (conn.isOpen()) conn.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + scratch);
    }

    // gtest builds a new fixture for each test, so every test starts with this connection open on
    // an empty scratch database.
    db::Connection conn;
};

// Row 0 holds a real value in every column, row 1 all NULLs and row 2 the zero or empty value of
// each type, so NULL can be told apart from zero and from empty text.
TEST_F(DbTest, ReadsEveryTypeAndKeepsNullDistinct) {
    conn.execute(QStringLiteral(
        "CREATE TABLE t (i INT, b BIGINT, d DOUBLE, f FLOAT, m DECIMAL(12,2), flag TINYINT(1), bit1 BIT(1), "
        "day DATE, stamp DATETIME, c CHAR(3), v VARCHAR(20), txt TEXT)"));
    // 9007199254740993 is 2^53 + 1, the first integer a double cannot hold exactly, so reading it
    // back unchanged shows the BIGINT is not routed through a double.
    conn.execute(QStringLiteral(
        "INSERT INTO t VALUES (-7, 9007199254740993, 0.1, 1.5, 1234.56, 1, b'1', '2017-03-01', "
        "'2018-12-31 23:59:58', 'ab', 'Ђорђе Šťastný Őri', 'multi\nline'), "
        "(NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL), "
        "(0, 0, 0, 0, 0, 0, b'0', '0000-00-00', '2000-01-01 00:00:00', '', '', '')"));
    const db::Result r = conn.query(QStringLiteral("SELECT * FROM t"));
    ASSERT_EQ(r.rowCount(), 3);
    EXPECT_EQ(r.toInt(0, QStringLiteral("I")), -7); // names match without regard to case
    EXPECT_EQ(r.toInt64(0, QStringLiteral("b")), 9007199254740993LL);
    EXPECT_DOUBLE_EQ(r.toDouble(0, QStringLiteral("d")), 0.1);
    EXPECT_DOUBLE_EQ(r.toDouble(0, QStringLiteral("f")), 1.5);
    EXPECT_DOUBLE_EQ(r.toDouble(0, QStringLiteral("m")), 1234.56);
    EXPECT_TRUE(r.toBool(0, QStringLiteral("flag")));
    EXPECT_TRUE(r.toBool(0, QStringLiteral("bit1")));
    EXPECT_EQ(r.toDate(0, QStringLiteral("day")), QDate(2017, 3, 1));
    EXPECT_EQ(r.toDateTime(0, QStringLiteral("stamp")), QDateTime(QDate(2018, 12, 31), QTime(23, 59, 58)));
    EXPECT_EQ(r.toText(0, QStringLiteral("c")), QStringLiteral("ab"));
    EXPECT_EQ(r.toText(0, QStringLiteral("v")), QStringLiteral("Ђорђе Šťastný Őri"));
    EXPECT_EQ(r.toText(0, QStringLiteral("txt")), QStringLiteral("multi\nline"));

    // Every column of row 1 must read as NULL and every column of row 2 as not NULL, even where
    // row 2 holds an empty string or a zero; a NULL comes back as an invalid QVariant.
    for (int c = 0; c < r.columnCount(); ++c) {
        SCOPED_TRACE(r.columnName(c).toStdString());
        EXPECT_TRUE(r.isNull(1, c));
        EXPECT_FALSE(r.isNull(2, c));
        EXPECT_FALSE(r.value(1, c, ValueType::Text).isValid());
    }
    // The typed readers turn NULL into the type's default: 0, false, an invalid date and empty
    // text.
    EXPECT_EQ(r.toInt(1, QStringLiteral("i")), 0);
    EXPECT_FALSE(r.toBool(1, QStringLiteral("flag")));
    EXPECT_FALSE(r.toDate(1, QStringLiteral("day")).isValid());
    EXPECT_TRUE(r.toText(1, QStringLiteral("v")).isEmpty());
    EXPECT_FALSE(r.toBool(2, QStringLiteral("bit1")));
    EXPECT_FALSE(r.toDate(2, QStringLiteral("day")).isValid()); // the zero date
    // Row 2's empty VARCHAR is a valid, non-NULL value, unlike row 1's NULL in the same column.
    EXPECT_TRUE(r.value(2, r.requireColumn(QStringLiteral("v")), ValueType::Text).isValid());

    EXPECT_EQ(errorOf([&] { r.requireColumn(QStringLiteral("nope")); }),
              QStringLiteral("Field 'nope' not found"));
    // toInt refuses both a BIGINT that overflows 32 bits and text that is no number, instead of
    // truncating, and the message quotes the stored value.
    EXPECT_EQ(errorOf([&] { r.toInt(0, QStringLiteral("b")); }),
              QStringLiteral("'9007199254740993' is not a valid integer value"));
    EXPECT_EQ(errorOf([&] { r.toInt(0, QStringLiteral("v")); }),
              QStringLiteral("'Ђорђе Šťastný Őri' is not a valid integer value"));
}

// For each column the test checks the whole set of value types it carries, so every type left out
// of carriedBy must be refused as well.
TEST_F(DbTest, DeclaredTypesAcceptTheServerTypesThatCarryThem) {
    conn.execute(QStringLiteral(
        "CREATE TABLE t (ti TINYINT, si SMALLINT, i INT, b BIGINT, d DOUBLE, f FLOAT, m DECIMAL(12,2), "
        "flag TINYINT(1), bit1 BIT(1), bit8 BIT(8), day DATE, stamp DATETIME, ts TIMESTAMP NULL, c CHAR(3), "
        "v VARCHAR(20), txt TEXT, bin VARBINARY(10), blb BLOB)"));
    // The table stays empty, so the aggregate columns come back as NULLs and only the reported
    // column types are under test.
    const db::Result r = conn.query(QStringLiteral(
        "SELECT t.*, 0 AS literal, SUM(m) AS decimalsum, SUM(d) AS doublesum, "
        "round(SUM(m * d / 100), 2) AS mixedsum, round(SUM(m), 2) AS roundedsum, 'x' AS textliteral FROM t"));
    using enum ValueType;
    struct Case {
        const char* column;
        std::vector<ValueType> carriedBy;
    };
    // TINYINT(1) carries Boolean besides the integers, BIT(1) carries only Boolean, DECIMAL and
    // its sums read as Float, and BIT(8) and the binary columns carry nothing.
    const Case cases[] = {
        {"ti", {Integer, LargeInt}},
        {"si", {Integer, LargeInt}},
        {"i", {Integer, LargeInt}},
        {"b", {Integer, LargeInt}},
        {"literal", {Integer, LargeInt}},
        {"d", {Float}},
        {"f", {Float}},
        {"m", {Float}},
        {"decimalsum", {Float}},
        {"doublesum", {Float}},
        {"mixedsum", {Float}},
        {"roundedsum", {Float}},
        {"flag", {Integer, LargeInt, Boolean}},
        {"bit1", {Boolean}},
        {"bit8", {}},
        {"day", {Date}},
        {"stamp", {DateTime}},
        {"ts", {DateTime}},
        {"c", {Text, Memo}},
        {"v", {Text, Memo}},
        {"txt", {Text, Memo}},
        {"textliteral", {Text, Memo}},
        {"bin", {}},
        {"blb", {}},
    };
    for (const Case& c : cases) {
        // requireColumn throws for an unknown name, so a misspelt entry fails the test instead of
        // being skipped.
        const int column = r.requireColumn(QLatin1String(c.column));
        for (ValueType t : {Integer, LargeInt, Float, Boolean, Date, DateTime, Text, Memo}) {
            const bool expected = std::find(c.carriedBy.begin(), c.carriedBy.end(), t) != c.carriedBy.end();
            // The message names the server type, so a mismatch shows what the server actually
            // reported.
            EXPECT_EQ(r.carries(column, t), expected)
                << c.column << " (" << r.serverTypeName(column).toStdString() << ") as "
                << db::valueTypeName(t).toStdString();
        }
    }
}

TEST_F(DbTest, PreparedWritesBindEveryKindAndReportKeys) {
    conn.execute(QStringLiteral("CREATE TABLE t (id BIGINT AUTO_INCREMENT PRIMARY KEY, n BIGINT, d DOUBLE, "
                                "flag TINYINT(1), name VARCHAR(250), day DATE)"));
    db::Statement insert =
        conn.prepare(QStringLiteral("INSERT INTO t (n, d, flag, name, day) VALUES (?, ?, ?, ?, ?)"));
    ASSERT_EQ(insert.parameterCount(), 5);
    // The quote, semicolon and comment marker must be stored literally, which shows that the value
    // travels as a parameter and is not pasted into the SQL.
    const QString name = QStringLiteral("Léna O'Brien; DROP TABLE t; -- Љиљана");
    insert.bindInt64(0, -9000000000LL);
    insert.bindDouble(1, 2.5);
    insert.bindBool(2, true);
    insert.bindText(3, name);
    // 2020-02-29 is a leap day, a date that exists only in some years.
    insert.bind(4, QDate(2020, 2, 29));
    insert.execute();
    EXPECT_EQ(insert.affectedRows(), 1u);
    const quint64 first = insert.insertId();
    // Binding an invalid QVariant to every parameter stores NULLs, and reusing the prepared
    // statement gives the next AUTO_INCREMENT id.
    for (int i = 0; i < 5; ++i)
        insert.bind(i, QVariant());
    insert.execute();
    EXPECT_EQ(insert.insertId(), first + 1);

    const db::Result r = conn.query(QStringLiteral("SELECT * FROM t ORDER BY id"));
    ASSERT_EQ(r.rowCount(), 2);
    EXPECT_EQ(r.toInt64(0, QStringLiteral("id")), static_cast<qint64>(first));
    EXPECT_EQ(r.toInt64(0, QStringLiteral("n")), -9000000000LL);
    EXPECT_DOUBLE_EQ(r.toDouble(0, QStringLiteral("d")), 2.5);
    EXPECT_TRUE(r.toBool(0, QStringLiteral("flag")));
    EXPECT_EQ(r.toText(0, QStringLiteral("name")), name);
    EXPECT_EQ(r.toDate(0, QStringLiteral("day")), QDate(2020, 2, 29));
    // Every column of the second row except id must be NULL.
    for (const char* column : {"n", "d", "flag", "name", "day"})
        EXPECT_TRUE(r.isNull(1, QLatin1String(column)));

    db::Statement update = conn.prepare(QStringLiteral("UPDATE t SET name = ? WHERE id = ?"));
    // 251 characters, one more than VARCHAR(250) holds, so the server must reject the value
    // instead of cutting it short.
    update.bindText(0, QString(251, QLatin1Char('x')));
    update.bindInt64(1, static_cast<qint64>(first));
    try {
        update.execute();
        FAIL() << "a text longer than its column was accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Data too long"))) << e.message().toStdString();
    }
    // Affected rows count the rows matched, also one already holding the new value.
    update.bindText(0, name);
    // Only parameter 0 was rebound; parameter 1 keeps its earlier value, so the same row is
    // targeted.
    update.execute();
    EXPECT_EQ(update.affectedRows(), 1u);

    db::Statement unbound = conn.prepare(QStringLiteral("DELETE FROM t WHERE id = ?"));
    // Nothing was bound, so execute must throw and delete nothing, and the count stays at two.
    EXPECT_THROW(unbound.execute(), Error);
    EXPECT_EQ(conn.query(QStringLiteral("SELECT COUNT(*) AS n FROM t")).toInt(0, 0), 2);
}

TEST_F(DbTest, FailuresCarryTheServersMessage) {
    EXPECT_TRUE(errorOf([&] {
                    conn.query(QStringLiteral("SELEC 1"));
                }).contains(QStringLiteral("You have an error in your SQL syntax")));
    // The server qualifies the missing table with the current database, which is the scratch one.
    EXPECT_EQ(errorOf([&] { conn.query(QStringLiteral("SELECT * FROM missing")); }),
              QStringLiteral("Table '%1.missing' doesn't exist").arg(scratch));
    // A statement naming a missing table already fails at prepare, before any execute.
    EXPECT_TRUE(errorOf([&] {
                    conn.prepare(QStringLiteral("INSERT INTO missing VALUES (?)"));
                }).contains(QStringLiteral("doesn't exist")));
    // The connection stays usable after an error.
    EXPECT_EQ(conn.query(QStringLiteral("SELECT 41 + 1")).toInt(0, 0), 42);
    // After close, a query throws rather than reopening the connection.
    conn.close();
    EXPECT_THROW(conn.query(QStringLiteral("SELECT 1")), Error);
}

// An error in the middle of the rows: the client has already received some of them, and must give
// none of them back as a result.
TEST_F(DbTest, AFailureAmongTheRowsLeavesNoPartialResult) {
    // Rows 1 to 899 arrive before row 900's subquery yields two rows and the server reports an
    // error, so query must throw instead of returning the rows it already has.
    try {
        conn.query(
            QStringLiteral("SELECT IF(seq = 900, (SELECT 1 UNION SELECT 2), seq) AS v FROM seq_1_to_1000"));
        FAIL() << "the failing row went unnoticed";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Subquery returns more than 1 row"));
    }
    // The same connection then answers a new query correctly, with no rows left over from the
    // failed one.
    EXPECT_EQ(conn.query(QStringLiteral("SELECT COUNT(*) FROM seq_1_to_1000")).toInt(0, 0), 1000);
}

// Rows are streamed into one packed store: a large result, rows of every length (one longer than the
// store's blocks among them) and NULLs read back exactly; a stream cut after some rows (the server
// stalls past the read timeout) is an error, never a shorter result.
TEST_F(DbTest, StreamedResultsReadBackWholeOrNotAtAll) {
    // Column t is NULL when seq is a multiple of 7 and otherwise seq % 300 copies of the letter 65
    // + seq % 26; for example seq 28 is NULL and seq 29 gives 29 copies of 'D'. Column big is five
    // million characters long only at seq 33333.
    const db::Result r = conn.query(
        QStringLiteral("SELECT seq, IF(seq % 7 = 0, NULL, REPEAT(CHAR(65 + seq % 26), seq % 300)) AS t, "
                       "IF(seq = 33333, REPEAT('x', 5000000), '') AS big FROM seq_1_to_50000"));
    ASSERT_EQ(r.rowCount(), 50000);
    for (int row = 0; row < r.rowCount(); ++row) {
        const int seq = row + 1;
        // ASSERT stops at the first bad row instead of printing up to 50000 failures.
        ASSERT_EQ(r.toInt(row, 0), seq);
        ASSERT_EQ(r.isNull(row, 1), seq % 7 == 0);
        if (seq % 7 != 0) {
            ASSERT_EQ(r.toText(row, 1), QString(seq % 300, QChar(u'A' + seq % 26))) << seq;
        }
        ASSERT_EQ(r.toText(row, 2).size(), seq == 33333 ? 5000000 : 0);
    }

    // A second connection has a one-second read timeout. The server sends 39999 rows and then
    // sleeps 5 s at row 40000, so the read times out mid-stream and must raise.
    db::ConnectionSettings s = test::testServer(QString());
    s.timeoutSeconds = 1;
    db::Connection stalled;
    stalled.open(s);
    EXPECT_THROW(stalled.query(QStringLiteral("SELECT seq, IF(seq = 40000, SLEEP(5), REPEAT('r', 50)) "
                                              "FROM seq_1_to_40000")),
                 Error);
}

TEST_F(DbTest, LoginFailuresNameNoPassword) {
    db::ConnectionSettings s = test::testServerTcp(QString());
    // A distinctive password, so that a leak into either message() or what() can be spotted by a
    // plain substring search.
    s.password = QStringLiteral("Pa55-word-n0t-to-leak");
    try {
        db::Connection c;
        c.open(s);
        FAIL() << "a wrong password was accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Access denied"))) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains(s.password));
        EXPECT_FALSE(QString::fromStdString(e.what()).contains(s.password));
    }
    // A database that does not exist makes open fail, and the connection must then report itself
    // closed.
    db::ConnectionSettings missing = test::testServer(QStringLiteral("no_such_database"));
    db::Connection c;
    EXPECT_THROW(c.open(missing), Error);
    EXPECT_FALSE(c.isOpen());
}

// A server that stops answering gives an error after the read timeout instead of a hang.
TEST_F(DbTest, ReadTimeoutEndsAWaitForADeadServer) {
    db::ConnectionSettings s = test::testServer(QString());
    s.timeoutSeconds = 1;
    db::Connection slow;
    slow.open(s);
    QElapsedTimer timer;
    timer.start();
    EXPECT_THROW(slow.query(QStringLiteral("SELECT SLEEP(30)")), Error);
    // The 20 s bound is far below the 30 s sleep, so it proves the wait was cut off while leaving
    // room for a slow machine.
    EXPECT_LT(timer.elapsed(), 20000);
}

// A server that accepts the connection and then never answers: the connect gives up after the timeout.
TEST_F(DbTest, TimeoutEndsAConnectToAServerThatNeverAnswers) {
    const test::SilentServer silent;
    db::ConnectionSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = silent.port();
    s.user = QStringLiteral("root");
    s.timeoutSeconds = 1;
    db::Connection c;
    QElapsedTimer timer;
    timer.start();
    // With no handshake ever sent, open fails with a lost-connection error once the one-second
    // timeout runs out.
    const QString error = errorOf([&] { c.open(s); });
    EXPECT_TRUE(error.contains(QStringLiteral("Lost connection"))) << error.toStdString();
    EXPECT_LT(timer.elapsed(), 20000);
    EXPECT_FALSE(c.isOpen());
}

// An interrupt gives up every kind of wait at once, far sooner than the timeout: a connect to a server
// that never answers, a statement the server is still running, and a stream stalled after some rows. The
// connection is then closed, and opens and reads again afterwards.
TEST_F(DbTest, AnInterruptGivesUpAnyWaitForTheServer) {
    std::atomic<bool> stop{false};
    // A detached thread sets stop after 300 ms, so the wait is already under way when the
    // interrupt is asked for.
    const auto askLater = [&stop] {
        std::thread([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            stop = true;
        }).detach();
    };
    const auto interrupted = [&](db::Connection& c, const std::function<void()>& wait) {
        // stop is reset first, so a true left from the previous round does not end this round at
        // once.
        stop = false;
        // The scope links the predicate to c until the end of this lambda, and the wait must end
        // with Interrupted rather than a plain Error.
        const db::InterruptScope scope(c, [&stop] { return stop.load(); });
        QElapsedTimer timer;
        timer.start();
        askLater();
        EXPECT_THROW(wait(), db::Interrupted);
        EXPECT_LT(timer.elapsed(), 60000); // the timeout is 120 s, the statements run for 100 s
        EXPECT_FALSE(c.isOpen());
        std::this_thread::sleep_for(std::chrono::milliseconds(50)); // the detached thread has ended
    };

    const test::SilentServer silent;
    db::ConnectionSettings dead;
    dead.host = QStringLiteral("127.0.0.1");
    dead.port = silent.port();
    dead.user = QStringLiteral("root");
    db::Connection c;
    // The silent server never answers, so only the interrupt can end this open.
    interrupted(c, [&] { c.open(dead); });

    const db::ConnectionSettings live = test::testServer(scratch);
    // Each interrupted wait leaves c closed, so it is opened again before every next round.
    c.open(live);
    interrupted(c, [&] { c.query(QStringLiteral("SELECT SLEEP(100)")); });
    c.open(live);
    // Row 3000 sleeps after 2999 rows have been sent, so the interrupt hits a stream stalled
    // midway.
    interrupted(c, [&] {
        c.query(
            QStringLiteral("SELECT seq, IF(seq = 3000, SLEEP(100), REPEAT('r', 200)) FROM seq_1_to_3000"));
    });

    c.open(live);
    stop = false;
    // A predicate that never fires leaves queries intact: the reopened connection reads a full
    // result while a scope is active.
    const db::InterruptScope never(c, [] { return false; });
    EXPECT_EQ(c.query(QStringLiteral("SELECT COUNT(*) FROM seq_1_to_1000")).toInt(0, 0), 1000);
}

} // namespace
