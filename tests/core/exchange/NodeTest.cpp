// The rules of the base views, through the node kinds of the format: value kinds and their text forms,
// finding and creating children, reading and writing text, collections, namespaces and indentation.

#include "ExchangeTestUtil.h"
#include "exchange/ECDataExchangev20.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>

using namespace vantrel::exchange;
using namespace vantrel::exchange::test;
using Root = IXMLECDataExchangeXmlFormat;

namespace {

// --- value kinds ----------------------------------------------------------------------------------------

struct WriteCase {
    // Labels the case in the failure trace.
    const char* name;
    // Writes one value through the accessors, creating the path to it from the root.
    std::function<void(const Root&)> write;
    const char* element; // as it must appear in the saved document
};

// Each case writes into a fresh document and checks that its element text appears in the saved
// output. Integers print in plain decimal, including INT_MIN. Booleans print as lower-case words.
// Reals use the shortest text that reads back to the same double, never an exponent. Text is
// written exactly as given, blanks included, with only the XML characters escaped.
TEST(ExchangeValues, WritesTextForms) {
    const WriteCase cases[] = {
        {"integer -7", [](const Root& r) { r.Get_Projects().Add().Set_Status(-7); }, "<Status>-7</Status>"},
        {"integer 0", [](const Root& r) { r.Get_Projects().Add().Set_Status(0); }, "<Status>0</Status>"},
        {"integer min", [](const Root& r) { r.Get_Projects().Add().Set_Status(INT_MIN); },
         "<Status>-2147483648</Status>"},
        {"boolean true", [](const Root& r) { r.Get_Contracts().Add().Set_Modified(true); },
         "<Modified>true</Modified>"},
        {"boolean false", [](const Root& r) { r.Get_Entities().Add().Set_CorrProcurementProcedure(false); },
         "<CorrProcurementProcedure>false</CorrProcurementProcedure>"},
        {"real 0.1",
         [](const Root& r) { r.Get_Projects().Add().Get_Block().Set_AdditionalWasteTreatmentCapacity(0.1); },
         "<AdditionalWasteTreatmentCapacity>0.1</AdditionalWasteTreatmentCapacity>"},
        {"real -2.5",
         [](const Root& r) { r.Get_Projects().Add().Get_Block().Set_AdditionalWasteTreatmentCapacity(-2.5); },
         "<AdditionalWasteTreatmentCapacity>-2.5</AdditionalWasteTreatmentCapacity>"},
        {"real third, shortest",
         [](const Root& r) {
             // One third needs sixteen digits to round-trip, and the expected text has exactly
             // that many.
             r.Get_Projects().Add().Get_Block().Set_AdditionalWasteTreatmentCapacity(1.0 / 3);
         },
         "<AdditionalWasteTreatmentCapacity>0.3333333333333333</AdditionalWasteTreatmentCapacity>"},
        {"real large, no exponent",
         [](const Root& r) { r.Get_Projects().Add().Get_Block().Set_AdditionalWasteTreatmentCapacity(1e21); },
         "<AdditionalWasteTreatmentCapacity>1000000000000000000000</AdditionalWasteTreatmentCapacity>"},
        {"empty text", [](const Root& r) { r.Get_Projects().Add().Set_Name(QString()); }, "<Name></Name>"},
        {"text escaped", [](const Root& r) { r.Get_Projects().Add().Set_Name(QStringLiteral("a<b&c")); },
         "<Name>a&lt;b&amp;c</Name>"},
        {"text kept exactly",
         [](const Root& r) { r.Get_Projects().Add().Set_TotalCost(QStringLiteral(" 1234.50 ")); },
         "<TotalCost> 1234.50 </TotalCost>"},
    };
    // A new document per case keeps the Projects created by one case out of the next.
    for (const WriteCase& c : cases) {
        SCOPED_TRACE(c.name);
        XMLDocument doc;
        c.write(GetECDataExchangeXmlFormat(doc));
        EXPECT_TRUE(saved(doc).contains(QString::fromUtf8(c.element))) << saved(doc).toStdString();
    }
}

// Reads `content` as the value of an element of the given kind, through that kind's accessors.
Value readAs(ValueKind kind, const QByteArray& content) {
    // Places `content` as raw XML inside an element of the chosen value kind and reads it through
    // that element's accessor. The elements are Name for text, Status for integer, Modified for
    // boolean and AdditionalWasteTreatmentCapacity for real. Because the content is raw, entities
    // and CDATA in it are parsed before the accessor sees them.
    XMLDocument doc;
    switch (kind) {
    case ValueKind::Text:
        doc.LoadFromXML(rooted("<Projects><Project><Name>" + content + "</Name></Project></Projects>"));
        return GetECDataExchangeXmlFormat(doc).Get_Projects().Get_Project(0).Get_Name();
    case ValueKind::Integer:
        doc.LoadFromXML(rooted("<Projects><Project><Status>" + content + "</Status></Project></Projects>"));
        return GetECDataExchangeXmlFormat(doc).Get_Projects().Get_Project(0).Get_Status();
    case ValueKind::Boolean:
        doc.LoadFromXML(
            rooted("<Contracts><Contract><Modified>" + content + "</Modified></Contract></Contracts>"));
        return GetECDataExchangeXmlFormat(doc).Get_Contracts().Get_Contract(0).Get_Modified();
    case ValueKind::Real:
        doc.LoadFromXML(rooted("<Projects><Project><Block><AdditionalWasteTreatmentCapacity>" + content +
                               "</AdditionalWasteTreatmentCapacity></Block></Project></Projects>"));
        return GetECDataExchangeXmlFormat(doc)
            .Get_Projects()
            .Get_Project(0)
            .Get_Block()
            .Get_AdditionalWasteTreatmentCapacity();
    }
    // This is reached only for a ValueKind outside the four handled cases.
    return {};
}

// One conversion case. `expected` is compared only when `error` is empty.
struct ReadCase {
    ValueKind kind;
    QByteArray content;
    Value expected;    // when error is empty
    const char* error; // the conversion error expected, or ""
};

// The cases pin the conversion rules. Integers allow surrounding whitespace and leading zeros, but
// reject a '+' sign, fractions, embedded blanks and values past INT_MAX. Booleans take true or
// false in any letter case, or any integer, where nonzero means true. Reals allow surrounding
// whitespace and reject a comma as the decimal mark. Empty input is an error for every kind except
// text. Text is kept with its blanks, and character references, including ones with long leading
// zeros, and CDATA are decoded.
TEST(ExchangeValues, ReadsTextForms) {
    using K = ValueKind;
    const ReadCase cases[] = {
        {K::Integer, "42", 42, ""},
        {K::Integer, " 42\n", 42, ""},
        {K::Integer, "-7", -7, ""},
        {K::Integer, "007", 7, ""},
        {K::Integer, "-2147483648", INT_MIN, ""},
        {K::Integer, "", 0, "'' is not a valid integer value"},
        {K::Integer, "abc", 0, "'abc' is not a valid integer value"},
        {K::Integer, "1.5", 0, "'1.5' is not a valid integer value"},
        {K::Integer, "+1", 0, "'+1' is not a valid integer value"},
        {K::Integer, "1 2", 0, "'1 2' is not a valid integer value"},
        {K::Integer, "2147483648", 0, "'2147483648' is not a valid integer value"},
        {K::Boolean, "true", true, ""},
        {K::Boolean, "TRUE", true, ""},
        {K::Boolean, "True", true, ""},
        {K::Boolean, "1", true, ""},
        {K::Boolean, "-3", true, ""},
        {K::Boolean, "false", false, ""},
        {K::Boolean, "FALSE", false, ""},
        {K::Boolean, "0", false, ""},
        {K::Boolean, "", false, "'' is not a valid boolean value"},
        {K::Boolean, "maybe", false, "'maybe' is not a valid boolean value"},
        {K::Boolean, "yes", false, "'yes' is not a valid boolean value"},
        {K::Real, "0.1", 0.1, ""},
        {K::Real, " 2.5 ", 2.5, ""},
        {K::Real, "-3", -3.0, ""},
        {K::Real, "0.3333333333333333", 1.0 / 3, ""},
        {K::Real, "", 0.0, "'' is not a valid floating point value"},
        {K::Real, "12,5", 0.0, "'12,5' is not a valid floating point value"},
        {K::Real, "x", 0.0, "'x' is not a valid floating point value"},
        {K::Text, "plain", QStringLiteral("plain"), ""},
        {K::Text, "  spaced  ", QStringLiteral("  spaced  "), ""},
        {K::Text, "", QString(), ""},
        {K::Text, "a&amp;b&lt;&#x263A;&#65;", QString::fromUtf16(u"a&b<\u263AA"), ""},
        {K::Text, "&#0000000000000065;&#x00000000000041;", QStringLiteral("AA"),
         ""}, // leading zeros are allowed
        {K::Text, "<![CDATA[a<b&c]]>", QStringLiteral("a<b&c"), ""},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.content.toStdString());
        Value value;
        // `value` is assigned only when readAs returns, so it is compared only when no error was
        // thrown.
        const QString error = errorOf([&] { value = readAs(c.kind, c.content); });
        EXPECT_EQ(error, QString::fromUtf8(c.error));
        if (error.isEmpty()) {
            EXPECT_EQ(value, c.expected);
        }
    }
}

