// The document object: the written layout byte for byte, loading and its refusals, saving, the declaration.

#include "ExchangeTestUtil.h"
#include "exchange/ECDataExchangev20.h"
#include "exchange/TreeMemory.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

using namespace vantrel::exchange;
using namespace vantrel::exchange::test;

namespace {

// A failed open is recorded but does not stop the test; the comparison then runs against an empty
// array.
QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The ASSERT returns only from this helper, so on a failed open the calling test carries on with
// whatever is already on disk.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The document of the layout fixture, built as the export builds: items placed with Insert after the last.
void buildLayoutDocument(XMLDocument& doc) {
    // Clearing first lets the same document be rebuilt from nothing. The tab indent string and the
    // order of the Set calls fix the layout that must match the fixture byte for byte.
    doc.Clear();
    doc.SetNodeIndentStr(QStringLiteral("\t"));
    const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
    doc.SetEncoding(QStringLiteral("utf-8"));
    root.Set_Source(QStringLiteral("Vantrel"));
    root.Set_Date(QStringLiteral("2024-05-01"));
    // Each Insert is given the current count as its index (0, then 1), which appends after the
    // last item.
    root.Get_Projects().Insert(0).Set_Id(QStringLiteral("P1"));
    const IXMLProject second = root.Get_Projects().Insert(1);
    second.Set_Id(QStringLiteral("P2"));
    second.Get_Beneficiary().Set_EntityId(QStringLiteral("E1"));
    second.Get_Partners().Insert(0).Set_Id(QStringLiteral("7"));
    // Currency is set after the Projects collection is filled, so the layout has an element that
    // follows a collection.
    root.Set_Currency(QStringLiteral("EUR"));
}

// The tree is saved to a fresh file and compared byte for byte with the checked-in fixture,
// declaration and indentation included.
TEST(ExchangeDocument, WritesTheLayoutByteForByte) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    XMLDocument doc;
    buildLayoutDocument(doc);
    doc.SaveToFile(path);
    EXPECT_EQ(readFile(path), readFile(vantrel::test::dataPath(QStringLiteral("exchange/indentation.xml"))));
}

TEST(ExchangeDocument, LoadingDropsFormattingTextAndNeverWritesBack) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("in.xml"));
    const QByteArray original = readFile(vantrel::test::dataPath(QStringLiteral("exchange/indentation.xml")));
    writeFile(path, original);
    {
        XMLDocument doc;
        doc.LoadFromFile(path);
        EXPECT_EQ(doc.Encoding(), QStringLiteral("utf-8"));
        // After a load, the save has no whitespace between elements: the indentation text of the
        // fixture is not part of the loaded tree.
        EXPECT_EQ(
            saved(doc),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + QString::fromUtf8(kRootStart) +
                u"<Source>Vantrel</Source><Date>2024-05-01</Date><Projects><Project><Id>P1</Id></Project>"
                u"<Project><Id>P2</Id><Beneficiary><EntityId>E1</EntityId></Beneficiary><Partners><Partner>"
                u"<Id>7</Id></Partner></Partners></Project></Projects><Currency>EUR</Currency>"
                u"</ECDataExchangeXmlFormat>\n");
        // Reading adds what it asks for to the tree, never to the file.
        const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
        // The file has no Expenses and no Author: the collection reads as empty and the value as
        // an empty string.
        EXPECT_EQ(root.Get_Expenses().Count(), 0);
        EXPECT_EQ(root.Get_Author(), QString());
        EXPECT_EQ(root.Get_Projects().Get_Project(1).Get_Partners().Get_Partner(0).Get_Id(),
                  QStringLiteral("7"));
        // Clear leaves the document inactive.
        doc.Clear();
        EXPECT_FALSE(doc.Active());
    }
    // The file is checked only after the document is destroyed. Loading, reading absent parts,
    // Clear and destruction must all leave the source file untouched.
    EXPECT_EQ(readFile(path), original);
}

