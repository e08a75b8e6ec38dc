// The record-by-record comparison of two exchange documents: what never counts (order, prefixes,
// comments, indentation), each kind of change in each section, and `vantrel-cli diff` as scripts run it.

#include "data/DataF.h"
#include "diff/Diff.h"
#include "diff/DiffCommand.h"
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

#include <pugixml.hpp>

#include <sstream>

using namespace vantrel;

namespace {

// The base document that every diff test edits by replacing text. Its layout fixes the positions
// in the expected output: two projects, two entities, two persons with all three roles under the
// first person, two expenses, and no contracts.
const char* const kDoc = R"(<?xml version="1.0" encoding="utf-8"?>
<ECDataExchangeXmlFormat xmlns="urn:arachne:ECDataExchangeXmlFormat">
  <Source>eMS</Source><Date>2026-12-01</Date><Author>officer@example.org</Author>
  <ManagingAuthorityId>MA</ManagingAuthorityId><OperationalProgramId>OP1</OperationalProgramId>
  <MemberState>HU</MemberState><Currency>EUR</Currency>
  <Projects>
    <Project><Id>P1</Id><Status>1</Status><Name>First</Name><Beneficiary><EntityId>10</EntityId></Beneficiary>
      <TotalCost>1000</TotalCost>
      <Partners><Partner><Id>10</Id></Partner><Partner><Id>11</Id></Partner></Partners>
      <Block><Dg>DG_REGIO</Dg><ProjectType>1</ProjectType></Block></Project>
    <Project><Id>P2</Id><Status>2</Status><Name>Second</Name><TotalCost>5</TotalCost></Project>
  </Projects>
  <Entities>
    <Entity><Id>10</Id><Name>Town</Name><Address><City>Eger</City></Address></Entity>
    <Entity><Id>11</Id><Name>Club</Name><Address><City>Kosice</City></Address></Entity>
  </Entities>
  <RelatedPeople>
    <Person><FirstName>Anna</FirstName><LastName>Novak</LastName>
      <Roles><Role><ProjectId>P1</ProjectId><Function>Contact person</Function></Role>
        <Role><ProjectId>P1</ProjectId><Function>Legal representative</Function></Role>
        <Role><ProjectId>P2</ProjectId><Function>Contact person</Function></Role></Roles></Person>
    <Person><FirstName>Ivan</FirstName><LastName>Horvat</LastName></Person>
  </RelatedPeople>
  <Expenses>
    <Expense><Id>1</Id><ProjectId>P1</ProjectId><Amount>600</Amount></Expense>
    <Expense><Id>2</Id><ProjectId>P1</ProjectId><Amount>400</Amount></Expense>
  </Expenses>
</ECDataExchangeXmlFormat>
)";

// Parses each side into its own XMLDocument and compares them with before as the old side, so
// whatever appears only in after is printed with + and whatever appears only in before with -.
diff::DocumentDiff compareXml(const QByteArray& before, const QByteArray& after) {
    exchange::XMLDocument a, b;
    a.LoadFromXML(before);
    b.LoadFromXML(after);
    return diff::diffDocuments(a, b);
}

// Renders a diff as text with both of printDiff's boolean options off, which is the form the
// expected strings in kChanges are written against; the flush is needed because QTextStream
// buffers its output.
QString printed(const diff::DocumentDiff& d) {
    QString s;
    QTextStream out(&s);
    diff::printDiff(out, d, false, false);
    out.flush();
    return s;
}

// The same document, as another writer might give it: every element with a prefix, the children of each
// element in reverse order, a comment in each, another indentation.
QByteArray disguised(const QByteArray& xml) {
    pugi::xml_document doc;
    // EXPECT rather than ASSERT, because a fatal assertion cannot return from a function that
    // returns a value.
    EXPECT_TRUE(doc.load_buffer(xml.constData(), size_t(xml.size())));
    // A recursive lambda that receives itself as self, since a lambda cannot refer to itself by
    // name. The element children are collected first, because moving them while following
    // next_sibling would skip siblings.
    const auto walk = [](auto& self, pugi::xml_node e) -> void {
        std::vector<pugi::xml_node> children;
        for (pugi::xml_node c = e.first_child(); c; c = c.next_sibling())
            if (c.type() == pugi::node_element) children.push_back(c);
        // Prepending the children one by one in their original order reverses them: A,B,C becomes
        // B,A,C after B is moved, then C,B,A after C. Text nodes are not moved.
        for (pugi::xml_node c : children) {
            e.prepend_move(c);
            self(self, c);
        }
        // Every element, the root included, gets the v: prefix.
        e.set_name(("v:" + std::string(e.name())).c_str());
        // Added after the reordering so the comment comes first, and only in elements that have
        // element children.
        if (!children.empty()) e.prepend_child(pugi::node_comment).set_value(" reordered ");
    };
    pugi::xml_node root = doc.document_element();
    walk(walk, root);
    // Replaces the default namespace with the v prefix bound to kDefaultArachneNamespace, so the
    // names stay the same only while that constant equals the xmlns that kDoc declares.
    root.remove_attribute("xmlns");
    root.append_attribute("xmlns:v").set_value(exchange::kDefaultArachneNamespace);
    std::ostringstream out;
    // Four-space indentation, unlike kDoc's own layout.
    doc.save(out, "    ", pugi::format_indent);
    return QByteArray::fromStdString(out.str());
}

