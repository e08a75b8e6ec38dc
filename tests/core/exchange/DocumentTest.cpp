// The document object: the written layout byte for byte, loading and its refusals, saving, the declaration.

#include "ExchangeTestUtil.h"
#include "exchange/ECDataExchangev20.h"
#include "support/TestDb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel::exchange;
using namespace vantrel::exchange::test;

namespace {

QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    file.write(bytes);
}

// The document of the layout fixture, built as the export builds: items placed with Insert after the last.
void buildLayoutDocument(XMLDocument& doc) {
    doc.Clear();
    doc.SetNodeIndentStr(QStringLiteral("\t"));
    const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
    doc.SetEncoding(QStringLiteral("utf-8"));
    root.Set_Source(QStringLiteral("Vantrel"));
    root.Set_Date(QStringLiteral("2024-05-01"));
    root.Get_Projects().Insert(0).Set_Id(QStringLiteral("P1"));
    const IXMLProject second = root.Get_Projects().Insert(1);
    second.Set_Id(QStringLiteral("P2"));
    second.Get_Beneficiary().Set_EntityId(QStringLiteral("E1"));
    second.Get_Partners().Insert(0).Set_Id(QStringLiteral("7"));
    root.Set_Currency(QStringLiteral("EUR"));
}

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
        EXPECT_EQ(
            saved(doc),
            QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n") + QString::fromUtf8(kRootStart) +
                u"<Source>Vantrel</Source><Date>2024-05-01</Date><Projects><Project><Id>P1</Id></Project>"
                u"<Project><Id>P2</Id><Beneficiary><EntityId>E1</EntityId></Beneficiary><Partners><Partner>"
                u"<Id>7</Id></Partner></Partners></Project></Projects><Currency>EUR</Currency>"
                u"</ECDataExchangeXmlFormat>\n");
        // Reading adds what it asks for to the tree, never to the file.
        const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
        EXPECT_EQ(root.Get_Expenses().Count(), 0);
        EXPECT_EQ(root.Get_Author(), QString());
        EXPECT_EQ(root.Get_Projects().Get_Project(1).Get_Partners().Get_Partner(0).Get_Id(),
                  QStringLiteral("7"));
        doc.Clear();
        EXPECT_FALSE(doc.Active());
    }
    EXPECT_EQ(readFile(path), original);
}

TEST(ExchangeDocument, SavingReplacesTheTargetOnlyWhenComplete) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    writeFile(path, "old content that is longer than the new document, so a partial write would show");
    XMLDocument doc;
    EXPECT_EQ(errorOf([&] { doc.SaveToFile(path); }), QStringLiteral("No active document"));
    GetECDataExchangeXmlFormat(doc).Set_Source(QStringLiteral("S"));
    doc.SaveToFile(path);
    EXPECT_EQ(readFile(path), doc.SaveToXML());

    const QString missing = dir.filePath(QStringLiteral("no-such-folder/out.xml"));
    EXPECT_TRUE(
        errorOf([&] { doc.SaveToFile(missing); }).startsWith(u"Cannot save file \"" + missing + u"\": "));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
              QStringList{QStringLiteral("out.xml")});
}

struct EncodingCase {
    const char* name;
    QByteArray loaded; // "" for a new document
    const char* expected;
};

TEST(ExchangeDocument, SetEncodingWritesTheDeclaration) {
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
    const QString text = QString::fromUtf16(u"Sz\u00E9kesfeh\u00E9rv\u00E1r");
    const QByteArray body = "<Source>" + text.toLatin1() + "</Source>";
    QByteArray utf16(reinterpret_cast<const char*>(u"\uFEFF"), 2);
    const QString utf16Text = QString::fromUtf8(rooted("<Source>" + text.toUtf8() + "</Source>"));
    utf16 += QByteArray(reinterpret_cast<const char*>(utf16Text.utf16()), utf16Text.size() * 2);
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

struct ParseCase {
    const char* name;
    QByteArray file;
    const char* message;
};

TEST(ExchangeDocument, MalformedFilesAreRefusedWithReasonAndLine) {
    const QByteArray deep65 = QByteArray("<E>").repeated(65) + QByteArray("</E>").repeated(65);
    const QByteArray deepest = QByteArray("<E>").repeated(200000) + QByteArray("</E>").repeated(200000);
    const ParseCase cases[] = {
        {"mismatched end tag", "<E>\n<Source>a</Sourc>\n</E>",
         "Start-end tags mismatch\nLine: 2\n<Source>a</Sourc>"},
        {"CR LF line ends", "<E>\r\n<F>\r\n</E>", "Start-end tags mismatch\nLine: 3\n</E>"},
        {"truncated", "<E>\n<Source>a</Sou", "Start-end tags mismatch\nLine: 2\n<Source>a</Sou"},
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
    };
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
    }
    XMLDocument doc;
    doc.LoadFromXML(QByteArray("<E>").repeated(64) + QByteArray("</E>").repeated(64));
    EXPECT_TRUE(doc.Active());
    EXPECT_TRUE(errorOf([&] {
                    doc.LoadFromFile(dir.filePath(QStringLiteral("missing.xml")));
                }).startsWith(u"Cannot open file \"" + dir.filePath(QStringLiteral("missing.xml"))));
}

} // namespace