// --- finding and creating children ----------------------------------------------------------------------

struct FindCase {
    // Labels the case in the failure trace.
    const char* name;
    // Raw XML placed inside the root.
    QByteArray body;                          // inside the root
    // Returns the value read as text, or, through messageOr, the message of the error thrown.
    std::function<QString(const Root&)> read; // a value read, or the error's message
    const char* result;
    // The whole body expected after the read, including any created elements and the indentation
    // added around them.
    QByteArray bodyAfter; // the tree afterwards (same as body when empty)
};

// Runs `read` and returns either its value or the message of the Error it threw. This lets one
// result column hold both outcomes.
QString messageOr(const std::function<QString()>& read) {
    QString value;
    const QString error = errorOf([&] { value = read(); });
    return error.isEmpty() ? value : error;
}

// Each case loads a body, reads through the accessors, and compares the full saved document
// afterwards. Reads therefore show both their result and any elements that auto-creation added.
// Save ends the document with a line break, which is why "\n" is added to the expected text.
TEST(ExchangeChildren, FindsAndCreates) {
    const FindCase cases[] = {
        {"missing text child reads empty, created after the other children", "<Date>d</Date>",
         [](const Root& r) { return r.Get_Source(); }, "", "<Date>d</Date>\t<Source></Source>\n"},
        {"missing integer child fails, stays created", "<Projects><Project><Id>1</Id></Project></Projects>",
         [](const Root& r) {
             // Status is created empty before the conversion fails. The error therefore comes from
             // converting '' and the new element remains in the tree.
             return messageOr([&] { return QString::number(r.Get_Projects().Get_Project(0).Get_Status()); });
         },
         "'' is not a valid integer value",
         "<Projects><Project><Id>1</Id>\t<Status></Status>\n\t\t</Project></Projects>"},
        {"missing collection is empty, created", "<Date>d</Date>",
         [](const Root& r) { return QString::number(r.Get_Expenses().Count()); }, "0",
         "<Date>d</Date>\t<Expenses/>\n"},
        {"missing single child created with its own child",
         "<Entities><Entity><Id>1</Id></Entity></Entities>",
         [](const Root& r) { return r.Get_Entities().Get_Entity(0).Get_Address().Get_City(); }, "",
         "<Entities><Entity><Id>1</Id>\t<Address>\n\t\t\t\t<City></City>\n\t\t\t</Address>\n\t\t</Entity></"
         "Entities>"},
        {"found wherever it stands", "<Projects><Project><Name>N</Name><Id>I</Id></Project></Projects>",
         [](const Root& r) -> QString {
             // Children are found by name, not by position, so Id is found even though it follows
             // Name.
             const IXMLProject p = r.Get_Projects().Get_Project(0);
             return p.Get_Id() + p.Get_Name();
         },
         "IN", ""},
        {"first of two is read", "<Source>a</Source><Source>b</Source>",
         [](const Root& r) { return r.Get_Source(); }, "a", ""},
        {"first of two is written", "<Source>a</Source><Source>b</Source>",
         [](const Root& r) {
             // Both reading and writing go to the first Source; the second keeps "b".
             r.Set_Source(QStringLiteral("c"));
             return r.Get_Source();
         },
         "c", "<Source>c</Source><Source>b</Source>"},
        {"comments passed over, a prefix bound to the same namespace",
         R"(<!--Source--><p:Source xmlns:p="urn:arachne:ECDataExchangeXmlFormat">y</p:Source>)",
         [](const Root& r) { return r.Get_Source(); }, "y", ""},
        {"boolean read from TRUE", "<Contracts><Contract><Modified>TRUE</Modified></Contract></Contracts>",
         [](const Root& r) { return QString::number(r.Get_Contracts().Get_Contract(0).Get_Modified()); }, "1",
         ""},
        {"element Type read by Get_Type_",
         "<Expenses><Expense><Type>4</Type><Amount>12.5</Amount></Expense></Expenses>",
         [](const Root& r) -> QString {
             const IXMLExpense e = r.Get_Expenses().Get_Expense(0);
             return QString::number(e.Get_Type_()) + u'/' + e.Get_Amount();
         },
         "4/12.5", ""},
    };
    for (const FindCase& c : cases) {
        SCOPED_TRACE(c.name);
        XMLDocument doc;
        doc.LoadFromXML(rooted(c.body));
        EXPECT_EQ(c.read(GetECDataExchangeXmlFormat(doc)), QString::fromUtf8(c.result));
        const QByteArray after = c.bodyAfter.isEmpty() ? c.body : c.bodyAfter;
        EXPECT_EQ(saved(doc), QString::fromUtf8(rooted(after) + "\n"));
    }
}

