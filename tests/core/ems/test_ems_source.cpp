// The eMS source against the demo programme on the real test server: connecting through the
// connection group, the project statement with and without the status condition, the partners of the
// current project, and the errors a user meets.

#include "Error.h"
#include "db/Connection.h"
#include "ems/EmsConnection.h"
#include "ems/EmsDataset.h"
#include "ems/EmsSchema.h"
#include "ems/EmsSource.h"
#include "ems/StatusFilter.h"
#include "support/Errors.h"
#include "support/TestDb.h"

#include <gtest/gtest.h>

#include <QCoreApplication>

#include <algorithm>
#include <map>
#include <set>

using namespace vantrel;
using namespace vantrel::ems;

using vantrel::test::errorOf;

namespace {

// Builds a connection group for the given database from the test server's TCP settings. The port
// is stored as text, as a user would type it, and switchConnection has to parse it back into an
// integer.
ConnectionGroup demoGroup(const QString& database = QStringLiteral("ems_demo")) {
    const db::ConnectionSettings s = test::testServerTcp(database);
    ConnectionGroup g;
    g.server = s.host;
    g.port = QString::number(s.port);
    g.user = s.user;
    g.password = s.password;
    g.database = database;
    return g;
}

class EmsSourceTest : public ::testing::Test {
protected:
    // Opens a second, independent session. The tests use it to compute expected answers straight
    // from the tables and to act on the server (KILL, SET GLOBAL, DDL) behind the source's back.
    void SetUp() override { admin.open(test::testServer()); }

    // A true second argument ticks the connection, which connects and opens the datasets. Passing
    // false, as the tests do elsewhere, unticks it and closes them all again.
    void connect(const ConnectionGroup& group = demoGroup()) { source.switchConnection(group, true); }

    // Independent answers from the demo database.
    std::map<int, double> budgetTotals(const QString& condition = QStringLiteral("1")) {
        // Sums each project's non-zero budget rows. The axis check is an IN subquery rather than a
        // join, so an axis with two thematic objectives still counts each budget row once. The
        // caller's condition is pasted inside parentheses after AND, so the default "1" keeps
        // every row and a condition may name project columns. Both sums are rounded to two
        // decimals, which lets the map be compared exactly with the source's totals.
        const db::Result r = admin.query(
            QStringLiteral("SELECT budget.project_id, ROUND(SUM(budget.total), 2) AS total, "
                           "ROUND(SUM(budget.total * partner.cofinancingrate / 100), 2) AS erdf "
                           "FROM budget JOIN partner ON partner.id = budget.partner_id "
                           "JOIN project ON project.id = budget.project_id "
                           "WHERE budget.total <> 0 AND project.priority_axis_priority_axis_id IN "
                           "(SELECT priority_axis_id FROM themative_objective) AND (") +
            condition + QStringLiteral(") GROUP BY budget.project_id"));
        // Only column 1, the rounded total, is kept. It is keyed by project id, so comparing two
        // maps ignores the order the rows came in.
        std::map<int, double> totals;
        for (int i = 0; i < r.rowCount(); ++i)
            totals[r.toInt(i, 0)] = r.toDouble(i, 1);
        return totals;
    }

    // Walks the source's project dataset from first to eof, so the project cursor is left past the
    // last row afterwards. A repeated projectid would keep only the last row's total.
    std::map<int, double> projectTotals() {
        std::map<int, double> totals;
        for (source.emsProject.first(); !source.emsProject.eof(); source.emsProject.next())
            totals[source.emsProject.asInteger(QStringLiteral("projectid"))] =
                source.emsProject.asFloat(QStringLiteral("total"));
        return totals;
    }

    // The keys of projectTotals; the totals themselves are dropped.
    std::set<int> projectIds() {
        std::set<int> ids;
        for (const auto& [id, total] : projectTotals())
            ids.insert(id);
        return ids;
    }

