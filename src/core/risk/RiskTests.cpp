/*
 * Runs ten red-flag tests over the staged project, expense and expense-type tables and gathers
 * their findings into a Report. Run reads the three tables once into Project and Expense records,
 * linking each expense to its project by id and counting leading digits per project and for the
 * whole programme. report() then runs each test into the Outcome at the same index as its kTests
 * entry and fills per-project figures and per-month totals. Parameters come from the caller's map
 * under "test.parameter" keys, with the values declared in kTests as defaults. The free functions
 * at the end turn findings into text.
 */
#include "risk/RiskTests.h"

#include "ValueForms.h"
#include "check/FindingText.h"
#include "data/DataF.h"

#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace vantrel::risk {

namespace {

// report() addresses the outcomes by position (0 for the invoice test up to 9 for concentration),
// so the order here must stay in step with it. Each parameter's number is its default.
const std::vector<TestInfo> kTests{
    {"duplicate.invoice",
     "The same invoice twice",
     "The same invoice number twice within one project (numbers compared after trimming, ignoring case and "
     "inner spaces).",
     "An invoice declared twice is paid twice; the commonest error and the commonest fraud in expense data.",
     {}},
    {"duplicate.amount-date",
     "The same amount on the same day",
     "The same amount on the same invoice date in one project under different invoice numbers.",
     "A duplicate whose number was retyped or altered escapes the number test but keeps its amount and day.",
     {}},
    {"period.outside",
     "Invoice outside the project's period",
     "An invoice dated before its project's start or after its end.",
     "Expenses outside the eligibility period are not eligible.",
     {{"grace", 0, "days allowed before the start and after the end"}}},
    {"payment.before-invoice",
     "Paid before invoiced",
     "An invoice paid before the day it was issued.",
     "A payment cannot precede its invoice: a wrong date, or a document made after the fact.",
     {}},
    {"amount.round",
     "Many round amounts",
     "A project whose share of round amounts (multiples of 100, then of 1,000) is well above the "
     "programme's.",
     "Estimates and invented figures are round; real invoices seldom are.",
     {{"factor", 2, "how many times the programme's share counts as well above"},
      {"margin", 0.1, "the least difference from the programme's share"},
      {"minExpenses", 20, "the fewest amounts a project needs for its share to count"}}},
    {"benford.first-digit",
     "First digits against Benford's law",
     "Amounts (of 10 EUR and more) whose first digits do not follow Benford's law, per project with enough "
     "amounts and for the programme.",
     "Invented amounts rarely follow the law that natural amounts follow.",
     {{"minAmounts", 300, "the fewest amounts a project needs to be tested"}}},
    {"benford.first-two-digits",
     "First two digits against Benford's law",
     "As the first-digit test, on the first two digits: finer, and it names the amounts just below a limit.",
     "Amounts kept just below an approval limit show as a peak of their first two digits.",
     {{"minAmounts", 300, "the fewest amounts a project needs to be tested"}}},
    {"outlier.amount",
     "Amount far above the project's own",
     "An amount far above the project's usual amounts (robust: the median and the median absolute deviation "
     "of the amounts' logarithms).",
     "A single large amount carries a large share of the risk; a typing error adds zeros.",
     {{"threshold", 5, "how many robust deviations above the median count as far"},
      {"minExpenses", 10, "the fewest amounts a project needs to be tested"}}},
    {"budget.exceeded",
     "Expenses past the total cost",
     "A project whose expenses add up to more than its total cost.",
     "Declared expenses beyond the budget are either not eligible or the budget is wrong.",
     {}},
    {"concentration.type",
     "Expenses in one type",
     "A project whose expense amounts sit almost all in one expense type while the programme's do not.",
     "A project that spends only on one kind of cost (all services, all equipment) deserves a look at why.",
     {{"share", 0.95, "the share of one type that counts as almost all"},
      {"programmeShare", 0.6, "the programme's largest type share above which the test flags nothing"},
      {"minExpenses", 10, "the fewest amounts a project needs to be tested"}}},
};

// The caller's value wins over the declared default, and an undeclared name gives 0.
double parameter(const Parameters& given, const TestInfo& test, const char* name) {
    const auto it = given.find(QLatin1String(test.name) + u'.' + QLatin1String(name));
    if (it != given.end()) return it->second;
    for (const Parameter& p : test.parameters)
        if (qstrcmp(p.name, name) == 0) return p.value;
    return 0;
}

// An invoice number as duplicates are compared: no spaces anywhere, case folded.
QString numberKey(const QString& number) {
    // For example, " Inv 01 " becomes "inv01": every space is dropped, not only the outer ones,
    // and case is then folded.
    QString key;
    key.reserve(number.size());
    for (const QChar c : number)
        if (!c.isSpace()) key += c;
    return key.toCaseFolded();
}

QString euros(std::int64_t cents) {
    // Goes through a double with two decimals, so 123450 cents reads "1234.50 EUR".
    return QString::number(static_cast<double>(cents) / 100.0, 'f', 2) + QStringLiteral(" EUR");
}
QString percent(double share) {
    // Rounded to whole percent: a share of 0.256 reads "26%".
    return QString::number(share * 100, 'f', 0) + u'%';
}

struct Expense {
    int row = 0;
    int id = 0;
    int project = -1; // index into projects; -1: not a project of the tables
    QString number;   // as written
    // Filled only for prepared data (see readExpenses); empty for an exchange document.
    QString numberKey;
    std::int64_t cents = 0;
    std::optional<QDate> invoiced, paid;
    int type = 0;
};

struct Project {
    QString id;
    int row = 0;
    std::optional<QDate> start, end;
    std::optional<std::int64_t> totalCents;
    std::vector<int> expenses; // indices into the expenses, in table order
    DigitCounts digits;
};

class Run {
public:
    Run(const StagingData& data, Source source, const Parameters& parameters, const Progress& progress)
        : source_(source), parameters_(parameters), progress_(progress) {
        readProjects(data.AProject);
        readExpenses(data.AExpenses);
        readTypes(data.AExpenseT);
    }

