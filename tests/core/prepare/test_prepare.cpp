// Preparation from a real eMS database: the code tables, the partner and person rules, the invoices, and
// all or nothing when it fails. Each case holds exactly the rows that show it, in a scratch database.

#include "Error.h"
#include "check/Check.h"
#include "data/DataF.h"
#include "db/Connection.h"
#include "ems/StatusFilter.h"
#include "exchange/XMLDocument.h"
#include "prepare/Export.h"
#include "prepare/Prepare.h"
#include "support/ScratchDb.h"
#include "support/TestDb.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;

// arachneStatus is case sensitive: only the upper-case ARCHIVED and ARCHIVED_SUBM give 2, so
// "archived" gives 1, as the empty status and SAVED do.
TEST(PrepareCodes, StatusEntityAndExpenseTables) {
    struct {
        const char16_t* status;
        int code;
    } statuses[] = {{u"SAVED", 1},      {u"CONTRACTED", 1}, {u"RECOMMENDED", 1}, {u"CR", 1},
                    {u"", 1},           {u"archived", 1},   {u"ARCHIVED", 2},    {u"ARCHIVED_SUBM", 2},
                    {u"INELIGIBLE", 3}, {u"REJECTED", 3},   {u"DELETED", 3}};
    for (const auto& c : statuses)
        EXPECT_EQ(arachneStatus(QString::fromUtf16(c.status)), c.code);
    // Legal status 1 becomes entity type 14 and 2 becomes 13; every other value tried, including 0
    // and a negative one, becomes 0.
    const std::pair<int, int> entities[] = {{1, 14}, {2, 13}, {0, 0}, {3, 0}, {-1, 0}};
    for (auto [from, to] : entities)
        EXPECT_EQ(arachneEntityType(from), to) << from;
    // Several eMS types can share an Arachne type: 5 and 6 both give 3, and 7 and the out-of-range
    // 0 both give 9.
    const std::pair<int, int> expenses[] = {{1, 4}, {2, 1}, {3, 5}, {4, 8}, {5, 3}, {6, 3}, {7, 9}, {0, 9}};
    for (auto [from, to] : expenses)
        EXPECT_EQ(arachneExpenseType(from), to) << from;
}

