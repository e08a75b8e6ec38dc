// Preparation from a real eMS database: the code tables, the partner and person rules, the invoices, and
// all or nothing when it fails. Each case holds exactly the rows that show it, in a scratch database.

#include "Error.h"
#include "data/DataF.h"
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

TEST(PrepareCodes, StatusEntityAndExpenseTables) {
    struct {
        const char16_t* status;
        int code;
    } statuses[] = {{u"SAVED", 1},      {u"CONTRACTED", 1}, {u"RECOMMENDED", 1}, {u"CR", 1},
                    {u"", 1},           {u"archived", 1},   {u"ARCHIVED", 2},    {u"ARCHIVED_SUBM", 2},
                    {u"INELIGIBLE", 3}, {u"REJECTED", 3},   {u"DELETED", 3}};
    for (const auto& c : statuses)
        EXPECT_EQ(arachneStatus(QString::fromUtf16(c.status)), c.code);
    const std::pair<int, int> entities[] = {{1, 14}, {2, 13}, {0, 0}, {3, 0}, {-1, 0}};
    for (auto [from, to] : entities)
        EXPECT_EQ(arachneEntityType(from), to) << from;
    const std::pair<int, int> expenses[] = {{1, 4}, {2, 1}, {3, 5}, {4, 8}, {5, 3}, {6, 3}, {7, 9}, {0, 9}};
    for (auto [from, to] : expenses)
        EXPECT_EQ(arachneExpenseType(from), to) << from;
}

namespace {

// Partner columns that the schema requires, with neutral values.
QString partner(int id, int project, const QString& role, int legalStatus, const QString& nuts,
                const QString& vat, const QString& legalFirst, const QString& legalLast,
                const QString& contactFirst, const QString& contactLast) {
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

class Prepare : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        db_ = new test::ScratchDb(QStringLiteral("prepare_cases"));
        QString sql = QStringLiteral(
            "INSERT INTO programme (id, CCI, abbreviation, projectid_prefix) VALUES (1, 'CCI1', 'PRG', "
            "'AB');\n"
            "INSERT INTO priority_axis (id, programme_id, code) VALUES (1, 1, 'PA1');\n"
            "INSERT INTO themative_objective (priority_axis_id, tocode_id) VALUES (1, 9), (1, 6);\n"
            "INSERT INTO budgetline (id, description) VALUES (1, 'Staff');\n");
        sql += project(1, u"'CONTRACTED'"_qs, u"'2017-03-01'"_qs);
        sql += project(2, u"'CR'"_qs, u"NULL"_qs);
        sql += project(3, u"'ARCHIVED'"_qs, u"NULL"_qs);
        sql += project(4, u"'archived'"_qs, u"NULL"_qs);
        sql += project(5, u"'REJECTED'"_qs, u"NULL"_qs);
        sql += project(6, u"'SAVED'"_qs, u"NULL"_qs);
        // Project 1: two lead partners, a lower-case 'pp', a 'PP'; the person rules.
        sql += partner(11, 1, u"'LP'"_qs, 1, u"HU110"_qs, u"'HU 1234-5678/9'"_qs, u"' Anna '"_qs,
                       u"'Novak'"_qs, u"'Anna'"_qs, u"'Leeds'"_qs);
        sql += partner(12, 1, u"'LP'"_qs, 2, u"H"_qs, u"'SK/2020&1|2\\\\3'"_qs, u"'anna'"_qs, u"'NOVAK'"_qs,
                       u"'Ann'"_qs, u"'Lee'"_qs);
        sql +=
            partner(13, 1, u"'pp'"_qs, 5, u""_qs, u"NULL"_qs, u"'Ann'"_qs, u"'Lee'"_qs, u"''"_qs, u"' '"_qs);
        sql += partner(14, 1, u"'PP'"_qs, 5, u""_qs, u"NULL"_qs, u"''"_qs, u"''"_qs, u"NULL"_qs, u"NULL"_qs);
        for (int p = 2; p <= 6; ++p)
            sql += partner(p * 10 + 1, p, u"'PP'"_qs, 5, u"SK"_qs, u"NULL"_qs, u"NULL"_qs, u"NULL"_qs,
                           u"NULL"_qs, u"NULL"_qs);
        sql +=
            QStringLiteral("INSERT INTO persons (id, `function`, projectid, firstname, lastname) VALUES "
                           "(1, 'Financial manager', 101, 'ANNA', ' novak'), (2, 'Auditor', 999, 'Zoltán', "
                           "'Kovács');\n");
        sql += invoice(1001, 1, 1, u"NULL"_qs, 12.5);
        sql += invoice(1002, 6, 2, u"'2018-01-15'"_qs, 10);
        sql += invoice(1003, 2, 7, u"'2018-01-16'"_qs, 0.125);
        db_->run(sql);
    }
    static void TearDownTestSuite() {
        delete db_;
        db_ = nullptr;
    }

