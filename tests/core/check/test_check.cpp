// The consistency check: each rule on a small document that breaks only it, the demo programme's export,
// the staging tables as the window checks them, and `vantrel-cli check --strict` as scripts run it.

#include "Error.h"
#include "check/Check.h"
#include "check/CheckCommand.h"
#include "data/DataF.h"
#include "exchange/XMLDocument.h"
#include "prepare/Export.h"
#include "prepare/Import.h"
#include "support/Cli.h"
#include "support/TestDb.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

using namespace vantrel;
using check::Finding;

namespace {

// A document that holds together: every rule passes.
const char* const kGood = R"(<?xml version="1.0" encoding="utf-8"?>
<ECDataExchangeXmlFormat xmlns="urn:arachne:ECDataExchangeXmlFormat">
  <Source>eMS</Source>
  <Date>2026-12-01</Date>
  <Author>officer@example.org</Author>
  <ManagingAuthorityId>MA</ManagingAuthorityId>
  <OperationalProgramId>2014TC16RFCB015</OperationalProgramId>
  <MemberState>HU</MemberState>
  <Currency>EUR</Currency>
  <Projects>
    <Project>
      <Id>P1</Id><Status>1</Status><Name>First</Name>
      <Beneficiary><EntityId>10</EntityId></Beneficiary>
      <StartDate>2020-01-01</StartDate><EndDate>2021-12-31</EndDate>
      <ECFinancialAssistance>850</ECFinancialAssistance><OtherContributions>150</OtherContributions>
      <Income>0</Income><TotalCost>1000</TotalCost><ThematicObjective>6</ThematicObjective>
      <Partners><Partner><Id>10</Id></Partner><Partner><Id>11</Id></Partner></Partners>
      <Block><Dg>DG_REGIO</Dg><ProjectType>1</ProjectType></Block>
    </Project>
    <Project>
      <Id>P2</Id><Status>2</Status><Name>Second</Name>
      <Beneficiary><EntityId>11</EntityId></Beneficiary>
      <StartDate></StartDate><EndDate></EndDate>
      <ECFinancialAssistance>100.5</ECFinancialAssistance><OtherContributions>0</OtherContributions>
      <Income>0</Income><TotalCost>100.5</TotalCost><ThematicObjective>6</ThematicObjective>
      <Block><Dg>DG_REGIO</Dg><ProjectType>9</ProjectType></Block>
    </Project>
  </Projects>
  <Entities>
    <Entity>
      <Id>10</Id><Name>Town</Name><VAT>HU1</VAT><Type>12</Type>
      <CorrProcurementProcedure>false</CorrProcurementProcedure><Turnover>0</Turnover>
      <Address><Street>Main</Street><ExtraInfo></ExtraInfo><Number>1</Number><ZipCode>3300</ZipCode>
        <City>Eger</City><Country>HU</Country></Address>
    </Entity>
    <Entity>
      <Id>11</Id><Name>Club</Name><VAT></VAT><Type>0</Type>
      <CorrProcurementProcedure>true</CorrProcurementProcedure><Turnover>12.5</Turnover>
      <Address><Street></Street><ExtraInfo></ExtraInfo><Number></Number><ZipCode></ZipCode>
        <City></City><Country>SK</Country></Address>
    </Entity>
  </Entities>
  <RelatedPeople>
    <Person><FirstName>Anna</FirstName><LastName>Novak</LastName>
      <Roles><Role><ProjectId>P1</ProjectId><Function>Contact person</Function></Role>
        <Role><ProjectId>P1</ProjectId><Function>Legal representative</Function></Role></Roles>
    </Person>
  </RelatedPeople>
  <Expenses>
    <Expense><Id>1</Id><ProjectId>P1</ProjectId><Type>4</Type><InvoiceDate>2020-02-01</InvoiceDate>
      <PaymentDate>2020-02-10</PaymentDate><Amount>600</Amount><Description>Staff</Description></Expense>
    <Expense><Id>2</Id><ProjectId>P1</ProjectId><Type>9</Type><InvoiceDate>2020-03-01</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>400</Amount><Description></Description></Expense>
  </Expenses>
</ECDataExchangeXmlFormat>
)";

// Loads the bytes into a fresh XMLDocument and returns checkDocument's findings for it. No file or
// staging table is involved, so the document tests can assert on rule, path and severity alone.
std::vector<Finding> checkXml(const QByteArray& xml) {
    exchange::XMLDocument doc;
    doc.LoadFromXML(xml);
    return check::checkDocument(doc);
}

// Starts from kGood and replaces every occurrence of `from` with `to`, so each `from` carries
// enough context to be unique. The EXPECT flags a `from` that no longer appears, which would
// otherwise leave the good document unchanged and make a case pass or fail for the wrong reason.
QByteArray replaced(const char* from, const char* to) {
    QByteArray xml(kGood);
    EXPECT_TRUE(xml.contains(from)) << from;
    return xml.replace(from, to);
}

// One line per finding in the form "severity rule path: message", printed only when an assertion
// fails, so the whole list can be read at once.
QString describe(const std::vector<Finding>& findings) {
    QString s;
    for (const Finding& f : findings)
        s += check::severityName(f.severity) + u' ' + f.rule + u' ' + f.path + u": " + f.message + u'\n';
    return s;
}

// The baseline for every edit below: if kGood itself drew a finding, each single-fault case would
// count one too many.
TEST(Check, AGoodDocumentHasNoFinding) {
    const auto findings = checkXml(kGood);
    EXPECT_TRUE(findings.empty()) << describe(findings).toStdString();
}

// One edit of kGood and the single finding it must produce. `what` only labels failure output;
// `severity`, `rule` and `path` must match the finding exactly.
struct OneFault {
    const char* what;
    const char* from;
    const char* to;
    const char* severity;
    const char* rule;
    const char* path;
};

