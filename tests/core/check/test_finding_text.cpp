// The findings in plain words: every rule has its title and what to do, and a finding names its record as
// a person would, from the staging tables and from a loaded document alike.

#include "check/Check.h"
#include "check/CheckCommand.h"
#include "check/FindingText.h"
#include "data/DataF.h"
#include "exchange/XMLDocument.h"
#include "prepare/Import.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using check::Finding;

namespace {

// One fault in the header, a project, a partner, a block, an entity, a role, an expense, and a section the
// import does not read.
const char* const kFaulty = R"(<?xml version="1.0" encoding="utf-8"?>
<ECDataExchangeXmlFormat xmlns="urn:arachne:ECDataExchangeXmlFormat">
  <Source>eMS</Source><Date>2026-12-01</Date><Author>officer(at)example.org</Author>
  <ManagingAuthorityId>MA</ManagingAuthorityId><OperationalProgramId>OP</OperationalProgramId>
  <MemberState>HU</MemberState><Currency>EUR</Currency>
  <Projects>
    <Project><Id>HUSK1</Id><Status>1</Status><Name>Bridges over the Ipoly</Name>
      <Beneficiary><EntityId>12</EntityId></Beneficiary>
      <StartDate>2020-01-01</StartDate><EndDate>2021-12-31</EndDate><ECFinancialAssistance>900</ECFinancialAssistance>
      <OtherContributions>100</OtherContributions><Income>0</Income><TotalCost>1000</TotalCost>
      <ThematicObjective>6</ThematicObjective>
      <Partners><Partner><Id>10</Id></Partner><Partner><Id>13</Id></Partner></Partners>
      <Block><Dg>DG_REGIO</Dg><ProjectType>8</ProjectType></Block></Project>
  </Projects>
  <Entities>
    <Entity><Id>10</Id><Name>Town of Sahy</Name><VAT></VAT><Type>12</Type>
      <CorrProcurementProcedure>false</CorrProcurementProcedure><Turnover>-5</Turnover>
      <Address><Street></Street><ExtraInfo></ExtraInfo><Number></Number><ZipCode></ZipCode><City></City>
      <Country>SK</Country></Address></Entity>
  </Entities>
  <RelatedPeople>
    <Person><FirstName>Anna</FirstName><LastName>Novak</LastName>
      <Roles><Role><ProjectId>HUSK1</ProjectId><Function>Contact person</Function></Role>
        <Role><ProjectId>HUSK7</ProjectId><Function>Legal representative</Function></Role></Roles></Person>
  </RelatedPeople>
  <Expenses>
    <Expense><Id>5</Id><ProjectId>HUSK1</ProjectId><Type>4</Type><InvoiceDate>2020-02-01</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>100</Amount><Description></Description></Expense>
    <Expense><Id>6</Id><ProjectId>HUSK1</ProjectId><Type>4</Type><InvoiceDate>2019-02-30</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>100</Amount><Description></Description></Expense>
  </Expenses>
  <Contracts/>
</ECDataExchangeXmlFormat>
)";

// rule -> (record, problem) of each finding, in order.
using Words = std::vector<std::tuple<QString, QString, QString>>;

// Flattens each finding into its rule, the record it names and its problem in plain words, keeping
// the findings' order, so a whole run can be compared with one literal table. The problem comes
// from problemText, not from the finding's own message.
Words wordsOf(const std::vector<Finding>& findings) {
    Words words;
    for (const Finding& f : findings)
        words.emplace_back(f.rule, f.record, check::problemText(f));
    return words;
}

// Used only as the failure text of a comparison: one line per finding, "rule | record | problem",
// so a mismatch shows the whole list as the code produced it.
std::string describe(const Words& words) {
    QString s;
    for (const auto& [rule, record, problem] : words)
        s += rule + u" | " + record + u" | " + problem + u'\n';
    return s.toStdString();
}

// Each test gets a fresh temporary directory holding faulty.xml, written from kFaulty, and `file`
// keeps its path. The directory, and the file with it, goes away with the fixture after each test.
class FindingText : public ::testing::Test {
protected:
    void SetUp() override {
        QFile f(dir.filePath(u"faulty.xml"_qs));
        // An ASSERT in SetUp ends the test before its body runs, so no test goes on to read a file
        // that could not be written.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kFaulty);
        f.close();
        file = f.fileName();
    }
    // Returns the index of the first row whose field equals value under QVariant equality,
    // scanning from row 0, or -1 when no row does. The field is looked up once, before the scan.
    static int rowOf(const StagingTable& t, const char* field, const QVariant& value) {
        const int f = t.requireField(QLatin1String(field));
        for (int r = 0; r < t.recordCount(); ++r)
            if (t.valueAt(r, f) == value) return r;
        return -1;
    }
    QTemporaryDir dir;
    QString file;
};

