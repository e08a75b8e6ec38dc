// Export of the staging tables to an exchange document, and import back: the file byte for byte, the
// section and row order, the value forms, and imports that fail leaving every table as it was.

#include "Error.h"
#include "data/DataF.h"
#include "exchange/XMLDocument.h"
#include "prepare/Catalogue.h"
#include "prepare/Export.h"
#include "prepare/Import.h"
#include "support/Errors.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QLocale>
#include <QTemporaryDir>

#include <algorithm>
#include <array>
#include <clocale>
#include <functional>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

using Row = std::vector<std::pair<QString, QVariant>>;

void add(StagingTable& t, const Row& row) {
    t.open();
    t.insert();
    for (const auto& [field, value] : row)
        t.setValue(field, value);
    t.post();
}

// A small staging content that shows the export's rules: a project with partners and a block, one with
// neither, a person with roles and one without, empty values, amounts; no expenses.
void fillSample(TVantrelData& d) {
    for (StagingTable* t : d.dataTables())
        t->open();
    add(d.AHead, {{u"ID"_qs, 1},
                  {u"Source"_qs, u"Interreg HUSK, eMS InfoSystem"_qs},
                  {u"Date"_qs, u"2026-12-01"_qs},
                  {u"Author"_qs, u"officer@example.org"_qs},
                  {u"Authority"_qs, u"Managing Authority of Interreg HUSK"_qs},
                  {u"OP"_qs, u"2014TC16RFCB015"_qs},
                  {u"MS"_qs, u"HU"_qs},
                  {u"Currency"_qs, u"EUR"_qs}});
    // Inserted in front of the current row: P2 first, then P1 in front of it.
    add(d.AProject, {{u"ID"_qs, u"HUSK2"_qs}, {u"Name"_qs, u"Lonely - no partners, no block"_qs}});
    add(d.AProject, {{u"ID"_qs, u"HUSK1"_qs},
                     {u"Status"_qs, 1},
                     {u"Name"_qs, u"Bridges - Mosty – Мостови"_qs},
                     {u"BeneficiaryID"_qs, u"11"_qs},
                     {u"Start"_qs, u"2017-03-01"_qs},
                     {u"End"_qs, u"2019-02-28"_qs},
                     {u"ECFinance"_qs, u"1234.5"_qs},
                     {u"OtherCont"_qs, u"217.85"_qs},
                     {u"Income"_qs, u"0.0"_qs},
                     {u"TotalCost"_qs, u"1452.35"_qs},
                     {u"Objective"_qs, 6},
                     {u"PID"_qs, 1}});
    add(d.AProjectPartner, {{u"PID"_qs, u"HUSK1"_qs}, {u"ID"_qs, 13}});
    add(d.AProjectPartner, {{u"PID"_qs, u"HUSK9"_qs}, {u"ID"_qs, 99}}); // a project that is not there
    add(d.AProjectPartner, {{u"PID"_qs, u"HUSK1"_qs}, {u"ID"_qs, 12}});
    add(d.ABlock, {{u"PID"_qs, u"HUSK1"_qs}, {u"DG"_qs, u"DG_REGIO"_qs}, {u"Projecttype"_qs, 1}});
    add(d.AEntities, {{u"Name"_qs, u"No number yet"_qs}});
    add(d.AEntities, {{u"ID"_qs, 11},
                      {u"Name"_qs, u"Nógrád Megyei Önkormányzat"_qs},
                      {u"VAT"_qs, u"HU15735681"_qs},
                      {u"EType"_qs, 13},
                      {u"Correction"_qs, false},
                      {u"Turnover"_qs, 12000.0},
                      {u"Street"_qs, u"Rákóczi út"_qs},
                      {u"Number"_qs, u"36"_qs},
                      {u"ZipCode"_qs, u"3100"_qs},
                      {u"City"_qs, u"Salgótarján"_qs},
                      {u"Country"_qs, u"HU"_qs}});
    add(d.AEntities, {{u"ID"_qs, 12},
                      {u"Name"_qs, u"Mesto Lučenec"_qs},
                      {u"Turnover"_qs, 12.5},
                      {u"Correction"_qs, true}});
    add(d.APersons, {{u"FirstName"_qs, u"Jana"_qs}, {u"LastName"_qs, u"Nováková"_qs}});  // id 1, no roles
    add(d.APersons, {{u"FirstName"_qs, u"Ђорђе"_qs}, {u"LastName"_qs, u"Петровић"_qs}}); // id 2
    add(d.ARoles, {{u"projectid"_qs, u"HUSK1"_qs}, {u"function"_qs, u"Contact person"_qs}});
    add(d.ARoles, {{u"projectid"_qs, u"HUSK1"_qs}, {u"function"_qs, u"Legal representative"_qs}});
}