// Each edit breaks exactly one rule at exactly one place.
const OneFault kFaults[] = {
    {"expense of a missing project", "<ProjectId>P1</ProjectId><Type>9</Type>",
     "<ProjectId>P9</ProjectId><Type>9</Type>", "error", "reference.project",
     "Expenses/Expense[2]/ProjectId"},
    {"role of a missing project", "<ProjectId>P1</ProjectId><Function>Legal",
     "<ProjectId>p1</ProjectId><Function>Legal", "error", "reference.project",
     "RelatedPeople/Person[1]/Roles/Role[2]/ProjectId"},
    {"beneficiary not an entity", "<EntityId>11</EntityId>", "<EntityId>12</EntityId>", "error",
     "reference.entity", "Projects/Project[2]/Beneficiary/EntityId"},
    {"partner not an entity", "<Partner><Id>11</Id>", "<Partner><Id>13</Id>", "error", "reference.entity",
     "Projects/Project[1]/Partners/Partner[2]/Id"},
    {"duplicate project id", "<Id>P2</Id>", "<Id>P1</Id>", "error", "key.duplicate",
     "Projects/Project[2]/Id"},
    {"duplicate expense id", "<Expense><Id>2</Id>", "<Expense><Id>1</Id>", "error", "key.duplicate",
     "Expenses/Expense[2]/Id"},
    {"empty expense id", "<Expense><Id>2</Id>", "<Expense><Id></Id>", "error", "key.empty",
     "Expenses/Expense[2]/Id"},
    {"project status", "<Status>2</Status>", "<Status>4</Status>", "error", "code.project-status",
     "Projects/Project[2]/Status"},
    {"project type 8", "<ProjectType>9</ProjectType>", "<ProjectType>8</ProjectType>", "error",
     "code.project-type", "Projects/Project[2]/Block/ProjectType"},
    {"entity type", "<Type>12</Type>", "<Type>16</Type>", "error", "code.entity-type",
     "Entities/Entity[1]/Type"},
    {"expense type", "<Type>9</Type><InvoiceDate>", "<Type>0</Type><InvoiceDate>", "error",
     "code.expense-type", "Expenses/Expense[2]/Type"},
    {"empty author", "<Author>officer@example.org</Author>", "<Author></Author>", "error", "header.empty",
     "Author"},
    {"author no e-mail", "officer@example.org", "officer at example", "error", "header.author", "Author"},
    {"member state", "<MemberState>HU</MemberState>", "<MemberState>XX</MemberState>", "error",
     "header.member-state", "MemberState"},
    {"currency", "<Currency>EUR</Currency>", "<Currency>EURO</Currency>", "error", "header.currency",
     "Currency"},
    {"header date", "<Date>2026-12-01</Date>", "<Date>01.12.2026</Date>", "error", "date.invalid", "Date"},
    {"no such day", "<InvoiceDate>2020-02-01</InvoiceDate>", "<InvoiceDate>2020-02-30</InvoiceDate>", "error",
     "date.invalid", "Expenses/Expense[1]/InvoiceDate"},
    {"start after end", "<EndDate>2021-12-31</EndDate>", "<EndDate>2019-12-31</EndDate>", "warning",
     "date.order", "Projects/Project[1]/StartDate"},
    {"paid before invoiced", "<PaymentDate>2020-02-10</PaymentDate>", "<PaymentDate>2020-01-10</PaymentDate>",
     "warning", "date.paid-before-invoiced", "Expenses/Expense[1]/PaymentDate"},
    {"negative turnover", "<Turnover>12.5</Turnover>", "<Turnover>-12.5</Turnover>", "warning",
     "amount.negative", "Entities/Entity[2]/Turnover"},
    {"amount with a comma", "<Amount>400</Amount>", "<Amount>400,5</Amount>", "error", "amount.invalid",
     "Expenses/Expense[2]/Amount"},
    {"total off by two cents", "<TotalCost>100.5</TotalCost>", "<TotalCost>100.52</TotalCost>", "warning",
     "amount.total", "Projects/Project[2]/TotalCost"},
    {"expenses above the total", "<Amount>400</Amount>", "<Amount>400.01</Amount>", "warning",
     "amount.expenses-exceed-total", "Projects/Project[1]/TotalCost"},
    {"project id longer than its field", "<Id>P2</Id>", "<Id>xxxxxxxxxxxxxxxxxxxxx</Id>", "error",
     "value.too-long", "Projects/Project[2]/Id"},
    {"status not a number", "<Status>2</Status>", "<Status>two</Status>", "error", "value.integer",
     "Projects/Project[2]/Status"},
    {"expense id not a number", "<Expense><Id>2</Id>", "<Expense><Id>2a</Id>", "error", "value.integer",
     "Expenses/Expense[2]/Id"},
    {"flag not a boolean", "<CorrProcurementProcedure>true<", "<CorrProcurementProcedure>yes<", "error",
     "value.boolean", "Entities/Entity[2]/CorrProcurementProcedure"},
    {"element inside a value", "<Name>Club</Name>", "<Name>Club<b>!</b></Name>", "error", "value.not-text",
     "Entities/Entity[2]/Name"},
};

// Every case must yield exactly one finding. Because the count is an ASSERT, a wrong count ends
// the whole test at that case, and the later cases are not run.
TEST(Check, EachFaultIsFoundExactlyWhereItIs) {
    for (const OneFault& f : kFaults) {
        const auto findings = checkXml(replaced(f.from, f.to));
        ASSERT_EQ(findings.size(), 1u) << f.what << "\n" << describe(findings).toStdString();
        EXPECT_EQ(check::severityName(findings[0].severity), QLatin1String(f.severity)) << f.what;
        EXPECT_EQ(findings[0].rule, QLatin1String(f.rule)) << f.what;
        EXPECT_EQ(findings[0].path, QLatin1String(f.path)) << f.what;
        // Findings from a parsed document name no staging table; only checkStaging fills `table`
        // and `row`.
        EXPECT_TRUE(findings[0].table.isEmpty()) << "a file has no staging rows";
    }
}