    Report report() {
        Report r;
        for (const TestInfo& t : kTests)
            r.outcomes.push_back({&t, {}, {}});
        for (const Project& p : projects_)
            r.projects.push_back({p.id, static_cast<int>(p.expenses.size()), 0,
                                  std::numeric_limits<double>::quiet_NaN(), 0, 0});
        duplicates(r.outcomes[0], r.outcomes[1]);
        period(r.outcomes[2]);
        paidBeforeInvoiced(r.outcomes[3]);
        roundAmounts(r, r.outcomes[4]);
        benford(r, r.outcomes[5], DigitTest::First);
        benford(r, r.outcomes[6], DigitTest::FirstTwo);
        outliers(r.outcomes[7]);
        budgets(r, r.outcomes[8]);
        concentration(r.outcomes[9]);
        // Keys grow with the year and then the month, so the map walks the months in calendar
        // order. Expenses without an invoice date are left out.
        std::map<int, std::int64_t> perMonth; // by year * 100 + month
        for (const Expense& e : expenses_)
            if (e.invoiced) perMonth[e.invoiced->year() * 100 + e.invoiced->month()] += e.cents;
        for (const auto& [month, cents] : perMonth)
            r.amountsPerMonth[QStringLiteral("%1-%2")
                                  .arg(month / 100, 4, 10, QLatin1Char('0'))
                                  .arg(month % 100, 2, 10, QLatin1Char('0'))] =
                static_cast<double>(cents) / 100.0;
        return r;
    }

private:
    void readProjects(const StagingTable& t) {
        const int id = t.requireField(u"ID"_qs), start = t.requireField(u"Start"_qs),
                  end = t.requireField(u"End"_qs), total = t.requireField(u"TotalCost"_qs);
        for (int i = 0; i < t.recordCount(); ++i) {
            const StagingTable::StoredRow row = t.storedRow(i);
            Project p;
            p.id = row.string(id);
            p.row = i;
            std::string buffer;
            p.start = forms::readDate(row.utf8(start, buffer));
            p.end = forms::readDate(row.utf8(end, buffer));
            // When the total cost cannot be read, totalCents stays empty and the budget test skips
            // the project.
            if (const forms::Amount cost = forms::readAmount(row.utf8(total, buffer)))
                p.totalCents = std::llround(cost.value * 100);
            // QHash::insert replaces on a repeated id, so a later project with the same id takes
            // over all lookups while both stay in projects_.
            projectIndex_.insert(p.id, static_cast<int>(projects_.size()));
            projects_.push_back(std::move(p));
        }
    }