TEST(ExchangeDocument, SavingReplacesTheTargetOnlyWhenComplete) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    // The old content is longer than the new document, so bytes left over from writing in place
    // without truncation would show in the comparison.
    writeFile(path, "old content that is longer than the new document, so a partial write would show");
    XMLDocument doc;
    // A new document has nothing to save until GetECDataExchangeXmlFormat gives it a root; the
    // next line does that and sets Source.
    EXPECT_EQ(errorOf([&] { doc.SaveToFile(path); }), QStringLiteral("No active document"));
    GetECDataExchangeXmlFormat(doc).Set_Source(QStringLiteral("S"));
    doc.SaveToFile(path);
    EXPECT_EQ(readFile(path), doc.SaveToXML());

    // Saving into a folder that does not exist fails with the path in the message. Afterwards
    // out.xml must still be the only entry, so a failed save leaves no extra file beside the
    // target.
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/out.xml"));
    EXPECT_TRUE(
        errorOf([&] { doc.SaveToFile(missing); }).startsWith(u"Cannot save file \"" + missing + u"\": "));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("out.xml")});
}

// A document with nested collections, an escaped namespace, elements after a collection and a comment
// after the root. `complete` is called where a save in progress may write what is built so far.
void buildNested(XMLDocument& doc, const std::function<void(const TXMLNode&)>& complete) {
    // The namespace contains &, " and <, and Source contains & and <, so the written bytes depend
    // on escaping both in an attribute and in element text.
    doc.SetTargetNamespace(QStringLiteral("urn:a&b\"c<d"));
    const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
    doc.SetEncoding(QStringLiteral("utf-8"));
    root.Set_Source(QStringLiteral("S & <T>"));
    const IXMLECDataExchangeXmlFormat_Projects projects = root.Get_Projects();
    // Each project gets two partners and then a Name set after the Partners collection. `complete`
    // is called only once the project is finished, and Count must grow by one each time.
    for (int i = 0; i < 3; ++i) {
        const IXMLProject p = projects.Insert(i);
        p.Set_Id(QStringLiteral("P%1").arg(i));
        p.Get_Partners().Insert(0).Set_Id(QString::number(i));
        p.Get_Partners().Insert(1).Set_Id(QString::number(i + 10));
        p.Set_Name(QStringLiteral("after the partners"));
        EXPECT_EQ(projects.Count(), i + 1);
        complete(p);
    }
    root.Set_Currency(QStringLiteral("EUR"));
    const IXMLEntity entity = root.Get_Entities().Insert(0);
    entity.Set_Id(QStringLiteral("1"));
    entity.Get_Address().Set_City(QStringLiteral("Szeged"));
    // Only the Address is passed to `complete`. Its parent entity still gets Turnover afterwards,
    // so writing a child through must not close the parent.
    complete(entity.Get_Address()); // the entity stays open
    entity.Set_Turnover(QStringLiteral("12.5"));
    // A comment is appended to the document node after the root element, so output also follows
    // the document element.
    doc.DocumentElement().root().append_child(pugi::node_comment).set_value(" end ");
}

// The same tree is built twice: once whole and saved at the end, and once with WriteThrough after
// each finished part while a save is in progress. The two files must be identical.
TEST(ExchangeDocument, WritingWhileBuildingGivesTheBytesOfTheWholeTree) {
    XMLDocument whole;
    buildNested(whole, [](const TXMLNode&) {});
    const QByteArray expected = whole.SaveToXML();
    ASSERT_TRUE(expected.contains("<Name>after the partners</Name>"));

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    XMLDocument doc;
    // The save must begin before any part is built, because WriteThrough fails with "No save in
    // progress" otherwise.
    doc.BeginSave(path);
    buildNested(doc, [&](const TXMLNode& node) { doc.WriteThrough(node.DOMNode()); });
    // What is not written yet reads back.
    EXPECT_EQ(GetECDataExchangeXmlFormat(doc).Get_Entities().Get_Entity(0).Get_Turnover(),
              QStringLiteral("12.5"));
    // EndSave writes what is still in the tree, finishes the file and leaves the document
    // inactive.
    doc.EndSave();
    EXPECT_FALSE(doc.Active());
    EXPECT_EQ(readFile(path).toStdString(), expected.toStdString());

    // Items written are gone from the tree but still counted; new ones go after them.
    XMLDocument counted;
    counted.BeginSave(dir.filePath(QStringLiteral("counted.xml")));
    const IXMLECDataExchangeXmlFormat_Expenses expenses = GetECDataExchangeXmlFormat(counted).Get_Expenses();
    counted.WriteThrough(expenses.Insert(0).DOMNode());
    counted.WriteThrough(expenses.Insert(1).DOMNode());
    // Two items were written through, so Count is still 2 while index 1 no longer resolves. Both
    // Get_Expense(1) and Insert(1) fail, and the next valid index is 2.
    EXPECT_EQ(expenses.Count(), 2);
    EXPECT_EQ(errorOf([&] { expenses.Get_Expense(1); }), QStringLiteral("List index out of bounds (1)"));
    EXPECT_EQ(errorOf([&] { expenses.Insert(1); }), QStringLiteral("List index out of bounds (1)"));
    expenses.Insert(2).Set_Id(QStringLiteral("3"));
    EXPECT_EQ(expenses.Get_Expense(2).Get_Id(), QStringLiteral("3"));
    counted.EndSave();
    // The two written items come out as <Expense/> directly inside <Expenses> with no indentation.
    // The third item, still in the tree at EndSave, is laid out with tab indentation.
    EXPECT_EQ(
        readFile(dir.filePath(QStringLiteral("counted.xml"))),
        "<ECDataExchangeXmlFormat xmlns=\"urn:arachne:ECDataExchangeXmlFormat\">\n\t<Expenses><Expense/>"
        "<Expense/><Expense>\n\t\t\t<Id>3</Id>\n\t\t</Expense>\n\t</Expenses>\n</ECDataExchangeXmlFormat>\n");
}