// With doNodeAutoCreate cleared, a missing child raises an error instead of being created. The
// saved document shows nothing was added.
TEST(ExchangeChildren, WithoutAutoCreateAMissingChildIsAnError) {
    XMLDocument doc;
    doc.LoadFromXML(rooted("<Date>d</Date>"));
    // Only the auto-create bit is cleared; the other options stay as they were.
    doc.SetOptions(doc.options() & ~XMLDocument::doNodeAutoCreate);
    const Root root = GetECDataExchangeXmlFormat(doc);
    EXPECT_EQ(root.Get_Date(), QStringLiteral("d"));
    EXPECT_EQ(errorOf([&] { root.Get_Source(); }), QStringLiteral("Node \"Source\" not found"));
    EXPECT_EQ(saved(doc), QString::fromUtf8(rooted("<Date>d</Date>") + "\n"));
}

// --- text content ---------------------------------------------------------------------------------------

TEST(ExchangeText, ElementWithOtherContentIsAnErrorAndStaysAsItWas) {
    // None of these contents is a single text node. They are a child element, text split by a
    // comment, a lone comment, a processing instruction, text mixed with CDATA, and a nested
    // element. Get and Set both raise the same error, and Set leaves the old content in place
    // rather than replacing it.
    const QByteArray contents[] = {"<b/>",     "a<!--c-->b",     "<!--c-->",
                                   "<?pi x?>", "a<![CDATA[b]]>", "<Name>x</Name>"};
    for (const QByteArray& content : contents) {
        SCOPED_TRACE(content.toStdString());
        XMLDocument doc;
        const QByteArray body = "<Projects><Project><Name>" + content + "</Name></Project></Projects>";
        doc.LoadFromXML(rooted(body));
        const IXMLProject project = GetECDataExchangeXmlFormat(doc).Get_Projects().Get_Project(0);
        const QString expected = QStringLiteral("Element \"Name\" does not contain a single text node");
        EXPECT_EQ(errorOf([&] { project.Get_Name(); }), expected);
        EXPECT_EQ(errorOf([&] { project.Set_Name(QStringLiteral("new")); }), expected);
        EXPECT_EQ(saved(doc), QString::fromUtf8(rooted(body) + "\n"));
    }
}