    void connect(TVantrelData& data) {
        data.ems.emcConnection.settings = db_->settings();
        data.ems.setConnected(true);
    }

    static PrepareHeader header() {
        PrepareHeader h;
        h.author = u"officer@example.org"_qs;
        h.country = u"HU"_qs;
        h.date = QDate(2026, 12, 1);
        return h;
    }

    static test::ScratchDb* db_;
};
test::ScratchDb* Prepare::db_ = nullptr;

} // namespace

TEST_F(Prepare, ProjectsPartnersAndEntities) {
    TVantrelData data;
    connect(data);
    const PrepareSummary s = prepareArachneData(data, header(), false);
    EXPECT_EQ(s.projects, 6);
    EXPECT_EQ(s.invoicesLeftOut, 0);
    EXPECT_TRUE(s.cutTexts.isEmpty());
    EXPECT_EQ(cutReport(s), QString());

    data.AHead.first();
    EXPECT_EQ(data.AHead.asString(u"Source"_qs), u"PRG, eMS InfoSystem"_qs);
    EXPECT_EQ(data.AHead.asString(u"Authority"_qs), u"Managing Authority of PRG"_qs);
    EXPECT_EQ(data.AHead.asString(u"Date"_qs), u"2026-12-01"_qs);
    EXPECT_EQ(data.AHead.asString(u"Currency"_qs), u"EUR"_qs);

    const std::pair<const char16_t*, int> statuses[] = {{u"AB101", 1}, {u"AB102", 1}, {u"AB103", 2},
                                                        {u"AB104", 1}, {u"AB105", 3}, {u"AB106", 1}};
    for (auto [id, status] : statuses) {
        ASSERT_TRUE(data.AProject.locate(u"ID"_qs, {QString::fromUtf16(id)}));
        EXPECT_EQ(data.AProject.asInteger(u"Status"_qs), status) << QString::fromUtf16(id).toStdString();
    }
    ASSERT_TRUE(data.AProject.locate(u"ID"_qs, {u"AB101"_qs}));
    EXPECT_EQ(data.AProject.asString(u"Name"_qs), u"P101 - Title 101"_qs);
    EXPECT_EQ(data.AProject.asString(u"BeneficiaryID"_qs), u"11"_qs) << "the first lead partner wins";
    EXPECT_EQ(data.AProject.asString(u"Start"_qs), u"2017-03-01"_qs);
    EXPECT_EQ(data.AProject.asString(u"End"_qs), QString()) << "a missing date stays empty";
    // One budget row of 100 at 85 %, counted once although the axis has two thematic objectives.
    EXPECT_EQ(data.AProject.asString(u"ECFinance"_qs), u"85"_qs);
    EXPECT_EQ(data.AProject.asString(u"OtherCont"_qs), u"15"_qs);
    EXPECT_EQ(data.AProject.asString(u"TotalCost"_qs), u"100"_qs);
    EXPECT_EQ(data.AProject.asString(u"Income"_qs), u"0.0"_qs);
    EXPECT_EQ(data.AProject.asInteger(u"Objective"_qs), 6) << "the axis' lowest thematic objective";
    ASSERT_TRUE(data.AProject.locate(u"ID"_qs, {u"AB102"_qs}));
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
    EXPECT_EQ(data.AEntities.recordCount(), 9) << "every partner of every selected project";
    EXPECT_EQ(data.ABlock.recordCount(), 6);
    data.ABlock.first();
    EXPECT_EQ(data.ABlock.asString(u"DG"_qs), u"DG_REGIO"_qs);
    EXPECT_EQ(data.ABlock.asInteger(u"Projecttype"_qs), 1);
    EXPECT_FALSE(data.ems.AemsPartner.isFiltered()) << "the lead-partner limit is lifted";
}

// Preparation keeps cutting what is still too long after cleaning, and says so.
TEST_F(Prepare, ValuesStillTooLongAreCutAndReported) {
    TVantrelData data;
    connect(data);
    PrepareHeader h = header();
    h.country = u"HU-0123456789-0123456789"_qs;
    h.author = QString(1001, u'a');
    const PrepareSummary s = prepareArachneData(data, h, false);
    const QStringList expected{u"AHead.Author: 1001 characters cut to 1000: "_qs + QString(40, u'a'),
                               u"AHead.MS: 24 characters cut to 20: HU-0123456789-0123456789"_qs};
    EXPECT_EQ(s.cutTexts, expected);
    EXPECT_EQ(cutReport(s), u"2 value(s) longer than their fields were cut:\n"_qs + expected.join(u'\n'));
    data.AHead.first();
    EXPECT_EQ(data.AHead.asString(u"MS"_qs), u"HU-0123456789-012345"_qs);
    EXPECT_EQ(data.AHead.asString(u"Author"_qs), QString(1000, u'a'));
}