TEST(Diff, OrderPrefixesCommentsAndIndentationNeverCount) {
    const QByteArray copy = disguised(kDoc);
    // Guards against disguised returning an unchanged copy, which would make the sameness check
    // below prove nothing.
    ASSERT_TRUE(copy.contains("<v:Expense>")) << copy.toStdString();
    const auto d = compareXml(kDoc, copy);
    EXPECT_TRUE(d.same()) << printed(d).toStdString();
    // The eight sections printed in kChanges are header, projects, entities, persons, roles,
    // expenses, contracts and subcontracts; all are present even though kDoc has no contracts.
    EXPECT_EQ(d.sections.size(), 8u);

    // The demo programme's export against its conversion, which reverses every collection.
    QTemporaryDir dir;
    TVantrelData data;
    exchange::XMLDocument doc;
    const QString demo = test::dataPath(u"prepare/demo_expected.xml"_qs);
    // Importing the demo and then exporting it gives a file whose collections come out reversed;
    // with the namespace given, diffFiles must still find no difference.
    importArachneXml(data, doc, demo);
    const QString reversed = dir.filePath(u"reversed.xml"_qs);
    exportArachneXml(data, doc, reversed);
    const auto demoDiff =
        diff::diffFiles(demo, reversed, QString::fromLatin1(exchange::kDefaultArachneNamespace));
    EXPECT_TRUE(demoDiff.same()) << printed(demoDiff).toStdString();
}

// One edit to kDoc and its printed result. Paths of removed records point into the old document
// and paths of added ones into the new: the entity 12 prepended and the entity 10 removed both
// print as Entity[1].
struct OneChange {
    const char* what;
    const char* from;
    const char* to;
    // An empty string means the edit must not count as a difference at all.
    const char* expected; // the printed difference
};

