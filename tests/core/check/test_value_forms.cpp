// One reading of each value form: the import, a count, the check and a staging field given the text as a
// grid gives it agree on every case of the shared table; ids are compared as numbers; amounts the export
// would write otherwise are named, never changed without a word; values in messages are quoted briefly.

#include "Error.h"
#include "Keys.h"
#include "ValueForms.h"
#include "check/Check.h"
#include "data/DataF.h"
#include "exchange/XMLDocument.h"
#include "prepare/Import.h"
#include "support/ValueCases.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vantrel;
using vantrel::test::ValueCase;

namespace {

QString writeDocument(const QTemporaryDir& dir, const QByteArray& xml) {
    const QString path = dir.filePath(u"case.xml"_qs);
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(xml);
    return path;
}

// The rules of the findings at `path`, joined by commas, and whether one of them is an error.
struct AtPath {
    QString rules;
    bool error = false;
};
AtPath findingsAt(const std::vector<check::Finding>& findings, const QString& path) {
    AtPath at;
    QStringList rules;
    for (const check::Finding& f : findings)
        if (f.path == path) {
            rules << f.rule;
            at.error = at.error || f.severity == check::Severity::Error;
        }
    at.rules = rules.join(u',');
    return at;
}

StagingTable& tableNamed(TVantrelData& data, const QString& name) {
    for (StagingTable* t : data.dataTables())
        if (t->name() == name) return *t;
    throw Error(u"no table "_qs + name);
}

// What a grid's cell editor does with a typed text: the field set from the text, then posted.
bool stagingTakes(const ValueCase& c) {
    TVantrelData data;
    StagingTable& t = tableNamed(data, QLatin1String(c.table));
    t.open();
    t.insert();
    try {
        t.setValue(QLatin1String(c.field), c.text);
        t.post();
        return true;
    } catch (const Error&) {
        t.cancel();
        return false;
    }
}

} // namespace

TEST(ValueForms, ImportCountCheckAndStagingAgreeOnEveryCase) {
    QTemporaryDir dir;
    for (const ValueCase& c : test::valueCases()) {
        const QString path = QLatin1String(c.element);
        SCOPED_TRACE(QString(path + u" = '" + c.text + u'\'').toStdString());
        const QByteArray xml = test::valueCaseDocument(c);
        const QString file = writeDocument(dir, xml);

        TVantrelData data;
        exchange::XMLDocument doc;
        QString refusal;
        try {
            importArachneXml(data, doc, file);
        } catch (const Error& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal.isEmpty(), c.imported) << refusal.toStdString();
        if (!refusal.isEmpty()) {
            EXPECT_TRUE(refusal.startsWith(path + u": ")) << refusal.toStdString();
        }

        exchange::XMLDocument counted;
        QString countRefusal;
        try {
            countArachneXml(counted, file);
        } catch (const Error& e) {
            countRefusal = e.message();
        }
        EXPECT_EQ(countRefusal, refusal);

        exchange::XMLDocument loaded;
        loaded.LoadFromXML(xml);
        const AtPath found = findingsAt(check::checkDocument(loaded), path);
        EXPECT_EQ(found.rules, QLatin1String(c.rule));
        if (!c.imported) {
            EXPECT_TRUE(found.error) << "a value the import refuses is an error of the check";
        }

        EXPECT_EQ(stagingTakes(c), c.imported);
    }
}

TEST(ValueForms, AmountsHeldAsTextAreStoredAsRead) {
    QTemporaryDir dir;
    for (const QString& text : {u"1,000.00"_qs, u"inf"_qs, u" 12.5"_qs}) {
        const ValueCase c{"Projects/Project[1]/TotalCost", "AProject", "TotalCost", text, true, ""};
        TVantrelData data;
        exchange::XMLDocument doc;
        importArachneXml(data, doc, writeDocument(dir, test::valueCaseDocument(c)));
        EXPECT_EQ(data.AProject.asString(u"TotalCost"_qs), text);
    }
}

// Ids are compared as the import compares them: as numbers.
TEST(ValueForms, IdsAreComparedAsNumbers) {
    QTemporaryDir dir;
    for (const QString& text : {u"+2"_qs, u"02"_qs, u" 2"_qs, u"2"_qs}) {
        SCOPED_TRACE(text.toStdString());
        const ValueCase c{"Expenses/Expense[1]/Id", "AExpenses", "id", text, false, ""};
        const QByteArray xml = test::valueCaseDocument(c);
        TVantrelData data;
        exchange::XMLDocument doc;
        try {
            importArachneXml(data, doc, writeDocument(dir, xml));
            ADD_FAILURE() << "a second expense with the same id is refused";
        } catch (const Error& e) {
            EXPECT_TRUE(e.message().startsWith(u"Expenses/Expense[2]/Id: the id \"2\""_qs))
                << e.message().toStdString();
        }
        exchange::XMLDocument loaded;
        loaded.LoadFromXML(xml);
        EXPECT_EQ(findingsAt(check::checkDocument(loaded), u"Expenses/Expense[2]/Id"_qs).rules,
                  u"key.duplicate"_qs);
    }
}