    // admin is the independent session opened in SetUp; source is the object under test with its
    // own session, made through switchConnection.
    db::Connection admin;
    EmsSource source;
};

// Connecting reads what the first page shows and checks the invoices' fields without reading them: a
// preparation reads them, fresh.
TEST_F(EmsSourceTest, ConnectingOpensFourDatasetsChecksTheInvoicesAndUntickingClosesThem) {
    // Before any connection, none of the datasets the first page shows is open.
    for (EmsDataset* d : source.connectedDatasets())
        EXPECT_FALSE(d->isOpen());
    EXPECT_FALSE(source.emcConnection.isConnected());
    connect();
    // The dataset's name is streamed into the failure message, so a failing loop says which
    // dataset stayed closed.
    for (EmsDataset* d : source.connectedDatasets())
        EXPECT_TRUE(d->isOpen()) << d->name().toStdString();
    // Invoices and persons are not among the connected datasets. They stay closed after connecting
    // and are opened only on demand.
    EXPECT_FALSE(source.emsInvoices.isOpen());
    EXPECT_FALSE(source.emsPersons.isOpen());

    // Counts a demo table's rows through the admin session. The table name is pasted into the SQL
    // text.
    const auto count = [&](const char* table) {
        return admin.query(QStringLiteral("SELECT COUNT(*) FROM ") + QLatin1String(table)).toInt(0, 0);
    };
    EXPECT_EQ(source.emsProgramme.recordCount(), count("programme"));
    EXPECT_EQ(source.emsPartner.recordCount(), count("partner"));
    // Opening the invoices reads them from the server on request, after the connection has already
    // checked their fields.
    source.emsInvoices.open();
    EXPECT_EQ(source.emsInvoices.recordCount(), count("invoice"));
    // Programme values come from the dataset's current row, the first one after opening.
    EXPECT_EQ(source.emsProgramme.asString(QStringLiteral("projectid_prefix")), QStringLiteral("HUSK"));
    EXPECT_EQ(source.emsProgramme.asDate(QStringLiteral("eligible_from")), QDate(2014, 1, 1));
    EXPECT_TRUE(source.emsProgramme.asBoolean(QStringLiteral("allowprivate")));

    // The persons dataset is switched on and off on its own, independently of the connection tick.
    source.setPersonsOpen(true);
    EXPECT_EQ(source.emsPersons.recordCount(), count("persons"));
    source.setPersonsOpen(false);
    EXPECT_FALSE(source.emsPersons.isOpen());

    // Persons is opened just before unticking, to show that reconnecting does not remember it was
    // open.
    source.setPersonsOpen(true);
    source.switchConnection(demoGroup(), false);
    // Unticking closes every connected dataset and also drops its rows, so rowCount falls to zero
    // rather than keeping stale data.
    for (EmsDataset* d : source.connectedDatasets()) {
        EXPECT_FALSE(d->isOpen());
        EXPECT_EQ(d->rowCount(), 0);
    }
    EXPECT_FALSE(source.emsInvoices.isOpen());
    EXPECT_FALSE(source.emsPersons.isOpen()); // closed with the connection, not reopened
    EXPECT_FALSE(source.emcConnection.isConnected());
}

// Every budget row counts once, also on the axis with two thematic objectives, and a project with
// only zero lines, or on an axis without objective, is left out.
TEST_F(EmsSourceTest, ProjectStatementSumsEachBudgetRowOnce) {
    connect();
    // The source's statement must give exactly the same project ids and rounded totals as the
    // independent query.
    const std::map<int, double> expected = budgetTotals();
    EXPECT_EQ(projectTotals(), expected);
    EXPECT_FALSE(expected.contains(111)) << "only zero budget lines";
    EXPECT_FALSE(expected.contains(113)) << "axis without thematic objective";
    ASSERT_TRUE(expected.contains(103)) << "the axis with two thematic objectives";

    // locate moves the project cursor to the row, so the following reads come from project 103.
    ASSERT_TRUE(source.emsProject.locate(QStringLiteral("projectid"), 103));
    EXPECT_EQ(source.emsProject.asInteger(QStringLiteral("tocode_id")), 8); // the lowest of 9 and 8

    // ERDF is each line's total times the partner's cofinancing rate over 100, summed and rounded.
    // For example, a 1000.00 line at a rate of 85 adds 850.00.
    const db::Result erdf = admin.query(
        QStringLiteral("SELECT ROUND(SUM(budget.total * partner.cofinancingrate / 100), 2) FROM budget "
                       "JOIN partner ON partner.id = budget.partner_id WHERE budget.total <> 0 AND "
                       "budget.project_id = 103"));
    EXPECT_DOUBLE_EQ(source.emsProject.asFloat(QStringLiteral("ERDF")), erdf.toDouble(0, 0));
}

TEST_F(EmsSourceTest, ProjectRowsCarryTheirConstantsAndBalancedAmounts) {
    connect();
    // p is a reference, so the loop below moves the source's own project cursor.
    EmsDataset& p = source.emsProject;
    ASSERT_GT(p.recordCount(), 0);
    int rows = 0;
    // rows is counted in the loop's step along with next, so it ends as the number of rows walked
    // and can be checked against recordCount.
    for (p.first(); !p.eof(); p.next(), ++rows) {
        SCOPED_TRACE(p.asString(QStringLiteral("acronym")).toStdString());
        // ERDF and Other split the total, so their sum must match it within a thousandth, allowing
        // for rounding.
        EXPECT_NEAR(p.asFloat(QStringLiteral("ERDF")) + p.asFloat(QStringLiteral("Other")),
                    p.asFloat(QStringLiteral("total")), 0.001);
        EXPECT_EQ(p.asInt64(QStringLiteral("turnover")), 0);
        EXPECT_EQ(p.asInt64(QStringLiteral("Employees")), 0);
        EXPECT_EQ(p.asInt64(QStringLiteral("Income")), 0);
        EXPECT_EQ(p.asString(QStringLiteral("DG")), QStringLiteral("DG_REGIO"));
        EXPECT_EQ(p.asString(QStringLiteral("PT")), QStringLiteral("9"));
        // projectid is OriginalProjectid plus 100; for example, project 105 has original id 5.
        EXPECT_EQ(p.asInteger(QStringLiteral("projectid")) - 100,
                  p.asInteger(QStringLiteral("OriginalProjectid")));
    }
    EXPECT_EQ(rows, p.recordCount());
    EXPECT_TRUE(p.eof());
    // Calling next at eof is allowed and does not throw or wrap around to the first row.
    p.next(); // past the end stays at the end
    EXPECT_TRUE(p.eof());
}

TEST_F(EmsSourceTest, StatusConditionLimitsTheProjectsAndLeavesOutTestProjects) {
    connect();
    const std::set<int> all = projectIds();
    EXPECT_TRUE(all.contains(110)) << "before any tick, test projects are listed";
    EXPECT_TRUE(all.contains(108)) << "before any tick, every status is listed";

    // statusCondition turns the ticks into condition text. setStatusCondition re-runs the project
    // statement at once while connected, which is why the dataset is open straight after.
    source.setStatusCondition(statusCondition(defaultStatusTicks()));
    EXPECT_TRUE(source.emsProject.isOpen());
    std::set<int> expected;
    // The expected set uses six statuses. COALESCE makes a missing test flag count as not a test
    // project, which is why project 106, with a NULL flag, stays in.
    for (const auto& [id, total] : budgetTotals(
             QStringLiteral("project.projectstatus IN ('APPROVED', 'STARTUP', 'CONTRACTED', 'CR_ACCEPTED', "
                            "'CR_IN_PROCESS', 'CR_DONE') AND NOT COALESCE(project.test, 0)")))
        expected.insert(id);
    EXPECT_EQ(projectIds(), expected);
    EXPECT_TRUE(expected.contains(106)) << "a project without test flag stays";
    EXPECT_FALSE(expected.contains(110));

    // The braces value-initialise the ticks so every entry is false; ticking entry 15 alone leaves
    // project 114 as the only match.
    StatusTicks onlyCr{};
    onlyCr[15] = true;
    source.setStatusCondition(statusCondition(onlyCr));
    EXPECT_EQ(projectIds(), std::set<int>{114});

    // With no tick at all, the statement returns no projects. AemsPartner follows the current
    // project, so it is empty too.
    source.setStatusCondition(statusCondition(StatusTicks{}));
    EXPECT_EQ(source.emsProject.recordCount(), 0);
    EXPECT_TRUE(source.emsProject.eof());
    EXPECT_EQ(source.AemsPartner.recordCount(), 0);

    // The condition stays across disconnecting and connecting again.
    source.setStatusCondition(statusCondition(onlyCr));
    // Unticking closes the datasets. Setting a condition while closed only stores it and opens
    // nothing.
    source.switchConnection(demoGroup(), false);
    source.setStatusCondition(statusCondition(defaultStatusTicks())); // stored while closed
    EXPECT_FALSE(source.emsProject.isOpen());
    // Reconnecting runs the statement with the stored default condition, not with the onlyCr
    // condition that was in force before unticking.
    connect();
    EXPECT_EQ(projectIds(), expected);
    // Invoices are never limited by it.
    source.emsInvoices.open();
    EXPECT_EQ(source.emsInvoices.recordCount(),
              admin.query(QStringLiteral("SELECT COUNT(*) FROM invoice")).toInt(0, 0));
}

TEST_F(EmsSourceTest, FailingRerunPutsThePreviousConditionBack) {
    connect();
    const QString good = statusCondition(defaultStatusTicks());
    source.setStatusCondition(good);
    const std::set<int> selected = projectIds();

    // errorOf catches the thrown error and returns its message. The server's text about the
    // unknown column reaches the caller.
    EXPECT_TRUE(errorOf([&] {
                    source.setStatusCondition(QStringLiteral("no_such_column = 1"));
                }).contains(QStringLiteral("Unknown column 'no_such_column'")));
    // After a failed re-run, the previous condition is put back, but the project dataset is left
    // closed; open() runs the statement again with the good condition.
    EXPECT_EQ(source.statusCondition(), good);
    EXPECT_FALSE(source.emsProject.isOpen());
    source.emsProject.open();
    EXPECT_EQ(projectIds(), selected);

    // The server ends the session: the re-run fails with the client's message.
    const int id = source.emcConnection.connect().query(QStringLiteral("SELECT CONNECTION_ID()")).toInt(0, 0);
    admin.execute(QStringLiteral("KILL %1").arg(id));
    // With its session gone, the re-run throws a non-empty message and the stored condition is
    // again left as it was.
    EXPECT_FALSE(errorOf([&] { source.setStatusCondition(statusCondition(StatusTicks{})); }).isEmpty());
    EXPECT_EQ(source.statusCondition(), good);
    // Unticking and ticking again reconnects.
    source.switchConnection(demoGroup(), false);
    connect();
    EXPECT_EQ(projectIds(), selected);
}

TEST_F(EmsSourceTest, APortThatIsNoIntegerStopsAfterTheServer) {
    connect();
    // The settings are copied before the failing switch, so they can be compared field by field
    // afterwards.
    const db::ConnectionSettings before = source.emcConnection.settings;
    // The three ports are a letter inside digits, an empty text and a leading space. Each must be
    // refused; none is trimmed or defaulted.
    for (const QString& port : {QStringLiteral("33o6"), QString(), QStringLiteral(" 3306")}) {
        ConnectionGroup g;
        g.server = QStringLiteral("ems.example.org");
        g.port = port;
        g.user = QStringLiteral("someone");
        g.password = QStringLiteral("other");
        g.database = QStringLiteral("ems_hu");
        // The message quotes the port exactly as typed, for example "'33o6' is not a valid integer
        // value".
        EXPECT_EQ(errorOf([&] { source.switchConnection(g, true); }),
                  QStringLiteral("'%1' is not a valid integer value").arg(port));
        const db::ConnectionSettings& now = source.emcConnection.settings;
        // The settings are taken over in order and stop at the port. The new host is already
        // stored, while port, user, password and database keep their earlier values.
        EXPECT_EQ(now.host, g.server);
        EXPECT_EQ(now.port, before.port);
        EXPECT_EQ(now.user, before.user);
        EXPECT_EQ(now.password, before.password);
        EXPECT_EQ(now.database, before.database);
        // The earlier working connection is dropped, and every dataset is closed even though the
        // new settings were never used.
        EXPECT_FALSE(source.emcConnection.isConnected());
        for (EmsDataset* d : source.connectedDatasets())
            EXPECT_FALSE(d->isOpen());
    }
}

TEST_F(EmsSourceTest, WrongPasswordFailsWithoutNamingItAndOpensNothing) {
    ConnectionGroup g = demoGroup();
    g.password = QStringLiteral("s3cret-Passw0rd");
    // The server refuses the login, and the error is caught as text so its content can be checked.
    const QString message = errorOf([&] { connect(g); });
    EXPECT_TRUE(message.contains(QStringLiteral("Access denied"))) << message.toStdString();
    // The message must not carry the password that was tried.
    EXPECT_FALSE(message.contains(g.password));
    for (EmsDataset* d : source.connectedDatasets())
        EXPECT_FALSE(d->isOpen());
    // Unticking and ticking again with the right settings retries.
    source.switchConnection(g, false);
    connect();
    EXPECT_TRUE(source.AemsPartner.isOpen());
}

TEST_F(EmsSourceTest, PartnersFollowTheCurrentProject) {
    connect();
    EmsDataset& project = source.emsProject;
    EmsDataset& partners = source.AemsPartner;
    std::map<int, int> partnersPerProject;
    // The full partner dataset is counted per project to give the expected size of each project's
    // partner list.
    for (source.emsPartner.first(); !source.emsPartner.eof(); source.emsPartner.next())
        ++partnersPerProject[source.emsPartner.asInteger(QStringLiteral("project_id"))];

    int walked = 0;
    for (project.first(); !project.eof(); project.next()) {
        const int id = project.asInteger(QStringLiteral("projectid"));
        // operator[] gives 0 for a project with no partners, so such a project must show an empty
        // AemsPartner.
        EXPECT_EQ(partners.recordCount(), partnersPerProject[id]) << id;
        // walked counts every partner row visited, proving the loop did look at partners and did
        // not pass on empty sets alone.
        for (partners.first(); !partners.eof(); partners.next(), ++walked)
            EXPECT_EQ(partners.asInteger(QStringLiteral("project_id")), id);
    }
    EXPECT_GT(walked, 0);

    // Moving the project cursor with locate, not only with first and next, also makes the partners
    // follow.
    ASSERT_TRUE(project.locate(QStringLiteral("projectid"), 103));
    partners.first();
    EXPECT_EQ(partners.asInteger(QStringLiteral("project_id")), 103);
    EXPECT_EQ(partners.recordCount(), 4);
    // Rows in the server's order, with every script intact.
    QStringList names;
    // Names are collected in the dataset's order, so the last one is the row the server returned
    // last. The Cyrillic text checks that non-Latin characters survive reading.
    for (partners.first(); !partners.eof(); partners.next())
        names << partners.asString(QStringLiteral("name"));
    EXPECT_EQ(names.last(), QStringLiteral("Универзитет у Новом Саду"));

    // Closing the master leaves the detail dataset open but with no rows, since there is no
    // current project to follow.
    project.close();
    EXPECT_TRUE(partners.isOpen());
    EXPECT_EQ(partners.recordCount(), 0);
}

TEST_F(EmsSourceTest, LeadPartnerFilterComparesExactly) {
    connect();
    EmsDataset& project = source.emsProject;
    EmsDataset& partners = source.AemsPartner;
    // Sets a filter, switches it on, collects role plus id for each row kept, and then clears and
    // switches off the filter, so each call starts from an unfiltered list.
    const auto rolesWith = [&](const char* filter) {
        partners.setFilter(QLatin1String(filter));
        partners.setFiltered(true);
        QStringList ids;
        for (partners.first(); !partners.eof(); partners.next())
            ids << partners.asString(QStringLiteral("role")) + partners.asString(QStringLiteral("id"));
        partners.setFilter(QString());
        partners.setFiltered(false);
        return ids;
    };
    ASSERT_TRUE(project.locate(QStringLiteral("projectid"), 106));
    // Project 106 has three partners, two of them with role LP.
    EXPECT_EQ(rolesWith("role='LP'"), (QStringList{QStringLiteral("LP17"), QStringLiteral("LP18")}));
    EXPECT_EQ(partners.recordCount(), 3) << "the filter is lifted again";
    ASSERT_TRUE(project.locate(QStringLiteral("projectid"), 107));
    EXPECT_TRUE(rolesWith("role='LP'").isEmpty());
    ASSERT_TRUE(project.locate(QStringLiteral("projectid"), 103));
    EXPECT_EQ(rolesWith("role='PP'"), (QStringList{QStringLiteral("PP8"), QStringLiteral("PP10")}));
    // Text compares exactly: 'pp' finds only the row whose role is stored in lower case, and 'PP'
    // does not find it.
    EXPECT_EQ(rolesWith("role = 'pp'"), QStringList{QStringLiteral("pp9")});
    // The id field is numeric, so the quoted value is compared as a number; '09' equals 9.
    EXPECT_EQ(rolesWith("id='9'"), QStringList{QStringLiteral("pp9")}); // numbers compare as numbers
    EXPECT_EQ(rolesWith("id='09'"), QStringList{QStringLiteral("pp9")});

    // A filter that is switched on stays on when the project changes.
    partners.setFilter(QStringLiteral("role='LP'"));
    partners.setFiltered(true);
    // The filter stays switched on while the project changes, so the new partner list is filtered
    // as soon as it is read.
    ASSERT_TRUE(project.locate(QStringLiteral("projectid"), 101));
    EXPECT_EQ(partners.recordCount(), 1);
    EXPECT_EQ(partners.asInteger(QStringLiteral("id")), 1);
    // Only the field='value' form is accepted. LIKE and an unknown field name both throw Error.
    EXPECT_THROW(partners.setFilter(QStringLiteral("role LIKE 'L%'")), Error);
    EXPECT_THROW(partners.setFilter(QStringLiteral("nope='x'")), Error);
}

// The filter grammar staging tables share: a doubled quote stands for one quote in the value, numbers
// compare as numbers, a row without a value is never kept, and any other form is refused.
TEST_F(EmsSourceTest, FilterReadsDoubledQuotesAndRefusesOtherForms) {
    // Makes a dataset by hand, with two declared fields, a statement built by a lambda and a
    // connection holding only server settings. The staging filter can then be tested without the
    // demo tables.
    static constexpr EmsField fields[] = {{"id", db::ValueType::LargeInt}, {"name", db::ValueType::Text}};
    EmsConnection connection;
    connection.settings = test::testServerTcp();
    EmsDataset names(
        QStringLiteral("names"), fields,
        [] {
            // Five rows: O'Brien, OBrien, a lone quote, a NULL name and an empty name, each keyed
            // by id 1 to 5.
            return QStringLiteral("SELECT 1 AS id, 'O''Brien' AS name UNION ALL SELECT 2, 'OBrien' "
                                  "UNION ALL SELECT 3, '''' UNION ALL SELECT 4, NULL UNION ALL SELECT 5, ''");
        },
        connection);
    names.open();
    // Filtering is switched on once. After that, each setFilter in kept takes effect at once,
    // without switching it on again.
    names.setFiltered(true);
    const auto kept = [&](const char* filter) {
        names.setFilter(QString::fromUtf8(filter));
        QList<int> ids;
        for (names.first(); !names.eof(); names.next())
            ids << names.asInteger(QStringLiteral("id"));
        return ids;
    };
    // Inside the quotes, a doubled quote stands for one quote, so this matches O'Brien only and
    // not OBrien.
    EXPECT_EQ(kept("name='O''Brien'"), QList<int>{1});
    EXPECT_EQ(kept("name = 'OBrien'"), QList<int>{2});
    // Four quotes are a quoted value holding one quote character, which is row 3's name.
    EXPECT_EQ(kept("name=''''"), QList<int>{3});
    EXPECT_EQ(kept("name=''"), QList<int>{5}) << "an empty text, not a missing one";
    // The field name matches regardless of case. '04' is read as the number 4, so row 4 is kept
    // even though its name is NULL.
    EXPECT_EQ(kept("ID='04'"), QList<int>{4});
    // A value that is no number matches no row of a numeric field; it is not refused.
    EXPECT_EQ(kept("id='x'"), QList<int>{});
    // An empty filter keeps every row, even with filtering switched on.
    EXPECT_EQ(kept(""), (QList<int>{1, 2, 3, 4, 5}));
    // A valid filter is set first, so each refusal below can be shown to leave it and its single
    // matching row in place.
    names.setFilter(QStringLiteral("name='OBrien'"));
    for (const char* wrong :
         {"name='O'Brien'", "name=O", "name LIKE 'O%'", "name='a' AND id='1'", "nope='x'"}) {
        EXPECT_THROW(names.setFilter(QString::fromUtf8(wrong)), Error) << wrong;
        EXPECT_EQ(names.filter(), QStringLiteral("name='OBrien'"))
            << "a refused filter leaves the one before";
        EXPECT_EQ(names.recordCount(), 1);
    }
}

TEST_F(EmsSourceTest, LocateFindsTheFirstRowOrLeavesTheCursor) {
    connect();
    EmsDataset& p = source.emsProject;
    // The field name is matched regardless of case; the value is compared with the integer column.
    ASSERT_TRUE(p.locate(QStringLiteral("ProjectID"), 105));
    EXPECT_EQ(p.asInteger(QStringLiteral("OriginalProjectid")), 5);
    const int row = p.currentRow();
    // Project 111 is not in the statement's result, and a text that is no number cannot match an
    // integer field. Both misses leave the cursor where it was.
    EXPECT_FALSE(p.locate(QStringLiteral("projectid"), 111));
    EXPECT_FALSE(p.locate(QStringLiteral("projectid"), QStringLiteral("not a number")));
    EXPECT_EQ(p.currentRow(), row);
    EXPECT_TRUE(p.locate(QStringLiteral("acronym"), QStringLiteral("DanubeBike")));
    EXPECT_EQ(p.asInteger(QStringLiteral("projectid")), 102);
    // Text values are compared case-sensitively in locate, as in the filter.
    EXPECT_FALSE(p.locate(QStringLiteral("acronym"), QStringLiteral("danubebike")));

    // Duplicates: the first row from the top wins.
    EmsDataset& invoices = source.emsInvoices;
    invoices.open();
    ASSERT_TRUE(invoices.locate(QStringLiteral("project_id"), 101));
    const int firstRow = invoices.currentRow();
    // Walks from the top to the first row of project 101 by hand. The ASSERT above guarantees such
    // a row exists, so the empty loop stops.
    for (invoices.first(); invoices.asInteger(QStringLiteral("project_id")) != 101; invoices.next()) {
    }
    EXPECT_EQ(invoices.currentRow(), firstRow);
}

TEST_F(EmsSourceTest, NullsReadAsEmptyValuesAndStayDistinct) {
    connect();
    EmsDataset& p = source.emsProject;
    ASSERT_TRUE(p.locate(QStringLiteral("projectid"), 105));
    // A NULL date reads as an invalid QDate, and isNull keeps it apart from any real date.
    EXPECT_TRUE(p.isNull(QStringLiteral("enddate")));
    EXPECT_FALSE(p.asDate(QStringLiteral("enddate")).isValid());
    EXPECT_FALSE(p.isNull(QStringLiteral("startdate")));
    EXPECT_EQ(p.asDate(QStringLiteral("startdate")), QDate(2017, 9, 1));
    ASSERT_TRUE(p.locate(QStringLiteral("projectid"), 106));
    // A NULL flag reads as false, but isNull still reports that it was missing.
    EXPECT_TRUE(p.isNull(QStringLiteral("test")));
    EXPECT_FALSE(p.asBoolean(QStringLiteral("test")));

    EmsDataset& invoices = source.emsInvoices;
    invoices.open();
    ASSERT_TRUE(invoices.locate(QStringLiteral("id"), 29));
    EXPECT_TRUE(invoices.isNull(QStringLiteral("declaredamountineur")));
    // A NULL amount reads as 0.0 and as an empty string. Only isNull tells it from a stored zero.
    EXPECT_EQ(invoices.asFloat(QStringLiteral("declaredamountineur")), 0.0);
    EXPECT_EQ(invoices.asString(QStringLiteral("declaredamountineur")), QString());
    ASSERT_TRUE(invoices.locate(QStringLiteral("id"), 31));
    EXPECT_TRUE(invoices.isNull(QStringLiteral("description1")));
    EXPECT_FALSE(invoices.isNull(QStringLiteral("declaredamountineur")));
    // The invoice's projectid is derived the same way as the project's, project_id minus 100.
    EXPECT_EQ(invoices.asInteger(QStringLiteral("projectid")),
              invoices.asInteger(QStringLiteral("project_id")) - 100);
    EmsDataset& partner = source.emsPartner;
    ASSERT_TRUE(partner.locate(QStringLiteral("id"), 13));
    EXPECT_TRUE(partner.isNull(QStringLiteral("contact_name")));
    EXPECT_EQ(partner.asString(QStringLiteral("contact_name")), QString());
    // Partner 16 has an empty but non-NULL name. asString gives the same empty text as for the
    // NULL in partner 13; only isNull differs.
    ASSERT_TRUE(partner.locate(QStringLiteral("id"), 16));
    EXPECT_FALSE(partner.isNull(QStringLiteral("legalrep_name")));
    EXPECT_EQ(partner.asString(QStringLiteral("legalrep_name")), QString());
}

TEST_F(EmsSourceTest, ClosedAndReadOnlyDatasetsRefuse) {
    EmsDataset& p = source.emsProject;
    // Errors on a closed dataset start with the dataset's name, followed by a fixed message.
    const QString closed = QStringLiteral("emsProject: Cannot perform this operation on a closed dataset");
    EXPECT_EQ(errorOf([&] { p.first(); }), closed);
    EXPECT_EQ(errorOf([&] { p.next(); }), closed);
    EXPECT_EQ(errorOf([&] { p.asString(QStringLiteral("acronym")); }), closed);
    EXPECT_EQ(errorOf([&] { p.locate(QStringLiteral("projectid"), 101); }), closed);
    // recordCount on a closed dataset returns 0 instead of throwing, unlike first, next, field
    // reads and locate.
    EXPECT_EQ(p.recordCount(), 0);
    EXPECT_EQ(errorOf([&] { source.AemsPartner.first(); }),
              QStringLiteral("AemsPartner: Cannot perform this operation on a closed dataset"));

    connect();
    // Asking for an unknown field throws an error naming the dataset and the field.
    EXPECT_EQ(errorOf([&] { p.asString(QStringLiteral("nope")); }),
              QStringLiteral("emsProject: Field 'nope' not found"));
    const QString readOnly = QStringLiteral("emsProject: Cannot modify a read-only dataset");
    // Every write path throws the same read-only error.
    EXPECT_EQ(errorOf([&] { p.insert(); }), readOnly);
    EXPECT_EQ(errorOf([&] { p.edit(); }), readOnly);
    EXPECT_EQ(errorOf([&] { p.remove(); }), readOnly);
    EXPECT_EQ(errorOf([&] { p.setValue(0, 1); }), readOnly);
    // The model-style setData does not throw; it returns false and leaves the row unchanged.
    EXPECT_FALSE(p.setData(p.index(0, 0), 5));
}

// A scratch copy of the demo tables, changed to show how opening checks the fields.
class EmsScratchTest : public EmsSourceTest {
protected:
    // The process id in the name keeps concurrent test processes on the same server from using the
    // same scratch database.
    static inline const QString scratch =
        QStringLiteral("ems_scratch_%1").arg(QCoreApplication::applicationPid());