QString dump(TVantrelData& d) {
    QString out;
    for (StagingTable* t : d.dataTables()) {
        out += t->name() + (t->isOpen() ? u" open\n"_qs : u" closed\n"_qs);
        for (int r = 0; r < t->rowCount(); ++r) {
            for (int f = 0; f < t->fieldCount(); ++f)
                out += t->valueAt(r, f).toString() + u'|';
            out += u'\n';
        }
    }
    return out + u"C=" + QString::number(d.C);
}

QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

std::array<int, 6> sectionsOf(const SectionCounts& s) {
    return {s.projects, s.projectPartners, s.entities, s.persons, s.roles, s.expenses};
}

} // namespace

TEST(Export, SmallContentByteExactUnderACommaLocale) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    TVantrelData data;
    fillSample(data);
    exchange::XMLDocument doc;
    QTemporaryDir dir;
    const QString out = dir.filePath(u"out.xml"_qs);
    const ExportSummary s = exportArachneXml(data, doc, out);
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());

    const QString golden = test::dataPath(u"prepare/small_expected.xml"_qs);
    if (qEnvironmentVariableIsSet("VANTREL_UPDATE_GOLDEN")) writeFile(golden, readFile(out));
    const QByteArray expected = readFile(golden);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(readFile(out).toStdString(), expected.toStdString());
    EXPECT_EQ(s.projects, 2);
    EXPECT_EQ(s.projectPartners, 2);
    EXPECT_EQ(s.persons, 2);
    EXPECT_EQ(s.roles, 2);
    EXPECT_EQ(s.expenses, 0);

    // The tables are only read: they stay on their rows, unfiltered; a second export gives the same file.
    EXPECT_EQ(data.AProject.asString(u"ID"_qs), u"HUSK1"_qs);
    EXPECT_FALSE(data.ARoles.isFiltered());
    EXPECT_EQ(data.AProjectPartner.recordCount(), 3);
    const QString again = dir.filePath(u"again.xml"_qs);
    exportArachneXml(data, doc, again);
    EXPECT_EQ(readFile(again), readFile(out));
}

// The export writes the document as text, without the model's tree; the bytes must be those the model's
// tree saves, whatever the texts hold (characters to escape, line breaks, characters beyond U+FFFF, a lone
// surrogate) and whatever the namespace; a document with other options is built by the model.
TEST(Export, WritesAsTextTheBytesTheModelSaves) {
    TVantrelData data;
    fillSample(data);
    const QString awkward =
        u"a & b < c > d \"q\" 'a' ]]> \t tab\nline\r\ncr 😀 \uFFFD "_qs + QChar(0xD800) + u" end"_qs;
    add(data.AProject, {{u"ID"_qs, u"HUSK3 & <x>"_qs}, {u"Name"_qs, awkward}, {u"Status"_qs, 2}});
    add(data.AEntities, {{u"ID"_qs, -7},
                         {u"Name"_qs, u"Ünïcødé"_qs},
                         {u"Turnover"_qs, -1234567.891},
                         {u"Street"_qs, awkward}});
    add(data.AExpenses, {{u"id"_qs, 1},
                         {u"amounteur"_qs, 0.005},
                         {u"projectid"_qs, u"HUSK1"_qs},
                         {u"description"_qs, awkward},
                         {u"ExpType"_qs, 3}});
    add(data.AExpenses, {{u"projectid"_qs, u"HUSK3 & <x>"_qs}}); // no id, no amount, no dates
    add(data.ARoles, {{u"pid"_qs, 1}, {u"projectid"_qs, u"HUSK3 & <x>"_qs}, {u"function"_qs, awkward}});

    QTemporaryDir dir;
    const auto bothWays = [&](const std::function<void(exchange::XMLDocument&)>& setUp) {
        exchange::XMLDocument streamed, built;
        setUp(streamed);
        setUp(built);
        const QString text = dir.filePath(u"text.xml"_qs), model = dir.filePath(u"model.xml"_qs);
        const ExportSummary s = exportArachneXml(data, streamed, text);
        EXPECT_FALSE(streamed.Active()) << "the document is left empty";
        const ExportSummary m = buildArachneXml(data, built);
        built.SaveToFile(model);
        EXPECT_EQ(sectionsOf(s), sectionsOf(m));
        return std::pair(readFile(text), readFile(model));
    };
    // The last namespace escapes to more than the writer's first buffer holds.
    const std::string quotes(40000, '"');
    for (const char* uri :
         {"urn:arachne:ECDataExchangeXmlFormat", "", "urn:a&b<c>\"d\"'e'\tf\ng\rh\x01", quotes.c_str()}) {
        SCOPED_TRACE(std::string(uri).substr(0, 40));
        const auto [text, model] =
            bothWays([&](exchange::XMLDocument& doc) { doc.SetTargetNamespace(QString::fromUtf8(uri)); });
        ASSERT_FALSE(model.isEmpty());
        EXPECT_EQ(text.toStdString(), model.toStdString());
    }
    const auto [text, model] = bothWays([](exchange::XMLDocument& doc) {
        doc.SetOptions(doc.options() & ~exchange::XMLDocument::doNodeAutoIndent);
    });
    EXPECT_FALSE(model.contains("\n\t")) << "the options of the document hold";
    EXPECT_EQ(text.toStdString(), model.toStdString());
}

