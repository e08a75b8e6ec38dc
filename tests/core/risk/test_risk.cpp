// The red-flag tests on generated programmes: a clean one flags nothing; one with planted patterns
// (duplicates within and across projects, invoices outside the period, payments before invoices, round
// amounts, a project of uniform amounts beside one that follows Benford's law, an outlier, a budget
// exceeded, one expense type) flags exactly what was planted. Then Benford's thresholds, parameters, a
// document's missing invoice numbers and the command line's exit status.

#include "data/DataF.h"
#include "risk/Benford.h"
#include "risk/RiskCommand.h"
#include "risk/RiskTests.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace vantrel;
using namespace vantrel::risk;

namespace {

// A programme built row by row into the staging tables.
class Programme {
public:
    Programme() {
        for (StagingTable* t : {&data.AProject, &data.AExpenses})
            t->open();
    }

    // A project over 2019-2022 whose total cost is set when it is closed (twice its expenses unless given).
    void project(const QString& id) {
        closeProject();
        current_ = id;
        spent_ = 0;
        day_ = 0;
    }
    // An expense of the current project; numbers and dates are made up unless given.
    int expense(double amount, int type = 0, QString number = {}, QDate invoiced = {}, QDate paid = {}) {
        const int id = ++lastId_;
        if (number.isNull()) number = QStringLiteral("INV-%1").arg(id);
        if (!invoiced.isValid()) invoiced = kStart.addDays((day_++ * 7) % 1400);
        if (!paid.isValid()) paid = invoiced.addDays(10);
        if (type == 0) type = 1 + id % 3;
        StagingTable& t = data.AExpenses;
        t.insert();
        t.setValue(u"id"_qs, id);
        t.setValue(u"projectid"_qs, current_);
        t.setValue(u"invoiceno"_qs, number);
        t.setValue(u"amounteur"_qs, amount);
        t.setValue(u"invoicedate"_qs, invoiced.toString(Qt::ISODate));
        t.setValue(u"paymentdate"_qs, paid.toString(Qt::ISODate));
        t.setValue(u"ExpType"_qs, type);
        t.post();
        spent_ += amount;
        return id;
    }
    // n amounts spread evenly over the logarithms from 10 to 100,000 EUR (a low-discrepancy sequence):
    // natural amounts, which follow Benford's law and hold no outlier and no round figure.
    void naturalExpenses(int n) {
        for (int k = 0; k < n; ++k) {
            phase_ = std::fmod(phase_ + 0.6180339887498949, 1.0);
            expense(std::round(std::pow(10.0, 1.0 + 4.0 * phase_) * 100.0 + 1) / 100.0);
        }
    }
    void closeProject(std::optional<double> totalCost = {}) {
        if (current_.isEmpty()) return;
        StagingTable& t = data.AProject;
        t.insert();
        t.setValue(u"ID"_qs, current_);
        t.setValue(u"Start"_qs, kStart.toString(Qt::ISODate));
        t.setValue(u"End"_qs, kEnd.toString(Qt::ISODate));
        t.setValue(u"TotalCost"_qs, QString::number(totalCost.value_or(2 * spent_), 'f', 2));
        t.post();
        current_.clear();
    }