// Each edit makes exactly one difference, printed exactly so.
const OneChange kChanges[] = {
    {"header field", "<Currency>EUR</Currency>", "<Currency>HUF</Currency>",
     "Header: 0 added, 0 removed, 1 changed\n  ~ header\n      Currency: 'EUR' -> 'HUF'\n"},
    {"project field", "<TotalCost>1000</TotalCost>", "<TotalCost>1200</TotalCost>",
     "Projects: 0 added, 0 removed, 1 changed\n  ~ P1 (Projects/Project[1])\n      TotalCost: '1000' -> "
     "'1200'\n"},
    {"nested project field", "<EntityId>10</EntityId>", "<EntityId>11</EntityId>",
     "Projects: 0 added, 0 removed, 1 changed\n  ~ P1 (Projects/Project[1])\n"
     "      Beneficiary/EntityId: '10' -> '11'\n"},
    {"partner added", "<Partner><Id>11</Id></Partner>",
     "<Partner><Id>11</Id></Partner><Partner><Id>9</Id></Partner>",
     "Projects: 0 added, 0 removed, 1 changed\n  ~ P1 (Projects/Project[1])\n"
     "      Partners: '10, 11' -> '10, 11, 9'\n"},
    {"project added", "</Projects>", "<Project><Id>P3</Id></Project></Projects>",
     "Projects: 1 added, 0 removed, 0 changed\n  + P3 (Projects/Project[3])\n"},
    {"project removed",
     "<Project><Id>P2</Id><Status>2</Status><Name>Second</Name><TotalCost>5</TotalCost></Project>", "",
     "Projects: 0 added, 1 removed, 0 changed\n  - P2 (Projects/Project[2])\n"},
    {"entity field", "<City>Kosice</City>", "<City>Košice</City>",
     "Entities: 0 added, 0 removed, 1 changed\n  ~ 11 (Entities/Entity[2])\n      Address/City: 'Kosice' -> "
     "'Košice'\n"},
    {"entity added", "<Entities>", "<Entities><Entity><Id>12</Id></Entity>",
     "Entities: 1 added, 0 removed, 0 changed\n  + 12 (Entities/Entity[1])\n"},
    {"entity removed", "<Entity><Id>10</Id><Name>Town</Name><Address><City>Eger</City></Address></Entity>",
     "", "Entities: 0 added, 1 removed, 0 changed\n  - 10 (Entities/Entity[1])\n"},
    {"person added", "</RelatedPeople>",
     "<Person><FirstName>Eva</FirstName><LastName>Kis</LastName></Person></RelatedPeople>",
     "Persons: 1 added, 0 removed, 0 changed\n  + Eva / Kis (RelatedPeople/Person[3])\n"},
    {"person removed", "<Person><FirstName>Ivan</FirstName><LastName>Horvat</LastName></Person>", "",
     "Persons: 0 added, 1 removed, 0 changed\n  - Ivan / Horvat (RelatedPeople/Person[2])\n"},
    {"role field", "<ProjectId>P2</ProjectId><Function>Contact person</Function>",
     "<ProjectId>P2</ProjectId><Function>Legal representative</Function>",
     "Roles: 0 added, 0 removed, 1 changed\n  ~ Anna / Novak / P2 (RelatedPeople/Person[1]/Roles/Role[3])\n"
     "      Function: 'Contact person' -> 'Legal representative'\n"},
    {"role added", "<LastName>Horvat</LastName>",
     "<LastName>Horvat</LastName><Roles><Role><ProjectId>P2</ProjectId></Role></Roles>",
     "Roles: 1 added, 0 removed, 0 changed\n  + Ivan / Horvat / P2 "
     "(RelatedPeople/Person[2]/Roles/Role[1])\n"},
    {"role removed", "<Role><ProjectId>P1</ProjectId><Function>Contact person</Function></Role>", "",
     "Roles: 0 added, 1 removed, 0 changed\n  - Anna / Novak / P1 (RelatedPeople/Person[1]/Roles/Role[1])\n"},
    {"expense field", "<Amount>400</Amount>", "<Amount>400.5</Amount>",
     "Expenses: 0 added, 0 removed, 1 changed\n  ~ 2 (Expenses/Expense[2])\n      Amount: '400' -> "
     "'400.5'\n"},
    {"expense added", "</Expenses>", "<Expense><Id>3</Id></Expense></Expenses>",
     "Expenses: 1 added, 0 removed, 0 changed\n  + 3 (Expenses/Expense[3])\n"},
    {"expense removed", "<Expense><Id>1</Id><ProjectId>P1</ProjectId><Amount>600</Amount></Expense>", "",
     "Expenses: 0 added, 1 removed, 0 changed\n  - 1 (Expenses/Expense[1])\n"},
    // Contracts: no staging table holds them, yet they are compared like the other sections.
    {"contract added", "</Projects>",
     "</Projects><Contracts><Contract><Id>C1</Id><ContractorId>10</ContractorId></Contract></Contracts>",
     "Contracts: 1 added, 0 removed, 0 changed\n  + C1 (Contracts/Contract[1])\n"},
    {"subcontract added", "</Projects>",
     "</Projects><SubContracts><SubContract><Id>S1</Id><ContractId>C9</ContractId></SubContract>"
     "</SubContracts>",
     "SubContracts: 1 added, 0 removed, 0 changed\n  + S1 (SubContracts/SubContract[1])\n"},
    {"an empty element is a missing one", "<Name>Second</Name>", "<Name>Second</Name><Income/>", ""},
    // Values compare as the import reads them; texts as they stand.
    {"an amount spelled otherwise", "<Amount>400</Amount>", "<Amount> 400.00 </Amount>", ""},
    {"an amount with an exponent", "<Amount>400</Amount>", "<Amount>4e2</Amount>", ""},
    {"an id with leading zeros", "<Expense><Id>2</Id>", "<Expense><Id>002</Id>", ""},
    {"an integer with spaces", "<Status>2</Status>", "<Status> 2 </Status>", ""},
    {"a text with a space", "<Name>Town</Name>", "<Name> Town</Name>",
     "Entities: 0 added, 0 removed, 1 changed\n  ~ 10 (Entities/Entity[1])\n      Name: 'Town' -> ' Town'\n"
     "        code points: (none) -> U+0020\n"},
    // What the import does not read counts too.
    {"an attribute", "<Amount>400</Amount>", "<Amount currency=\"HUF\">400</Amount>",
     "Expenses: 0 added, 0 removed, 1 changed\n  ~ 2 (Expenses/Expense[2])\n"
     "      (not read): '' -> 'Amount/@currency=HUF'\n"},
    {"an element of another name", "<Amount>400</Amount>",
     "<Amount>400</Amount><Contractor>ACME</Contractor>",
     "Expenses: 0 added, 0 removed, 1 changed\n  ~ 2 (Expenses/Expense[2])\n"
     "      (not read): '' -> 'Contractor=ACME'\n"},
    {"a second element of a name", "<Amount>400</Amount>", "<Amount>400</Amount><Amount>500</Amount>",
     "Expenses: 0 added, 0 removed, 1 changed\n  ~ 2 (Expenses/Expense[2])\n"
     "      (not read): '' -> 'Amount=500'\n"},
    {"a second section", "</Expenses>", "</Expenses><Expenses><Expense><Id>3</Id></Expense></Expenses>",
     "Header: 0 added, 0 removed, 1 changed\n  ~ header\n      (not read): '' -> 'Expenses/Expense/Id=3'\n"},
    {"another item in a section", "</Expenses>", "<Invoice><Id>3</Id></Invoice></Expenses>",
     "Header: 0 added, 0 removed, 1 changed\n  ~ header\n      (not read): '' -> 'Expenses/Invoice/Id=3'\n"},
    {"another item of a partner list", "<Partner><Id>11</Id></Partner>",
     "<Partner><Id>11</Id></Partner><Member>9</Member>",
     "Projects: 0 added, 0 removed, 1 changed\n  ~ P1 (Projects/Project[1])\n"
     "      (not read): '' -> 'Partners/Member=9'\n"},
};