namespace {

// Partner columns that the schema requires, with neutral values.
QString partner(int id, int project, const QString& role, int legalStatus, const QString& nuts,
                const QString& vat, const QString& legalFirst, const QString& legalLast,
                const QString& contactFirst, const QString& contactLast) {
    // The arg calls fill placeholders from the lowest up: id fills every %1, then role %2, project
    // %3, nuts %4 and legalStatus %5. The last call fills %6 to %10 at once. %10 is read as
    // placeholder ten, not as %1 followed by 0. Role, VAT and the four names are raw SQL, so each
    // must carry its own quotes or be NULL. The template quotes nuts itself.
    return QStringLiteral(
               "INSERT INTO partner (id, name, role, project_id, recovervat_id, cofinancingsource_id, "
               "nuts_id, legalstatus_id, typeofpartner_id, vatnumber, legalrep_name, legalrep_lastname, "
               "contact_name, contact_lastname, cofinancingrate, street, housenumber, postalcode, city) "
               "VALUES (%1, 'Partner %1', %2, %3, 'N', 'PUB', '%4', %5, 1, %6, %7, %8, %9, %10, 85, "
               "'Fő utca', '1/A', '3100', 'Salgótarján');\n")
        .arg(id)
        .arg(role)
        .arg(project)
        .arg(nuts)
        .arg(legalStatus)
        .arg(vat, legalFirst, legalLast, contactFirst, contactLast);
}

QString project(int id, const QString& status, const QString& start) {
    return QStringLiteral(
               "INSERT INTO project (id, projectid, acronym, title, projectstatus, test, `start`, `end`, "
               "priority_axis_priority_axis_id) VALUES (%1, %2, 'P%2', 'Title %2', %3, 0, %4, NULL, 1);\n"
               "INSERT INTO budget (project_id, partner_id, budgetline_id, total) VALUES (%1, %1 * 10 + 1, "
               "1, 100.00);\n")
        .arg(id)
        .arg(100 + id)
        .arg(status, start);
}

// The partner is project * 10 + 1, as in project(). The date is raw SQL, the payment date is
// fixed, and the progress report id 7 is what the invoice test reads back.
QString invoice(int id, int project, int budgetLine, const QString& date, double amount) {
    return QStringLiteral(
               "INSERT INTO invoice (id, invoicenumber, invoicedate, paymentdate, description1, "
               "declaredamountineur, currency_id, period_id, workpackage_id, project_id, partner_id, "
               "budgetline_id, user_id, partnerprogressreport_id) VALUES (%1, 'INV-%1', %2, '2018-01-31', "
               "NULL, %3, 'EUR', 1, 1, %4, %4 * 10 + 1, %5, 1, 7);\n")
        .arg(id)
        .arg(date)
        .arg(amount)
        .arg(project)
        .arg(budgetLine);
}

// One scratch database, filled once, serves every test of the suite. Each test builds its own
// TVantrelData and points it at the database, so prepared tables never carry over from one test to
// the next.
class Prepare : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Created once for the whole suite and deleted in TearDownTestSuite.
        db_ = new test::ScratchDb(QStringLiteral("prepare_cases"));
        QString sql = QStringLiteral(
            "INSERT INTO programme (id, CCI, abbreviation, projectid_prefix) VALUES (1, 'CCI1', 'PRG', "
            "'AB');\n"
            "INSERT INTO priority_axis (id, programme_id, code) VALUES (1, 1, 'PA1');\n"
            "INSERT INTO themative_objective (priority_axis_id, tocode_id) VALUES (1, 9), (1, 6);\n"
            "INSERT INTO budgetline (id, description) VALUES (1, 'Staff');\n");
        // Six projects, one for each status case. Only project 1 has a start date; the others have
        // NULL.
        sql += project(1, u"'CONTRACTED'"_qs, u"'2017-03-01'"_qs);
        sql += project(2, u"'CR'"_qs, u"NULL"_qs);
        sql += project(3, u"'ARCHIVED'"_qs, u"NULL"_qs);
        sql += project(4, u"'archived'"_qs, u"NULL"_qs);
        sql += project(5, u"'REJECTED'"_qs, u"NULL"_qs);
        sql += project(6, u"'SAVED'"_qs, u"NULL"_qs);
        // Project 1: two lead partners, a lower-case 'pp', a 'PP'; the person rules.
        sql += partner(11, 1, u"'LP'"_qs, 1, u"HU110"_qs, u"'HU 1234-5678/9'"_qs, u"' Anna '"_qs,
                       u"'Novak'"_qs, u"'Anna'"_qs, u"'Leeds'"_qs);
        // NUTS "H" has one character, so partner 12's country is just "H". Its VAT, with slash,
        // ampersand, pipe and backslash, cleans to SK2020123. The C++ literal puts two backslashes
        // into the SQL, and MySQL's string syntax reads them as one.
        sql += partner(12, 1, u"'LP'"_qs, 2, u"H"_qs, u"'SK/2020&1|2\\\\3'"_qs, u"'anna'"_qs, u"'NOVAK'"_qs,
                       u"'Ann'"_qs, u"'Lee'"_qs);
        // Partner 13's contact names are '' and ' ', both empty after trimming, so only its legal
        // representative Ann Lee becomes a person. The lower-case role 'pp' does not make it a
        // project partner.
        sql +=
            partner(13, 1, u"'pp'"_qs, 5, u""_qs, u"NULL"_qs, u"'Ann'"_qs, u"'Lee'"_qs, u"''"_qs, u"' '"_qs);
        // Partner 14 has no names, so it gives no person. Its exact role PP makes it the one
        // project partner of project 1.
        sql += partner(14, 1, u"'PP'"_qs, 5, u""_qs, u"NULL"_qs, u"''"_qs, u"''"_qs, u"NULL"_qs, u"NULL"_qs);
        // One PP partner each for projects 2 to 6, with an id matching their budget row. Their
        // NULL names add 2 × 5 = 10 skipped persons.
        for (int p = 2; p <= 6; ++p)
            sql += partner(p * 10 + 1, p, u"'PP'"_qs, 5, u"SK"_qs, u"NULL"_qs, u"NULL"_qs, u"NULL"_qs,
                           u"NULL"_qs, u"NULL"_qs);
        // Project id 101 is AB101, while 999 is a project that does not exist. The first row
        // spells Anna Novak in other cases and with a leading space.
        sql +=
            QStringLiteral("INSERT INTO persons (id, `function`, projectid, firstname, lastname) VALUES "
                           "(1, 'Financial manager', 101, 'ANNA', ' novak'), (2, 'Auditor', 999, 'Zoltán', "
                           "'Kovács');\n");
        // Invoice 1001 of project 1 has a NULL invoice date. 1002 belongs to the SAVED project 6
        // and 1003 to the CR project 2, so a filter on CONTRACTED leaves both out.
        sql += invoice(1001, 1, 1, u"NULL"_qs, 12.5);
        sql += invoice(1002, 6, 2, u"'2018-01-15'"_qs, 10);
        sql += invoice(1003, 2, 7, u"'2018-01-16'"_qs, 0.125);
        db_->run(sql);
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }

    // Only points the eMS source at the scratch database and marks it connected; the status
    // condition stays as TVantrelData starts it.
    void connect(TVantrelData& data) {
        data.ems.emcConnection.settings = db_->settings();
        data.ems.setConnected(true);
    }

    // A fixed header, so AHead's Author, MS and Date have known values.
    static PrepareHeader header() {
        PrepareHeader h;
        h.author = u"officer@example.org"_qs;
        h.country = u"HU"_qs;
        h.date = QDate(2026, 12, 1);
        return h;
    }

    // Owned by the fixture: created in SetUpTestSuite, deleted and nulled in TearDownTestSuite.
    static test::ScratchDb* db_;
};
test::ScratchDb* Prepare::db_ = nullptr;

} // namespace