// A lone CDATA section counts as the element's text, and writing keeps it as CDATA when the new
// text allows. Text containing "]]>" cannot go inside CDATA, so Date is written as escaped plain
// text. The reload confirms both values survive a save.
TEST(ExchangeText, CdataIsReadAndWritten) {
    XMLDocument doc;
    doc.LoadFromXML(rooted("<Source><![CDATA[<eMS> & more]]></Source><Date><![CDATA[x]]></Date>"));
    const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
    EXPECT_EQ(root.Get_Source(), QStringLiteral("<eMS> & more"));
    root.Set_Source(QStringLiteral("<new>"));
    root.Set_Date(QStringLiteral("a]]>b")); // cannot stay a CDATA section
    EXPECT_EQ(saved(doc),
              QString::fromUtf8(rooted("<Source><![CDATA[<new>]]></Source><Date>a]]&gt;b</Date>") + "\n"));
    XMLDocument reread;
    reread.LoadFromXML(doc.SaveToXML());
    EXPECT_EQ(GetECDataExchangeXmlFormat(reread).Get_Source(), QStringLiteral("<new>"));
    EXPECT_EQ(GetECDataExchangeXmlFormat(reread).Get_Date(), QStringLiteral("a]]>b"));
}

// --- collections ----------------------------------------------------------------------------------------