    // Every table the source reads, copied so a test can alter one without touching the demo
    // database.
    static constexpr const char* tables[] = {
        "programme", "project",    "partner", "priority_axis", "themative_objective",
        "budget",    "budgetline", "invoice", "persons"};

    void SetUp() override {
        EmsSourceTest::SetUp();
        // A scratch database left by an earlier run is dropped first, and utf8mb4 holds the
        // multi-script texts the tests write.
        admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + scratch);
        admin.execute(QStringLiteral("CREATE DATABASE ") + scratch +
                      QStringLiteral(" CHARACTER SET utf8mb4"));
        for (const char* table : tables)
            copy(QLatin1String(table));
    }
    // (Re)makes the scratch table as a copy of the demo's.
    void copy(const QString& table) {
        // CREATE TABLE LIKE copies the structure and indexes, and the INSERT copies the rows.
        // Calling it again undoes an earlier alter.
        const QString name = scratch + QLatin1Char('.') + table;
        admin.execute(QStringLiteral("DROP TABLE IF EXISTS ") + name);
        admin.execute(QStringLiteral("CREATE TABLE %1 LIKE ems_demo.%2").arg(name, table));
        admin.execute(QStringLiteral("INSERT INTO %1 SELECT * FROM ems_demo.%2").arg(name, table));
    }
    // Drops the scratch database after each test, whatever the test changed.
    void TearDown() override { admin.execute(QStringLiteral("DROP DATABASE IF EXISTS ") + scratch); }
    void alter(const QString& change) {
        // Matches the one projectstatus change among the type cases. The values are cleared first,
        // so the ALTER to a numeric type does not stop on them.
        if (change.startsWith(QStringLiteral("project MODIFY projectstatus"))) // its texts are no numbers
            admin.execute(QStringLiteral("UPDATE %1.project SET projectstatus = NULL").arg(scratch));
        admin.execute(QStringLiteral("ALTER TABLE %1.%2").arg(scratch, change));
    }
};