// With the status condition TVantrelData starts with, all six projects are prepared, so no project
// and no invoice is left out.
TEST_F(Prepare, ProjectsPartnersAndEntities) {
    TVantrelData data;
    connect(data);
    const PrepareSummary s = prepareArachneData(data, header(), false);
    EXPECT_EQ(s.projects, 6);
    EXPECT_TRUE(s.invoicesLeftOut.empty());
    EXPECT_TRUE(s.projectsLeftOut.isEmpty());
    EXPECT_TRUE(s.cutTexts.isEmpty());
    // Partners without names give no person and are listed: 13's contact (' ', cleaned away), 14's
    // both, and both of each single partner of projects 2 to 6.
    ASSERT_EQ(s.personsSkipped.size(), 13);
    EXPECT_EQ(s.personsSkipped.mid(0, 3),
              (QStringList{u"Contact person of partner 13 (project AB101)"_qs,
                           u"Legal representative of partner 14 (project AB101)"_qs,
                           u"Contact person of partner 14 (project AB101)"_qs}));
    // Only the groups that count are reported, and the invoices' always.
    EXPECT_EQ(prepareReportText(prepareReport(s), false),
              u"Invoices left out (projects not selected): 0\nPersons skipped (no names): 13"_qs);

    data.AHead.first();
    // Source and Authority are built from the programme abbreviation PRG.
    EXPECT_EQ(data.AHead.asString(u"Source"_qs), u"PRG, eMS InfoSystem"_qs);
    EXPECT_EQ(data.AHead.asString(u"Authority"_qs), u"Managing Authority of PRG"_qs);
    EXPECT_EQ(data.AHead.asString(u"Date"_qs), u"2026-12-01"_qs);
    EXPECT_EQ(data.AHead.asString(u"Currency"_qs), u"EUR"_qs);

    // The codes follow arachneStatus: ARCHIVED (AB103) gives 2, the lower-case archived (AB104)
    // gives 1 and REJECTED (AB105) gives 3.
    const std::pair<const char16_t*, int> statuses[] = {{u"AB101", 1}, {u"AB102", 1}, {u"AB103", 2},
                                                        {u"AB104", 1}, {u"AB105", 3}, {u"AB106", 1}};
    for (auto [id, status] : statuses) {
        ASSERT_TRUE(data.AProject.locate(u"ID"_qs, {QString::fromUtf16(id)}));
        EXPECT_EQ(data.AProject.asInteger(u"Status"_qs), status) << QString::fromUtf16(id).toStdString();
    }
    ASSERT_TRUE(data.AProject.locate(u"ID"_qs, {u"AB101"_qs}));
    EXPECT_EQ(data.AProject.asString(u"Name"_qs), u"P101 - Title 101"_qs);
    // Project 1 has two LP partners; partner 11 comes first and is the one taken.
    EXPECT_EQ(data.AProject.asString(u"BeneficiaryID"_qs), u"11"_qs) << "the first lead partner wins";
    EXPECT_EQ(data.AProject.asString(u"Start"_qs), u"2017-03-01"_qs);
    EXPECT_EQ(data.AProject.asString(u"End"_qs), QString()) << "a missing date stays empty";
    // One budget row of 100 at 85 %, counted once although the axis has two thematic objectives.
    EXPECT_EQ(data.AProject.asString(u"ECFinance"_qs), u"85"_qs);
    EXPECT_EQ(data.AProject.asString(u"OtherCont"_qs), u"15"_qs);
    EXPECT_EQ(data.AProject.asString(u"TotalCost"_qs), u"100"_qs);
    // Income comes out as the string 0.0, unlike the whole-number sums above it.
    EXPECT_EQ(data.AProject.asString(u"Income"_qs), u"0.0"_qs);
    // Of the objectives 9 and 6 of axis 1, the lower is taken.
    EXPECT_EQ(data.AProject.asInteger(u"Objective"_qs), 6) << "the axis' lowest thematic objective";
    ASSERT_TRUE(data.AProject.locate(u"ID"_qs, {u"AB102"_qs}));
    // Project 2 has only a PP partner, so it has no beneficiary and the field holds 0.
    EXPECT_EQ(data.AProject.asString(u"BeneficiaryID"_qs), u"0"_qs) << "no lead partner";

    // Only the exact role "PP" makes a project partner.
    data.AProjectPartner.setFilter(u"PID='AB101'"_qs);
    data.AProjectPartner.setFiltered(true);
    ASSERT_EQ(data.AProjectPartner.recordCount(), 1);
    data.AProjectPartner.first();
    EXPECT_EQ(data.AProjectPartner.asInteger(u"ID"_qs), 14);
    data.AProjectPartner.setFiltered(false);

    struct {
        int id;
        int type;
        const char16_t *country, *vat;
    } entities[] = {{11, 14, u"HU", u"HU1234-56789"}, {12, 13, u"H", u"SK2020123"}, {13, 0, u"", u""}};
    for (const auto& e : entities) {
        ASSERT_TRUE(data.AEntities.locate(u"ID"_qs, {e.id}));
        EXPECT_EQ(data.AEntities.asInteger(u"EType"_qs), e.type) << e.id;
        EXPECT_EQ(data.AEntities.asString(u"Country"_qs), QString::fromUtf16(e.country)) << e.id;
        EXPECT_EQ(data.AEntities.asString(u"VAT"_qs), QString::fromUtf16(e.vat)) << e.id;
        EXPECT_FALSE(data.AEntities.asBoolean(u"Correction"_qs));
    }
    // 9 = the four partners of project 1 plus one partner each for projects 2 to 6.
    EXPECT_EQ(data.AEntities.recordCount(), 9) << "every partner of every selected project";
    // One block row for each prepared project.
    EXPECT_EQ(data.ABlock.recordCount(), 6);
    data.ABlock.first();
    EXPECT_EQ(data.ABlock.asString(u"DG"_qs), u"DG_REGIO"_qs);
    EXPECT_EQ(data.ABlock.asInteger(u"Projecttype"_qs), 1);
    // No lead-partner filter is left on AemsPartner once preparation returns.
    EXPECT_FALSE(data.ems.AemsPartner.isFiltered()) << "the lead-partner limit is lifted";
}

// Preparation keeps cutting what is still too long after cleaning, and says so.
TEST_F(Prepare, ValuesStillTooLongAreCutAndReported) {
    TVantrelData data;
    connect(data);
    PrepareHeader h = header();
    h.country = u"HU-0123456789-0123456789"_qs;
    // The author of 1001 characters and the country of 24 exceed their fields of 1000 and 20, so
    // each is cut and listed. The country lands in AHead.MS. A listed author shows only its first
    // 40 characters, as the expected entry spells out.
    h.author = QString(1001, u'a');
    const PrepareSummary s = prepareArachneData(data, h, false);
    const QStringList expected{u"AHead.Author: 1001 characters cut to 1000: "_qs + QString(40, u'a'),
                               u"AHead.MS: 24 characters cut to 20: HU-0123456789-0123456789"_qs};
    EXPECT_EQ(s.cutTexts, expected);
    const std::vector<PrepareReportGroup> report = prepareReport(s);
    // With details the cut group ends the report, and each item is indented by two spaces.
    EXPECT_TRUE(prepareReportText(report, true)
                    .endsWith(u"Values longer than their fields, cut: 2\n  "_qs + expected.join(u"\n  ")));
    // The check names each cut where the tables still hold it.
    const std::vector<check::Finding> findings = check::checkStaging(data);
    QStringList noted;
    for (const check::Finding& f : findings)
        if (f.rule == u"value.prepared") noted << f.path + u' ' + f.message;
    EXPECT_EQ(noted, (QStringList{u"AHead[1]/Author the preparation noted: "_qs + expected[0],
                                  u"AHead[1]/MS the preparation noted: "_qs + expected[1]}));
    data.AHead.first();
    // Cutting keeps the first 20 characters and drops the rest.
    EXPECT_EQ(data.AHead.asString(u"MS"_qs), u"HU-0123456789-012345"_qs);
    EXPECT_EQ(data.AHead.asString(u"Author"_qs), QString(1000, u'a'));
}