    void readExpenses(const StagingTable& t) {
        const int id = t.requireField(u"id"_qs), project = t.requireField(u"projectid"_qs),
                  number = t.requireField(u"invoiceno"_qs), amount = t.requireField(u"amounteur"_qs),
                  invoiced = t.requireField(u"invoicedate"_qs), paid = t.requireField(u"paymentdate"_qs),
                  type = t.requireField(u"ExpType"_qs);
        ProgressCounter counter(progress_);
        counter.addToTotal(t.recordCount());
        expenses_.reserve(static_cast<size_t>(t.recordCount()));
        std::string buffer;
        for (int i = 0; i < t.recordCount(); ++i) {
            counter.step();
            const StagingTable::StoredRow row = t.storedRow(i);
            Expense e;
            e.row = i;
            e.id = row.integer(id);
            // An expense whose project id matches no project gets -1. It still counts in the
            // programme's digits and round shares, but every per-project test skips it.
            e.project = projectIndex_.value(row.string(project), -1);
            e.number = row.string(number);
            // Numbers are compared only for prepared data; the exchange document leaves every key
            // empty (see the duplicates test).
            if (source_ == Source::Preparation) e.numberKey = numberKey(e.number);
            // Cents by rounding, so 19.99 becomes 1999.
            e.cents = std::llround(row.real(amount) * 100);
            e.invoiced = forms::readDate(row.utf8(invoiced, buffer));
            e.paid = forms::readDate(row.utf8(paid, buffer));
            e.type = row.integer(type);
            if (e.project >= 0) {
                Project& p = projects_[static_cast<size_t>(e.project)];
                p.expenses.push_back(static_cast<int>(expenses_.size()));
                p.digits.add(e.cents);
            }
            // The programme's digits include expenses without a known project.
            programmeDigits_.add(e.cents);
            expenses_.push_back(std::move(e));
        }
    }

    void readTypes(const StagingTable& t) {
        const int id = t.requireField(u"id"_qs), name = t.requireField(u"name"_qs);
        for (int i = 0; i < t.recordCount(); ++i)
            typeNames_.insert(t.integerAt(i, id), t.stringAt(i, name));
    }

    const QString& projectId(const Expense& e) const {
        // A static empty string, so that an expense without a project still gets a reference that
        // stays valid.
        static const QString none;
        return e.project >= 0 ? projects_[static_cast<size_t>(e.project)].id : none;
    }
    Finding finding(const TestInfo& test, const QString& project, const std::vector<int>& expenses,
                    const QString& message) const {
        // projectRow stays -1 for programme-wide findings, which pass an empty project, and for an
        // id that names no project.
        Finding f{QLatin1String(test.name), project, -1, {}, {}, message};
        if (const int p = projectIndex_.value(project, -1); p >= 0)
            f.projectRow = projects_[static_cast<size_t>(p)].row;
        for (const int e : expenses) {
            f.expenseRows.push_back(expenses_[static_cast<size_t>(e)].row);
            f.expenseIds.push_back(expenses_[static_cast<size_t>(e)].id);
        }
        return f;
    }
    double parameter(const Outcome& o, const char* name) const {
        return risk::parameter(parameters_, *o.test, name);
    }