// The rules of the findings whose path `at` accepts, joined by commas.
QString rulesWhere(const std::vector<check::Finding>& findings,
                   const std::function<bool(const QString&)>& at) {
    // Keeps the findings' order and returns an empty string when no path matches, so a case
    // expecting no finding compares against "".
    QStringList rules;
    for (const check::Finding& f : findings)
        if (at(f.path)) rules << f.rule;
    return rules.join(u',');
}

// Amounts are digits with a point before the decimals, whatever way the checker reads them.
TEST(Check, AmountsAreDigitsWithAPoint) {
    // Each text replaces expense 2's amount. A leading zero, surrounding blanks and "-0" are
    // accepted, while grouping commas, a second point, a bare sign or point, "inf", an exponent
    // and a letter O are rejected.
    const struct {
        const char* text;
        const char* rule; // "" for none
    } cases[] = {
        {"400.5", ""},
        {"0400.50", ""},
        {" 400 ", ""},
        {"-0", ""},
        {"-12.5", "amount.negative"},
        {"1,000", "amount.invalid"},
        {"4.0.0", "amount.invalid"},
        {"-", "amount.invalid"},
        {".", "amount.invalid"},
        {"inf", "amount.invalid"},
        {"1e400", "amount.invalid"},
        {"40O", "amount.invalid"},
    };
    for (const auto& c : cases) {
        // Builds the whole element, e.g. "<Amount>1,000</Amount>", to stand in for expense 2's
        // "<Amount>400</Amount>".
        const QByteArray amount = QByteArray("<Amount>").append(c.text).append("</Amount>");
        const auto findings = checkXml(replaced("<Amount>400</Amount>", amount.constData()));
        // Only findings on an Amount path count. A larger amount may also raise
        // amount.expenses-exceed-total, but that rule reports at Projects/Project[1]/TotalCost and
        // is filtered out here.
        EXPECT_EQ(rulesWhere(findings, [](const QString& path) { return path.endsWith(u"/Amount"_qs); }),
                  QLatin1String(c.rule))
            << c.text;
    }
}

// Integers and dates, whatever way the checker reads them: as the import reads them.
TEST(Check, IntegersAndDatesAreReadAsTheImportReadsThem) {
    // Integers accept blanks, a plus or minus sign and leading zeros, but not a lone or trailing
    // sign. 2000000000 is accepted elsewhere as an Id while 99999999999 is refused, so the integer
    // limit lies between those two values. Dates must be real days in yyyy-MM-dd: 2024-02-29
    // exists, 2023-02-29 does not, and year 0000, a three-digit day and a non-digit month are
    // refused.
    const struct {
        const char* from;
        const char* to;
        const char* rule; // "" for none
    } cases[] = {
        {"<Expense><Id>2</Id>", "<Expense><Id> 7 </Id>", ""},
        {"<Expense><Id>2</Id>", "<Expense><Id>+7</Id>", ""},
        {"<Expense><Id>2</Id>", "<Expense><Id>0000000007</Id>", ""},
        {"<Expense><Id>2</Id>", "<Expense><Id>-7</Id>", ""},
        {"<Expense><Id>2</Id>", "<Expense><Id>-</Id>", "value.integer"},
        {"<Expense><Id>2</Id>", "<Expense><Id>7-</Id>", "value.integer"},
        {"<Expense><Id>2</Id>", "<Expense><Id>99999999999</Id>", "value.integer"},
        {"<InvoiceDate>2020-03-01</InvoiceDate>", "<InvoiceDate>2024-02-29</InvoiceDate>", ""},
        {"<InvoiceDate>2020-03-01</InvoiceDate>", "<InvoiceDate>2023-02-29</InvoiceDate>", "date.invalid"},
        {"<InvoiceDate>2020-03-01</InvoiceDate>", "<InvoiceDate>0000-01-01</InvoiceDate>", "date.invalid"},
        {"<InvoiceDate>2020-03-01</InvoiceDate>", "<InvoiceDate>2020-3-001</InvoiceDate>", "date.invalid"},
        {"<InvoiceDate>2020-03-01</InvoiceDate>", "<InvoiceDate>2020-0x-01</InvoiceDate>", "date.invalid"},
    };
    // Only findings under Expenses/Expense[2]/ count. This is the expense each case edits, so
    // rules raised elsewhere by the same edit do not disturb the comparison.
    for (const auto& c : cases) {
        const auto findings = checkXml(replaced(c.from, c.to));
        // Paths start with the expense's place in the file, from 1. A change in how the check
        // numbers places would therefore move every finding out of this filter.
        EXPECT_EQ(rulesWhere(findings,
                             [](const QString& path) { return path.startsWith(u"Expenses/Expense[2]/"_qs); }),
                  QLatin1String(c.rule))
            << c.to;
    }
}