TEST(Export, ClosedTablesFailWithoutWritingAFile) {
    TVantrelData data;
    data.AHead.open();
    exchange::XMLDocument doc;
    QTemporaryDir dir;
    const QString out = dir.filePath(u"out.xml"_qs);
    try {
        exportArachneXml(data, doc, out);
        FAIL() << "export of unprepared tables must fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), u"AProject: Cannot perform this operation on a closed dataset"_qs);
    }
    EXPECT_FALSE(QFile::exists(out));
    // Open but empty tables give the root with its header only.
    for (StagingTable* t : data.dataTables())
        t->open();
    exportArachneXml(data, doc, out);
    const QByteArray written = readFile(out);
    EXPECT_TRUE(written.contains("<Currency></Currency>\n</ECDataExchangeXmlFormat>"))
        << written.toStdString();
    EXPECT_FALSE(written.contains("Projects"));
}

TEST(Export, ProgressCountsEveryItemAndCanStopTheWork) {
    TVantrelData data;
    fillSample(data);
    ASSERT_TRUE(data.AEntities.locate(u"Name"_qs, {u"No number yet"_qs}));
    data.AEntities.remove();
    exchange::XMLDocument doc;
    QTemporaryDir dir;
    const QString out = dir.filePath(u"out.xml"_qs);
    std::vector<std::pair<int, int>> calls;
    exportArachneXml(data, doc, out, [&](int done, int total) {
        calls.emplace_back(done, total);
        return true;
    });
    // Two projects, two entities, two persons, no expenses.
    ASSERT_EQ(calls.size(), 6u);
    EXPECT_EQ(calls.back(), std::make_pair(6, 6));

    const QString stopped = dir.filePath(u"stopped.xml"_qs);
    EXPECT_THROW(exportArachneXml(data, doc, stopped, [](int done, int) { return done < 3; }), Cancelled);
    EXPECT_FALSE(QFile::exists(stopped));
    // Stopped at the very end, everything written but not yet put in place: the file it would replace
    // stays as it was, and no temporary file is left.
    const QString kept = dir.filePath(u"kept.xml"_qs);
    writeFile(kept, "before");
    EXPECT_THROW(exportArachneXml(data, doc, kept, {}, [] { return false; }), Cancelled);
    EXPECT_EQ(readFile(kept), "before");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), (QStringList{u"kept.xml"_qs, u"out.xml"_qs}));

    TVantrelData other;
    const QString before = dump(other);
    EXPECT_THROW(importArachneXml(other, doc, out, [](int done, int) { return done < 5; }), Cancelled);
    EXPECT_EQ(dump(other), before);
    EXPECT_EQ(importArachneXml(other, doc, out, [](int, int) { return true; }).entities, 2);
}

// The work names each section it writes or reads before the section's items, in the order it takes them;
// a section without items is not named.
TEST(ExportImport, ProgressNamesEachSectionBeforeItsItems) {
    TVantrelData data;
    fillSample(data);
    ASSERT_TRUE(data.AEntities.locate(u"Name"_qs, {u"No number yet"_qs}));
    data.AEntities.remove();
    int done = 0;
    QStringList steps; // each named step with the items reported before it
    const Progress progress(
        [&](int d, int) { return done = d, true; },
        [&](const QString& step) { steps << QStringLiteral("%1 after %2").arg(step).arg(done); });
    exchange::XMLDocument doc;
    QTemporaryDir dir;
    const QString out = dir.filePath(u"out.xml"_qs);
    exportArachneXml(data, doc, out, progress);
    // Two projects, two entities, two persons, no expenses.
    EXPECT_EQ(steps, (QStringList{u"Writing projects... after 0"_qs, u"Writing entities... after 2"_qs,
                                  u"Writing related people... after 4"_qs}));

    steps.clear();
    done = 0;
    TVantrelData other;
    importArachneXml(other, doc, out, progress);
    EXPECT_EQ(steps, (QStringList{u"Reading entities... after 0"_qs, u"Reading projects... after 2"_qs,
                                  u"Reading related people... after 4"_qs}));
}