    // Both duplicate tests in one pass of grouping, each group in the order of its first row.
    void duplicates(Outcome& byNumber, Outcome& byAmountDate) {
        const bool numbersKnown = source_ == Source::Preparation;
        // The number test is marked as not run, and its key function below returns nothing, so it
        // produces no groups either.
        if (!numbersKnown)
            byNumber.notRun =
                QStringLiteral("The exchange document carries no invoice numbers: this test runs on "
                               "prepared data only.");
        // The groups of two or more, in the order of their first row; keys are counted first, so that the
        // many expenses alone under their key cost no list.
        const auto sameNumber = groupsOfTwoOrMore<std::pair<int, QString>>([&](const Expense& e) {
            return numbersKnown && e.project >= 0 && !e.numberKey.isEmpty()
                       ? std::optional(std::pair(e.project, e.numberKey))
                       : std::nullopt;
        });
        // Needs a known project, an invoice date and a nonzero amount; the day is compared as a
        // Julian day number.
        const auto sameAmountDay = groupsOfTwoOrMore<AmountDay>([&](const Expense& e) {
            return e.project >= 0 && e.invoiced && e.cents != 0
                       ? std::optional(AmountDay{e.project, e.cents, e.invoiced->toJulianDay()})
                       : std::nullopt;
        });
        for (const std::vector<int>& group : sameNumber) {
            const Expense& first = expenses_[static_cast<size_t>(group.front())];
            byNumber.findings.push_back(
                finding(*byNumber.test, projectId(first), group,
                        QStringLiteral("Invoice number \"%1\" is declared %2 times in project %3.")
                            .arg(first.number)
                            .arg(group.size())
                            .arg(projectId(first))));
        }
        for (const std::vector<int>& group : sameAmountDay) {
            // For an exchange document every key is empty, so the set has one member; numbersKnown
            // is false then and the group is still reported.
            QSet<QString> numbers;
            for (const int e : group)
                numbers.insert(expenses_[static_cast<size_t>(e)].numberKey);
            if (numbersKnown && numbers.size() < 2) continue; // the same number: the number test's finding
            const Expense& first = expenses_[static_cast<size_t>(group.front())];
            byAmountDate.findings.push_back(finding(
                *byAmountDate.test, projectId(first), group,
                QStringLiteral("%1 expenses of %2 are dated %3 in project %4%5.")
                    .arg(group.size())
                    .arg(euros(first.cents), first.invoiced->toString(Qt::ISODate), projectId(first),
                         numbersKnown ? QStringLiteral(" under different invoice numbers") : QString())));
        }
    }

    void period(Outcome& o) {
        // Grace is in whole days, rounded. With a grace of 30, an invoice 20 days before the start
        // is not flagged.
        const qint64 grace = std::llround(parameter(o, "grace"));
        for (size_t i = 0; i < expenses_.size(); ++i) {
            const Expense& e = expenses_[i];
            if (e.project < 0 || !e.invoiced) continue;
            const Project& p = projects_[static_cast<size_t>(e.project)];
            // A project with no start date is never early, and one with no end date is never late.
            const bool early = p.start && *e.invoiced < p.start->addDays(-grace);
            const bool late = p.end && *e.invoiced > p.end->addDays(grace);
            if (!early && !late) continue;
            o.findings.push_back(
                finding(*o.test, p.id, {static_cast<int>(i)},
                        QStringLiteral("Expense %1 is invoiced on %2, %3 project %4 %5 on %6.")
                            .arg(e.id)
                            .arg(e.invoiced->toString(Qt::ISODate), early ? u"before"_qs : u"after"_qs, p.id,
                                 early ? u"starts"_qs : u"ends"_qs,
                                 (early ? *p.start : *p.end).toString(Qt::ISODate))));
        }
    }

    void paidBeforeInvoiced(Outcome& o) {
        for (size_t i = 0; i < expenses_.size(); ++i) {
            const Expense& e = expenses_[i];
            // Skips expenses missing either date. A payment on the invoice day itself is not
            // flagged.
            if (!e.invoiced || !e.paid || *e.paid >= *e.invoiced) continue;
            o.findings.push_back(
                finding(*o.test, projectId(e), {static_cast<int>(i)},
                        QStringLiteral("Expense %1 is paid on %2, before it is invoiced on %3.")
                            .arg(e.id)
                            .arg(e.paid->toString(Qt::ISODate), e.invoiced->toString(Qt::ISODate))));
        }
    }

    struct AmountDay {
        int project;
        std::int64_t cents;
        qint64 day;
        bool operator==(const AmountDay&) const = default;
    };
    friend size_t qHash(const AmountDay& k, size_t seed = 0) {
        return qHashMulti(seed, k.project, k.cents, k.day);
    }