// Findings come out in document order: the header (Author), then Entities, then Expenses. That is
// why the indices asserted below follow the layout of kGood.
TEST(Check, ReportsEveryFindingAndReadsWhatTheImportRefuses) {
    // Three faults at once, two of them stops for the import: all three are reported, in document order.
    QByteArray xml = replaced("<Expense><Id>2</Id>", "<Expense><Id>1</Id>");
    // 2001 characters is one more than the 2000 the message says the Name field holds, so it is
    // the smallest value that trips the length rule.
    xml.replace("<Name>Club</Name>", QByteArray("<Name>").append(QByteArray(2001, 'n')).append("</Name>"));
    // Removes the Author element entirely rather than emptying it. The check must still report
    // header.empty for it.
    xml.replace("<Author>officer@example.org</Author>", "");
    const auto findings = checkXml(xml);
    ASSERT_EQ(findings.size(), 3u) << describe(findings).toStdString();
    EXPECT_EQ(findings[0].path, u"Author"_qs);
    EXPECT_EQ(findings[0].rule, u"header.empty"_qs) << "a missing element reads as empty";
    EXPECT_EQ(findings[1].path, u"Entities/Entity[2]/Name"_qs);
    EXPECT_EQ(findings[1].message, u"2001 characters, more than the 2000 its field holds"_qs);
    EXPECT_EQ(findings[2].path, u"Expenses/Expense[2]/Id"_qs);
    EXPECT_EQ(findings[2].message, u"'1' is already the Id of Expenses/Expense[1]"_qs);
}

// An empty Id is a key like any other to the import, which refuses a second one as a duplicate of the
// first: the check says so where the import stops, beside the empty Id itself.
TEST(Check, ASecondEmptyIdIsADuplicateOfTheFirst) {
    // Both project Ids become empty. "<Id>P1</Id>" is unique in kGood because a ProjectId element
    // does not start with "<Id>".
    QByteArray xml = replaced("<Id>P1</Id>", "<Id></Id>");
    xml.replace("<Id>P2</Id>", "<Id></Id>");
    // Collects rules separately for the two Id paths, so the test shows which finding lands on
    // which project.
    QStringList first, second;
    for (const Finding& f : checkXml(xml)) {
        if (f.path == u"Projects/Project[1]/Id") first << f.rule;
        if (f.path == u"Projects/Project[2]/Id") second << f.rule;
    }
    EXPECT_EQ(first, QStringList{u"key.empty"_qs});
    // The first empty Id draws only key.empty. The second draws key.empty and then key.duplicate,
    // because it repeats the first one's empty key.
    EXPECT_EQ(second, (QStringList{u"key.empty"_qs, u"key.duplicate"_qs}));
}

// Ids are compared by their numbers wherever they stand: in order, far apart, below zero, and one met before
// the ids in order grew up to it.
TEST(Check, DuplicateIdsAreFoundAtAnyNumber) {
    // Replaces the whole Expenses section of kGood, opening tag included, with one expense per
    // given Id, each on project P1 with amount 1. Only key.duplicate findings are collected, so
    // other findings that large lists raise, such as the expenses exceeding P1's total of 1000,
    // are ignored.
    const auto duplicatesAmong = [](const std::vector<long long>& ids) {
        QByteArray expenses = "<Expenses>";
        for (long long id : ids)
            expenses += "<Expense><Id>" + QByteArray::number(id) +
                        "</Id><ProjectId>P1</ProjectId><Type>4</Type><Amount>1</Amount></Expense>";
        QByteArray xml(kGood);
        const qsizetype from = xml.indexOf("<Expenses>"), to = xml.indexOf("</Expenses>");
        xml.replace(from, to - from, expenses);
        // Reads N out of the path "Expenses/Expense[N]/Id" by taking the text between the first
        // '[' and the following ']'.
        std::vector<int> found; // the places (from 1) of the expenses whose Id is a duplicate
        for (const Finding& f : checkXml(xml))
            if (f.rule == u"key.duplicate")
                found.push_back(f.path.section(u'[', 1, 1).section(u']', 0, 0).toInt());
        return found;
    };
    // Position 1 holds 5000, positions 2 to 6000 hold the 5999 other Ids from 1 to 6000, and
    // position 6001 holds 5000 again. Only that last one is a duplicate.
    std::vector<long long> inOrderAfterAFarOne{5000}; // then 1 to 6000 but 5000, then 5000 again
    for (int id = 1; id <= 6000; ++id)
        if (id != 5000) inOrderAfterAFarOne.push_back(id);
    inOrderAfterAFarOne.push_back(5000);
    // 6000 Ids in falling order, then 6000 again at position 6001.
    std::vector<long long> lastFirst; // 6000 down to 1, as an export lists them, then 6000 again
    for (int id = 6000; id >= 1; --id)
        lastFirst.push_back(id);
    lastFirst.push_back(6000);
    const struct {
        std::vector<long long> ids;
        std::vector<int> duplicates;
    } cases[] = {
        {{1, 2, 3, 2}, {4}},
        {{5, 100000, 7, 5, 100000}, {4, 5}},
        {{2000000000, 7, 2000000000}, {3}},
        {{-3, 3, -3}, {3}},
        {{0, 1, 0}, {3}},
        {inOrderAfterAFarOne, {6001}},
        {lastFirst, {6001}},
    };
    // Only the later holders of an Id are named, never the first. For example, {5, 100000, 7, 5,
    // 100000} yields {4, 5}, and {-3, 3, -3} yields {3}, because -3 and 3 are different numbers.
    for (const auto& c : cases)
        EXPECT_EQ(duplicatesAmong(c.ids), c.duplicates) << c.ids.size() << " ids";
}

