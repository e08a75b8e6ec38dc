// The register's live tables and its toggle against the real test server's "vantrel" database: what a
// posted insert, change or deletion writes, what the database refuses, text that must survive unchanged,
// the login that fails, the order in which the toggle opens and closes the tables, and what a write says
// when the connection is lost on its way (through a proxy on the loopback).

#include "Error.h"
#include "db/Connection.h"
#include "register/Register.h"
#include "support/CuttingProxy.h"
#include "support/Errors.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QAbstractItemModelTester>

#include <functional>
#include <memory>

using namespace vantrel;
using reg::RegisterTable;

using vantrel::test::errorOf;

namespace {

class RegisterTest : public ::testing::Test {
protected:
    void SetUp() override {
        admin.open(test::testServer(QStringLiteral("vantrel")));
        restoreControls();
        for (const char* table : {"risks", "controls", "involvement"})
            admin.execute(QStringLiteral("DELETE FROM ") + QLatin1String(table));
        reg.DataConnection.settings = test::testServer(QStringLiteral("vantrel"));
        // Every change of every table is watched: a model signal out of step with the rows aborts.
        for (RegisterTable* t : reg.tables())
            testers.push_back(std::make_unique<QAbstractItemModelTester>(
                t, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    void TearDown() override {
        reg.setConnected(false);
        restoreControls();
    }

    // A test that hides the controls table gives it back, also when it fails half-way.
    void restoreControls() {
        if (admin.query(QStringLiteral("SHOW TABLES LIKE 'controls_away'")).rowCount() > 0)
            admin.execute(QStringLiteral("RENAME TABLE controls_away TO controls"));
    }

    // One column of the stored row with that key, as the server holds it; NULL reads as an invalid value.
    QVariant stored(const char* table, qint64 id, const char* column) {
        const db::Result r = admin.query(QStringLiteral("SELECT %1 FROM %2 WHERE id = %3")
                                             .arg(QLatin1String(column), QLatin1String(table))
                                             .arg(id));
        if (r.rowCount() != 1) return QStringLiteral("<no row>");
        return r.value(0, 0, db::ValueType::Text);
    }
    int storedRows(const char* table) {
        return admin.query(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt(0, 0);
    }
    qint64 adminInsert(const QString& sql) {
        admin.execute(sql);
        return static_cast<qint64>(admin.lastInsertId());
    }

    int field(RegisterTable& t, const char* name) { return t.requireField(QLatin1String(name)); }
    void insertRisk(const QVariant& name) {
        reg.Risks.insert();
        reg.Risks.setValue(field(reg.Risks, "riskname"), name);
        reg.Risks.post();
    }
    qint64 currentId(RegisterTable& t) { return t.value(RegisterTable::keyField).toLongLong(); }

    db::Connection admin;
    reg::Register reg;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> testers;
};

TEST_F(RegisterTest, InsertWithOnlyANameStoresTheRowAndReadsBackItsKey) {
    reg.setConnected(true);
    insertRisk(QStringLiteral("Double funding"));
    const qint64 first = currentId(reg.Risks);
    ASSERT_GT(first, 0);
    EXPECT_EQ(reg.Risks.valueAt(reg.Risks.currentRow(), RegisterTable::keyField).toLongLong(), first);
    EXPECT_EQ(stored("risks", first, "riskname").toString(), QStringLiteral("Double funding"));
    EXPECT_FALSE(stored("risks", first, "risk_description").isValid()); // never set: NULL
    EXPECT_EQ(reg.Risks.state(), Dataset::State::Browse);

    // The next row goes in front of the current one and takes the next key; a refresh brings back the
    // table's order and keeps the current row.
    insertRisk(QStringLiteral("Conflict of interest"));
    const qint64 second = currentId(reg.Risks);
    EXPECT_GT(second, first);
    EXPECT_EQ(reg.Risks.currentRow(), 0);
    EXPECT_EQ(reg.Risks.valueAt(1, RegisterTable::keyField).toLongLong(), first);
    reg.Risks.refresh();
    EXPECT_EQ(reg.Risks.valueAt(0, RegisterTable::keyField).toLongLong(), first);
    EXPECT_EQ(reg.Risks.currentRow(), 1);
    EXPECT_EQ(currentId(reg.Risks), second);
}

TEST_F(RegisterTest, ChangesAndDeletionsAreWrittenWhenPosted) {
    const qint64 a = adminInsert(QStringLiteral("INSERT INTO risks (riskname) VALUES ('A')"));
    const qint64 b = adminInsert(QStringLiteral("INSERT INTO risks (riskname) VALUES ('B')"));
    reg.setConnected(true);
    RegisterTable& risks = reg.Risks;
    const int description = field(risks, "risk_description");
    ASSERT_EQ(currentId(risks), a);

    risks.edit();
    risks.setValue(description, QStringLiteral("late invoices"));
    EXPECT_EQ(risks.valueAt(0, description).toString(), QStringLiteral("late invoices")); // the grid sees it
    EXPECT_FALSE(stored("risks", a, "risk_description").isValid());                       // not yet written
    risks.post();
    EXPECT_EQ(stored("risks", a, "risk_description").toString(), QStringLiteral("late invoices"));

    // Moving to another row posts the row being edited, as a grid does.
    risks.setCurrentRow(1);
    risks.edit();
    risks.setValue(field(risks, "riskname"), QStringLiteral("B2"));
    risks.setCurrentRow(0);
    EXPECT_EQ(risks.state(), Dataset::State::Browse);
    EXPECT_EQ(stored("risks", b, "riskname").toString(), QStringLiteral("B2"));
    EXPECT_EQ(stored("risks", a, "riskname").toString(), QStringLiteral("A")); // only its own row

    risks.remove();
    EXPECT_EQ(storedRows("risks"), 1);
    EXPECT_EQ(stored("risks", a, "riskname").toString(), QStringLiteral("<no row>"));
    ASSERT_EQ(risks.rowCount(), 1);
    EXPECT_EQ(currentId(risks), b);
    risks.remove();
    EXPECT_EQ(storedRows("risks"), 0);
    EXPECT_EQ(risks.currentRow(), -1);
}

TEST_F(RegisterTest, CancelWritesNothing) {
    const qint64 a = adminInsert(QStringLiteral("INSERT INTO involvement (name) VALUES ('Auditor')"));
    reg.setConnected(true);
    RegisterTable& inv = reg.Involvement;
    const int name = field(inv, "name");

    inv.insert();
    inv.setValue(name, QStringLiteral("never stored"));
    EXPECT_EQ(inv.rowCount(), 2);
    inv.cancel();
    EXPECT_EQ(inv.rowCount(), 1);
    EXPECT_EQ(currentId(inv), a);

    inv.edit();
    inv.setValue(name, QStringLiteral("changed"));
    inv.cancel();
    EXPECT_EQ(inv.value(name).toString(), QStringLiteral("Auditor"));
    EXPECT_EQ(stored("involvement", a, "name").toString(), QStringLiteral("Auditor"));
    EXPECT_EQ(storedRows("involvement"), 1);

    // The key is the database's to give.
    inv.edit();
    EXPECT_NE(errorOf([&] { inv.setValue(RegisterTable::keyField, 99); }), QString());
    inv.cancel();
}

TEST_F(RegisterTest, TextIsStoredAndReadBackUnchanged) {
    const QString cases[] = {
        QStringLiteral("Риск двойного финансирования – Šťastný Őrség, Łódź, ñandú"),
        QStringLiteral("O'Brien\"); DROP TABLE risks; -- \\ %_ ?"), // values never become SQL
        QStringLiteral("\U0001F600 four-byte characters"),
        QStringLiteral("  spaces kept  "),
        QString(QLatin1String("")), // empty text is not NULL
    };
    reg.setConnected(true);
    std::vector<qint64> ids;
    for (const QString& text : cases) {
        insertRisk(text);
        ids.push_back(currentId(reg.Risks));
    }
    EXPECT_EQ(storedRows("risks"), std::size(cases));
    reg.setConnected(false);
    reg.setConnected(true);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].toStdString());
        const db::Result r = admin.query(
            QStringLiteral("SELECT HEX(riskname), riskname IS NULL FROM risks WHERE id = %1").arg(ids[i]));
        EXPECT_EQ(r.toText(0, 0), QString::fromLatin1(cases[i].toUtf8().toHex().toUpper())); // no re-encoding
        EXPECT_FALSE(r.toBool(0, 1));
        int row = -1;
        for (int k = 0; k < reg.Risks.rowCount(); ++k)
            if (reg.Risks.valueAt(k, RegisterTable::keyField).toLongLong() == ids[i]) row = k;
        ASSERT_GE(row, 0);
        const QVariant back = reg.Risks.valueAt(row, field(reg.Risks, "riskname"));
        EXPECT_TRUE(back.isValid());
        EXPECT_EQ(back.toString(), cases[i]);
    }
}

TEST_F(RegisterTest, TooLongNameIsRefusedWithTheServersMessageAndStaysInEditing) {
    reg.setConnected(true);
    RegisterTable& risks = reg.Risks;
    const int name = field(risks, "riskname");
    // The limit counts characters, not bytes: 250 two-byte letters fit.
    const QString fits(250, QChar(u'Ж'));
    const QString tooLong = fits + QLatin1Char('x');

    risks.insert();
    risks.setValue(name, tooLong);
    const QString message = errorOf([&] { risks.post(); });
    EXPECT_TRUE(message.contains(QStringLiteral("Data too long for column 'riskname'")))
        << message.toStdString();
    EXPECT_EQ(risks.state(), Dataset::State::Insert);
    EXPECT_EQ(risks.value(name).toString(), tooLong);
    EXPECT_EQ(risks.rowCount(), 1);
    EXPECT_EQ(storedRows("risks"), 0);

    risks.setValue(name, fits); // corrected
    risks.post();
    const qint64 id = currentId(risks);
    EXPECT_EQ(stored("risks", id, "riskname").toString(), fits);

    risks.edit();
    risks.setValue(name, tooLong);
    EXPECT_NE(errorOf([&] { risks.setCurrentRow(0); }), QString()); // leaving the row posts, and fails
    EXPECT_EQ(risks.state(), Dataset::State::Edit);
    EXPECT_EQ(risks.value(name).toString(), tooLong);
    EXPECT_EQ(stored("risks", id, "riskname").toString(), fits);
    risks.cancel();
    EXPECT_EQ(risks.value(name).toString(), fits);
}

TEST_F(RegisterTest, WrongPasswordOpensNoTableAndTickingAgainRetries) {
    const QString password = QStringLiteral("Wrong-Pässword-7731");
    reg.DataConnection.settings.password = password;
    const QString message = errorOf([&] { reg.setConnected(true); });
    EXPECT_TRUE(message.contains(QStringLiteral("Access denied"))) << message.toStdString();
    EXPECT_FALSE(message.contains(password));
    EXPECT_FALSE(reg.DataConnection.isConnected());
    for (RegisterTable* t : reg.tables()) {
        EXPECT_FALSE(t->isOpen()) << t->name().toStdString();
        EXPECT_EQ(errorOf([&] { t->insert(); }),
                  t->name() + QStringLiteral(": Cannot perform this operation on a closed dataset"));
    }

    reg.DataConnection.settings.password.clear();
    reg.setConnected(false);
    reg.setConnected(true);
    for (RegisterTable* t : reg.tables())
        EXPECT_TRUE(t->isOpen()) << t->name().toStdString();
}

TEST_F(RegisterTest, TablesOpenAndCloseInOrderAndAFailureLeavesTheLaterOnesUnopened) {
    QStringList events;
    for (RegisterTable* t : reg.tables())
        QObject::connect(t, &Dataset::stateChanged, [&events, t](Dataset::State s) {
            events.append(t->name() + (s == Dataset::State::Inactive ? QStringLiteral(" closed")
                                                                     : QStringLiteral(" open")));
        });

    admin.execute(QStringLiteral("RENAME TABLE controls TO controls_away"));
    const QString message = errorOf([&] { reg.setConnected(true); });
    EXPECT_TRUE(message.contains(QStringLiteral("controls"))) << message.toStdString();
    EXPECT_TRUE(reg.Risks.isOpen());
    EXPECT_FALSE(reg.Controls.isOpen());
    EXPECT_FALSE(reg.Involvement.isOpen());

    restoreControls();
    reg.setConnected(false);
    reg.setConnected(true);
    reg.setConnected(false);
    EXPECT_EQ(events, (QStringList{u"Risks open"_qs, u"Risks closed"_qs, u"Risks open"_qs,
                                   u"Controls open"_qs, u"Involvement open"_qs, u"Risks closed"_qs,
                                   u"Controls closed"_qs, u"Involvement closed"_qs}));
}

TEST_F(RegisterTest, UntickingEmptiesTheTablesAndTickingReloadsThem) {
    adminInsert(QStringLiteral("INSERT INTO controls (control_description) VALUES ('On-the-spot check')"));
    reg.setConnected(true);
    EXPECT_EQ(reg.Controls.rowCount(), 1);

    const qint64 added =
        adminInsert(QStringLiteral("INSERT INTO controls (control_description) VALUES ('Desk check')"));
    reg.setConnected(false);
    for (RegisterTable* t : reg.tables())
        EXPECT_EQ(t->rowCount(), 0);
    EXPECT_FALSE(reg.DataConnection.isConnected());

    reg.setConnected(true);
    ASSERT_EQ(reg.Controls.rowCount(), 2);
    EXPECT_EQ(reg.Controls.valueAt(1, RegisterTable::keyField).toLongLong(), added);
    EXPECT_EQ(reg.Controls.valueAt(1, field(reg.Controls, "control_description")).toString(),
              QStringLiteral("Desk check"));
}

TEST_F(RegisterTest, RefreshShowsWhatOthersChanged) {
    const qint64 a = adminInsert(QStringLiteral("INSERT INTO involvement (name) VALUES ('A')"));
    const qint64 b = adminInsert(QStringLiteral("INSERT INTO involvement (name) VALUES ('B')"));
    reg.setConnected(true);
    RegisterTable& inv = reg.Involvement;
    inv.setCurrentRow(1);
    admin.execute(QStringLiteral("UPDATE involvement SET name = 'B, renamed' WHERE id = %1").arg(b));
    admin.execute(QStringLiteral("DELETE FROM involvement WHERE id = %1").arg(a));
    EXPECT_EQ(inv.rowCount(), 2); // nothing changes until asked

    inv.refresh();
    ASSERT_EQ(inv.rowCount(), 1);
    EXPECT_EQ(currentId(inv), b);
    EXPECT_EQ(inv.value(field(inv, "name")).toString(), QStringLiteral("B, renamed"));
}

// Some servers start every session with autocommit=0. This one does so while the guard lives.
class SessionsWithoutAutocommit {
public:
    explicit SessionsWithoutAutocommit(db::Connection& admin) : admin_(admin) {
        admin_.execute(QStringLiteral("SET GLOBAL autocommit = 0"));
    }
    ~SessionsWithoutAutocommit() { admin_.execute(QStringLiteral("SET GLOBAL autocommit = 1")); }
    SessionsWithoutAutocommit(const SessionsWithoutAutocommit&) = delete;
    SessionsWithoutAutocommit& operator=(const SessionsWithoutAutocommit&) = delete;

private:
    db::Connection& admin_;
};

// Each posted write is committed at once: a second session sees it while the register stays connected,
// and nothing is lost at disconnect, also on a server whose sessions do not commit by default.
TEST_F(RegisterTest, PostedWritesAreCommittedAtOnceOnAServerWithoutAutocommit) {
    const SessionsWithoutAutocommit guard(admin);
    reg.setConnected(true);
    RegisterTable& risks = reg.Risks;
    insertRisk(QStringLiteral("Double funding"));
    const qint64 id = currentId(risks);
    EXPECT_EQ(stored("risks", id, "riskname").toString(), QStringLiteral("Double funding"));
    insertRisk(QStringLiteral("Conflict of interest"));
    const qint64 kept = currentId(risks);

    risks.setCurrentRow(1);
    ASSERT_EQ(currentId(risks), id);
    risks.edit();
    risks.setValue(field(risks, "riskname"), QStringLiteral("Double funding, confirmed"));
    risks.post();
    EXPECT_EQ(stored("risks", id, "riskname").toString(), QStringLiteral("Double funding, confirmed"));
    // The row is not held locked: the second session can change it at once.
    admin.execute(QStringLiteral("SET SESSION innodb_lock_wait_timeout = 1"));
    admin.execute(QStringLiteral("UPDATE risks SET risk_description = 'seen' WHERE id = %1").arg(id));
    risks.remove();
    EXPECT_EQ(stored("risks", id, "riskname").toString(), QStringLiteral("<no row>"));

    reg.setConnected(false);
    EXPECT_EQ(stored("risks", kept, "riskname").toString(), QStringLiteral("Conflict of interest"));
    EXPECT_EQ(storedRows("risks"), 1);
}

// A change writes only the columns the user changed: what a colleague changed meanwhile in another
// column stays.
TEST_F(RegisterTest, ChangeKeepsAColleaguesChangeOfAnotherColumn) {
    const qint64 id = adminInsert(
        QStringLiteral("INSERT INTO risks (riskname, risk_description) VALUES ('Fraud', 'first words')"));
    reg.setConnected(true);
    admin.execute(
        QStringLiteral("UPDATE risks SET risk_description = 'a colleague''s words' WHERE id = %1").arg(id));
    reg.Risks.edit();
    reg.Risks.setValue(field(reg.Risks, "riskname"), QStringLiteral("Fraud, suspected"));
    reg.Risks.post();
    EXPECT_EQ(reg.Risks.state(), Dataset::State::Browse);
    EXPECT_EQ(stored("risks", id, "riskname").toString(), QStringLiteral("Fraud, suspected"));
    EXPECT_EQ(stored("risks", id, "risk_description").toString(), QStringLiteral("a colleague's words"));
}

// A change or deletion of a row that a colleague changed in the same column, or deleted, is refused;
// the row stays in editing with the user's values, and the colleague's row is untouched.
TEST_F(RegisterTest, ChangeOfARowChangedOrDeletedByAnotherUserIsRefusedAndKept) {
    const QString changed = QStringLiteral("The row was changed or deleted by another user");
    struct Case {
        const char* what;
        const char* colleague; // %1: the row's key
        const char* column;    // the column the user changes
        const char* colleaguesName;
    };
    const Case cases[] = {
        {"same column changed", "UPDATE risks SET riskname = 'Theirs' WHERE id = %1", "riskname", "Theirs"},
        {"only the case changed", "UPDATE risks SET riskname = 'FRAUD' WHERE id = %1", "riskname", "FRAUD"},
        {"a NULL filled in", "UPDATE risks SET risk_description = 'theirs' WHERE id = %1", "risk_description",
         "Fraud"},
        {"row deleted", "DELETE FROM risks WHERE id = %1", "riskname", "<no row>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        admin.execute(QStringLiteral("DELETE FROM risks"));
        const qint64 id = adminInsert(QStringLiteral("INSERT INTO risks (riskname) VALUES ('Fraud')"));
        reg.setConnected(true);
        RegisterTable& risks = reg.Risks;
        admin.execute(QString::fromLatin1(c.colleague).arg(id));
        risks.edit();
        const int f = field(risks, c.column);
        risks.setValue(f, QStringLiteral("Mine"));
        EXPECT_EQ(test::errorOf([&] { risks.post(); }), changed);
        EXPECT_EQ(risks.state(), Dataset::State::Edit);
        EXPECT_EQ(risks.value(f).toString(), QStringLiteral("Mine"));
        EXPECT_EQ(stored("risks", id, "riskname").toString(), QLatin1String(c.colleaguesName));
        // Moving away posts, and is refused the same way.
        EXPECT_EQ(test::errorOf([&] { risks.refresh(); }), changed);
        EXPECT_EQ(risks.state(), Dataset::State::Edit);
        risks.cancel();
        // Deleting a row that is gone is refused the same way, and the row stays in the table.
        if (QLatin1String(c.colleaguesName) == QLatin1String("<no row>")) {
            EXPECT_EQ(test::errorOf([&] { risks.remove(); }), changed);
            EXPECT_EQ(risks.rowCount(), 1);
        }
        reg.setConnected(false);
    }
}

// The register reached through a proxy that loses the connection while a write is under way.
class LostConnectionTest : public RegisterTest {
protected:
    void SetUp() override {
        RegisterTest::SetUp();
        const db::ConnectionSettings server = test::testServerTcp(QStringLiteral("vantrel"));
        proxy = std::make_unique<test::CuttingProxy>(server.port);
        reg.DataConnection.settings = server;
        reg.DataConnection.settings.port = proxy->port();
    }

    enum class Write { Insert, Change, Delete };
    // Inserts a risk named "Mine", renames the current one "Mine", or deletes it; the message it throws.
    QString attempt(Write write) {
        RegisterTable& risks = reg.Risks;
        return errorOf([&] {
            if (write == Write::Delete) return risks.remove();
            write == Write::Insert ? risks.insert() : risks.edit();
            risks.setValue(field(risks, "riskname"), QStringLiteral("Mine"));
            risks.post();
        });
    }
    // What the server holds: the names of the risks, in key order.
    QStringList storedNames() {
        const db::Result r = admin.query(QStringLiteral("SELECT riskname FROM risks ORDER BY id"));
        QStringList names;
        for (int row = 0; row < r.rowCount(); ++row)
            names.append(r.toText(row, 0));
        return names;
    }

    std::unique_ptr<test::CuttingProxy> proxy;
};

const QString kStored = QStringLiteral("The server did not confirm the change; it is stored");
const QString kNotStored = QStringLiteral("The server did not confirm the change; it is not stored");

// The connection is lost before the server hears the write, or after it committed it and before its
// answer arrives: the table is read again on a new connection and the write says which, the row shows
// it, and posting again stores a change not stored, once.
TEST_F(LostConnectionTest, AWriteWhoseAnswerIsLostSaysWhetherItIsStored) {
    using Cut = test::CuttingProxy::Cut;
    using State = Dataset::State;
    struct Case {
        const char* what;
        Write write;
        Cut cut;
        State state; // the table's after the write
    };
    const Case cases[] = {
        {"insert, answer lost", Write::Insert, Cut::AfterTheServer, State::Browse},
        {"insert, never sent", Write::Insert, Cut::BeforeTheServer, State::Insert},
        {"change, answer lost", Write::Change, Cut::AfterTheServer, State::Browse},
        {"change, never sent", Write::Change, Cut::BeforeTheServer, State::Edit},
        {"delete, answer lost", Write::Delete, Cut::AfterTheServer, State::Browse},
        {"delete, never sent", Write::Delete, Cut::BeforeTheServer, State::Browse},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        admin.execute(QStringLiteral("DELETE FROM risks"));
        adminInsert(QStringLiteral("INSERT INTO risks (riskname) VALUES ('Fraud')"));
        reg.setConnected(true);
        RegisterTable& risks = reg.Risks;
        const QStringList before{u"Fraud"_qs};
        const QStringList done = c.write == Write::Insert   ? QStringList{u"Fraud"_qs, u"Mine"_qs}
                                 : c.write == Write::Change ? QStringList{u"Mine"_qs}
                                                            : QStringList{};
        const bool committed = c.cut == Cut::AfterTheServer;

        proxy->cutNextExecute(c.cut);
        EXPECT_EQ(attempt(c.write), committed ? kStored : kNotStored);
        EXPECT_EQ(storedNames(), committed ? done : before);
        EXPECT_EQ(risks.state(), c.state);
        // The table shows what the server holds; a row not stored is still there as the user left it.
        EXPECT_EQ(risks.rowCount(), (committed ? done : before).size() + (c.state == State::Insert ? 1 : 0));
        if (c.write != Write::Delete) {
            EXPECT_EQ(risks.value(field(risks, "riskname")).toString(), QStringLiteral("Mine"));
            if (committed) { // the key the server gave
                EXPECT_EQ(stored("risks", currentId(risks), "riskname").toString(), QStringLiteral("Mine"));
            }
        }
        // Posting (deleting) again stores what was not stored, once.
        if (!committed) {
            EXPECT_EQ(errorOf([&] { c.write == Write::Delete ? risks.remove() : risks.post(); }), QString());
            EXPECT_EQ(storedNames(), done);
        }
        // The lost connection was replaced: the next write works without ticking the register again.
        EXPECT_EQ(errorOf([&] { insertRisk(QStringLiteral("Later")); }), QString());
        EXPECT_EQ(storedNames(), done + QStringList{u"Later"_qs});
        reg.setConnected(false);
    }
}

// A connection that died while idle (a server restart, an idle timeout) is replaced on the next use,
// without a word: nothing had been sent.
TEST_F(LostConnectionTest, AConnectionThatDiedWhileIdleIsReplacedOnTheNextUse) {
    reg.setConnected(true);
    proxy->cutAll();
    EXPECT_EQ(errorOf([&] { insertRisk(QStringLiteral("Fraud")); }), QString());
    proxy->cutAll();
    EXPECT_EQ(errorOf([&] { reg.Risks.refresh(); }), QString());
    EXPECT_EQ(storedNames(), QStringList{u"Fraud"_qs});
    EXPECT_EQ(reg.Risks.rowCount(), 1);
}

// When the table cannot be read after the loss either, the write says that its outcome is not known,
// and the next post reads again before anything is sent: a stored insert is never stored twice.
TEST_F(LostConnectionTest, AnOutcomeThatCannotBeReadIsReadBeforeTheRowIsSentAgain) {
    using Cut = test::CuttingProxy::Cut;
    const QString unknown = QStringLiteral("The server did not confirm the change; whether it is stored "
                                           "cannot be read now: ");
    for (const Cut cut : {Cut::AfterTheServer, Cut::BeforeTheServer}) {
        const bool committed = cut == Cut::AfterTheServer;
        SCOPED_TRACE(committed ? "answer lost" : "never sent");
        admin.execute(QStringLiteral("DELETE FROM risks"));
        reg.setConnected(true);
        RegisterTable& risks = reg.Risks;

        proxy->cutNextExecute(cut);
        proxy->setRefusing(true);
        const QString message = attempt(Write::Insert);
        EXPECT_TRUE(message.startsWith(unknown)) << message.toStdString();
        EXPECT_EQ(risks.state(), Dataset::State::Insert);
        EXPECT_EQ(errorOf([&] { risks.post(); }).left(unknown.size()), unknown); // still unreachable

        proxy->setRefusing(false);
        EXPECT_EQ(errorOf([&] { risks.post(); }), committed ? kStored : kNotStored);
        EXPECT_EQ(storedNames(), committed ? QStringList{u"Mine"_qs} : QStringList{});
        if (!committed) risks.post(); // now known not stored: sent once
        EXPECT_EQ(risks.state(), Dataset::State::Browse);
        EXPECT_EQ(storedNames(), QStringList{u"Mine"_qs});
        EXPECT_EQ(stored("risks", currentId(risks), "riskname").toString(), QStringLiteral("Mine"));
        reg.setConnected(false);
    }
}

} // namespace