// The rule words run parallel to the rules, index by index: the same rule name at the same place,
// a non-empty title, and a to-do that starts with a capital letter and ends with a period.
TEST(RuleWords, EveryRuleHasATitleAndWhatToDoInTheOrderOfTheRules) {
    const auto rules = check::checkRules();
    const auto words = check::ruleWords();
    // ASSERT, not EXPECT: with lists of different lengths the loop below would index past the end
    // of the shorter one.
    ASSERT_EQ(words.size(), rules.size());
    for (size_t i = 0; i < rules.size(); ++i) {
        EXPECT_STREQ(words[i].rule, rules[i].name);
        EXPECT_GT(qstrlen(words[i].title), 0u) << rules[i].name;
        const QString todo = QString::fromLatin1(words[i].todo);
        EXPECT_TRUE(todo.endsWith(u'.') && todo.at(0).isUpper()) << rules[i].name << ": one sentence";
    }
}

// The faulty document, loaded and checked, yields exactly eight findings. Entity 12, the lead
// beneficiary, is missing. Partner 13 has no entity, while partner 10 does. The second role's
// project HUSK7 does not exist. Only expense 6 has a finding, since 2019-02-30 is no day.
// Contracts is a section the import skips.
TEST_F(FindingText, ALoadedDocumentNamesItsRecordsFromItsOwnKeyValues) {
    exchange::XMLDocument doc;
    doc.LoadFromFile(file);
    std::vector<Finding> findings = check::checkDocument(doc);
    check::nameRecords(findings, doc);
    // The comparison keeps order, so it also pins the order of the findings after nameRecords: the
    // entity's finding comes before the project's, although the project comes first in the file.
    const Words expected{
        {u"header.author"_qs, u"the header"_qs, u"Author is not an e-mail address"_qs},
        {u"amount.negative"_qs, u"entity 10 (Town of Sahy)"_qs, u"Turnover is negative"_qs},
        {u"reference.entity"_qs, u"project HUSK1 (Bridges over the Ipoly)"_qs,
         u"Lead beneficiary is not among the entities"_qs},
        {u"code.project-type"_qs, u"project HUSK1 (Bridges over the Ipoly)"_qs,
         u"Project type is not one of the project types"_qs},
        {u"reference.entity"_qs, u"partner 13 of project HUSK1"_qs, u"Entity is not among the entities"_qs},
        {u"reference.project"_qs, u"role (Legal representative) of Anna Novak in project HUSK7"_qs,
         u"Project is not among the projects"_qs},
        {u"date.invalid"_qs, u"expense 6 (project HUSK1)"_qs, u"Invoice date is not a real date"_qs},
        {u"content.not-read"_qs, u"the file"_qs, u"Contracts is not read by the import"_qs},
    };
    const Words got = wordsOf(findings);
    EXPECT_EQ(got, expected) << describe(got);
    // Each finding, whatever its rule, also has a non-empty to-do text.
    for (const Finding& f : findings)
        EXPECT_FALSE(check::todoText(f).isEmpty()) << f.rule.toStdString();
}

// The same file imported into the staging tables gives the document's findings, with two
// differences. The skipped Contracts section is not reported, and the project type is named
// through its own table rather than as the project.
TEST_F(FindingText, TheStagingTablesNameTheRowsTheFindingsComeFrom) {
    TVantrelData data;
    exchange::XMLDocument doc;
    importArachneXml(data, doc, file);
    // The window's tables hold what a document does not: the invoice number.
    StagingTable& expenses = data.AExpenses;
    // The row must be current before edit(). setValue and post() then store the invoice number in
    // that row, so the expense's finding can name it beside the project, as "invoice INV
    // 2019/00006, project HUSK1".
    expenses.setCurrentRow(rowOf(expenses, "id", 6));
    expenses.edit();
    expenses.setValue(u"invoiceno"_qs, u"INV 2019/00006"_qs);
    expenses.post();

    std::vector<Finding> findings = check::checkStaging(data);
    check::nameRecords(findings, data);
    Words got = wordsOf(findings);
    // Both lists are sorted before comparing, so the test does not depend on the order
    // checkStaging reports in.
    std::sort(got.begin(), got.end());
    Words expected{
        {u"header.author"_qs, u"the header"_qs, u"Author is not an e-mail address"_qs},
        {u"amount.negative"_qs, u"entity 10 (Town of Sahy)"_qs, u"Turnover is negative"_qs},
        {u"reference.entity"_qs, u"project HUSK1 (Bridges over the Ipoly)"_qs,
         u"Lead beneficiary is not among the entities"_qs},
        {u"code.project-type"_qs, u"project type of project HUSK1"_qs,
         u"Project type is not one of the project types"_qs},
        {u"reference.entity"_qs, u"partner 13 of project HUSK1"_qs, u"Entity is not among the entities"_qs},
        {u"reference.project"_qs, u"role (Legal representative) of Anna Novak in project HUSK7"_qs,
         u"Project is not among the projects"_qs},
        {u"date.invalid"_qs, u"expense 6 (invoice INV 2019/00006, project HUSK1)"_qs,
         u"Invoice date is not a real date"_qs},
    };
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected) << describe(got);
}