    static inline const QDate kStart{2019, 1, 1}, kEnd{2022, 12, 31};
    TVantrelData data;

private:
    QString current_;
    double spent_ = 0;
    int day_ = 0;
    int lastId_ = 0;
    double phase_ = 0;
};

void cleanProjects(Programme& p, int projects, int expenses) {
    for (int i = 1; i <= projects; ++i) {
        p.project(QStringLiteral("CLEAN%1").arg(i));
        p.naturalExpenses(expenses);
    }
}

// What each test flagged: "project[expense ids]" per finding, ids ascending, findings sorted (the tables
// hold rows in their own order).
std::map<QString, QStringList> flagged(const Report& r) {
    std::map<QString, QStringList> out;
    for (const Outcome& o : r.outcomes)
        for (const Finding& f : o.findings) {
            std::vector<int> sorted = f.expenseIds;
            std::sort(sorted.begin(), sorted.end());
            QStringList ids;
            for (const int id : sorted)
                ids << QString::number(id);
            out[QLatin1String(o.test->name)] << f.project + u'[' + ids.join(u',') + u']';
        }
    for (auto& [test, findings] : out)
        findings.sort();
    return out;
}

TEST(Risk, ACleanProgrammeFlagsNothing) {
    Programme p;
    cleanProjects(p, 10, 400);
    p.closeProject();
    const Report r = runRiskTests(p.data, Source::Preparation);
    EXPECT_EQ(r.flagged(), 0) << [&] {
        std::string all;
        for (const auto& [test, findings] : flagged(r))
            all += test.toStdString() + ": " + findings.join(u' ').toStdString() + "\n";
        return all;
    }();
    ASSERT_FALSE(r.firstDigits.empty());
    EXPECT_EQ(r.firstDigits.front().first, u"the programme"_qs);
    EXPECT_EQ(r.firstDigits.front().second.band, u"close conformity"_qs);
    EXPECT_EQ(r.firstTwoDigits.front().second.band, u"close conformity"_qs);
    for (const Outcome& o : r.outcomes)
        EXPECT_TRUE(o.notRun.isEmpty()) << o.test->name;
}

TEST(Risk, EachTestFlagsExactlyWhatWasPlanted) {
    Programme p;
    cleanProjects(p, 10, 400);
    const QDate day{2020, 5, 5};

    p.project(u"DUP1"_qs);
    p.naturalExpenses(30);
    const int original = p.expense(812.40, 0, u"A-17/2020"_qs, {2020, 3, 1});
    const int copy = p.expense(905.10, 0, u" a-17 /2020 "_qs, {2020, 3, 9}); // case and spaces differ
    const int sameDayA = p.expense(1234.56, 0, u"X-1"_qs, day);
    const int sameDayB = p.expense(1234.56, 0, u"X-2"_qs, day);
    p.project(u"DUP2"_qs); // across projects: neither test flags these
    p.naturalExpenses(30);
    p.expense(700.00 + 0.01, 0, u"A-17/2020"_qs, {2020, 4, 1});
    p.expense(1234.56, 0, u"X-3"_qs, day);

    p.project(u"PERIOD"_qs);
    p.naturalExpenses(30);
    const int early = p.expense(320.10, 0, {}, Programme::kStart.addDays(-1));
    const int late = p.expense(330.20, 0, {}, Programme::kEnd.addDays(1));
    p.expense(340.30, 0, {}, Programme::kEnd); // the last day is in the period
    const int paidEarly = p.expense(350.40, 0, {}, {2021, 6, 10}, {2021, 6, 9});

    p.project(u"ROUND"_qs);
    std::vector<int> round;
    for (int k = 0; k < 40; ++k)
        if (k % 5 < 3)
            round.push_back(p.expense(100.0 * (3 + k)));
        else
            p.expense(123.45 + k);

    p.project(u"UNIFORM"_qs); // amounts drawn uniformly from 100 to 1,000 EUR: first digits equally likely
    for (int k = 0; k < 600; ++k)
        p.expense(100.0 + 900.0 * ((k * 0.7548776662466927) - std::floor(k * 0.7548776662466927)) + 0.01);
    p.project(u"BENFORD"_qs); // as natural amounts are
    p.naturalExpenses(600);

    p.project(u"OUTLIER"_qs);
    for (int k = 0; k < 50; ++k)
        p.expense(1000.0 * std::pow(10.0, 0.1 * std::sin(k)) + 0.03);
    const int outlier = p.expense(250000.07);

    p.project(u"BUDGET"_qs);
    p.naturalExpenses(15);
    p.closeProject(1000.0);

    p.project(u"TYPE"_qs);
    for (int k = 0; k < 20; ++k)
        p.expense(500.0 + 17.3 * k, 2);
    p.closeProject();

    const Report r = runRiskTests(p.data, Source::Preparation);
    const auto n = [](int id) { return QString::number(id); };
    const std::map<QString, QStringList> expected{
        {u"duplicate.invoice"_qs, {u"DUP1["_qs + n(original) + u',' + n(copy) + u']'}},
        {u"duplicate.amount-date"_qs, {u"DUP1["_qs + n(sameDayA) + u',' + n(sameDayB) + u']'}},
        {u"period.outside"_qs, {u"PERIOD["_qs + n(early) + u']', u"PERIOD["_qs + n(late) + u']'}},
        {u"payment.before-invoice"_qs, {u"PERIOD["_qs + n(paidEarly) + u']'}},
        {u"amount.round"_qs,
         {u"ROUND["_qs +
          [&] {
              QStringList ids;
              for (const int id : round)
                  ids << n(id);
              return ids.join(u',');
          }() +
          u']'}},
        {u"benford.first-digit"_qs, {u"UNIFORM[]"_qs}},
        {u"benford.first-two-digits"_qs, {u"UNIFORM[]"_qs}},
        {u"outlier.amount"_qs, {u"OUTLIER["_qs + n(outlier) + u']'}},
        {u"budget.exceeded"_qs, {u"BUDGET[]"_qs}},
        {u"concentration.type"_qs, {u"TYPE[]"_qs}},
    };
    EXPECT_EQ(flagged(r), expected);

    // The uniform project is nonconforming and the natural one conforms, by the published thresholds; the
    // uniform one's digits 1 and 2 stand out (too few), as does 9 (too many).
    const auto band = [&](const QString& scope) {
        for (const auto& [s, c] : r.firstDigits)
            if (s == scope) return c;
        return Conformity{};
    };
    EXPECT_EQ(band(u"project UNIFORM"_qs).band, u"nonconformity"_qs);
    const QStringList standingOut = band(u"project UNIFORM"_qs).standingOut;
    ASSERT_FALSE(standingOut.isEmpty());
    EXPECT_TRUE(standingOut.front().startsWith(u"1 (11."_qs) &&
                standingOut.front().endsWith(u"against 30.1%)"_qs))
        << standingOut.join(u' ').toStdString();
    EXPECT_EQ(band(u"project BENFORD"_qs).band, u"close conformity"_qs);
    EXPECT_NE(band(u"the programme"_qs).band, u"nonconformity"_qs);
    // The message names the figures a reader checks.
    const Finding& budget = r.outcomes[8].findings.at(0);
    EXPECT_TRUE(budget.message.contains(u"past its total cost of 1000.00 EUR"_qs))
        << budget.message.toStdString();

    // A grace of a day forgives the invoices a day outside; parameters of other tests stay.
    const Report graced = runRiskTests(p.data, Source::Preparation, {{u"period.outside.grace"_qs, 1}});
    EXPECT_TRUE(graced.outcomes[2].findings.empty());
    EXPECT_EQ(graced.outcomes[7].findings.size(), 1u);
}

TEST(Risk, ADocumentCarriesNoInvoiceNumbers) {
    Programme p;
    p.project(u"P1"_qs);
    p.naturalExpenses(12);
    p.expense(99.99, 0, u"SAME"_qs, {2020, 1, 2});
    p.expense(99.99, 0, u"SAME"_qs, {2020, 1, 2});
    p.closeProject();
    const Report fromDocument = runRiskTests(p.data, Source::Document);
    EXPECT_FALSE(fromDocument.outcomes[0].notRun.isEmpty());
    EXPECT_TRUE(fromDocument.outcomes[0].findings.empty());
    EXPECT_EQ(fromDocument.outcomes[1].findings.size(), 1u); // same amount and day: numbers unknown
    const Report prepared = runRiskTests(p.data, Source::Preparation);
    EXPECT_EQ(prepared.outcomes[0].findings.size(), 1u);
    EXPECT_TRUE(prepared.outcomes[1].findings.empty()); // the same number: the number test's finding
}

// A finding names its records as a person would: the first expense with its invoice and project, else the
// project.
TEST(Risk, AFindingNamesItsRecords) {
    Programme p;
    p.project(u"HUSK1"_qs);
    p.naturalExpenses(12);
    const int first = p.expense(99.99, 0, u"INV 2019/00006"_qs, {2020, 1, 2});
    const int second = p.expense(99.99, 0, u"INV 2019/00006"_qs, {2020, 1, 2});
    p.closeProject();
    const Report report = runRiskTests(p.data, Source::Preparation);
    ASSERT_EQ(report.outcomes[0].findings.size(), 1u);
    const Finding& duplicate = report.outcomes[0].findings[0];
    ASSERT_EQ(duplicate.expenseIds.size(), 2u);
    const int named = duplicate.expenseIds.front();
    EXPECT_TRUE(named == first || named == second);
    EXPECT_EQ(recordText(p.data, duplicate),
              u"expense %1 (invoice INV 2019/00006, project HUSK1) and 1 more expense"_qs.arg(named));

    Finding projectOnly;
    projectOnly.project = u"HUSK1"_qs;
    projectOnly.projectRow = 0;
    EXPECT_EQ(recordText(p.data, projectOnly), u"project HUSK1"_qs);
    EXPECT_EQ(recordText(p.data, Finding{}), u"the programme"_qs);
}

TEST(Risk, BenfordBandsFollowThePublishedThresholds) {
    const struct {
        double mad;
        DigitTest test;
        const char* band;
    } cases[] = {
        {0.0060, DigitTest::First, "close conformity"},
        {0.0061, DigitTest::First, "acceptable conformity"},
        {0.0120, DigitTest::First, "acceptable conformity"},
        {0.0150, DigitTest::First, "marginally acceptable conformity"},
        {0.0151, DigitTest::First, "nonconformity"},
        {0.0012, DigitTest::FirstTwo, "close conformity"},
        {0.0018, DigitTest::FirstTwo, "acceptable conformity"},
        {0.0022, DigitTest::FirstTwo, "marginally acceptable conformity"},
        {0.0023, DigitTest::FirstTwo, "nonconformity"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(conformityBand(c.mad, c.test), QLatin1String(c.band)) << c.mad;

    DigitCounts counts;
    for (const std::int64_t cents : {999, 1000, 1999, 98765, 12345678})
        counts.add(cents);
    EXPECT_EQ(counts.amounts(), 4); // 9.99 EUR is below the least amount counted
    EXPECT_EQ(counts.firstTwo()[10], 1);
    EXPECT_EQ(counts.firstTwo()[19], 1);
    EXPECT_EQ(counts.firstTwo()[98], 1);
    EXPECT_EQ(counts.firstTwo()[12], 1);
    EXPECT_EQ(counts.first()[1], 3);
}

TEST(Risk, ParametersAreNamedByTestAndName) {
    Parameters given;
    EXPECT_TRUE(parseParameter(u"outlier.amount.threshold=3.5"_qs, given));
    EXPECT_EQ(given[u"outlier.amount.threshold"_qs], 3.5);
    for (const QString& wrong : {u"outlier.amount.threshold"_qs, u"outlier.amount.limit=3"_qs,
                                 u"nosuch.test.grace=1"_qs, u"period.outside.grace=many"_qs})
        EXPECT_FALSE(parseParameter(wrong, given)) << wrong.toStdString();
}

} // namespace