// WriteThrough before BeginSave fails. After one item is written, Clear abandons the save: the
// target keeps its old content and no other file is left in the directory.
TEST(ExchangeDocument, AnAbandonedSaveLeavesTheTargetAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    writeFile(path, "old content");
    XMLDocument doc;
    EXPECT_EQ(errorOf([&] { doc.WriteThrough({}); }), QStringLiteral("No save in progress"));
    doc.BeginSave(path);
    const IXMLECDataExchangeXmlFormat_Projects projects = GetECDataExchangeXmlFormat(doc).Get_Projects();
    doc.WriteThrough(projects.Insert(0).DOMNode());
    doc.Clear();
    EXPECT_EQ(readFile(path), "old content");
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("out.xml")});
    // BeginSave into a missing folder fails with the path in the message and does not leave a save
    // in progress.
    const QString missing = dir.filePath(QStringLiteral("no-such-folder/out.xml"));
    EXPECT_TRUE(
        errorOf([&] { doc.BeginSave(missing); }).startsWith(u"Cannot save file \"" + missing + u"\": "));
    EXPECT_FALSE(doc.Saving());
}

struct EncodingCase {
    const char* name;
    // An empty array selects a new document made by GetECDataExchangeXmlFormat instead of loading.
    QByteArray loaded; // "" for a new document
    const char* expected;
};

TEST(ExchangeDocument, SetEncodingWritesTheDeclaration) {
    // A new document gets a version 1.0 declaration. An existing declaration keeps its version and
    // standalone and only the encoding changes. Without one, the declaration is placed before the
    // leading comment, and each top-level node ends up on its own line.
    const EncodingCase cases[] = {
        {"new document", "",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<ECDataExchangeXmlFormat "
         "xmlns=\"urn:arachne:ECDataExchangeXmlFormat\"/>\n"},
        {"existing declaration replaced in place, version and standalone kept",
         "<?xml version=\"1.1\" encoding=\"ISO-8859-1\" standalone=\"yes\"?>\n<!--c-->\n<E/>",
         "<?xml version=\"1.1\" encoding=\"utf-8\" standalone=\"yes\"?>\n<!--c-->\n<E/>\n"},
        {"no declaration: the new one comes first", "<!--c--><E/>",
         "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!--c-->\n<E/>\n"},
    };
    for (const EncodingCase& c : cases) {
        SCOPED_TRACE(c.name);
        XMLDocument doc;
        if (c.loaded.isEmpty())
            GetECDataExchangeXmlFormat(doc);
        else
            doc.LoadFromXML(c.loaded);
        doc.SetEncoding(QStringLiteral("utf-8"));
        EXPECT_EQ(doc.Encoding(), QStringLiteral("utf-8"));
        EXPECT_EQ(saved(doc), QString::fromUtf8(c.expected));
    }
}