TEST_F(EmsScratchTest, AMissingColumnStopsTheOpeningsAtThatDataset) {
    alter(QStringLiteral("partner DROP COLUMN curreny"));
    // The datasets open in a fixed order. The first one whose field check fails stops the rest,
    // and its message names that dataset and the missing column.
    EXPECT_EQ(errorOf([&] { connect(demoGroup(scratch)); }),
              QStringLiteral("emsPartner: Field 'curreny' not found"));
    // Datasets opened before the failure stay open; the failing one and all after it stay closed.
    EXPECT_TRUE(source.emsProgramme.isOpen());
    EXPECT_TRUE(source.emsProject.isOpen());
    EXPECT_FALSE(source.emsPartner.isOpen());
    EXPECT_FALSE(source.AemsPartner.isOpen());
    EXPECT_FALSE(source.emsInvoices.isOpen());

    // The invoices are checked on connecting, though not read.
    source.switchConnection(demoGroup(scratch), false);
    // partner is restored from the demo first, so this time only the invoices check fails.
    copy(QStringLiteral("partner"));
    alter(QStringLiteral("invoice DROP COLUMN cost_type"));
    EXPECT_EQ(errorOf([&] { connect(demoGroup(scratch)); }),
              QStringLiteral("emsInvoices: Field 'cost_type' not found"));
    // AemsPartner opens before the invoices are checked, so it stays open even though the connect
    // as a whole throws.
    EXPECT_TRUE(source.AemsPartner.isOpen());
    EXPECT_FALSE(source.emsInvoices.isOpen());
}