    // The expenses whose key (nothing: none) is shared by two or more, in groups in the order of their
    // first expense, each in table order.
    template <class Key, class KeyOf> std::vector<std::vector<int>> groupsOfTwoOrMore(KeyOf keyOf) const {
        // The first pass only counts, so that the second pass opens a list only for keys shared by
        // two or more expenses.
        QHash<Key, int> counts;
        for (const Expense& e : expenses_)
            if (const std::optional<Key> key = keyOf(e)) ++counts[*key];
        QHash<Key, int> groupOf;
        std::vector<std::vector<int>> groups;
        for (size_t i = 0; i < expenses_.size(); ++i) {
            const std::optional<Key> key = keyOf(expenses_[i]);
            if (!key || counts.value(*key) < 2) continue;
            auto at = groupOf.find(*key);
            if (at == groupOf.end()) {
                at = groupOf.insert(*key, static_cast<int>(groups.size()));
                groups.emplace_back();
            }
            groups[static_cast<size_t>(*at)].push_back(static_cast<int>(i));
        }
        return groups;
    }

    static bool roundTo(std::int64_t cents, std::int64_t euros) {
        // euros is in euros, so roundTo(c, 100) asks for a multiple of 10000 cents. 250000 cents
        // (2500 EUR) is round to 100 but not to 1000, and zero is never round.
        return cents != 0 && cents % (euros * 100) == 0;
    }

    void roundAmounts(Report& r, Outcome& o) {
        const double factor = parameter(o, "factor"), margin = parameter(o, "margin");
        const auto fewest = static_cast<size_t>(std::max(1.0, parameter(o, "minExpenses")));
        size_t all = 0, round100 = 0, round1000 = 0;
        // The programme's shares count every expense, including those without a project and those
        // of zero amount, which count but are never round.
        for (const Expense& e : expenses_) {
            ++all;
            round100 += roundTo(e.cents, 100);
            round1000 += roundTo(e.cents, 1000);
        }
        r.roundShare100 = all ? double(round100) / double(all) : 0;
        r.roundShare1000 = all ? double(round1000) / double(all) : 0;
        const auto wellAbove = [&](double share, double programme) {
            // Both conditions must hold. With factor 2, margin 0.1 and a programme share of 0.05,
            // a project needs at least 0.15: 0.10 is twice the programme's share, yet only 0.05
            // above it.
            return share >= factor * programme && share - programme >= margin;
        };
        for (size_t k = 0; k < projects_.size(); ++k) {
            const Project& p = projects_[k];
            std::vector<int> round;
            size_t thousands = 0;
            for (const int i : p.expenses) {
                const std::int64_t cents = expenses_[static_cast<size_t>(i)].cents;
                // The finding lists the multiples of 100, which include every multiple of 1000.
                if (roundTo(cents, 100)) round.push_back(i);
                thousands += roundTo(cents, 1000);
            }
            const double n = static_cast<double>(p.expenses.size());
            const double s100 = n > 0 ? double(round.size()) / n : 0,
                         s1000 = n > 0 ? double(thousands) / n : 0;
            r.projects[k].roundShare100 = s100;
            r.projects[k].roundShare1000 = s1000;
            // A project with too few expenses still gets its shares in the figures but is never
            // flagged. Either share being well above suffices.
            if (p.expenses.size() < fewest ||
                !(wellAbove(s100, r.roundShare100) || wellAbove(s1000, r.roundShare1000)))
                continue;
            o.findings.push_back(finding(
                *o.test, p.id, round,
                QStringLiteral("%1 of the %2 amounts of project %3 are multiples of 100 (programme: %4), %5 "
                               "multiples of 1,000 (programme: %6).")
                    .arg(percent(s100))
                    .arg(p.expenses.size())
                    .arg(p.id, percent(r.roundShare100), percent(s1000), percent(r.roundShare1000))));
        }
    }