// References must still resolve when sections are reordered and when the namespace is written with
// a prefix; neither change may draw a finding.
TEST(Check, ReadsPrefixedAndReorderedDocumentsAsTheModelDoes) {
    // Sections in another order and a prefix for the namespace: references still resolve.
    QByteArray xml(kGood);
    // The cut starts at the two-space indent of "<Expenses>". It ends 12 bytes after "</Expenses>"
    // begins, which is the 11 characters of that tag plus the newline after it, so whole lines
    // move.
    const qsizetype expenses = xml.indexOf("  <Expenses>");
    const qsizetype end = xml.indexOf("</Expenses>") + 12;
    QByteArray section = xml.mid(expenses, end - expenses);
    xml.remove(expenses, end - expenses);
    xml.insert(xml.indexOf("  <Projects>"), section);
    // The root is bound to the same namespace through prefix "a" and, in addition, as the default
    // namespace. Elements written with or without the prefix therefore all lie in the expected
    // namespace.
    xml.replace("<ECDataExchangeXmlFormat xmlns=\"urn:arachne:ECDataExchangeXmlFormat\"",
                "<a:ECDataExchangeXmlFormat xmlns:a=\"urn:arachne:ECDataExchangeXmlFormat\" "
                "xmlns=\"urn:arachne:ECDataExchangeXmlFormat\"");
    xml.replace("</ECDataExchangeXmlFormat>", "</a:ECDataExchangeXmlFormat>");
    // Each Expense element takes the prefix while its children keep the default namespace. Both
    // forms must read as the same names.
    xml.replace("<Expense>", "<a:Expense>").replace("</Expense>", "</a:Expense>");
    EXPECT_TRUE(checkXml(xml).empty()) << describe(checkXml(xml)).toStdString();

    // The import finds an element by its local name and refuses the first of a name in another namespace:
    // so does the check, and the element after it is one the import would not read.
    xml.replace("<Id>P1</Id>", "<Id xmlns='urn:other'>P0</Id><Id>P1</Id>");
    QStringList found;
    for (const Finding& f : checkXml(xml))
        if (f.path == u"Projects/Project[1]/Id") found << f.rule;
    EXPECT_EQ(found, (QStringList{u"content.namespace"_qs, u"content.repeated"_qs}));

    // With the whole document moved to another namespace there is nothing to check, and the check
    // throws Error instead of returning findings.
    QByteArray wrong(kGood);
    wrong.replace("urn:arachne:ECDataExchangeXmlFormat", "urn:other");
    EXPECT_THROW(checkXml(wrong), Error);
}

// What the import would not read is never unseen: a second section or element where one is read is an
// error (its content would be lost), any other element or attribute a warning.
TEST(Check, ContentTheImportDoesNotReadIsReported) {
    // Each edit adds content the import does not read. A repeated section or a repeated element is
    // an error; an unknown attribute, element or section is a warning. An attribute's path ends in
    // "/@name".
    const struct {
        const char* from;
        const char* to;
        const char* severity;
        const char* rule;
        const char* path;
    } cases[] = {
        {"</Expenses>", "</Expenses><Expenses><Expense><Id>3</Id></Expense></Expenses>", "error",
         "content.repeated", "Expenses"},
        {"<Amount>400</Amount>", "<Amount>400</Amount><Amount>500</Amount>", "error", "content.repeated",
         "Expenses/Expense[2]/Amount"},
        {"<Amount>400</Amount>", "<Amount currency=\"HUF\">400</Amount>", "warning", "content.not-read",
         "Expenses/Expense[2]/Amount/@currency"},
        {"<Amount>400</Amount>", "<Amount>400</Amount><Contractor>ACME</Contractor>", "warning",
         "content.not-read", "Expenses/Expense[2]/Contractor"},
        {"<City>Eger</City>", "<City>Eger</City><Region>Heves</Region>", "warning", "content.not-read",
         "Entities/Entity[1]/Address/Region"},
        {"<Partners><Partner>", "<Partners><Member>12</Member><Partner>", "warning", "content.not-read",
         "Projects/Project[1]/Partners/Member"},
        {"</ECDataExchangeXmlFormat>",
         "<Contracts><Contract><Id>1</Id></Contract></Contracts>"
         "</ECDataExchangeXmlFormat>",
         "warning", "content.not-read", "Contracts"},
    };
    // Exactly one finding per case. The bare expense inside a repeated Expenses section, for
    // example, adds nothing beyond the content.repeated reported for the section itself.
    for (const auto& c : cases) {
        const auto findings = checkXml(replaced(c.from, c.to));
        ASSERT_EQ(findings.size(), 1u) << c.to << '\n' << describe(findings).toStdString();
        EXPECT_EQ(check::severityName(findings[0].severity), QLatin1String(c.severity)) << c.to;
        EXPECT_EQ(findings[0].rule, QLatin1String(c.rule)) << c.to;
        EXPECT_EQ(findings[0].path, QLatin1String(c.path)) << c.to;
    }
}

// The demo programme's export holds one fault of its data: project HUSK7 (eMS project 107) has no lead
// partner, so its beneficiary is entity 0, which is no entity of the file.
TEST(Check, TheDemoProgrammesExportHoldsTheFaultsOfItsData) {
    // Checks a file on disk against the default namespace given as a QString. The demo export must
    // produce exactly its one known fault, with the message pinned word for word.
    const auto findings = check::checkFile(test::dataPath(u"prepare/demo_expected.xml"_qs),
                                           QString::fromLatin1(exchange::kDefaultArachneNamespace));
    ASSERT_EQ(findings.size(), 1u) << describe(findings).toStdString();
    EXPECT_EQ(findings[0].rule, u"reference.entity"_qs);
    EXPECT_EQ(findings[0].path, u"Projects/Project[1]/Beneficiary/EntityId"_qs);
    EXPECT_EQ(findings[0].message, u"'0' names no Entity/Id in the file"_qs);
}

// --- The staging tables ------------------------------------------------------------------------------

class StagingCheck : public ::testing::Test {
protected:
    // Writes kGood into the temporary directory and imports it, so each staging test starts from
    // tables holding the good document. A failed open ends SetUp and the test with it.
    void SetUp() override {
        QFile f(dir.filePath(u"good.xml"_qs));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kGood);
        f.close();
        importArachneXml(data, doc, f.fileName());
    }
    // The row of `t` whose `field` holds `value`.
    static int rowOf(const StagingTable& t, const char* field, const QVariant& value) {
        const int f = t.requireField(QLatin1String(field));
        for (int r = 0; r < t.recordCount(); ++r)
            if (t.valueAt(r, f) == value) return r;
        return -1;
    }
    // Moves the table's cursor to `row` before editing, so tests that care where the cursor stands
    // must set it again afterwards.
    static void setAt(StagingTable& t, int row, const char* field, const QVariant& value) {
        t.setCurrentRow(row);
        t.edit();
        t.setValue(QLatin1String(field), value);
        t.post();
    }
    QTemporaryDir dir;
    TVantrelData data;
    exchange::XMLDocument doc;
};