TEST(ExchangeCollections, OnlyItemsAreCountedAndIndexed) {
    XMLDocument doc;
    // Only Project elements in the format's namespace are items. The comment, the text, Other and
    // o:Other all sit between the items without being counted.
    doc.LoadFromXML(rooted(R"(<Projects>
        <!--comment--><Project><Id>A</Id></Project>text<Other/><o:Other xmlns:o="urn:other"/>
        <Project><Id>B</Id></Project>
    </Projects>)"));
    const IXMLECDataExchangeXmlFormat_Projects projects = GetECDataExchangeXmlFormat(doc).Get_Projects();
    EXPECT_EQ(projects.Count(), 2);
    EXPECT_EQ(projects.Get_Project(0).Get_Id(), QStringLiteral("A"));
    EXPECT_EQ(projects.Get_Project(1).Get_Id(), QStringLiteral("B"));
    // GetNode uses the same item index as Get_Project, so index 1 is the second Project and not
    // the second child node.
    EXPECT_EQ(projects.GetNode(1).NodeName(), QStringLiteral("Project"));
}

// An element of the format found in another namespace is never passed over: whatever it holds would be lost.
TEST(ExchangeNamespaces, AnElementOfTheFormatInAnotherNamespaceIsAnErrorNamingItsPath) {
    // In the expected messages, the path gives each element as written, prefix included, and adds
    // a 1-based position where two siblings share the shown name, as in Project[2]. xmlns=""
    // removes the default namespace, and so do unprefixed children of a root that declares only a
    // prefix. Both of those cases report "no namespace".
    const QByteArray prefixedRoot =
        R"(<a:ECDataExchangeXmlFormat xmlns:a="urn:arachne:ECDataExchangeXmlFormat">)";
    const struct {
        const char* name;
        QByteArray document;
        std::function<void(const Root&)> read;
        const char* message;
    } cases[] = {
        {"a simple child", rooted(R"(<Source xmlns="urn:other">x</Source>)"),
         [](const Root& r) { r.Get_Source(); },
         "Element ECDataExchangeXmlFormat/Source is in namespace \"urn:other\"; expected in namespace "
         "\"urn:arachne:ECDataExchangeXmlFormat\""},
        {"a section", rooted(R"(<Expenses xmlns="urn:other"><Expense><Id>1</Id></Expense></Expenses>)"),
         [](const Root& r) { r.Get_Expenses().Count(); },
         "Element ECDataExchangeXmlFormat/Expenses is in namespace \"urn:other\"; expected in namespace "
         "\"urn:arachne:ECDataExchangeXmlFormat\""},
        {"an item", rooted(R"(<Projects><Project/><o:Project xmlns:o="urn:other"/></Projects>)"),
         [](const Root& r) { r.Get_Projects().Count(); },
         "Element ECDataExchangeXmlFormat/Projects/o:Project is in namespace \"urn:other\"; expected in "
         "namespace \"urn:arachne:ECDataExchangeXmlFormat\""},
        {"the second of two items", rooted(R"(<Projects><Project/><Project xmlns=""/></Projects>)"),
         [](const Root& r) { r.Get_Projects().Count(); },
         "Element ECDataExchangeXmlFormat/Projects/Project[2] is in no namespace; expected in namespace "
         "\"urn:arachne:ECDataExchangeXmlFormat\""},
        {"unprefixed children of a prefixed root",
         prefixedRoot + "<Source>S</Source></a:ECDataExchangeXmlFormat>",
         [](const Root& r) { r.Get_Source(); },
         "Element a:ECDataExchangeXmlFormat/Source is in no namespace; expected in namespace "
         "\"urn:arachne:ECDataExchangeXmlFormat\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        XMLDocument doc;
        doc.LoadFromXML(c.document);
        // Comparing the saved bytes before and after shows a failed lookup creates nothing.
        const QByteArray before = doc.SaveToXML();
        EXPECT_EQ(errorOf([&] { c.read(GetECDataExchangeXmlFormat(doc)); }), QString::fromUtf8(c.message));
        EXPECT_EQ(doc.SaveToXML(), before);
    }
}

// Each bad index fails with its value in the message and changes nothing. For Insert, positions
// count child nodes, including the comment and the text, rather than only the items.
TEST(ExchangeCollections, IndexErrorsLeaveTheTreeAsItWas) {
    XMLDocument doc;
    const QByteArray body = "<Projects><!--c--><Project><Id>A</Id></Project>text</Projects>";
    doc.LoadFromXML(rooted(body));
    const IXMLECDataExchangeXmlFormat_Projects projects = GetECDataExchangeXmlFormat(doc).Get_Projects();
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[&] { projects.Get_Project(1); }, "List index out of bounds (1)"},
        {[&] { projects.Get_Project(-1); }, "List index out of bounds (-1)"},
        {[&] { projects.GetNode(5); }, "List index out of bounds (5)"},
        {[&] { projects.Delete(1); }, "List index out of bounds (1)"},
        {[&] { projects.Insert(4); }, "List index out of bounds (4)"}, // three child nodes: 0..3 are places
        {[&] { projects.Insert(-1); }, "List index out of bounds (-1)"},
        {[&] { GetECDataExchangeXmlFormat(doc).Get_Contracts().Insert(1); }, "List index out of bounds (1)"},
    };
    for (const auto& [action, error] : cases) {
        SCOPED_TRACE(error);
        EXPECT_EQ(errorOf(action), QString::fromUtf8(error));
    }
    // The failed Insert on the missing Contracts created only the collection element.
    EXPECT_EQ(saved(doc), QString::fromUtf8(rooted(body + "\t<Contracts/>\n") + "\n"));
    // Position 3 is after the trailing text, so the new item becomes the second Project, at item
    // index 1.
    projects.Insert(3).Set_Id(QStringLiteral("B"));
    EXPECT_EQ(projects.Get_Project(1).Get_Id(), QStringLiteral("B"));
}