TEST_F(Prepare, PersonsAndRoles) {
    TVantrelData data;
    connect(data);
    // C starts at 42 so the test can tell a restarted counter from one that goes on; three persons
    // leave it at 3.
    data.C = 42;
    prepareArachneData(data, header(), false);
    // ' Anna ' 'Novak' and 'anna' 'NOVAK' are one person, spelled as first met; 'Ann' 'Lee' finds 'Anna'
    // 'Leeds' as a contact (prefix rule) but is a new person as a legal representative (exact rule);
    // partners without names give no person and no role.
    EXPECT_EQ(data.C, 3) << "the counter restarts at every preparation";
    ASSERT_EQ(data.APersons.recordCount(), 3);
    struct {
        const char16_t *first, *last;
        int id;
    } persons[] = {{u"Anna", u"Novak", 1}, {u"Anna", u"Leeds", 2}, {u"Ann", u"Lee", 3}};
    for (const auto& p : persons) {
        ASSERT_TRUE(data.APersons.locate(u"FirstName;LastName"_qs,
                                         {QString::fromUtf16(p.first), QString::fromUtf16(p.last)}));
        EXPECT_EQ(data.APersons.asInteger(u"id"_qs), p.id);
    }
    QStringList roles;
    for (data.ARoles.first(); !data.ARoles.eof(); data.ARoles.next())
        roles << QString::number(data.ARoles.asInteger(u"pid"_qs)) + u' ' +
                     data.ARoles.asString(u"function"_qs) + u' ' + data.ARoles.asString(u"projectid"_qs);
    // Sorted so the order of roles does not matter. Each doubled line is one role for partner 11
    // and one for partner 12.
    roles.sort();
    EXPECT_EQ(roles, (QStringList{u"1 Legal representative AB101"_qs, u"1 Legal representative AB101"_qs,
                                  u"2 Contact person AB101"_qs, u"2 Contact person AB101"_qs,
                                  u"3 Legal representative AB101"_qs}));
}

TEST_F(Prepare, PersonsOfTheEmsPersonsTableWhenIncluded) {
    TVantrelData data;
    connect(data);
    // With the eMS persons table open and true as the last argument, the rows of the persons table
    // are added as well.
    data.ems.setPersonsOpen(true);
    const PrepareSummary s = prepareArachneData(data, header(), true);
    // 4 persons = the three from partners plus Zoltán Kovács, and 7 roles = the five partner roles
    // plus one for each persons row.
    EXPECT_EQ(s.persons, 4);
    EXPECT_EQ(s.roles, 7);
    ASSERT_TRUE(data.APersons.locate(u"FirstName;LastName"_qs, {u"Zoltán"_qs, u"Kovács"_qs}));
    const int id = data.APersons.asInteger(u"id"_qs);
    EXPECT_EQ(id, 4);
    ASSERT_TRUE(data.ARoles.locate(u"pid"_qs, {id}));
    EXPECT_EQ(data.ARoles.asString(u"function"_qs), u"Auditor"_qs);
    // Project id 999 is prefixed like any other, although no such project exists.
    EXPECT_EQ(data.ARoles.asString(u"projectid"_qs), u"AB999"_qs);
    ASSERT_TRUE(data.ARoles.locate(u"function"_qs, {u"Financial manager"_qs}));
    // 'ANNA' ' novak' is trimmed and matched regardless of case, so the financial manager role
    // goes to person 1, not to a new person.
    EXPECT_EQ(data.ARoles.asInteger(u"pid"_qs), 1) << "'ANNA' ' novak' is the Anna Novak met first";
}

TEST_F(Prepare, InvoicesOfUnselectedProjectsAreLeftOut) {
    TVantrelData data;
    ems::StatusTicks ticks{};
    // With only CONTRACTED ticked, project 1 is the only one prepared.
    ticks[8] = true; // CONTRACTED
    data.ems.setStatusCondition(ems::statusCondition(ticks));
    connect(data);
    const PrepareSummary s = prepareArachneData(data, header(), false);
    EXPECT_EQ(s.projects, 1);
    EXPECT_EQ(s.expenses, 1);
    // Invoices 1002 (SAVED project 6) and 1003 (CR project 2) are left out. The report's second
    // group lists them by invoice and project.
    ASSERT_EQ(s.invoicesLeftOut.size(), 2u);
    EXPECT_EQ(prepareReport(s)[1].items,
              (QStringList{u"invoice 1002 (project AB106)"_qs, u"invoice 1003 (project AB102)"_qs}));
    data.AExpenses.first();
    EXPECT_EQ(data.AExpenses.asInteger(u"id"_qs), 1001);
    EXPECT_EQ(data.AExpenses.asString(u"projectid"_qs), u"AB101"_qs);
    EXPECT_EQ(data.AExpenses.asInteger(u"ExpType"_qs), 4);
    EXPECT_EQ(data.AExpenses.asInteger(u"partnerprogress"_qs), 7);
    EXPECT_DOUBLE_EQ(data.AExpenses.asFloat(u"amounteur"_qs), 12.5);
    // The NULL invoice date comes out as an empty string.
    EXPECT_EQ(data.AExpenses.asString(u"invoicedate"_qs), QString());
    EXPECT_EQ(data.AExpenses.asString(u"paymentdate"_qs), u"2018-01-31"_qs);
    EXPECT_EQ(data.AExpenses.asString(u"invoiceno"_qs), u"INV-1001"_qs);
    EXPECT_FALSE(data.AExpenses.isNull(u"Contractor"_qs));
}