TEST_F(StagingCheck, FindsWhatTheExportWouldWriteWithTheRowsItComesFrom) {
    // The imported good document must check clean; otherwise the three findings counted below
    // would include unrelated ones.
    EXPECT_TRUE(check::checkStaging(data).empty()) << describe(check::checkStaging(data)).toStdString();

    // Import reverses every table: the second expense of the file is the first row.
    const int expense = rowOf(data.AExpenses, "id", 2);
    // Points the expense at a project that does not exist, giving reference.project on the
    // AExpenses row.
    setAt(data.AExpenses, expense, "projectid", u"P9"_qs);
    const int role = rowOf(data.ARoles, "function", u"Legal representative"_qs);
    // An empty projectid on the role also counts as a reference to a missing project.
    setAt(data.ARoles, role, "projectid", u""_qs);
    const int block = rowOf(data.ABlock, "PID", u"P1"_qs);
    // Project type 8 is refused, as in the document case "project type 8".
    setAt(data.ABlock, block, "Projecttype", 8);
    // setAt left the AExpenses cursor on the edited row. Resetting it to row 0 and saving its
    // position lets the end of the test show that checkStaging does not move it.
    data.AExpenses.setCurrentRow(0);
    const int cursor = data.AExpenses.currentRow();

    const auto findings = check::checkStaging(data);
    ASSERT_EQ(findings.size(), 3u) << describe(findings).toStdString();
    // Projects come before people and expenses; paths are the export's, which keeps table order.
    const int project = rowOf(data.AProject, "ID", u"P1"_qs);
    EXPECT_EQ(findings[0].rule, u"code.project-type"_qs);
    // The path's index is the row plus 1. For example, P1 on row 1 is Projects/Project[2], since
    // the export writes rows in table order.
    EXPECT_EQ(findings[0].path, u"Projects/Project[%1]/Block/ProjectType"_qs.arg(project + 1));
    EXPECT_EQ(findings[0].table, u"ABlock"_qs);
    EXPECT_EQ(findings[0].row, block);
    EXPECT_EQ(findings[1].rule, u"reference.project"_qs);
    EXPECT_EQ(findings[1].table, u"ARoles"_qs);
    EXPECT_EQ(findings[1].row, role);
    EXPECT_EQ(findings[2].rule, u"reference.project"_qs);
    EXPECT_EQ(findings[2].path, u"Expenses/Expense[%1]/ProjectId"_qs.arg(expense + 1));
    EXPECT_EQ(findings[2].table, u"AExpenses"_qs);
    EXPECT_EQ(findings[2].row, expense);
    EXPECT_EQ(data.AExpenses.currentRow(), cursor) << "the check moves no cursor";
}

// Many expenses are checked in table order, their records made a block ahead of the rules from the start of
// the check; a cancel among them, or before them while the first blocks are being made, stops the check and
// leaves the tables as they were.
TEST_F(StagingCheck, ManyExpensesAreCheckedInOrderAndACancelStopsAmongThem) {
    // The callback passed to checkStaging receives two ints and returns false to cancel. The
    // cancel cases below use it.
    StagingTable& expenses = data.AExpenses;
    const int before = expenses.recordCount();
    constexpr int kAdded = 10000;
    for (int i = 0; i < kAdded; ++i) {
        // Inserting in front of the last row each time keeps the fixture's last expense last, and
        // the new rows stay in the order they are made.
        expenses.setCurrentRow(expenses.recordCount() - 1);
        expenses.insert(); // in front of the last row
        // Ids 1000 up; the one made at i == 9000 takes expense 2's, which comes after it.
        expenses.setValue(u"id"_qs, i == 9000 ? 2 : 1000 + i);
        expenses.setValue(u"projectid"_qs, u"P1"_qs);
        expenses.setValue(u"amounteur"_qs, 1.5);
        expenses.post();
    }
    std::vector<int> holders; // the rows holding Id 2, in table order
    for (int r = 0; r < expenses.recordCount(); ++r)
        if (expenses.valueAt(r, expenses.requireField(u"id"_qs)) == 2) holders.push_back(r);
    ASSERT_EQ(holders.size(), 2u);
    // Requires more than 4096 rows between the two holders, which the assertion message treats as
    // lying in different blocks.
    ASSERT_GT(holders[1] - holders[0], 4096) << "the two holders lie in different blocks";
    std::vector<check::Finding> duplicates;
    for (const check::Finding& f : check::checkStaging(data))
        if (f.rule == u"key.duplicate"_qs) duplicates.push_back(f);
    ASSERT_EQ(duplicates.size(), 1u) << describe(duplicates).toStdString();
    // Only the later holder in table order is reported. Its message names the earlier holder by
    // its export place, that row plus 1.
    EXPECT_EQ(duplicates[0].row, holders[1]);
    EXPECT_EQ(duplicates[0].path, u"Expenses/Expense[%1]/Id"_qs.arg(holders[1] + 1));
    EXPECT_EQ(duplicates[0].message, u"'2' is already the Id of Expenses/Expense[%1]"_qs.arg(holders[0] + 1));

    int steps = 0;
    // The callback returns true on its first 5999 calls and false on the 6000th. steps ending at
    // exactly 6000 shows that the check throws Cancelled on the first false and makes no further
    // call.
    EXPECT_THROW(check::checkStaging(data, [&](int, int) { return ++steps < 6000; }), Cancelled);
    EXPECT_EQ(steps, 6000);
    steps = 0;
    // A cancel on the second call, early in the run, is also honoured.
    EXPECT_THROW(check::checkStaging(data, [&](int, int) { return ++steps < 2; }), Cancelled);
    EXPECT_EQ(steps, 2);
    // Neither cancelled run changed the number of expense rows.
    EXPECT_EQ(expenses.recordCount(), before + kAdded);
}