    void benford(Report& r, Outcome& o, DigitTest test) {
        const int fewest = static_cast<int>(parameter(o, "minAmounts"));
        auto& results = test == DigitTest::First ? r.firstDigits : r.firstTwoDigits;
        const auto judge = [&](const QString& scope, const QString& project, const DigitCounts& counts) {
            const Conformity c = conformity(counts, test);
            // Every judged scope is recorded, conforming or not. A finding needs both at least
            // `fewest` amounts and the nonconformity band.
            results.emplace_back(scope, c);
            if (c.amounts < fewest || !c.nonconforming()) return;
            QString message =
                QStringLiteral("The %1 of the %2 amounts of %3 do not follow Benford's law (mean absolute "
                               "deviation %4: nonconformity)")
                    .arg(test == DigitTest::First ? u"first digits"_qs : u"first two digits"_qs)
                    .arg(c.amounts)
                    .arg(scope)
                    .arg(c.mad, 0, 'f', 4);
            if (!c.standingOut.isEmpty())
                message += QStringLiteral("; standing out: ") + c.standingOut.join(u", "_qs);
            o.findings.push_back(finding(*o.test, project, {}, message + u'.'));
        };
        // The programme is judged first, so it heads the results that the printed report reads
        // from their front. Its finding carries an empty project.
        judge(QStringLiteral("the programme"), QString(), programmeDigits_);
        for (const Project& p : projects_)
            if (p.digits.amounts() >= fewest) judge(QStringLiteral("project ") + p.id, p.id, p.digits);
    }

    // Reorders values (hence the copy in outliers) and must not be given an empty vector. For an
    // even size it averages the two middle values: for {1, 2, 3, 4}, mid is 2, upper is 3, the
    // largest of the lower half is 2, giving 2.5.
    static double median(std::vector<double>& values) {
        const size_t mid = values.size() / 2;
        std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid), values.end());
        const double upper = values[mid];
        if (values.size() % 2) return upper;
        return (*std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(mid)) +
                upper) /
               2;
    }

    void outliers(Outcome& o) {
        const double threshold = parameter(o, "threshold");
        const auto fewest = static_cast<size_t>(std::max(1.0, parameter(o, "minExpenses")));
        std::vector<double> logs, deviations;
        for (const Project& p : projects_) {
            logs.clear();
            for (const int i : p.expenses)
                if (const std::int64_t c = expenses_[static_cast<size_t>(i)].cents; c > 0)
                    logs.push_back(std::log10(static_cast<double>(c)));
            if (logs.size() < fewest) continue;
            std::vector<double> scratch = logs;
            const double m = median(scratch);
            deviations.clear();
            for (const double l : logs)
                deviations.push_back(std::abs(l - m));
            // 1.4826 is the usual factor that scales a median absolute deviation to match a
            // standard deviation for normally distributed data.
            const double spread = 1.4826 * median(deviations);
            // The spread is zero when most amounts are equal; the project is then skipped, which
            // also avoids a division by zero.
            if (spread <= 0) continue;
            for (const int i : p.expenses) {
                const Expense& e = expenses_[static_cast<size_t>(i)];
                if (e.cents <= 0) continue;
                // For example, a median of 100 EUR (log10 of 10000 cents is 4) and a spread of 0.2
                // give an amount of 10000 EUR (log 6) a z of 10.
                const double z = (std::log10(static_cast<double>(e.cents)) - m) / spread;
                if (z <= threshold) continue;
                o.findings.push_back(
                    finding(*o.test, p.id, {i},
                            QStringLiteral("Expense %1 of %2 is far above the usual amounts of project "
                                           "%3 (median %4; %5 robust deviations above it).")
                                .arg(e.id)
                                .arg(euros(e.cents), p.id, euros(std::llround(std::pow(10.0, m))))
                                .arg(z, 0, 'f', 1)));
            }
        }
    }

    void budgets(Report& r, Outcome& o) {
        for (size_t k = 0; k < projects_.size(); ++k) {
            const Project& p = projects_[k];
            std::int64_t spent = 0;
            // Sums every linked expense, negatives included, and records the total even when the
            // project has no total cost.
            for (const int i : p.expenses)
                spent += expenses_[static_cast<size_t>(i)].cents;
            ProjectFigures& figures = r.projects[k];
            figures.spent = static_cast<double>(spent) / 100.0;
            if (!p.totalCents) continue;
            figures.totalCost = static_cast<double>(*p.totalCents) / 100.0;
            // Spending exactly the total cost is not flagged.
            if (spent <= *p.totalCents) continue;
            o.findings.push_back(
                finding(*o.test, p.id, {},
                        QStringLiteral("The %1 expenses of project %2 add up to %3, past its total "
                                       "cost of %4.")
                            .arg(p.expenses.size())
                            .arg(p.id, euros(spent), euros(*p.totalCents))));
        }
    }

    void concentration(Outcome& o) {
        const double share = parameter(o, "share"), programmeShare = parameter(o, "programmeShare");
        const auto fewest = static_cast<size_t>(std::max(1.0, parameter(o, "minExpenses")));
        // The largest share of one type in a set of expenses, by amount, and that type.
        const auto largest = [&](auto&& each) {
            std::map<int, std::int64_t> byType;
            std::int64_t all = 0;
            each([&](const Expense& e) {
                if (e.cents <= 0) return;
                byType[e.type] += e.cents;
                all += e.cents;
            });
            std::pair<int, double> top{0, 0.0};
            for (const auto& [type, cents] : byType)
                if (all > 0 && double(cents) / double(all) > top.second)
                    top = {type, double(cents) / double(all)};
            return top;
        };
        const auto programme = largest([&](const auto& visit) {
            for (const Expense& e : expenses_)
                visit(e);
        });
        // When the programme itself already has more than programmeShare in one type (0.7 against
        // the default 0.6), no project is flagged.
        if (programme.second > programmeShare) return;
        for (const Project& p : projects_) {
            if (p.expenses.size() < fewest) continue;
            const auto top = largest([&](const auto& visit) {
                for (const int i : p.expenses)
                    visit(expenses_[static_cast<size_t>(i)]);
            });
            // The share is inclusive: exactly 0.95 is flagged under the default.
            if (top.second < share) continue;
            // A type missing from the expense-type table is shown by its number.
            const QString type = typeNames_.value(top.first, QString::number(top.first));
            o.findings.push_back(
                finding(*o.test, p.id, {},
                        QStringLiteral("%1 of the expense amounts of project %2 are of the type \"%3\" "
                                       "(the programme's largest type: %4).")
                            .arg(percent(top.second), p.id, type, percent(programme.second))));
        }
    }

    Source source_;
    const Parameters& parameters_;
    const Progress& progress_;
    std::vector<Project> projects_;
    QHash<QString, int> projectIndex_;
    std::vector<Expense> expenses_;
    DigitCounts programmeDigits_;
    QHash<int, QString> typeNames_;
};

} // namespace