// Walks the catalogue of the format: a value added to it is written and read back without another line of
// the export or the import, so that this test covers it too. One row of each table, every value of the
// catalogue distinct, the rows linked as the catalogue links them; each value must come back into its own
// field, and stand in the file at its own path.
TEST(ExportImport, EveryValueOfTheCatalogueGoesOutAndComesBackIntoItsField) {
    using namespace catalogue;
    StagingData data; // the staging data alone: no eMS source, no register
    for (StagingTable* t : data.dataTables())
        t->open();
    std::vector<const SectionDecl*> sections{&kHeaderSection};
    for (const SectionDecl* s : kDocumentSections) {
        sections.push_back(s);
        for (const NestedDecl& n : s->nested)
            sections.push_back(n.section);
    }
    QHash<QString, std::vector<std::pair<QString, QVariant>>> rows; // table -> its one row
    int n = 0;
    const auto valueOf = [&](const FieldDecl& f) -> QVariant {
        ++n;
        switch (f.form) {
        case forms::Form::Text:
            return QStringLiteral("v%1 ä😀").arg(n);
        case forms::Form::Integer:
        case forms::Form::Id:
            return 100 + n;
        case forms::Form::Boolean:
            return true;
        case forms::Form::Amount:
            return n + 0.25;
        }
        return {};
    };
    for (const SectionDecl* s : sections)
        for (const FieldDecl& f : s->fields)
            rows[QLatin1String(f.table ? f.table : s->table)].push_back({QLatin1String(f.field), valueOf(f)});
    // The links: the project's key in its partner's and block's rows, the person's number in its role's.
    const QVariant projectKey =
        std::find_if(rows[u"AProject"_qs].begin(), rows[u"AProject"_qs].end(), [](const auto& v) {
            return v.first == u"ID"_qs;
        })->second;
    for (const NestedDecl& nd : kProjectSection.nested)
        rows[QLatin1String(nd.section->table)].push_back({QLatin1String(nd.link), projectKey});
    rows[QLatin1String(kProjectSection.second->table)].push_back(
        {QLatin1String(kProjectSection.second->link), projectKey});
    for (const NestedDecl& nd : kPersonSection.nested)
        rows[QLatin1String(nd.section->table)].push_back({QLatin1String(nd.link), 1}); // the first person
    for (auto it = rows.cbegin(); it != rows.cend(); ++it)
        add(*data.table(it.key()), it.value());

    QTemporaryDir dir;
    const QString file = dir.filePath(u"all.xml"_qs);
    exchange::XMLDocument doc;
    exportArachneXml(data, doc, file);
    const QByteArray text = readFile(file);
    StagingData back;
    importArachneXml(back, doc, file);

    for (const SectionDecl* s : sections) {
        for (const FieldDecl& f : s->fields) {
            const QString table = QLatin1String(f.table ? f.table : s->table);
            SCOPED_TRACE(QString(table + u'.' + QLatin1String(f.field)).toStdString());
            const StagingTable& before = *data.table(table);
            const StagingTable& after = *back.table(table);
            ASSERT_EQ(after.recordCount(), 1);
            const int field = before.requireField(QLatin1String(f.field));
            const QVariant value = before.valueAt(0, field);
            EXPECT_EQ(after.valueAt(0, field).toString(), value.toString());
            // The element's own name holds the value (the last part of its path, inside the item).
            const QString element = QString::fromLatin1(f.element).section(u'/', -1);
            const QString written = f.form == forms::Form::Boolean ? u"true"_qs : value.toString();
            EXPECT_TRUE(text.contains((u'<' + element + u'>' + written + u"</" + element + u'>').toUtf8()))
                << f.element;
        }
    }
}

TEST(Import, ReadsBackInReverseOrderAndTwiceRestores) {
    TVantrelData data;
    fillSample(data);
    ASSERT_TRUE(data.AEntities.locate(u"Name"_qs, {u"No number yet"_qs}));
    data.AEntities.remove(); // an entity without a number cannot be read back
    exchange::XMLDocument doc;
    QTemporaryDir dir;
    const QString first = dir.filePath(u"first.xml"_qs);
    exportArachneXml(data, doc, first);

    TVantrelData other;
    other.C = 5;
    const ImportSummary s = importArachneXml(other, doc, first);
    EXPECT_EQ(s.projects, 2);
    EXPECT_EQ(s.entities, 2);
    EXPECT_EQ(s.persons, 2);
    EXPECT_EQ(other.C, 7) << "each imported person moves the counter on";
    // Reversed: the last project of the file is the first row.
    other.AProject.first();
    EXPECT_EQ(other.AProject.asString(u"ID"_qs), u"HUSK2"_qs);
    EXPECT_EQ(other.AProject.asInteger(u"PID"_qs), 1);
    other.AEntities.first();
    EXPECT_EQ(other.AEntities.asInteger(u"ID"_qs), 11);
    EXPECT_DOUBLE_EQ(other.AEntities.asFloat(u"Turnover"_qs), 12000);
    // Persons are numbered from 1 in document order; roles carry their person's number.
    ASSERT_TRUE(other.APersons.locate(u"LastName"_qs, {u"Петровић"_qs}));
    EXPECT_EQ(other.APersons.asInteger(u"id"_qs), 1);
    ASSERT_TRUE(other.APersons.locate(u"LastName"_qs, {u"Nováková"_qs}));
    EXPECT_EQ(other.APersons.asInteger(u"id"_qs), 2);
    EXPECT_EQ(other.ARoles.recordCount(), 2);
    for (other.ARoles.first(); !other.ARoles.eof(); other.ARoles.next())
        EXPECT_EQ(other.ARoles.asInteger(u"pid"_qs), 1);
    ASSERT_TRUE(other.ABlock.locate(u"PID"_qs, {u"HUSK2"_qs}));
    EXPECT_EQ(other.ABlock.asString(u"DG"_qs), QString());
    EXPECT_EQ(other.ABlock.asInteger(u"Projecttype"_qs), 0);

    const QString second = dir.filePath(u"second.xml"_qs);
    exportArachneXml(other, doc, second);
    EXPECT_NE(readFile(second), readFile(first));
    TVantrelData third;
    importArachneXml(third, doc, second);
    const QString back = dir.filePath(u"back.xml"_qs);
    exportArachneXml(third, doc, back);
    EXPECT_EQ(readFile(back), readFile(first))
        << "importing the reversed file and exporting restores the order";
}