TEST(ExchangeDocument, ReadsTheEncodingOfTheFile) {
    // The accented letters all fit Latin-1, so toLatin1 loses nothing and the same QString is
    // expected from all three files.
    const QString text = QString::fromUtf16(u"Sz\u00E9kesfeh\u00E9rv\u00E1r");
    const QByteArray body = "<Source>" + text.toLatin1() + "</Source>";
    // The byte-order mark and the body both come from char16_t data in the host's byte order, so
    // mark and body agree on any host.
    QByteArray utf16(reinterpret_cast<const char*>(u"\uFEFF"), 2);
    const QString utf16Text = QString::fromUtf8(rooted("<Source>" + text.toUtf8() + "</Source>"));
    utf16 += QByteArray(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
    // Three encodings of the same Source value: UTF-8 with a byte-order mark, Latin-1 named in the
    // declaration, and UTF-16 with a byte-order mark.
    const QByteArray files[] = {
        "\xEF\xBB\xBF" + rooted("<Source>" + text.toUtf8() + "</Source>"),
        "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + rooted(body),
        utf16,
    };
    for (const QByteArray& bytes : files) {
        XMLDocument doc;
        doc.LoadFromXML(bytes);
        EXPECT_EQ(GetECDataExchangeXmlFormat(doc).Get_Source(), text);
    }
}

// `text` in UTF-16LE after a byte-order mark.
QByteArray utf16le(QStringView text) {
    // Each code unit is written as its low byte and then its high byte, after the FF FE mark.
    QByteArray bytes("\xFF\xFE");
    for (QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

struct ParseCase {
    const char* name;
    QByteArray file;
    // The complete expected message: reason, "Line: N" and the text of that line.
    const char* message;
};

// A document of many items, one per line from line 3 on, with the lines given replaced; a section of a
// prefix that is not bound follows the items when `unboundSection`.
QByteArray manyItems(std::initializer_list<std::pair<int, QByteArray>> replaced,
                     bool unboundSection = false) {
    QByteArray file = "<E>\n<S>\n";
    constexpr int kItems = 6000; // enough for the checks to be shared out
    for (int i = 0; i < kItems; ++i) {
        QByteArray item = "<I><V>1</V></I>";
        // An item whose index matches is replaced; if one index is given twice, the later pair
        // wins.
        for (const auto& [index, text] : replaced)
            if (index == i) item = text;
        file += item + '\n';
    }
    file += "</S>\n";
    if (unboundSection) file += "<q:T/>\n";
    return file + "</E>";
}

TEST(ExchangeDocument, MalformedFilesAreRefusedWithReasonAndLine) {
    // 65 levels are refused while 64 levels, loaded near the end, are accepted. 200000 levels must
    // be refused with the same message.
    const QByteArray deep65 = QByteArray("<E>").repeated(65) + QByteArray("</E>").repeated(65);
    const QByteArray deepest = QByteArray("<E>").repeated(200000) + QByteArray("</E>").repeated(200000);
    // The quoted line is cut to 40 characters: 11 for "<E><Source>" plus 29 digits. Invalid UTF-8
    // is shown as the replacement character EF BF BD. A CR LF pair counts as one line break. A
    // fault inside an attribute is reported at the line where its tag starts.
    const ParseCase cases[] = {
        {"mismatched end tag", "<E>\n<Source>a</Sourc>\n</E>",
         "Start-end tags mismatch\nLine: 2\n<Source>a</Sourc>"},
        {"CR LF line ends", "<E>\r\n<F>\r\n</E>", "Start-end tags mismatch\nLine: 3\n</E>"},
        // A file cut off says so, with its last line that holds anything.
        {"cut off in an end tag", "<E>\n<Source>a</Sou",
         "The file ends early, before the document is complete\nLine: 2\n<Source>a</Sou"},
        {"cut off after a line break", "<E>\n<S>1</S>\n<S>2</S>\n\t\r\n",
         "The file ends early, before the document is complete\nLine: 3\n<S>2</S>"},
        {"cut off in a text", "<E>\n<S>abc",
         "The file ends early, before the document is complete\nLine: 2\n<S>abc"},
        {"cut off in a reference", "<E>\n<S>a&am",
         "The file ends early, before the document is complete\nLine: 2\n<S>a&am"},
        {"cut off in a start tag", "<E>\n<S a=\"x",
         "The file ends early, before the document is complete\nLine: 2\n<S a=\"x"},
        {"cut off after a lone <", "<E>\n<",
         "The file ends early, before the document is complete\nLine: 2\n<"},
        {"cut off in a comment", "<E>\n<!-- note",
         "The file ends early, before the document is complete\nLine: 2\n<!-- note"},
        {"cut off in CDATA", "<E>\n<![CDATA[x",
         "The file ends early, before the document is complete\nLine: 2\n<![CDATA[x"},
        {"mismatched end tag as the last line", "<E>\n<S>1</T>",
         "Start-end tags mismatch\nLine: 2\n<S>1</T>"},
        {"empty file", "", "No document element found\nLine: 1\n"},
        {"line cut at 40 characters", "<E><Source>0123456789012345678901234567890123456789</Sourcx></E>",
         "Start-end tags mismatch\nLine: 1\n<E><Source>01234567890123456789012345678"},
        {"invalid UTF-8", "<E>\n<Source>a\xC3(</Source></E>",
         "Invalid UTF-8 byte sequence\nLine: 2\n<Source>a\xEF\xBF\xBD(</Source></E>"},
        {"overlong UTF-8", "<E>\xC0\xAF</E>",
         "Invalid UTF-8 byte sequence\nLine: 1\n<E>\xEF\xBF\xBD\xEF\xBF\xBD</E>"},
        {"raw control character",
         "<E>a\x01"
         "b</E>",
         "Invalid character\nLine: 1\n<E>a\x01"
         "b</E>"},
        {"two root elements", "<E/>\n<F/>", "Only one top level element is allowed\nLine: 2\n<F/>"},
        {"reference to NUL", "<E>\n<S>a&#0;b</S></E>",
         "Invalid character reference\nLine: 2\n<S>a&#0;b</S></E>"},
        {"reference to a control character", "<E>&#x1F;</E>",
         "Invalid character reference\nLine: 1\n<E>&#x1F;</E>"},
        {"reference to a surrogate", "<E>&#xD800;</E>",
         "Invalid character reference\nLine: 1\n<E>&#xD800;</E>"},
        {"reference beyond Unicode", "<E>&#1114112;</E>",
         "Invalid character reference\nLine: 1\n<E>&#1114112;</E>"},
        {"bad reference on a later line of a value", "<E><S>a\nb\r\nc&#1;</S></E>",
         "Invalid character reference\nLine: 3\nc&#1;</S></E>"},
        {"undefined entity", "<E>&nbsp;</E>", "Reference to undefined entity 'nbsp'\nLine: 1\n<E>&nbsp;</E>"},
        {"bare ampersand", "<E>a & b</E>", "Invalid entity or character reference\nLine: 1\n<E>a & b</E>"},
        {"undefined entity in an attribute", "<E\n a=\"&x;\"/>",
         "Reference to undefined entity 'x'\nLine: 1\n<E"},
        {"document type declaration",
         "<?xml version=\"1.0\"?>\n<!DOCTYPE E [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n<E>&x;</E>",
         "A document type declaration is not allowed\nLine: 2\n<!DOCTYPE E [<!ENTITY x SYSTEM \"file:///"},
        {"nested 65 deep", deep65,
         "Elements are nested too deeply\nLine: 1\n<E><E><E><E><E><E><E><E><E><E><E><E><E><"},
        {"nested 200000 deep", deepest,
         "Elements are nested too deeply\nLine: 1\n<E><E><E><E><E><E><E><E><E><E><E><E><E><"},
        {"unsupported encoding", "<?xml version=\"1.0\" encoding=\"x-unknown\"?><E/>",
         "Unsupported encoding \"x-unknown\"\nLine: 1\n<?xml version=\"1.0\" encoding=\"x-unknown\""},
        {"UTF-16 that declares another encoding", utf16le(u"<?xml version=\"1.0\" encoding=\"utf-4\"?><E/>"),
         "The declared encoding \"utf-4\" does not match the byte-order mark\nLine: 1\n<?xml version=\"1.0\" "
         "encoding=\"utf-4\"?><E"},
        {"UTF-8 byte-order mark with another encoding declared",
         "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"windows-1250\"?><E/>",
         "The declared encoding \"windows-1250\" does not match the byte-order mark\nLine: 1\n<?xml "
         "version=\"1.0\" encoding=\"windows-12"},
        // Well-formedness and Namespaces rules that the tree still shows.
        {"duplicate attribute", "<E>\n<F a=\"1\" a=\"2\"/></E>",
         "Attribute 'a' is given twice\nLine: 2\n<F a=\"1\" a=\"2\"/></E>"},
        {"duplicate namespace declaration", "<E xmlns:x=\"urn:a\" xmlns:x=\"urn:b\"/>",
         "Attribute 'xmlns:x' is given twice\nLine: 1\n<E xmlns:x=\"urn:a\" xmlns:x=\"urn:b\"/>"},
        {"duplicate default namespace", "<E xmlns=\"urn:a\" xmlns=\"urn:a\"/>",
         "Attribute 'xmlns' is given twice\nLine: 1\n<E xmlns=\"urn:a\" xmlns=\"urn:a\"/>"},
        {"same attribute by two prefixes", "<E xmlns:x=\"urn:a\" xmlns:y=\"urn:a\" x:b=\"1\" y:b=\"2\"/>",
         "Two attributes have the same namespace and local name\nLine: 1\n<E xmlns:x=\"urn:a\" "
         "xmlns:y=\"urn:a\" x:b=\""},
        {"raw < in an attribute value", "<E a=\"x<y\"/>",
         "'<' is not allowed in the value of attribute 'a'\nLine: 1\n<E a=\"x<y\"/>"},
        {"text after the root element", "<E/>\nthe end",
         "Text is not allowed outside the root element\nLine: 2\nthe end"},
        {"text before the root element", "x<E/>",
         "Text is not allowed outside the root element\nLine: 1\nx<E/>"},
        {"CDATA after the root element", "<E/><![CDATA[x]]>",
         "Text is not allowed outside the root element\nLine: 1\n<E/><![CDATA[x]]>"},
        {"reference after the root element", "<E/>&amp;",
         "Text is not allowed outside the root element\nLine: 1\n<E/>&amp;"},
        {"only a comment", "<!--c-->", "No document element found\nLine: 1\n<!--c-->"},
        {"unbound element prefix", "<E>\n<q:Expense/></E>",
         "Namespace prefix 'q' is not bound\nLine: 2\n<q:Expense/></E>"},
        {"unbound attribute prefix", "<E q:a=\"1\"/>",
         "Namespace prefix 'q' is not bound\nLine: 1\n<E q:a=\"1\"/>"},
        {"prefix bound on a sibling only", "<E><F xmlns:q=\"urn:q\"/><q:G/></E>",
         "Namespace prefix 'q' is not bound\nLine: 1\n<E><F xmlns:q=\"urn:q\"/><q:G/></E>"},
        {"empty prefixed namespace", "<E xmlns:q=\"\"/>",
         "Invalid namespace declaration xmlns:q=\"\"\nLine: 1\n<E xmlns:q=\"\"/>"},
        {"prefix xmlns declared", "<E xmlns:xmlns=\"urn:a\"/>",
         "Invalid namespace declaration xmlns:xmlns=\"urn:a\"\nLine: 1\n<E xmlns:xmlns=\"urn:a\"/>"},
        {"prefix xml rebound", "<E xmlns:xml=\"urn:a\"/>",
         "Invalid namespace declaration xmlns:xml=\"urn:a\"\nLine: 1\n<E xmlns:xml=\"urn:a\"/>"},
        {"two colons in a name", "<a:b:c xmlns:a=\"urn:a\"/>",
         "Invalid element name 'a:b:c'\nLine: 1\n<a:b:c xmlns:a=\"urn:a\"/>"},
        {"name starting with a colon", "<:E/>", "Invalid element name ':E'\nLine: 1\n<:E/>"},
        {"character not allowed in a name", "<E\xC3\x97/>",
         "Invalid element name 'E\xC3\x97'\nLine: 1\n<E\xC3\x97/>"},
        {"]]> in text", "<E>\na]]>b</E>", "\"]]>\" is not allowed in text\nLine: 2\na]]>b</E>"},
        {"-- in a comment", "<E><!-- a -- b --></E>",
         "\"--\" is not allowed in a comment\nLine: 1\n<E><!-- a -- b --></E>"},
        {"comment ending in -", "<E><!-- a ---></E>",
         "\"--\" is not allowed in a comment\nLine: 1\n<E><!-- a ---></E>"},
        {"declaration after the start", " <?xml version=\"1.0\"?><E/>",
         "The XML declaration is allowed only at the very start\nLine: 1\n <?xml version=\"1.0\"?><E/>"},
        {"declaration after the root", "<E/>\n<?xml version=\"1.0\"?>",
         "The XML declaration is allowed only at the very start\nLine: 2\n<?xml version=\"1.0\"?>"},
        {"declaration in capitals", "<?XML version=\"1.0\"?><E/>",
         "The XML declaration is allowed only at the very start\nLine: 1\n<?XML version=\"1.0\"?><E/>"},
        {"declaration without version", "<?xml encoding=\"utf-8\"?><E/>",
         "Malformed XML declaration\nLine: 1\n<?xml encoding=\"utf-8\"?><E/>"},
        {"declaration with another attribute", "<?xml version=\"1.0\" x=\"y\"?><E/>",
         "Malformed XML declaration\nLine: 1\n<?xml version=\"1.0\" x=\"y\"?><E/>"},
        {"processing instruction target with a colon", "<E><?a:b x?></E>",
         "Invalid processing instruction target 'a:b'\nLine: 1\n<E><?a:b x?></E>"},
        {"reserved processing instruction target", "<E><?Xml x?></E>",
         "Error parsing document declaration/processing instruction\nLine: 1\n<E><?Xml x?></E>"},
        // In a long document the first fault in document order is the one named, wherever the others are.
        {"the first of two faults among many items",
         manyItems({{1000, "<I><V\xC3\x97>1</V\xC3\x97></I>"}, {5000, "<I><q:V>1</q:V></I>"}}, true),
         "Invalid element name 'V\xC3\x97'\nLine: 1003\n<I><V\xC3\x97>1</V\xC3\x97></I>"},
        {"a fault late among many items", manyItems({{5000, "<I><q:V>1</q:V></I>"}}, true),
         "Namespace prefix 'q' is not bound\nLine: 5003\n<I><q:V>1</q:V></I>"},
        {"a fault after many items", manyItems({}, true),
         "Namespace prefix 'q' is not bound\nLine: 6004\n<q:T/>"},
        {"a fault in the first of many items",
         manyItems({{0, "<I><q:V>1</q:V></I>"}, {5999, "<I><V\xC3\x97/></I>"}}),
         "Namespace prefix 'q' is not bound\nLine: 3\n<I><q:V>1</q:V></I>"},
    };
    // Every case is loaded over a document already holding Source "before". A refused load must
    // keep that tree, and the error must be exactly the case's message.
    QTemporaryDir dir;
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QStringLiteral("case.xml"));
        writeFile(path, c.file);
        XMLDocument doc;
        doc.LoadFromXML(rooted("<Source>before</Source>"));
        EXPECT_EQ(errorOf([&] { doc.LoadFromFile(path); }), QString::fromUtf8(c.message));
        EXPECT_EQ(GetECDataExchangeXmlFormat(doc).Get_Source(),
                  QStringLiteral("before")); // the old tree stays
        // Read alongside the last checks, the file is refused alike, before any failure of the reading.
        EXPECT_EQ(errorOf([&] {
                      // The callback is run with the load and throws. The parse fault must still
                      // be the error that comes out, so the file's refusal is reported ahead of
                      // the callback's failure.
                      doc.LoadFromFile(path, [] { throw vantrel::Error(QStringLiteral("read alongside")); });
                  }),
                  QString::fromUtf8(c.message));
        EXPECT_EQ(GetECDataExchangeXmlFormat(doc).Get_Source(), QStringLiteral("before"));
    }
    {
        // A well-formed file is read alongside as loaded, and a failure of the reading then comes out.
        const QString path = dir.filePath(QStringLiteral("good.xml"));
        writeFile(path, manyItems({}));
        XMLDocument doc;
        QString root;
        // On a well-formed file the callback sees the loaded tree (root "E"), and a throwing
        // callback's error is what the load reports.
        doc.LoadFromFile(path, [&] { root = QString::fromUtf8(doc.DocumentElement().name()); });
        EXPECT_EQ(root, QStringLiteral("E"));
        EXPECT_EQ(errorOf([&] {
                      doc.LoadFromFile(path, [] { throw vantrel::Error(QStringLiteral("read alongside")); });
                  }),
                  QStringLiteral("read alongside"));
    }
    XMLDocument doc;
    // 64 levels, one fewer than the refused 65, still load.
    doc.LoadFromXML(QByteArray("<E>").repeated(64) + QByteArray("</E>").repeated(64));
    EXPECT_TRUE(doc.Active());
    // Checked in two halves, the items after the middle still see the prefixes their section and the root
    // declare.
    QByteArray prefixed = manyItems({});
    // Every item uses q, declared on <S>, and r, declared on <E>. errorOf must return an empty
    // string, meaning the whole file loads.
    prefixed.replace("<I><V>1</V></I>", "<I><q:V>1</q:V><r:V>2</r:V></I>");
    prefixed.replace("<S>", "<S xmlns:q=\"urn:q\">").replace("<E>", "<E xmlns:r=\"urn:r\">");
    EXPECT_EQ(errorOf([&] { doc.LoadFromXML(prefixed); }), QString());
    EXPECT_TRUE(errorOf([&] {
                    // A missing file gives "Cannot open file" with the path, not a parse message.
                    doc.LoadFromFile(dir.filePath(QStringLiteral("missing.xml")));
                }).startsWith(u"Cannot open file \"" + dir.filePath(QStringLiteral("missing.xml"))));
}

// A large text is checked for characters in two halves at once: a character across the middle is whole
// wherever the middle falls in it, and the first fault of the text is the one named, in either half.
TEST(ExchangeDocument, ALargeFileIsCheckedForCharactersInHalvesAsOne) {
    const QByteArray smile = "\xF0\x9F\x98\x80"; // U+1F600, four bytes
    const QByteArray line = "<I>" + smile.repeated(100) + "</I>\n";
    // Each line is 3 + 400 + 5 = 408 bytes, about 4.9 MB over 12000 lines.
    constexpr int kLines = 12000; // about 4.9 MB, well over the size checked in halves
    // Bad line numbers are file lines, so item i is line i + 2 after "<E>". A bad line holds the
    // invalid sequence C3 followed by '('.
    const auto document = [&](const std::vector<int>& badLines) -> QByteArray {
        QByteArray xml = "<E>\n";
        for (int i = 0; i < kLines; ++i)
            xml += std::find(badLines.begin(), badLines.end(), i + 2) != badLines.end()
                       ? QByteArray("<I>a\xC3(</I>\n")
                       : line;
        return xml + "</E>";
    };
    XMLDocument doc;
    // One long text of four-byte characters: two more bytes before it move the middle one byte on in it.
    for (int padding : {0, 2, 4, 6}) {
        SCOPED_TRACE(padding);
        const QByteArray text = "<E>" + QByteArray(padding, 'a') + smile.repeated(1200000) + "</E>";
        EXPECT_EQ(errorOf([&] { doc.LoadFromXML(text); }), QString());
    }
    const QString fault = QStringLiteral("Invalid UTF-8 byte sequence\nLine: %1\n");
    EXPECT_TRUE(errorOf([&] { doc.LoadFromXML(document({9000})); }).startsWith(fault.arg(9000)));
    EXPECT_TRUE(errorOf([&] { doc.LoadFromXML(document({3000, 9000})); }).startsWith(fault.arg(3000)));
    EXPECT_TRUE(errorOf([&] { doc.LoadFromXML(document({5999, 6002})); }).startsWith(fault.arg(5999)));
}

// A large tree is built in memory touched ahead of the parser. It is the tree of the text, and the memory
// goes back with the tree, on whichever thread the tree is freed, changed or not, and when a parse fails.
TEST(ExchangeDocument, ALargeTreeIsParsedWholeAndGivesItsMemoryBack) {
    using vantrel::exchange::detail::TreeMemory;
    QByteArray projects;
    // 200000 projects make the text larger than 4 MB, checked just below.
    for (int i = 0; i < 200000; ++i)
        projects += "<Project><Id>P" + QByteArray::number(i) + "</Id></Project>";
    const QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n" +
                            rooted("<Projects>" + projects + "</Projects>") + "\n";
    ASSERT_GT(text.size(), 4 << 20); // touched ahead from 4 MB on
    // heldBytes must rise during the load and return exactly to this value once the document is
    // gone.
    const std::size_t before = TreeMemory::heldBytes();
    auto doc = std::make_unique<XMLDocument>();
    doc->LoadFromXML(text);
    EXPECT_GT(TreeMemory::heldBytes(), before);
    // The save must equal the loaded text byte for byte, so the tree holds the text whole.
    EXPECT_EQ(doc->SaveToXML(), text);
    const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(*doc);
    EXPECT_EQ(root.Get_Projects().Get_Project(199999).Get_Id(), QStringLiteral("P199999"));
    // A large Source value and a changed Id mix other allocations into the tree before it is
    // freed.
    root.Set_Source(QString(100000, u'x')); // memory of the usual kind beside it
    root.Get_Projects().Get_Project(0).Set_Id(QStringLiteral("changed"));
    // The document is destroyed on another thread, which must still give back every byte it held.
    std::thread([&] { doc.reset(); }).join();
    EXPECT_EQ(TreeMemory::heldBytes(), before);

    XMLDocument failed;
    EXPECT_TRUE(errorOf([&] {
                    // The text cut 40 bytes short fails as ending early, and a failed parse must
                    // also leave heldBytes where it started.
                    failed.LoadFromXML(text.chopped(40));
                }).startsWith(u"The file ends early, before the document is complete"));
    EXPECT_EQ(TreeMemory::heldBytes(), before);
}

} // namespace