// An amount the export writes otherwise is listed by the import and found by the check, on the file and
// on the staging tables alike.
TEST(ValueForms, AmountsWithMoreThanTwoDecimalsAreNamed) {
    QTemporaryDir dir;
    const ValueCase c{"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"12.345"_qs, true, ""};
    TVantrelData data;
    exchange::XMLDocument doc;
    const ImportSummary s = importArachneXml(data, doc, writeDocument(dir, test::valueCaseDocument(c)));
    EXPECT_EQ(s.rewritten.count, 1);
    EXPECT_EQ(rewrittenReport(s.rewritten),
              u"1 amount(s) of the file have more than two decimals and will be written rounded to two:\n"
              "Expenses/Expense[1]/Amount: '12.345' is written 12.35"_qs);

    std::vector<check::Finding> findings = check::checkStaging(data);
    const auto precision = std::find_if(findings.begin(), findings.end(), [](const check::Finding& f) {
        return f.rule == u"amount.precision";
    });
    ASSERT_NE(precision, findings.end());
    EXPECT_EQ(precision->message, u"'12.345' has more than two decimals: the export writes it 12.35"_qs);
    EXPECT_EQ(precision->table, u"AExpenses"_qs);
    EXPECT_EQ(precision->severity, check::Severity::Warning);
}

// An amount held as a number (in the staging tables) is found rewritten exactly when the text that stands
// for it would be: the text the key of the number is, which a finding quotes.
TEST(ValueForms, AnAmountHeldAsANumberIsRewrittenAsItsTextWouldBe) {
    for (const double value : {12.345, 12.5, 0.1 + 0.2, -0.0, 1e-300, 999999999999999.99, 1234567890123.45,
                               9999999999999.99, -9999999999999.99, 5e13 + 0.5, 1e14 + 0.01, 1e15, 0.005}) {
        std::string buffer;
        const std::string_view text = keyText(value, buffer);
        EXPECT_EQ(forms::rewrittenAmount(value), forms::rewrittenAmount(text, value)) << text;
    }
    EXPECT_EQ(forms::rewrittenAmount(12.345), u"12.35"_qs);
    EXPECT_EQ(forms::rewrittenAmount(12.34), QString());
}

// A huge value is quoted by its beginning and its length, never whole.
TEST(ValueForms, MessagesQuoteValuesBriefly) {
    const QString huge = QString(2'000'000, u'9') + u'x';
    EXPECT_EQ(forms::quoteValue(huge), u'\'' + QString(60, u'9') + u"...' (2000001 characters)");
    EXPECT_EQ(forms::quoteValue(u"12x"_qs), u"'12x'"_qs);
    const QString emoji = QString(59, u'a') + QString::fromUcs4(U"\U0001F600") + QString(20, u'b');
    EXPECT_EQ(forms::quoteValue(emoji), u'\'' + QString(59, u'a') + u"...' (81 characters)");

    QTemporaryDir dir;
    const ValueCase c{"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", huge, false, ""};
    const QByteArray xml = test::valueCaseDocument(c);
    TVantrelData data;
    exchange::XMLDocument doc;
    try {
        importArachneXml(data, doc, writeDocument(dir, xml));
        ADD_FAILURE() << "no amount";
    } catch (const Error& e) {
        EXPECT_LT(e.message().size(), 200);
        EXPECT_TRUE(e.message().contains(u"(2000001 characters)"_qs)) << e.message().toStdString();
    }
    exchange::XMLDocument loaded;
    loaded.LoadFromXML(xml);
    for (const check::Finding& f : check::checkDocument(loaded))
        EXPECT_LT(f.message.size(), 200) << f.rule.toStdString();
}

// The member state is written as the EU writes it.
TEST(ValueForms, MemberStatesAreTheEusCodes) {
    const ValueCase good{"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"600"_qs, true, ""};
    for (const auto& [code, rule] : {std::pair{"EL", ""},
                                     {"UK", ""},
                                     {"HU", ""},
                                     {"GR", "header.member-state"},
                                     {"GB", "header.member-state"},
                                     {"XX", "header.member-state"}}) {
        QByteArray xml = test::valueCaseDocument(good);
        xml.replace("<MemberState>EL</MemberState>",
                    QByteArray("<MemberState>").append(code).append("</MemberState>"));
        exchange::XMLDocument loaded;
        loaded.LoadFromXML(xml);
        EXPECT_EQ(findingsAt(check::checkDocument(loaded), u"MemberState"_qs).rules, QLatin1String(rule))
            << code;
    }
}

// A date is a real day of the Gregorian calendar, as a QDate knows it, over every month and day around the
// years whose leap rules differ; there is no year 0.
TEST(ValueForms, DatesAreTheCalendarsRealDays) {
    for (int year : {0, 1, 4, 100, 400, 1582, 1900, 1999, 2000, 2023, 2024, 2100, 2400, 9999})
        for (int month = 0; month <= 13; ++month)
            for (int day = 0; day <= 32; ++day) {
                const QString text = QStringLiteral("%1-%2-%3")
                                         .arg(year, 4, 10, QLatin1Char('0'))
                                         .arg(month, 2, 10, QLatin1Char('0'))
                                         .arg(day, 2, 10, QLatin1Char('0'));
                const QDate real(year, month, day);
                const std::optional<QDate> read = forms::readDate(text.toStdString());
                ASSERT_EQ(read.has_value(), real.isValid()) << text.toStdString();
                if (read) {
                    ASSERT_EQ(*read, real) << text.toStdString();
                }
                ASSERT_EQ(forms::readDate(text), read) << text.toStdString();
            }
}