// Three items are appended. The saved text between <Projects> and </Projects> then shows which
// formatting text stays after Delete and after Clear.
TEST(ExchangeCollections, DeleteRemoveClearKeepFormattingText) {
    XMLDocument doc;
    const IXMLECDataExchangeXmlFormat_Projects projects = GetECDataExchangeXmlFormat(doc).Get_Projects();
    for (const char* id : {"A", "B", "C"})
        projects.Insert(projects.Count()).Set_Id(QString::fromUtf8(id));
    const auto projectsText = [&] {
        const QString all = saved(doc);
        // 11 is the length of "</Projects>", so the slice ends just after the closing tag.
        const auto from = all.indexOf(u"<Projects>"), to = all.indexOf(u"</Projects>") + 11;
        return all.mid(from, to - from);
    };

    projects.Delete(1);
    EXPECT_EQ(projectsText(),
              QStringLiteral("<Projects><Project>\n\t\t\t<Id>A</Id>\n\t\t</Project><Project>\n"
                             "\t\t\t<Id>C</Id>\n\t\t</Project>\n\t</Projects>"));
    XMLDocument other;
    // An item from another document is not in this collection: Remove returns -1 and deletes
    // nothing. For a member, Remove returns the index the item had.
    EXPECT_EQ(projects.Remove(GetECDataExchangeXmlFormat(other).Get_Projects().Add()), -1);
    EXPECT_EQ(projects.Remove(projects.Get_Project(1)), 1);
    EXPECT_EQ(projects.Count(), 1);
    projects.Clear();
    EXPECT_EQ(projects.Count(), 0);
    EXPECT_EQ(projectsText(), QStringLiteral("<Projects>\n\t</Projects>"));
}