// For each table, one row is found by a key value and compared with the words recordWords gives
// it. A block is found by its project id and named through that project. A role names its
// function, its person and its project.
TEST_F(FindingText, EachTablesRecordInWords) {
    TVantrelData data;
    exchange::XMLDocument doc;
    importArachneXml(data, doc, file);
    const struct {
        const char* table;
        const char* field;
        QVariant value;
        const char* words;
    } cases[] = {
        {"AHead", "Source", u"eMS"_qs, "the header"},
        {"AProject", "ID", u"HUSK1"_qs, "project HUSK1 (Bridges over the Ipoly)"},
        {"AProjectPartner", "ID", 10, "partner 10 of project HUSK1"},
        {"ABlock", "PID", u"HUSK1"_qs, "project type of project HUSK1"},
        {"AEntities", "ID", 10, "entity 10 (Town of Sahy)"},
        {"APersons", "FirstName", u"Anna"_qs, "person Anna Novak"},
        {"ARoles", "function", u"Contact person"_qs, "role (Contact person) of Anna Novak in project HUSK1"},
        {"AExpenses", "id", 5, "expense 5 (project HUSK1)"},
    };
    for (const auto& c : cases) {
        const StagingTable& t = *data.table(QLatin1String(c.table));
        const int row = rowOf(t, c.field, c.value);
        // ASSERT stops the loop before recordWords could be called with row -1.
        ASSERT_GE(row, 0) << c.table;
        EXPECT_EQ(check::recordWords(data, QLatin1String(c.table), row), QLatin1String(c.words)) << c.table;
    }
    // A record without its key values still says what it is.
    EXPECT_EQ(check::recordWords(u"AExpenses"_qs, [](const QString&) { return QString(); }),
              u"expense without a number"_qs);
}

// The command line's JSON carries the words beside the rule and the path; its text lines stay as they are.
TEST_F(FindingText, TheCommandLinesJsonCarriesTheWords) {
    // runCheck writes its JSON into `out` through the stream and returns kCheckFailed because
    // findings are present. The document is the same faulty file, so the eight findings are those
    // of the loaded-document test.
    QString out;
    QTextStream stream(&out);
    check::CheckCommand command;
    command.file = file;
    command.namespaceUri = QString::fromLatin1(exchange::kDefaultArachneNamespace);
    command.json = true;
    EXPECT_EQ(check::runCheck(command, stream), check::kCheckFailed);
    // Should the output not parse as JSON, the array comes back empty and the size assertion below
    // stops the test.
    const QJsonArray findings = QJsonDocument::fromJson(out.toUtf8()).object()[u"findings"_qs].toArray();
    ASSERT_EQ(findings.size(), 8);
    // Index 6 is the seventh finding, the invalid invoice date. Its path counts Expense elements
    // from 1, and expense 6 is the second Expense in the file.
    const QJsonObject expense = findings[6].toObject();
    EXPECT_EQ(expense[u"path"_qs].toString(), u"Expenses/Expense[2]/InvoiceDate"_qs);
    EXPECT_EQ(expense[u"rule"_qs].toString(), u"date.invalid"_qs);
    EXPECT_EQ(expense[u"record"_qs].toString(), u"expense 6 (project HUSK1)"_qs);
    EXPECT_EQ(expense[u"problem"_qs].toString(), u"Invoice date is not a real date"_qs);
    EXPECT_EQ(expense[u"todo"_qs].toString(), u"Enter a day that exists, written yyyy-mm-dd."_qs);
}

} // namespace