TEST_F(Prepare, FailureLeavesTheTablesAsTheyWere) {
    TVantrelData data;
    connect(data);
    prepareArachneData(data, header(), false);
    // Concatenates every cell of every data table and then the counter C, so any change to rows,
    // values or C alters the string.
    auto snapshot = [&]() -> QString {
        QString out;
        for (StagingTable* t : data.dataTables())
            for (int r = 0; r < t->rowCount(); ++r)
                for (int f = 0; f < t->fieldCount(); ++f)
                    out += t->valueAt(r, f).toString() + u'|';
        return out + QString::number(data.C);
    };
    const QString before = snapshot();
    // Marking the source disconnected leaves the eMS datasets closed. The second preparation then
    // throws, and the tables must still equal the snapshot.
    data.ems.setConnected(false);
    try {
        prepareArachneData(data, header(), false);
        FAIL() << "preparing from closed datasets must fail";
    } catch (const Error& e) {
        // The error names emsProject, the dataset the failing read used.
        EXPECT_EQ(e.message(), u"emsProject: Cannot perform this operation on a closed dataset"_qs);
    }
    EXPECT_EQ(snapshot(), before);

    // Never prepared: the tables stay closed and empty, no header row.
    TVantrelData fresh;
    // A TVantrelData that was never connected also throws, and its tables stay closed with no
    // rows.
    EXPECT_THROW(prepareArachneData(fresh, header(), false), Error);
    EXPECT_FALSE(fresh.AHead.isOpen());
    EXPECT_EQ(fresh.AHead.rowCount(), 0);
}

TEST(PrepareDemo, DemoProgrammeExportsTheExpectedFile) {
    TVantrelData data;
    // The default status ticks against the ems_demo database of the test server.
    data.ems.setStatusCondition(ems::statusCondition(ems::defaultStatusTicks()));
    data.ems.emcConnection.settings = test::testServer(u"ems_demo"_qs);
    data.ems.setConnected(true);
    PrepareHeader h;
    h.author = u"officer@example.org"_qs;
    h.country = u"HU"_qs;
    h.date = QDate(2026, 12, 1);
    prepareArachneData(data, h, false);
    exchange::XMLDocument doc;
    QTemporaryDir dir;
    const QString out = dir.filePath(u"demo.xml"_qs);
    // The prepared tables are written to a file, and its bytes are compared whole with the golden
    // file.
    exportArachneXml(data, doc, out);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray actual = written.readAll();
    const QString golden = test::dataPath(u"prepare/demo_expected.xml"_qs);
    // With VANTREL_UPDATE_GOLDEN set, the golden file is first overwritten with this run's output,
    // so the comparison below is against what was just written.
    if (qEnvironmentVariableIsSet("VANTREL_UPDATE_GOLDEN")) {
        QFile g(golden);
        ASSERT_TRUE(g.open(QIODevice::WriteOnly));
        g.write(actual);
    }
    QFile expected(golden);
    ASSERT_TRUE(expected.open(QIODevice::ReadOnly));
    EXPECT_EQ(actual.toStdString(), expected.readAll().toStdString());
}

namespace {

// Records every signal by which a view learns that a dataset moved its cursor, changed state, filtered,
// reset or changed rows.
class ViewSignals {
public:
    // For each dataset, seven signals are connected to slots that append "name: signal" to heard.
    // The dataset is also the context object, so each connection ends when its dataset is
    // destroyed.
    explicit ViewSignals(const std::vector<Dataset*>& datasets) {
        for (Dataset* d : datasets) {
            // hear builds one slot per signal. what points to a string literal, so it stays valid
            // for as long as the slot lives.
            const auto hear = [this, d](const char* what) {
                return [this, d, what] { heard << d->name() + u": " + QLatin1String(what); };
            };
            connections_.insert(
                connections_.end(),
                {QObject::connect(d, &Dataset::currentRowChanged, d, hear("currentRowChanged")),
                 QObject::connect(d, &Dataset::stateChanged, d, hear("stateChanged")),
                 QObject::connect(d, &QAbstractItemModel::modelReset, d, hear("modelReset")),
                 QObject::connect(d, &QAbstractItemModel::rowsInserted, d, hear("rowsInserted")),
                 QObject::connect(d, &QAbstractItemModel::rowsRemoved, d, hear("rowsRemoved")),
                 QObject::connect(d, &QAbstractItemModel::dataChanged, d, hear("dataChanged")),
                 QObject::connect(d, &QAbstractItemModel::layoutChanged, d, hear("layoutChanged"))});
        }
    }
    // Disconnects explicitly, so no slot appends to heard once this object is gone while the
    // datasets live on.
    ~ViewSignals() {
        for (const QMetaObject::Connection& c : connections_)
            QObject::disconnect(c);
    }
    QStringList heard;

private:
    std::vector<QMetaObject::Connection> connections_;
};

} // namespace