// What a file holds beyond what the tables keep is named, never dropped without a word: elements of other
// names, a second element where one is read, items of another name in a collection; a file the export
// wrote has none.
TEST(Import, NamesTheElementsItDoesNotRead) {
    QByteArray good = readFile(test::dataPath(u"prepare/small_expected.xml"_qs));
    good.replace("<Id></Id>\n\t\t\t<Name>No number yet", "<Id>14</Id>\n\t\t\t<Name>No number yet");
    TVantrelData data;
    exchange::XMLDocument doc;
    QTemporaryDir dir;
    const QString file = dir.filePath(u"extra.xml"_qs);
    const auto importWith = [&](const QByteArray& bytes) {
        QFile f(file);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        const ImportSummary imported = importArachneXml(data, doc, file);
        // A count reads the file as the import does: the same sections, the same elements not read.
        exchange::XMLDocument counted;
        const ImportSummary count = countArachneXml(counted, file);
        EXPECT_EQ(sectionsOf(count), sectionsOf(imported));
        EXPECT_EQ(count.notRead.count, imported.notRead.count);
        EXPECT_EQ(count.notRead.first, imported.notRead.first);
        return imported.notRead;
    };
    EXPECT_EQ(importWith(good).count, 0);
    EXPECT_EQ(sectionsOf(importArachneXml(data, doc, file)), (std::array{2, 2, 3, 2, 2, 0}));

    QByteArray extra = good;
    extra.replace("<Currency>EUR</Currency>", "<Currency>EUR</Currency><Version>2</Version>");
    // Namespace declarations and XML Schema instance attributes are the document's machinery, not content.
    extra.replace("<ECDataExchangeXmlFormat ",
                  "<ECDataExchangeXmlFormat xmlns:xi=\"http://www.w3.org/2001/XMLSchema-instance\" "
                  "xi:schemaLocation=\"urn:x x.xsd\" ");
    extra.replace("<TotalCost>", "<TotalCost currency=\"HUF\">");
    extra.replace("<Turnover>12.5</Turnover>", "<Turnover>12.5</Turnover><Employees>4</Employees>");
    extra.replace("<Country>HU</Country>", "<Country>HU</Country><Region>Nyugat</Region>");
    extra.replace("<Name>Bridges", "<Name>Second name</Name><Name>Bridges");
    extra.replace("<Partner>", "<Partner><Role>lead</Role>");
    extra.replace(
        "</ECDataExchangeXmlFormat>",
        "<Expenses><Contract><Id>9</Id></Contract><Expense><Id>1</Id><Amount>5</Amount><ProjectId>HUSK1"
        "</ProjectId><Type>1</Type><Contractor>Acme</Contractor></Expense></Expenses>"
        "</ECDataExchangeXmlFormat>");
    const NotRead notRead = importWith(extra);
    EXPECT_EQ(notRead.count, notRead.first.size());
    for (const QString& path : notRead.first)
        EXPECT_FALSE(path.contains(u"schemaLocation"_qs) || path.contains(u"xmlns"_qs)) << path.toStdString();
    const QStringList expected{
        u"Version"_qs,
        u"Entities/Entity[1]/Employees"_qs,
        u"Entities/Entity[2]/Address/Region"_qs,
        u"Projects/Project[1]/Name"_qs, // the second one: the first is read
        u"Projects/Project[1]/Partners/Partner[1]/Role"_qs,
        u"Expenses/Contract"_qs,
        u"Expenses/Expense[1]/Contractor"_qs,
        u"Projects/Project[1]/TotalCost/@currency"_qs,
    };
    for (const QString& path : expected)
        EXPECT_TRUE(notRead.first.contains(path)) << path.toStdString() << "\n"
                                                  << notRead.first.join(u'\n').toStdString();
    EXPECT_TRUE(notReadReport(notRead).startsWith(
        u"%1 element(s) or attribute(s) of the file"_qs.arg(notRead.count)));
    EXPECT_TRUE(notReadReport({}).isEmpty());
}