// Sequential access is served from a remembered position; any order and any change must still give the
// right items.
TEST(ExchangeCollections, ItemsStayRightInAnyAccessOrder) {
    // Every project gets 0, 1 or 2 partners (i % 3). Nested collections are therefore read in
    // between the items of the outer one, and one collection's remembered position must not serve
    // another.
    XMLDocument doc;
    const Root root = GetECDataExchangeXmlFormat(doc);
    constexpr int n = 30;
    for (int i = 0; i < n; ++i) {
        const IXMLProject project = root.Get_Projects().Insert(i);
        project.Set_Id(QString::number(i));
        for (int j = 0; j < i % 3; ++j)
            project.Get_Partners().Insert(j).Set_Id(QString::number(i * 10 + j));
    }
    const IXMLECDataExchangeXmlFormat_Projects projects = root.Get_Projects();
    const auto idAt = [&](int index) { return projects.Get_Project(index).Get_Id().toInt(); };
    ASSERT_EQ(projects.Count(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(idAt(i), i);
    for (int i = n - 1; i >= 0; --i)
        EXPECT_EQ(idAt(i), i);
    // 7 and 30 share no factor, so i*7 % 30 visits every index once, jumping around: 0, 7, 14, 21,
    // 28, 5 and so on.
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(idAt(i * 7 % n), i * 7 % n);
    for (int i = 0; i < n; ++i) {
        const IXMLProject_Partners partners = projects.Get_Project(i).Get_Partners();
        ASSERT_EQ(partners.Count(), i % 3);
        // Partners are read last-to-first to test backward access within each small collection.
        for (int j = partners.Count() - 1; j >= 0; --j)
            EXPECT_EQ(partners.Get_Partner(j).Get_Id().toInt(), i * 10 + j);
    }

    // Reading index 12 first leaves the remembered position past index 10. After the Delete, index
    // 10 must give id 11 rather than a stale answer.
    EXPECT_EQ(idAt(12), 12);
    projects.Delete(10);
    EXPECT_EQ(projects.Count(), n - 1);
    EXPECT_EQ(idAt(10), 11);
    EXPECT_EQ(idAt(9), 9);
    // Inserting at 0 shifts every item up by one: index 1 now holds id 0, and index 11 holds id
    // 11.
    projects.Insert(0).Set_Id(QStringLiteral("-1"));
    EXPECT_EQ(projects.Count(), n);
    EXPECT_EQ(idAt(0), -1);
    EXPECT_EQ(idAt(1), 0);
    projects.Add().Set_Id(QStringLiteral("99"));
    EXPECT_EQ(projects.Count(), n + 1);
    EXPECT_EQ(idAt(n), 99);
    EXPECT_EQ(idAt(n - 1), n - 1);
    // Index 5 holds id 4 because of the shift from the Insert at 0. Once it is removed, id 5 moves
    // into index 5.
    EXPECT_EQ(projects.Remove(projects.Get_Project(5)), 5);
    EXPECT_EQ(idAt(5), 5);
}

// --- indentation ----------------------------------------------------------------------------------------

struct IndentCase {
    // Labels the case in the failure trace.
    const char* name;
    // Builds the document, possibly after changing its indentation settings.
    std::function<void(XMLDocument&)> build;
    const char* expected; // the saved document, without declaration
};

// Add puts the new item on its own line after the existing ones. Insert at 0 places the item
// straight after the opening tag and puts a line break after it. The indent string is repeated
// once per level. With doNodeAutoIndent cleared, no formatting text is added.
TEST(ExchangeIndentation, AddAndInsertPlaceFormattingText) {
    const IndentCase cases[] = {
        {"Add puts each item on its own line",
         [](XMLDocument& doc) {
             const Root root = GetECDataExchangeXmlFormat(doc);
             root.Get_Projects().Add().Set_Id(QStringLiteral("A"));
             root.Get_Projects().Add().Set_Id(QStringLiteral("B"));
         },
         "\n\t<Projects>\n\t\t<Project>\n\t\t\t<Id>A</Id>\n\t\t</Project>\n\t\t<Project>\n\t\t\t<Id>B</"
         "Id>\n\t\t</Project>\n"
         "\t</Projects>\n"},
        {"Insert before an item adds a line break after the new one",
         [](XMLDocument& doc) {
             const Root root = GetECDataExchangeXmlFormat(doc);
             root.Get_Projects().Insert(0).Set_Id(QStringLiteral("A"));
             root.Get_Projects().Insert(0).Set_Id(QStringLiteral("B"));
         },
         "\n\t<Projects><Project>\n\t\t\t<Id>B</Id>\n\t\t</Project>\n\t\t<Project>\n\t\t\t<Id>A</Id>\n\t\t</"
         "Project>\n"
         "\t</Projects>\n"},
        {"indentation string of two blanks",
         [](XMLDocument& doc) {
             // With two blanks per level, Id at level 3 is indented by six blanks and the closing
             // Project tag by four.
             doc.SetNodeIndentStr(QStringLiteral("  "));
             GetECDataExchangeXmlFormat(doc).Get_Projects().Insert(0).Set_Id(QStringLiteral("A"));
         },
         "\n  <Projects><Project>\n      <Id>A</Id>\n    </Project>\n  </Projects>\n"},
        {"no indentation",
         [](XMLDocument& doc) {
             doc.SetOptions(doc.options() & ~XMLDocument::doNodeAutoIndent);
             const Root root = GetECDataExchangeXmlFormat(doc);
             root.Get_Projects().Insert(0).Set_Id(QStringLiteral("A"));
             root.Get_Projects().Add().Set_Id(QStringLiteral("B"));
         },
         "<Projects><Project><Id>A</Id></Project><Project><Id>B</Id></Project></Projects>"},
    };
    for (const IndentCase& c : cases) {
        SCOPED_TRACE(c.name);
        XMLDocument doc;
        c.build(doc);
        EXPECT_EQ(saved(doc), QString::fromUtf8(rooted(c.expected) + "\n"));
    }
}

// --- the root -------------------------------------------------------------------------------------------

TEST(ExchangeRoot, WrongOrMissingNamespaceIsNotSupported) {
    // Each root has a wrong name, a wrong namespace, or both. The message names the root as
    // written, prefix included, with its namespace, followed by the expected name and namespace.
    const std::pair<QByteArray, const char*> documents[] = {
        {"<ECDataExchangeXmlFormat/>", "\"ECDataExchangeXmlFormat\" is in no namespace"},
        {R"(<ECDataExchangeXmlFormat xmlns="urn:other"/>)",
         "\"ECDataExchangeXmlFormat\" is in namespace \"urn:other\""},
        {R"(<Other xmlns="urn:arachne:ECDataExchangeXmlFormat"/>)",
         "\"Other\" is in namespace \"urn:arachne:ECDataExchangeXmlFormat\""},
        {R"(<a:ECDataExchangeXmlFormat xmlns:a="urn:other"/>)",
         "\"a:ECDataExchangeXmlFormat\" is in namespace \"urn:other\""},
    };
    for (const auto& [xml, found] : documents) {
        SCOPED_TRACE(xml.toStdString());
        XMLDocument doc;
        doc.LoadFromXML(xml);
        EXPECT_EQ(
            errorOf([&] { GetECDataExchangeXmlFormat(doc); }),
            u"Interface not supported: the root element "_qs + QString::fromUtf8(found) +
                u"; expected \"ECDataExchangeXmlFormat\" in namespace \"urn:arachne:ECDataExchangeXmlFormat\""_qs);
    }
}

// Lookup matches by namespace, not by prefix, so prefixed elements are found. The created Currency
// takes the root's "a:" prefix and so stays in the format's namespace.
TEST(ExchangeRoot, PrefixedDocumentIsReadAndExtendedWithItsPrefix) {
    XMLDocument doc;
    const QByteArray start = R"(<a:ECDataExchangeXmlFormat xmlns:a="urn:arachne:ECDataExchangeXmlFormat">)";
    const QByteArray body = "<a:Source>S</a:Source>"
                            "<a:Projects><!--c--><a:Project><a:Id>P</a:Id></a:Project></a:Projects>";
    doc.LoadFromXML(start + body + "</a:ECDataExchangeXmlFormat>");
    const Root root = GetECDataExchangeXmlFormat(doc);
    EXPECT_EQ(root.Get_Source(), QStringLiteral("S"));
    EXPECT_EQ(root.Get_Projects().Count(), 1);
    EXPECT_EQ(root.Get_Projects().Get_Project(0).Get_Id(), QStringLiteral("P"));
    EXPECT_EQ(root.Get_Currency(), QString());
    EXPECT_EQ(saved(doc), QString::fromUtf8(start + body +
                                            "\t<a:Currency></a:Currency>\n</a:ECDataExchangeXmlFormat>\n"));
}

// A new document is inactive until GetECDataExchangeXmlFormat creates its root. The root declares
// the target namespace as the default xmlns.
TEST(ExchangeRoot, NewRootDeclaresTheTargetNamespace) {
    XMLDocument doc;
    EXPECT_FALSE(doc.Active());
    GetECDataExchangeXmlFormat(doc);
    EXPECT_TRUE(doc.Active());
    EXPECT_EQ(saved(doc),
              QStringLiteral("<ECDataExchangeXmlFormat xmlns=\"urn:arachne:ECDataExchangeXmlFormat\"/>\n"));

    XMLDocument custom;
    // The target namespace applies both to the root that is created and to the root required on
    // load. That is why the later load of a document in the usual namespace is refused.
    custom.SetTargetNamespace(QStringLiteral("urn:example:custom"));
    GetECDataExchangeXmlFormat(custom).Set_Source(QStringLiteral("S"));
    EXPECT_EQ(saved(custom),
              QStringLiteral("<ECDataExchangeXmlFormat xmlns=\"urn:example:custom\">\n\t<Source>S</Source>\n"
                             "</ECDataExchangeXmlFormat>\n"));
    custom.LoadFromXML(rooted("<Source>S</Source>"));
    EXPECT_EQ(errorOf([&] { GetECDataExchangeXmlFormat(custom); }),
              QStringLiteral("Interface not supported: the root element \"ECDataExchangeXmlFormat\" is in "
                             "namespace \"urn:arachne:ECDataExchangeXmlFormat\"; expected "
                             "\"ECDataExchangeXmlFormat\" in namespace \"urn:example:custom\""));
}

} // namespace