// Preparation and export read the datasets by position: views over them see nothing but the final swap of
// the prepared tables, and every cursor stays where the user left it.
TEST(PrepareDemo, PreparationAndExportMoveNoView) {
    TVantrelData data;
    data.ems.setStatusCondition(ems::statusCondition(ems::defaultStatusTicks()));
    data.ems.emcConnection.settings = test::testServer(u"ems_demo"_qs);
    data.ems.setConnected(true);
    data.ems.setPersonsOpen(true);
    ems::EmsSource& e = data.ems;
    // Connecting only checks the invoice fields, so the dataset is opened here to give it rows for
    // the cursor.
    e.emsInvoices.open(); // connecting only checks its fields
    // The cursors are placed away from the first row, so any read that moved them would show.
    e.emsProject.setCurrentRow(2);
    e.emsInvoices.setCurrentRow(5);
    const int partnerRows = e.AemsPartner.recordCount();

    std::vector<Dataset*> all{&e.emsProgramme, &e.emsProject,  &e.emsPartner, &e.AemsPartner,
                              &e.emsInvoices,  &e.emsPersons,  &data.AStatus, &data.AProjectType,
                              &data.AEType,    &data.AExpenseT};
    for (StagingTable* t : data.dataTables())
        all.push_back(t);
    ViewSignals views(all);

    PrepareHeader h;
    h.date = QDate(2026, 12, 1);
    // buildArachneData takes the datasets directly and returns the tables inside PreparedData,
    // leaving data as it is. So far no dataset may signal, the cursors must stay, and the partner
    // count must not change.
    const PrepareSources sources{e.emsProgramme, e.emsProject, e.AemsPartner, e.emsInvoices, &e.emsPersons};
    PreparedData prepared = buildArachneData(sources, h);
    EXPECT_EQ(views.heard, QStringList{});
    EXPECT_EQ(e.emsProject.currentRow(), 2);
    EXPECT_EQ(e.emsInvoices.currentRow(), 5);
    EXPECT_EQ(e.AemsPartner.recordCount(), partnerRows);
    EXPECT_GT(prepared.summary.projects, 0);
    EXPECT_GT(prepared.summary.roles, 0);

    // The swap: one reset of each data table, and nothing else anywhere.
    prepared.tables.commitTo(data);
    QStringList resets;
    for (StagingTable* t : data.dataTables())
        resets << t->name() + u": modelReset";
    QStringList heardResets = views.heard.filter(u": modelReset"_qs);
    heardResets.sort();
    resets.sort();
    EXPECT_EQ(heardResets, resets);
    for (const QString& signal : views.heard)
        EXPECT_TRUE(data.table(signal.section(u':', 0, 0)) != nullptr) << signal.toStdString();
    EXPECT_EQ(data.AProject.recordCount(), prepared.summary.projects);

    // The cursors are set before export. Export must leave them there, leave ARoles unfiltered and
    // emit no signal.
    data.AProject.setCurrentRow(1);
    data.APersons.setCurrentRow(3);
    views.heard.clear();
    exchange::XMLDocument doc;
    QTemporaryDir dir;
    const ExportSummary s = exportArachneXml(data, doc, dir.filePath(u"demo.xml"_qs));
    EXPECT_EQ(views.heard, QStringList{});
    EXPECT_EQ(data.AProject.currentRow(), 1);
    EXPECT_EQ(data.APersons.currentRow(), 3);
    EXPECT_FALSE(data.ARoles.isFiltered());
    // The export's counts agree with the preparation's.
    EXPECT_EQ(s.projects, prepared.summary.projects);
    EXPECT_EQ(s.roles, prepared.summary.roles);
}

namespace {

// A programme with one axis that has a thematic objective and one that has none.
const QString kProgramme = QStringLiteral(
    "SET SESSION sql_mode = '';\n"
    "INSERT INTO programme (id, CCI, abbreviation, projectid_prefix) VALUES (1, 'CCI1', 'PRG', 'AB');\n"
    "INSERT INTO priority_axis (id, programme_id, code) VALUES (1, 1, 'PA1'), (2, 1, 'PA2');\n"
    "INSERT INTO themative_objective (priority_axis_id, tocode_id) VALUES (1, 6);\n"
    "INSERT INTO budgetline (id, description) VALUES (1, 'Staff');\n");

// A project with its one partner (id project * 10 + 1, 85 %) and that partner's budget line of 100.
QString projectWithPartner(int id, const QString& status) {
    // One LP partner, 11 for project 1, with rate 85, NULL VAT and Eva Kis as both persons, plus
    // the budget row of 100 from project().
    return project(id, status, u"'2017-03-01'"_qs) + partner(id * 10 + 1, id, u"'LP'"_qs, 1, u"HU110"_qs,
                                                             u"NULL"_qs, u"'Eva'"_qs, u"'Kis'"_qs,
                                                             u"'Eva'"_qs, u"'Kis'"_qs);
}

// The same header as the fixture's, for the tests that use their own databases.
PrepareHeader documentHeader() {
    PrepareHeader h;
    h.author = u"officer@example.org"_qs;
    h.country = u"HU"_qs;
    h.date = QDate(2026, 12, 1);
    return h;
}

} // namespace