// An Expenses section of two items, closing the root, for cases that replace the root's end tag.
QByteArray expenses(const char* id1, const char* amount1, const char* id2, const char* amount2) {
    auto expense = [](const char* id, const char* amount) -> QByteArray {
        return QByteArray("<Expense><Id>") + id + "</Id><Amount>" + amount +
               "</Amount><ProjectId>HUSK1</ProjectId><Type>1</Type></Expense>";
    };
    return "<Expenses>" + expense(id1, amount1) + expense(id2, amount2) +
           "</Expenses></ECDataExchangeXmlFormat>";
}

// Ids and amounts in the plain form are read straight from the file's bytes, any other form by the general
// rules: both give what the general rules give, and a count accepts what an import accepts.
TEST(Import, ReadsIdsAmountsAndTextsInEveryFormTheRulesAccept) {
    QByteArray file = readFile(test::dataPath(u"prepare/small_expected.xml"_qs));
    file.replace("<Id></Id>\n\t\t\t<Name>No number yet", "<Id>14</Id>\n\t\t\t<Name>No number yet");
    const QByteArray function = "<Function>Contact person</Function>";
    ASSERT_TRUE(file.contains(function));
    // A hundred characters fit the field of a hundred, though their UTF-8 takes two hundred bytes.
    const QString wide(100, QChar(0xE9));
    file.replace(function, QByteArray("<Function>" + wide.toUtf8() + "</Function>"));
    file.replace(
        "</ECDataExchangeXmlFormat>",
        "<Expenses>"
        "<Expense><Id> 7 </Id><Amount> 2.50 </Amount><ProjectId>HUSK1</ProjectId><Type>1</Type></Expense>"
        "<Expense><Id>+8</Id><Amount>1e2</Amount><ProjectId>HUSK1</ProjectId><Type>1</Type></Expense>"
        "<Expense><Id>009</Id><Amount>-0</Amount><ProjectId>HUSK1</ProjectId><Type>1</Type></Expense>"
        "<Expense><Id>-10</Id><Amount>-1000000000000000</Amount><ProjectId>HUSK1</ProjectId>"
        "<Type>1</Type></Expense>"
        "</Expenses></ECDataExchangeXmlFormat>");
    QTemporaryDir dir;
    const QString path = dir.filePath(u"forms.xml"_qs);
    writeFile(path, file);

    TVantrelData data;
    exchange::XMLDocument doc;
    const ImportSummary imported = importArachneXml(data, doc, path);
    ASSERT_EQ(imported.expenses, 4);
    std::vector<std::pair<int, double>> expenses;
    for (int r = 0; r < data.AExpenses.storedRowCount(); ++r)
        expenses.emplace_back(data.AExpenses.integerAt(r, data.AExpenses.requireField(u"id"_qs)),
                              data.AExpenses.floatAt(r, data.AExpenses.requireField(u"amounteur"_qs)));
    std::sort(expenses.begin(), expenses.end());
    EXPECT_EQ(expenses, (std::vector<std::pair<int, double>>{{-10, -1e15}, {7, 2.5}, {8, 100}, {9, 0}}));
    QStringList functions;
    for (int r = 0; r < data.ARoles.storedRowCount(); ++r)
        functions << data.ARoles.stringAt(r, data.ARoles.requireField(u"function"_qs));
    EXPECT_TRUE(functions.contains(wide));

    exchange::XMLDocument counted;
    EXPECT_EQ(sectionsOf(countArachneXml(counted, path)), sectionsOf(imported));
}