TEST_F(EmsScratchTest, AColumnOfAnotherTypeIsAMismatch) {
    struct Case {
        QString change;
        QString message;
    };
    // Each case changes one column's type and expects the message naming the dataset, the field,
    // the expected type and the server's type. For projectstatus, the message names the dataset's
    // field 'status', not the column.
    const Case cases[] = {
        {QStringLiteral("programme MODIFY first_year VARCHAR(4)"),
         QStringLiteral(
             "emsProgramme: Type mismatch for field 'first_year', expecting: Integer actual: VARCHAR")},
        {QStringLiteral("programme MODIFY allowprivate TINYINT"),
         QStringLiteral(
             "emsProgramme: Type mismatch for field 'allowprivate', expecting: Boolean actual: TINYINT")},
        {QStringLiteral("programme MODIFY eligible_to DATETIME"),
         QStringLiteral(
             "emsProgramme: Type mismatch for field 'eligible_to', expecting: Date actual: DATETIME")},
        {QStringLiteral("project MODIFY projectstatus INT"),
         QStringLiteral("emsProject: Type mismatch for field 'status', expecting: WideString actual: INT")},
        {QStringLiteral("project MODIFY test INT"),
         QStringLiteral("emsProject: Type mismatch for field 'test', expecting: Boolean actual: INT")},
        {QStringLiteral("invoice MODIFY ec_requestdate DATE"),
         QStringLiteral(
             "emsInvoices: Type mismatch for field 'ec_requestdate', expecting: DateTime actual: DATE")},
    };
    for (const Case& c : cases) {
        alter(c.change);
        EXPECT_EQ(errorOf([&] { connect(demoGroup(scratch)); }), c.message);
        // The text before the first colon is the dataset's name, for example "emsProgramme", used
        // to find the dataset that must be closed.
        const QString failed = c.message.section(QLatin1Char(':'), 0, 0);
        for (EmsDataset* d : source.connectedDatasets())
            if (d->name() == failed) {
                EXPECT_FALSE(d->isOpen()) << failed.toStdString();
            }
        // Unticks before restoring, so the next case starts from a closed source.
        source.switchConnection(demoGroup(scratch), false);
        // The first word of the change is the table name, and copying it from the demo undoes this
        // case's alter before the next one.
        copy(c.change.section(QLatin1Char(' '), 0, 0));
    }
}