// NULLs in value columns and zero or partial dates are written otherwise and listed, and the check names
// them where the tables still hold them; every project of the ticked statuses is prepared or listed with
// its reason.
TEST(PrepareNulls, NullsZeroDatesAndLeftOutProjectsAreListed) {
    // A database of its own, so the fixture's rows are not in it.
    test::ScratchDb db(u"prepare_nulls"_qs);
    QString sql = kProgramme;
    for (int p = 1; p <= 5; ++p)
        sql += projectWithPartner(p, p == 5 ? u"'SAVED'"_qs : u"'CONTRACTED'"_qs);
    // A second partner of project 1, whose rate is set to NULL below.
    sql += partner(12, 1, u"'PP'"_qs, 1, u"HU110"_qs, u"NULL"_qs, u"'Ede'"_qs, u"'Nagy'"_qs, u"'Ede'"_qs,
                   u"'Nagy'"_qs);
    // One case per update. Project 1 gets a start date with day 00, a budget row 6 of NULL for
    // partner 11 and a row 7 of 50 for partner 12. Project 2's only total becomes NULL and project
    // 3's becomes 0, and project 4 moves to axis 2, which has no thematic objective.
    sql += QStringLiteral(
        "UPDATE project SET `start` = '2019-02-00' WHERE id = 1;\n"
        "INSERT INTO budget (id, project_id, partner_id, budgetline_id, total) VALUES (6, 1, 11, 1, NULL), "
        "(7, 1, 12, 1, 50);\n"
        "UPDATE partner SET cofinancingrate = NULL WHERE id = 12;\n"
        "UPDATE budget SET total = NULL WHERE project_id = 2;\n"
        "UPDATE budget SET total = 0 WHERE project_id = 3;\n"
        "UPDATE project SET priority_axis_priority_axis_id = 2 WHERE id = 4;\n");
    // Invoice 2001 gets a zero invoice date and a NULL amount; 2002 gets a payment date with day
    // 00; 2003 belongs to the SAVED project 5.
    sql += invoice(2001, 1, 1, u"'0000-00-00'"_qs, 0) + invoice(2002, 1, 1, u"'2018-01-02'"_qs, 10) +
           invoice(2003, 5, 1, u"'2018-01-02'"_qs, 10);
    sql += QStringLiteral("UPDATE invoice SET declaredamountineur = NULL WHERE id = 2001;\n"
                          "UPDATE invoice SET paymentdate = '2019-02-00' WHERE id = 2002;\n");
    db.run(sql);

    TVantrelData data;
    ems::StatusTicks ticks{};
    ticks[8] = true; // CONTRACTED
    data.ems.setStatusCondition(ems::statusCondition(ticks));
    data.ems.emcConnection.settings = db.settings();
    data.ems.setConnected(true);
    const PrepareSummary s = prepareArachneData(data, documentHeader(), false);

    // Only AB101 is prepared. AB102 to AB104 are listed with the reason their data gives, and
    // AB105 is not listed, since its status is not ticked.
    EXPECT_EQ(s.projects, 1);
    EXPECT_EQ(s.projectsLeftOut,
              (QStringList{u"AB102 P102: no budget line has a total other than 0 (1 have NULL)"_qs,
                           u"AB103 P103: every budget line has a total of 0"_qs,
                           u"AB104 P104: its priority axis has no thematic objective"_qs}))
        << s.projectsLeftOut.join(u'\n').toStdString();
    // The sum for project 1 is 100 (partner 11) + 0 (the NULL row 6) + 50 (partner 12) = 150.
    const QStringList replaced{
        u"project.start, project AB101: 2019-02-00, written as an empty date in AProject.Start"_qs,
        u"budget.total, budget line 6 of partner 11, project AB101: NULL, written as 0 (left out of the sum "
        u"150) in AProject.TotalCost"_qs,
        u"partner.cofinancingrate, partner 12, project AB101: NULL, written as 0 % (its budget counts in "
        u"OtherCont, not in 85) in AProject.ECFinance"_qs,
        u"invoice.declaredamountineur, invoice 2001 (project AB101): NULL, written as 0 in AExpenses.amounteur"_qs,
        u"invoice.invoicedate, invoice 2001 (project AB101): 0000-00-00, written as an empty date in "
        u"AExpenses.invoicedate"_qs,
        u"invoice.paymentdate, invoice 2002 (project AB101): 2019-02-00, written as an empty date in "
        u"AExpenses.paymentdate"_qs};
    EXPECT_EQ(s.replacedValues, replaced);
    // The partner without rate has no EC financing: its 50 are other contributions, and the sums balance.
    ASSERT_TRUE(data.AProject.locate(u"ID"_qs, {u"AB101"_qs}));
    // ECFinance comes only from partner 11, 85 % of 100 = 85. Partner 12's NULL rate counts as 0
    // %, so OtherCont is 150 − 85 = 65, and the two add up to the total.
    EXPECT_EQ(data.AProject.asString(u"TotalCost"_qs), u"150"_qs);
    EXPECT_EQ(data.AProject.asString(u"ECFinance"_qs), u"85"_qs);
    EXPECT_EQ(data.AProject.asString(u"OtherCont"_qs), u"65"_qs);
    // The start date with day 00 is written empty.
    EXPECT_EQ(data.AProject.asString(u"Start"_qs), QString());

    // The command line and the window list them with their count.
    const QString report = prepareReportText(prepareReport(s), true);
    // With details each group gives its count, then its items indented by two spaces.
    EXPECT_TRUE(report.contains(u"Projects of the ticked statuses left out: 3\n  AB102 P102: "_qs))
        << report.toStdString();
    EXPECT_TRUE(report.contains(u"eMS values that are NULL or no valid date, written otherwise: 6\n  "_qs +
                                replaced.join(u"\n  ")))
        << report.toStdString();
    EXPECT_TRUE(
        report.contains(u"Invoices left out (projects not selected): 1\n  invoice 2003 (project AB105)"_qs));

    // The check reports each while the row holds what was written; a corrected value is no finding.
    const auto noted = [&] {
        QStringList fields;
        for (const check::Finding& f : check::checkStaging(data))
            if (f.rule == u"value.prepared") fields << f.table + u'.' + f.path.section(u'/', -1);
        return fields;
    };
    EXPECT_EQ(noted(), (QStringList{u"AProject.Start"_qs, u"AProject.TotalCost"_qs, u"AProject.ECFinance"_qs,
                                    u"AExpenses.amounteur"_qs, u"AExpenses.invoicedate"_qs,
                                    u"AExpenses.paymentdate"_qs}));
    ASSERT_TRUE(data.AExpenses.locate(u"id"_qs, {2001}));
    // Once amounteur no longer holds the written 0, its finding disappears and five remain.
    data.AExpenses.edit();
    data.AExpenses.setValue(u"amounteur"_qs, 12.5);
    data.AExpenses.post();
    EXPECT_FALSE(noted().contains(u"AExpenses.amounteur"_qs));
    EXPECT_EQ(noted().size(), 5);
}