// A missing element reads as empty, as the accessor that would create it reads it; a document told to
// create no element refuses it instead, naming it, in an import and a count alike.
TEST(Import, AMissingElementIsEmptyUnlessTheDocumentCreatesNone) {
    QByteArray file = readFile(test::dataPath(u"prepare/small_expected.xml"_qs));
    file.replace("<Id></Id>\n\t\t\t<Name>No number yet", "<Id>14</Id>\n\t\t\t<Name>No number yet");
    const QByteArray vat = "<VAT>HU15735681</VAT>";
    ASSERT_TRUE(file.contains(vat));
    file.replace(vat, "");
    file.replace("</ECDataExchangeXmlFormat>", "<Expenses/></ECDataExchangeXmlFormat>"); // every section
    QTemporaryDir dir;
    const QString path = dir.filePath(u"missing.xml"_qs);
    writeFile(path, file);

    TVantrelData data;
    exchange::XMLDocument doc;
    importArachneXml(data, doc, path);
    const int vatField = data.AEntities.requireField(u"VAT"_qs);
    QStringList vats;
    for (int r = 0; r < data.AEntities.storedRowCount(); ++r)
        vats << data.AEntities.stringAt(r, vatField);
    EXPECT_FALSE(vats.contains(u"HU15735681"_qs));
    EXPECT_EQ(vats.size(), 3);

    const auto strict = [] {
        auto d = std::make_unique<exchange::XMLDocument>();
        d->SetOptions(d->options() &
                      ~exchange::XMLDocument::Options(exchange::XMLDocument::doNodeAutoCreate));
        return d;
    };
    TVantrelData untouched;
    const QString failure = test::errorOf([&] { importArachneXml(untouched, *strict(), path); });
    EXPECT_TRUE(failure.startsWith(u"Entities/Entity["_qs)) << failure.toStdString();
    EXPECT_TRUE(failure.endsWith(u"]/VAT: Node \"VAT\" not found"_qs)) << failure.toStdString();
    EXPECT_EQ(test::errorOf([&] { countArachneXml(*strict(), path); }), failure);
}