// A text with a character no XML document can hold (a control character, U+FFFE) is an error of the check,
// and the export refuses it, naming the item and the field, rather than cut it or write a reference that
// no reader accepts; the file it would have replaced stays as it was. Tab and line breaks are fine.
TEST_F(StagingCheck, ACharacterNoDocumentCanHoldIsAnErrorAndTheExportRefusesIt) {
    // Takes the expense row with Id 2, whose description is edited below.
    const int expense = rowOf(data.AExpenses, "id", 2);
    // The target file is filled with "before" first, so the test can see whether a refused export
    // leaves it untouched.
    const QString target = dir.filePath(u"out.xml"_qs);
    {
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("before");
    }
    // Tab, carriage return and line feed are allowed in XML text, so this description draws no
    // finding.
    setAt(data.AExpenses, expense, "description", u"tab\there\r\nand there"_qs);
    EXPECT_TRUE(check::checkStaging(data).empty()) << describe(check::checkStaging(data)).toStdString();
    // The NUL, two other control characters and U+FFFE each make the check report a finding and
    // make the export refuse the text.
    for (const char16_t c : {u'\x01', u'\0', u'\x1f', u'\xfffe'}) {
        // Formats the code point as uppercase hex padded to four digits, e.g. 0x1f becomes
        // "U+001F", and both the finding and the export error must contain this name.
        const QString name = u"U+"_qs + QString::number(uint(c), 16).toUpper().rightJustified(4, u'0');
        SCOPED_TRACE(name.toStdString());
        // The character sits in the middle of the text, so neither the finding nor the export's
        // refusal can rely on it being first or last.
        setAt(data.AExpenses, expense, "description",
              QString(u"a text some bytes long before "_qs + QChar(c) + u" after"_qs));
        const auto findings = check::checkStaging(data);
        ASSERT_EQ(findings.size(), 1u) << describe(findings).toStdString();
        EXPECT_EQ(findings[0].rule, u"value.character"_qs);
        EXPECT_EQ(findings[0].path, u"Expenses/Expense[%1]/Description"_qs.arg(expense + 1));
        EXPECT_TRUE(findings[0].message.contains(name)) << findings[0].message.toStdString();
        // The export must throw. Reaching ADD_FAILURE means it wrote the text instead.
        try {
            exportArachneXml(data, doc, target);
            ADD_FAILURE() << "the export must refuse the text";
        } catch (const Error& e) {
            // The message names the item by its export path, then the table and field, then the
            // character.
            EXPECT_EQ(e.message(),
                      u"Expenses/Expense[%1]: AExpenses.description holds the character %2, which an XML "
                      "document cannot hold"_qs.arg(expense + 1)
                          .arg(name));
        }
        // After each refusal the target still holds exactly "before".
        QFile f(target);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "before");
    }
}

TEST_F(StagingCheck, AProjectWithoutBlockIsWrittenWithType0) {
    // Removes P2's block row, so the export has no block from which to take P2's type.
    const int block = rowOf(data.ABlock, "PID", u"P2"_qs);
    data.ABlock.setCurrentRow(block);
    data.ABlock.remove();
    const auto findings = check::checkStaging(data);
    ASSERT_EQ(findings.size(), 1u) << describe(findings).toStdString();
    EXPECT_EQ(findings[0].rule, u"code.project-type"_qs);
    // With no block row to point at, the finding falls on P2's own AProject row. The type written
    // then, 0, fails the project-type rule.
    EXPECT_EQ(findings[0].table, u"AProject"_qs) << "no block row: the project's own row";
    EXPECT_EQ(findings[0].row, rowOf(data.AProject, "ID", u"P2"_qs));
}