// A preparation that prepares no project fails, saying why, and changes nothing.
TEST(PrepareNulls, NoProjectPreparedIsAFailure) {
    test::ScratchDb db(u"prepare_none"_qs);
    // The closing update sets every budget total to 0, so both projects are left out.
    db.run(kProgramme + projectWithPartner(2, u"'CONTRACTED'"_qs) +
           projectWithPartner(3, u"'CONTRACTED'"_qs) + u"UPDATE budget SET total = 0;\n"_qs);
    struct Case {
        QString condition;
        QString message;
    } cases[] = {
        {u"project.id IN (2, 3)"_qs,
         u"No project to prepare: each of the 2 project(s) of the ticked statuses was left out:\n"
         u"AB102 P102: every budget line has a total of 0\nAB103 P103: every budget line has a total of 0"_qs},
        {ems::statusCondition(ems::StatusTicks{}),
         u"No project to prepare: no project of eMS has one of the ticked statuses (test projects are never "
         u"prepared). Tick the statuses of the projects to prepare."_qs},
    };
    for (const Case& c : cases) {
        TVantrelData data;
        data.ems.setStatusCondition(c.condition);
        data.ems.emcConnection.settings = db.settings();
        data.ems.setConnected(true);
        try {
            prepareArachneData(data, documentHeader(), false);
            ADD_FAILURE() << "a preparation of no project must fail";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
        // After either failure AHead stays closed and AProject has no rows.
        EXPECT_FALSE(data.AHead.isOpen());
        EXPECT_EQ(data.AProject.rowCount(), 0);
    }
}

// Preparing reads eMS as it is when preparing, not as it was when connecting; the first page's datasets
// then show that read.
TEST(PrepareFresh, PreparationReadsEmsAsItIsNow) {
    test::ScratchDb db(u"prepare_fresh"_qs);
    db.run(kProgramme + projectWithPartner(1, u"'CONTRACTED'"_qs) +
           invoice(3001, 1, 1, u"'2018-01-02'"_qs, 10));
    TVantrelData data;
    data.ems.emcConnection.settings = db.settings();
    data.ems.setConnected(true);
    // Connecting reads eMS once and sees one project.
    ASSERT_EQ(data.ems.emsProject.recordCount(), 1);

    // A second session changes an amount and adds a project with its invoice after the connect.
    db.run(u"UPDATE invoice SET declaredamountineur = 77.25 WHERE id = 3001;\n"_qs +
           projectWithPartner(2, u"'CONTRACTED'"_qs) + invoice(3002, 2, 1, u"'2018-01-03'"_qs, 5));
    const PrepareSummary s = prepareArachneData(data, documentHeader(), false);
    EXPECT_EQ(s.projects, 2);
    EXPECT_EQ(s.expenses, 2);
    // Preparation reads again, and the first page's datasets show that read: two projects and two
    // partners.
    EXPECT_EQ(data.ems.emsProject.recordCount(), 2) << "the first page shows the latest read";
    EXPECT_EQ(data.ems.emsPartner.recordCount(), 2);

    exchange::XMLDocument doc;
    QTemporaryDir dir;
    const QString out = dir.filePath(u"fresh.xml"_qs);
    exportArachneXml(data, doc, out);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray xml = written.readAll();
    // The export carries the new amount of 77.25, not the old 10, and holds the added project.
    EXPECT_TRUE(xml.contains("<Amount>77.25</Amount>")) << xml.toStdString();
    EXPECT_FALSE(xml.contains("<Amount>10</Amount>"));
    EXPECT_TRUE(xml.contains("<Id>AB102</Id>"));
}

// Every statement of one preparation reads one state of the database: a second session that adds a project
// with its invoice at every wait of the read never leaves an invoice whose project the read did not see. The
// partners, read after the projects and before the invoices, take a while (a view that sleeps on each row
// read whole), so the second session surely commits between those statements.
TEST(PrepareFresh, OnePreparationReadsOneStateOfTheDatabase) {
    test::ScratchDb db(u"prepare_snapshot"_qs);
    // Partner becomes a view that sleeps 0.35 s on each row, so reading partners takes long enough
    // for the second session to commit meanwhile.
    db.run(kProgramme + projectWithPartner(1, u"'CONTRACTED'"_qs) +
           invoice(4001, 1, 1, u"'2018-01-02'"_qs, 10) +
           u"RENAME TABLE partner TO partner_rows;\n"
           u"CREATE VIEW partner AS SELECT partner_rows.*, SLEEP(0.35) AS pause FROM partner_rows;\n"_qs);
    TVantrelData data;
    data.ems.emcConnection.settings = db.settings();
    data.ems.setConnected(true);

    // A second connection makes the changes while the preparation waits on its read.
    db::Connection other;
    other.open(db.settings());
    int added = 0;
    PrepareSummary s;
    {
        // The callback stays installed while during lives, up to the end of the block. Each call
        // adds one whole project and returns false.
        const auto during = data.ems.emcConnection.interruptWith([&] {
            const int id = 100 + ++added;
            // One whole project in one transaction: a state of the database never holds half of one.
            other.execute(u"START TRANSACTION"_qs);
            other.execute(QStringLiteral("INSERT INTO project (id, projectid, acronym, title, projectstatus, "
                                         "priority_axis_priority_axis_id) VALUES (%1, %1, 'N%1', 'New', "
                                         "'CONTRACTED', 1)")
                              .arg(id));
            // The rows go into partner_rows, since partner is now a view over it.
            other.execute(
                QStringLiteral("INSERT INTO partner_rows (id, name, role, project_id, recovervat_id, "
                               "cofinancingsource_id, nuts_id, legalstatus_id, typeofpartner_id, "
                               "cofinancingrate) VALUES (%1, 'New', 'LP', %1, 'N', 'PUB', 'HU110', "
                               "1, 1, 85)")
                    .arg(id));
            other.execute(
                QStringLiteral("INSERT INTO budget (project_id, partner_id, budgetline_id, total) VALUES "
                               "(%1, %1, 1, 100)")
                    .arg(id));
            other.execute(QStringLiteral("INSERT INTO invoice (id, invoicenumber, currency_id, period_id, "
                                         "workpackage_id, project_id, partner_id, budgetline_id, user_id, "
                                         "partnerprogressreport_id, declaredamountineur) VALUES (%1, 'N', "
                                         "'EUR', 1, 1, %1, %1, 1, 1, 1, 1)")
                              .arg(id));
            other.execute(u"COMMIT"_qs);
            return false;
        });
        s = prepareArachneData(data, documentHeader(), false);
    }
    // More than two calls show that the second session committed while the read went on.
    ASSERT_GT(added, 2) << "the second session changed eMS while the read went on";
    EXPECT_TRUE(s.invoicesLeftOut.empty());
    EXPECT_TRUE(s.projectsLeftOut.isEmpty()) << s.projectsLeftOut.join(u'\n').toStdString();
    // Each project seen has exactly one invoice, so equal counts show that the invoices came from
    // the same state as the projects.
    EXPECT_EQ(s.expenses, s.projects);
    // All added projects plus project 1 would make added + 1, so a lower count shows that projects
    // added during the read stayed out.
    EXPECT_LT(s.projects, added + 1) << "the projects added during the read are not in it";
}