TEST(Diff, EachSingleChangeIsReportedExactly) {
    for (const OneChange& c : kChanges) {
        QByteArray changed(kDoc);
        // The from text must still occur in kDoc after any change to it; replace changes every
        // occurrence, so a from text that occurs twice would make two edits.
        ASSERT_TRUE(changed.contains(c.from)) << c.what;
        changed.replace(c.from, c.to);
        const auto d = compareXml(kDoc, changed);
        // Compared as std::string so that a failure prints both texts in full.
        EXPECT_EQ(printed(d).toStdString(), std::string(c.expected)) << c.what;
        // An empty expected string, tested through its first character, must go together with
        // same().
        EXPECT_EQ(d.same(), *c.expected == 0) << c.what;
    }
}

// A change that looks like none is shown with the code points that differ.
TEST(Diff, InvisibleDifferencesShowTheirCodePoints) {
    // Each pair is a before and an after string and the code points that differ, such as a
    // precomposed š against s followed by a combining caron.
    const struct {
        QString before, after;
        const char* points; // "" for a visible difference
    } cases[] = {
        {u"Ko\u0161ice"_qs, u"Kos\u030Cice"_qs, "U+0161 -> U+0073 U+030C"},
        {u"Club"_qs, u"Club\u00A0"_qs, "(none) -> U+00A0"},
        {u"Town Hall"_qs, u"Town\u00A0Hall"_qs, "U+0020 -> U+00A0"},
        {u"Town Hall"_qs, u"Town  Hall"_qs, "(none) -> U+0020"},
        {u"Eger"_qs, u"E\u200Dger"_qs, "(none) -> U+200D"},
        {u"\U0001F600a"_qs, u"\U0001F600\u200Ba"_qs, "(none) -> U+200B"},
        {u"Kosice"_qs, u"Ko\u0161ice"_qs, ""},
        {u"Eger"_qs, u"Eger"_qs, ""},
    };
    // Each pair is checked twice: directly, and through the printed diff after both strings are
    // put into the City of entity 11 in two otherwise identical documents.
    for (const auto& c : cases) {
        EXPECT_EQ(diff::invisibleDifference(c.before, c.after), QLatin1String(c.points)) << c.points;
        QByteArray changed(kDoc);
        changed.replace("<City>Kosice</City>", QByteArray("<City>" + c.after.toUtf8() + "</City>"));
        QByteArray original(kDoc);
        original.replace("<City>Kosice</City>", QByteArray("<City>" + c.before.toUtf8() + "</City>"));
        const QString shown = printed(compareXml(original, changed));
        // The code-points line must appear exactly when points is non-empty; the visible change
        // Kosice to Košice prints a field change without it, and the identical pair prints
        // nothing.
        EXPECT_EQ(shown.contains(u"        code points: "_qs + QLatin1String(c.points) + u'\n'),
                  *c.points != 0)
            << shown.toStdString();
    }
}