TEST_F(Prepare, PersonsAndRoles) {
    TVantrelData data;
    connect(data);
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
    roles.sort();
    EXPECT_EQ(roles, (QStringList{u"1 Legal representative AB101"_qs, u"1 Legal representative AB101"_qs,
                                  u"2 Contact person AB101"_qs, u"2 Contact person AB101"_qs,
                                  u"3 Legal representative AB101"_qs}));
}

TEST_F(Prepare, PersonsOfTheEmsPersonsTableWhenIncluded) {
    TVantrelData data;
    connect(data);
    data.ems.setPersonsOpen(true);
    const PrepareSummary s = prepareArachneData(data, header(), true);
    EXPECT_EQ(s.persons, 4);
    EXPECT_EQ(s.roles, 7);
    ASSERT_TRUE(data.APersons.locate(u"FirstName;LastName"_qs, {u"Zoltán"_qs, u"Kovács"_qs}));
    const int id = data.APersons.asInteger(u"id"_qs);
    EXPECT_EQ(id, 4);
    ASSERT_TRUE(data.ARoles.locate(u"pid"_qs, {id}));
    EXPECT_EQ(data.ARoles.asString(u"function"_qs), u"Auditor"_qs);
    EXPECT_EQ(data.ARoles.asString(u"projectid"_qs), u"AB999"_qs);
    ASSERT_TRUE(data.ARoles.locate(u"function"_qs, {u"Financial manager"_qs}));
    EXPECT_EQ(data.ARoles.asInteger(u"pid"_qs), 1) << "'ANNA' ' novak' is the Anna Novak met first";
}

TEST_F(Prepare, InvoicesOfUnselectedProjectsAreLeftOut) {
    TVantrelData data;
    ems::StatusTicks ticks{};
    ticks[8] = true; // CONTRACTED
    data.ems.setStatusCondition(ems::statusCondition(ticks));
    connect(data);
    const PrepareSummary s = prepareArachneData(data, header(), false);
    EXPECT_EQ(s.projects, 1);
    EXPECT_EQ(s.expenses, 1);
    EXPECT_EQ(s.invoicesLeftOut, 2);
    data.AExpenses.first();
    EXPECT_EQ(data.AExpenses.asInteger(u"id"_qs), 1001);
    EXPECT_EQ(data.AExpenses.asString(u"projectid"_qs), u"AB101"_qs);
    EXPECT_EQ(data.AExpenses.asInteger(u"ExpType"_qs), 4);
    EXPECT_EQ(data.AExpenses.asInteger(u"partnerprogress"_qs), 7);
    EXPECT_DOUBLE_EQ(data.AExpenses.asFloat(u"amounteur"_qs), 12.5);
    EXPECT_EQ(data.AExpenses.asString(u"invoicedate"_qs), QString());
    EXPECT_EQ(data.AExpenses.asString(u"paymentdate"_qs), u"2018-01-31"_qs);
    EXPECT_EQ(data.AExpenses.asString(u"invoiceno"_qs), u"INV-1001"_qs);
    EXPECT_FALSE(data.AExpenses.isNull(u"Contractor"_qs));
}

TEST_F(Prepare, FailureLeavesTheTablesAsTheyWere) {
    TVantrelData data;
    connect(data);
    prepareArachneData(data, header(), false);
    auto snapshot = [&]() -> QString {
        QString out;
        for (StagingTable* t : data.dataTables())
            for (int r = 0; r < t->rowCount(); ++r)
                for (int f = 0; f < t->fieldCount(); ++f)
                    out += t->valueAt(r, f).toString() + u'|';
        return out + QString::number(data.C);
    };
    const QString before = snapshot();
    data.ems.setConnected(false);
    try {
        prepareArachneData(data, header(), false);
        FAIL() << "preparing from closed datasets must fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), u"emsProject: Cannot perform this operation on a closed dataset"_qs);
    }
    EXPECT_EQ(snapshot(), before);

    // Never prepared: the tables stay closed and empty, no header row.
    TVantrelData fresh;
    EXPECT_THROW(prepareArachneData(fresh, header(), false), Error);
    EXPECT_FALSE(fresh.AHead.isOpen());
    EXPECT_EQ(fresh.AHead.rowCount(), 0);
}

TEST(PrepareDemo, DemoProgrammeExportsTheExpectedFile) {
    TVantrelData data;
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
    exportArachneXml(data, doc, out);
    QFile written(out);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QByteArray actual = written.readAll();
    const QString golden = test::dataPath(u"prepare/demo_expected.xml"_qs);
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
    explicit ViewSignals(const std::vector<Dataset*>& datasets) {
        for (Dataset* d : datasets) {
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
    EXPECT_EQ(s.projects, prepared.summary.projects);
    EXPECT_EQ(s.roles, prepared.summary.roles);
}