std::span<const TestInfo> riskTests() {
    return kTests;
}

QString expenseIdText(const Finding& finding, size_t mostIds) {
    // mostIds 0 shows every id. Five ids with mostIds 3 give "1, 2, 3 and 2 more".
    const size_t shown =
        mostIds == 0 ? finding.expenseIds.size() : std::min(mostIds, finding.expenseIds.size());
    QStringList ids;
    for (size_t i = 0; i < shown; ++i)
        ids << QString::number(finding.expenseIds[i]);
    QString text = ids.join(u", "_qs);
    if (shown < finding.expenseIds.size())
        text += QStringLiteral(" and %1 more").arg(finding.expenseIds.size() - shown);
    return text;
}

QString findingLine(const Finding& finding, size_t mostIds) {
    // An empty project means a programme-wide finding, written as "programme".
    QString line = finding.test + u' ' + (finding.project.isEmpty() ? u"programme"_qs : finding.project) +
                   u": " + finding.message;
    if (!finding.expenseIds.empty()) line += u" [expenses "_qs + expenseIdText(finding, mostIds) + u']';
    return line;
}

QString recordText(const StagingData& data, const Finding& finding) {
    // An expense row is described first; failing that the project row; failing both the programme.
    if (!finding.expenseRows.empty()) {
        const QString first = check::recordWords(data, u"AExpenses"_qs, finding.expenseRows.front());
        const size_t more = finding.expenseRows.size() - 1;
        if (more == 0) return first;
        // "expense" after 1 more, "expenses" after 2 or more.
        return first + QStringLiteral(" and %1 more expense%2").arg(more).arg(more == 1 ? "" : "s");
    }
    if (finding.projectRow >= 0) return check::recordWords(data, u"AProject"_qs, finding.projectRow);
    return u"the programme"_qs;
}

int Report::flagged() const {
    int n = 0;
    for (const Outcome& o : outcomes)
        n += static_cast<int>(o.findings.size());
    return n;
}

Report runRiskTests(const StagingData& data, Source source, const Parameters& parameters,
                    const Progress& progress) {
    // The Run is a temporary holding references to parameters and progress, so it must not outlive
    // this call.
    return Run(data, source, parameters, progress).report();
}

} // namespace vantrel::risk