// --- The command line -----------------------------------------------------------------------------------

using test::CliRun;

// Runs the command-line program with args and returns its exit code together with what it wrote to
// standard output and standard error.
CliRun cli(const QStringList& args) {
    return test::runCli(args);
}

// Exit status 0 means the documents are the same, 1 that they differ, and 2 that the run failed:
// an unparsable file, another namespace, a missing file, a single file, or an unknown format.
TEST(DiffCli, ExitStatusAsDiffAndTheFormats) {
    QTemporaryDir dir;
    const auto write = [&](const char* name, const QByteArray& xml) {
        return test::writeFileIn(dir, name, xml);
    };
    const QString old = write("old.xml", kDoc);
    const QString same = write("same.xml", disguised(kDoc));
    const QString changed =
        write("new.xml", QByteArray(kDoc).replace("<Amount>400</Amount>", "<Amount>401</Amount>"));
    // The first 200 bytes stop partway through the document, so it cannot be parsed.
    const QString broken = write("broken.xml", QByteArray(kDoc).left(200));
    // Moves the root into another namespace, which fails with status 2 unless --namespace names
    // it; comparing that file with itself under --namespace exits 0.
    const QString other = write("other.xml", QByteArray(kDoc).replace("urn:arachne:", "urn:other:"));

    const struct {
        QStringList args;
        int exitCode;
    } cases[] = {
        {{u"diff"_qs, old, same}, 0},
        {{u"diff"_qs, old, changed}, 1},
        {{u"diff"_qs, u"--summary"_qs, old, changed}, 1},
        {{u"diff"_qs, old, broken}, 2},
        {{u"diff"_qs, old, other}, 2},
        {{u"diff"_qs, old, dir.filePath(u"missing.xml"_qs)}, 2},
        {{u"diff"_qs, old}, 2},
        {{u"diff"_qs, u"--format"_qs, u"yaml"_qs, old, same}, 2},
        {{u"diff"_qs, u"--namespace"_qs, u"urn:other:ECDataExchangeXmlFormat"_qs, other, other}, 0},
    };
    for (const auto& c : cases) {
        const CliRun run = cli(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.args.join(u' ').toStdString() << "\n"
                                            << run.err.toStdString();
    }
    // Identical documents print nothing at all.
    EXPECT_TRUE(cli({u"diff"_qs, old, same}).out.isEmpty());

    // The summary lists the counts for every section, including sections with no change, but no
    // field lines.
    const CliRun summary = cli({u"diff"_qs, u"--summary"_qs, old, changed});
    EXPECT_TRUE(summary.out.contains("Expenses: 0 added, 0 removed, 1 changed\n"));
    EXPECT_TRUE(summary.out.contains("Projects: 0 added, 0 removed, 0 changed\n"));
    EXPECT_FALSE(summary.out.contains("Amount"));

    const QJsonObject json =
        QJsonDocument::fromJson(cli({u"diff"_qs, u"--format"_qs, u"json"_qs, old, changed}).out).object();
    EXPECT_FALSE(json[u"same"_qs].toBool());
    QJsonObject expenses;
    // The sections are found by name, not by index, so the test does not depend on the order in
    // which they are printed.
    for (const QJsonValue s : json[u"sections"_qs].toArray())
        if (s[u"section"_qs].toString() == u"Expenses") expenses = s.toObject();
    const QJsonArray changes = expenses[u"changed"_qs].toArray();
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes[0][u"key"_qs].toString(), u"2"_qs);
    // The first field change of the single changed expense carries the field name with its old and
    // new values as text.
    const QJsonObject field = changes[0][u"fields"_qs].toArray()[0].toObject();
    EXPECT_EQ(field[u"field"_qs].toString(), u"Amount"_qs);
    EXPECT_EQ(field[u"old"_qs].toString(), u"400"_qs);
    EXPECT_EQ(field[u"new"_qs].toString(), u"401"_qs);
}

} // namespace