TEST_F(StagingCheck, NamesEveryRowTheExportLeavesOut) {
    // A partner moved to no project, a second block of a project, a role of a deleted person.
    const int partner = rowOf(data.AProjectPartner, "PID", u"P1"_qs);
    // With its PID moved to a project that does not exist, this partner row has nowhere to be
    // written.
    setAt(data.AProjectPartner, partner, "PID", u"P404"_qs);
    // A new row goes in front of the current one: in front of P1's block, which it displaces.
    data.ABlock.setCurrentRow(rowOf(data.ABlock, "PID", u"P1"_qs));
    // The new row takes the position of P1's old block and pushes it one row down. After post,
    // currentRow is the new block.
    data.ABlock.insert();
    data.ABlock.setValue(u"PID"_qs, u"P1"_qs);
    data.ABlock.setValue(u"Projecttype"_qs, 1);
    data.ABlock.post();
    const int newBlock = data.ABlock.currentRow();
    // Reads the first person's Id before deleting the person. The roles that still carry this pid
    // are the ones the export will skip.
    const QVariant personId = data.APersons.valueAt(0, data.APersons.requireField(u"id"_qs));
    // Counts every role row belonging to that person, each of which must draw its own
    // row.not-written finding.
    const int roleRows = [&] {
        int n = 0;
        for (int k = 0; k < data.ARoles.recordCount(); ++k)
            n += data.ARoles.valueAt(k, data.ARoles.requireField(u"pid"_qs)) == personId;
        return n;
    }();
    ASSERT_GT(roleRows, 0) << "the fixture's first person has roles";
    data.APersons.setCurrentRow(0);
    data.APersons.remove();

    std::vector<check::Finding> unwritten;
    for (const check::Finding& f : check::checkStaging(data))
        if (f.rule.startsWith(u"row."_qs)) unwritten.push_back(f);
    // One finding for the partner, one for the extra block, and one per orphaned role, in that
    // order.
    ASSERT_EQ(unwritten.size(), 2u + size_t(roleRows)) << describe(unwritten).toStdString();

    EXPECT_EQ(unwritten[0].rule, u"row.not-written"_qs);
    EXPECT_EQ(unwritten[0].severity, check::Severity::Warning);
    EXPECT_EQ(unwritten[0].table, u"AProjectPartner"_qs);
    EXPECT_EQ(unwritten[0].row, partner);
    // Row paths name the table and the 1-based row number, e.g. index 0 becomes
    // AProjectPartner[1].
    EXPECT_EQ(unwritten[0].path, u"AProjectPartner[%1]/PID"_qs.arg(partner + 1));
    EXPECT_EQ(unwritten[0].message, u"'P404' names no AProject row, so the export leaves this row out"_qs);

    // Of P1's two blocks the export writes the first in table order, the new one; the old is named.
    EXPECT_EQ(unwritten[1].rule, u"row.extra-block"_qs);
    EXPECT_EQ(unwritten[1].table, u"ABlock"_qs);
    // Both expectations use newBlock + 1, with different meanings. If newBlock is 0, the old
    // block, which is the one left out, sits at 0-based row 1, while the message names the kept
    // block as 1-based "row 1".
    EXPECT_EQ(unwritten[1].row, newBlock + 1);
    EXPECT_EQ(unwritten[1].message,
              u"project 'P1' already has its block in row %1, so the export leaves this row out"_qs.arg(
                  newBlock + 1));

    // The remaining findings are the deleted person's roles, each pointing at an ARoles row whose
    // pid is still that person's Id.
    for (size_t i = 2; i < unwritten.size(); ++i) {
        EXPECT_EQ(unwritten[i].rule, u"row.not-written"_qs);
        EXPECT_EQ(unwritten[i].table, u"ARoles"_qs);
        EXPECT_EQ(data.ARoles.valueAt(unwritten[i].row, data.ARoles.requireField(u"pid"_qs)), personId);
    }
}

// --- The command line -----------------------------------------------------------------------------------

using test::CliRun;

// Runs the command line through the test support and returns its exit code and output.
CliRun cli(const QStringList& args) {
    return test::runCli(args);
}

// The cases pin these exit codes: 0 with no errors (warnings alone do not fail under --strict), 3
// when errors are found or warnings count as errors, 1 for a file that is missing, and 2 both for
// "--format xml" and for --warnings-as-errors given without --strict.
TEST(CheckCli, ExitStatusFollowsTheFindings) {
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& xml) {
        return test::writeFileIn(dir, name, xml);
    };
    const QString good = write("good.xml", kGood);
    // Only the negative turnover, a warning.
    const QString warned = write("warned.xml", replaced("<Turnover>12.5<", "<Turnover>-12.5<"));
    // The same warning plus a beneficiary that names no entity, which is an error.
    QByteArray broken = replaced("<Turnover>12.5<", "<Turnover>-12.5<");
    broken.replace("<EntityId>11</EntityId>", "<EntityId>12</EntityId>");
    const QString bad = write("bad.xml", broken);

    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{u"check"_qs, u"--strict"_qs, good}, 0},
        {{u"check"_qs, u"--strict"_qs, warned}, 0},
        {{u"check"_qs, u"--strict"_qs, u"--warnings-as-errors"_qs, warned}, 3},
        {{u"check"_qs, u"--strict"_qs, bad}, 3},
        {{u"check"_qs, u"--strict"_qs, dir.filePath(u"missing.xml"_qs)}, 1},
        {{u"check"_qs, u"--strict"_qs, u"--format"_qs, u"xml"_qs, good}, 2},
        {{u"check"_qs, u"--warnings-as-errors"_qs, good}, 2},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << "\n"
                                            << run.err.toStdString();
    }

    // The exact text is pinned: one line per finding in describe's layout, with the warning before
    // the error, then a summary line and one indented count per rule, listing reference.entity
    // before amount.negative.
    const CliRun text = cli({u"check"_qs, u"--strict"_qs, bad});
    EXPECT_EQ(QString::fromUtf8(text.out),
              u"warning amount.negative Entities/Entity[2]/Turnover: -12.5 is negative\n"
              "error reference.entity Projects/Project[2]/Beneficiary/EntityId: '12' names no Entity/Id in "
              "the file\n"
              "summary: 1 error, 1 warning\n"
              "  reference.entity: 1\n"
              "  amount.negative: 1\n"_qs);

    // The JSON form holds the same two findings, with the error second as in the text output, plus
    // a summary object with the counts of errors and warnings.
    const CliRun json = cli({u"check"_qs, u"--strict"_qs, u"--format"_qs, u"json"_qs, bad});
    const QJsonObject o = QJsonDocument::fromJson(json.out).object();
    ASSERT_EQ(o[u"findings"_qs].toArray().size(), 2);
    const QJsonObject first = o[u"findings"_qs].toArray()[1].toObject();
    EXPECT_EQ(first[u"severity"_qs].toString(), u"error"_qs);
    EXPECT_EQ(first[u"rule"_qs].toString(), u"reference.entity"_qs);
    EXPECT_EQ(first[u"path"_qs].toString(), u"Projects/Project[2]/Beneficiary/EntityId"_qs);
    EXPECT_EQ(o[u"summary"_qs].toObject()[u"errors"_qs].toInt(), 1);
    EXPECT_EQ(o[u"summary"_qs].toObject()[u"warnings"_qs].toInt(), 1);
}

} // namespace