TEST_F(EmsScratchTest, TextsAreCutToTheirDeclaredWidth) {
    // The column is widened to 40 so the server keeps the whole 22-character value; any cut must
    // then come from the dataset.
    alter(QStringLiteral("programme MODIFY CCI VARCHAR(40)"));
    admin.execute(QStringLiteral("UPDATE %1.programme SET CCI = 'ŐŰÁÉČŠŽĽŤŇĎЂЉЊЋЏABCDEF'").arg(scratch));
    connect(demoGroup(scratch));
    // Only the first 15 characters come back, the value cut to the width the dataset declares for
    // CCI.
    EXPECT_EQ(source.emsProgramme.asString(QStringLiteral("CCI")), QStringLiteral("ŐŰÁÉČŠŽĽŤŇĎЂЉЊЋ"));
}

TEST_F(EmsScratchTest, TheStatementRunsWhereTheServerWantsFullGroupBy) {
    // A session takes the server's mode when it starts: make the two sessions of this test under a strict
    // mode, and put the server's mode back at once.
    const QString serverMode = admin.query(QStringLiteral("SELECT @@GLOBAL.sql_mode")).toText(0, 0);
    // restore puts the global mode back. It is called straight after the two sessions start, and
    // also on failure, so other sessions never inherit the strict mode.
    const auto restore = [&] { admin.execute(QStringLiteral("SET GLOBAL sql_mode = '%1'").arg(serverMode)); };
    admin.execute(QStringLiteral("SET GLOBAL sql_mode = 'ONLY_FULL_GROUP_BY,STRICT_TRANS_TABLES'"));
    db::Connection strict;
    try {
        strict.open(test::testServer(scratch));
        // Both sessions start while the global mode is strict, so each takes that mode when it
        // opens.
        connect(demoGroup(scratch));
    } catch (...) {
        restore();
        throw;
    }
    restore();
    // A plain session under ONLY_FULL_GROUP_BY rejects the project statement with no condition,
    // which shows the mode really was in force.
    EXPECT_THROW(strict.query(schema::projectStatement(QString())), Error) << "the server is not strict";
    // The source still runs the statement and gets one row per project, because its own session
    // mode differs from the server's.
    EXPECT_EQ(source.emsProject.recordCount(), static_cast<int>(budgetTotals().size()));
    const QString mode =
        source.emcConnection.connect().query(QStringLiteral("SELECT @@SESSION.sql_mode")).toText(0, 0);
    // The source's session keeps STRICT_TRANS_TABLES but has no ONLY_FULL_GROUP_BY.
    EXPECT_EQ(mode, QStringLiteral("STRICT_TRANS_TABLES"));
}

// An index on the invoices' project column lets the server read them in project order; the statement asks
// for invoice order, so the same database always gives the same rows in the same order.
TEST_F(EmsScratchTest, InvoicesComeInInvoiceOrderWhateverTheIndexes) {
    alter(QStringLiteral("invoice ADD INDEX by_project (project_id)"));
    // ANALYZE refreshes the statistics so the optimiser may actually choose the new index.
    admin.execute(QStringLiteral("ANALYZE TABLE %1.invoice").arg(scratch));
    connect(demoGroup(scratch));
    std::vector<int> ids;
    EmsDataset& invoices = source.emsInvoices;
    invoices.open();
    // valueAt reads by row index without moving the cursor, giving the ids in the order the
    // dataset holds them.
    for (int r = 0; r < invoices.recordCount(); ++r)
        ids.push_back(invoices.valueAt(r, invoices.fieldIndex(QStringLiteral("id"))).toInt());
    ASSERT_GT(ids.size(), 1u);
    // Ascending ids show that the rows come in invoice order, not in the order of project_id that
    // the index would give.
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
}

} // namespace