TEST(Import, FailuresNameTheElementAndLeaveEveryTableAsItWas) {
    QByteArray good = readFile(test::dataPath(u"prepare/small_expected.xml"_qs));
    good.replace("<Id></Id>\n\t\t\t<Name>No number yet", "<Id>14</Id>\n\t\t\t<Name>No number yet");
    ASSERT_TRUE(good.contains("<Id>14</Id>"));
    struct Case {
        const char* name;
        QByteArray from, to;
        QString message; // the error's beginning
    } cases[] = {
        {"entity id", "<Id>11</Id>", "<Id>x</Id>",
         u"Entities/Entity[2]/Id: 'x' is not a valid integer value"_qs},
        {"empty entity id", "<Id>12</Id>\n\t\t\t<Name>Mesto", "<Id></Id>\n\t\t\t<Name>Mesto",
         u"Entities/Entity[1]/Id: '' is not a valid integer value"_qs},
        {"turnover with a comma", "<Turnover>12.5</Turnover>", "<Turnover>12,5</Turnover>",
         u"Entities/Entity[1]/Turnover: '12,5' is not a valid floating point value"_qs},
        {"boolean", "<CorrProcurementProcedure>true</CorrProcurementProcedure>",
         "<CorrProcurementProcedure>maybe</CorrProcurementProcedure>",
         u"Entities/Entity[1]/CorrProcurementProcedure: "_qs},
        {"missing status", "<Status>1</Status>", "", u"Projects/Project[1]/Status: "_qs},
        {"block type", "<ProjectType>1</ProjectType>", "<ProjectType>one</ProjectType>",
         u"Projects/Project[1]/Block/ProjectType: "_qs},
        {"partner id", "<Id>12</Id>\n\t\t\t\t</Partner>", "<Id>1 2</Id>\n\t\t\t\t</Partner>",
         u"Projects/Project[1]/Partners/Partner[1]/Id: '1 2' is not a valid integer value"_qs},
        {"wrong namespace", "xmlns=\"urn:arachne:ECDataExchangeXmlFormat\"", "xmlns=\"urn:other\"",
         u"Interface not supported"_qs},
        {"not well-formed", "</ECDataExchangeXmlFormat>", "", u""_qs},
        {"section in another namespace", "</ECDataExchangeXmlFormat>",
         "<Expenses xmlns=\"urn:other\"><Expense><Id>1</Id></Expense></Expenses></ECDataExchangeXmlFormat>",
         u"Element ECDataExchangeXmlFormat/Expenses is in namespace \"urn:other\"; expected in namespace "
         "\"urn:arachne:ECDataExchangeXmlFormat\""_qs},
        {"item with an unbound prefix", "<Partner>\n\t\t\t\t\t<Id>13</Id>\n\t\t\t\t</Partner>",
         "<q:Partner>\n\t\t\t\t\t<Id>13</Id>\n\t\t\t\t</q:Partner>",
         u"Namespace prefix 'q' is not bound\nLine: 26\n"_qs},
        {"duplicate attribute", "<ECDataExchangeXmlFormat xmlns",
         "<ECDataExchangeXmlFormat a=\"1\" a=\"2\" xmlns", u"Attribute 'a' is given twice\nLine: 2"_qs},
        // Nothing is cut, nothing merged.
        {"project id longer than its field", "<Id>HUSK1</Id>", "<Id>HUSK1-0123456789-0123</Id>",
         u"Projects/Project[1]/Id: AProject.ID: a text of 21 characters does not fit the field's 20"_qs},
        {"project name longer than its field", "<Name>Bridges", "<Name>" + QByteArray(2000, 'x'),
         u"Projects/Project[1]/Name: AProject.Name: a text of 2018 characters does not fit the field's 2000"_qs},
        {"entity name longer than its field", "<Name>Mesto", "<Name>" + QByteArray(2000, 'x'),
         u"Entities/Entity[1]/Name: AEntities.Name: a text of 2008 characters does not fit the field's 2000"_qs},
        {"role function longer than its field", "<Function>Contact person",
         "<Function>" + QByteArray(101, 'x'),
         u"RelatedPeople/Person[1]/Roles/Role[2]/Function: ARoles.function: a text of 101 characters does not fit the field's 100"_qs},
        {"header field longer than its field", "<Currency>EUR", "<Currency>" + QByteArray(21, 'E'),
         u"Currency: AHead.Currency: a text of 21 characters does not fit the field's 20"_qs},
        {"duplicate project id", "<Id>HUSK2</Id>", "<Id>HUSK1</Id>",
         u"Projects/Project[2]/Id: the id \"HUSK1\" is also the id of Projects/Project[1]"_qs},
        {"duplicate entity id", "<Id>11</Id>", "<Id>12</Id>",
         u"Entities/Entity[2]/Id: the id \"12\" is also the id of Entities/Entity[1]"_qs},
        {"duplicate expense id", "</ECDataExchangeXmlFormat>", expenses("1", "2.5", "1", "3"),
         u"Expenses/Expense[2]/Id: the id \"1\" is also the id of Expenses/Expense[1]"_qs},
        // Numbers that are no amounts.
        {"turnover nan", "<Turnover>12.5</Turnover>", "<Turnover>nan</Turnover>",
         u"Entities/Entity[1]/Turnover: 'nan' is no amount (finite, at most 10^15 either way)"_qs},
        {"turnover inf", "<Turnover>12.5</Turnover>", "<Turnover>inf</Turnover>",
         u"Entities/Entity[1]/Turnover: 'inf' is no amount (finite, at most 10^15 either way)"_qs},
        {"turnover -INF", "<Turnover>12.5</Turnover>", "<Turnover>-INF</Turnover>",
         u"Entities/Entity[1]/Turnover: '-INF' is no amount (finite, at most 10^15 either way)"_qs},
        {"turnover Infinity", "<Turnover>12.5</Turnover>", "<Turnover>Infinity</Turnover>",
         u"Entities/Entity[1]/Turnover: 'Infinity' is not a valid floating point value"_qs},
        {"turnover 1e308", "<Turnover>12.5</Turnover>", "<Turnover>1e308</Turnover>",
         u"Entities/Entity[1]/Turnover: '1e308' is no amount (finite, at most 10^15 either way)"_qs},
        {"expense amount beyond 10^15", "</ECDataExchangeXmlFormat>",
         expenses("1", "-1000000000000001", "2", "3"),
         u"Expenses/Expense[1]/Amount: '-1000000000000001' is no amount (finite, at most 10^15 either way)"_qs},
        {"expense amount nan", "</ECDataExchangeXmlFormat>", expenses("1", "2", "2", "NaN"),
         u"Expenses/Expense[2]/Amount: 'NaN' is no amount (finite, at most 10^15 either way)"_qs},
        // Ids beyond an int, or no number at all.
        {"expense id beyond an int", "</ECDataExchangeXmlFormat>", expenses("1", "2", "12345678901", "3"),
         u"Expenses/Expense[2]/Id: '12345678901' is not a valid integer value"_qs},
        {"expense id a lone minus", "</ECDataExchangeXmlFormat>", expenses("-", "2", "2", "3"),
         u"Expenses/Expense[1]/Id: '-' is not a valid integer value"_qs},
        {"expense id with a sign inside", "</ECDataExchangeXmlFormat>", expenses("1", "2", "4-2", "3"),
         u"Expenses/Expense[2]/Id: '4-2' is not a valid integer value"_qs},
    };
    QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bad = good;
        ASSERT_TRUE(bad.contains(c.from));
        bad.replace(bad.indexOf(c.from), c.from.size(), c.to);
        const QString path = dir.filePath(QString::fromLatin1(c.name) + u".xml");
        writeFile(path, bad);

        TVantrelData data;
        fillSample(data);
        const QString before = dump(data);
        exchange::XMLDocument doc;
        QString failure;
        try {
            importArachneXml(data, doc, path);
            ADD_FAILURE() << "import must fail";
        } catch (const Error& e) {
            failure = e.message();
            EXPECT_TRUE(failure.startsWith(c.message)) << failure.toStdString();
            EXPECT_FALSE(failure.isEmpty());
        }
        EXPECT_EQ(dump(data), before);
        EXPECT_EQ(readFile(path), bad) << "the file read is never written";
        // A count stores nothing but checks every value as the import does, so it fails the same way.
        exchange::XMLDocument counted;
        try {
            countArachneXml(counted, path);
            ADD_FAILURE() << "count must fail";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), failure);
        }
    }
}
