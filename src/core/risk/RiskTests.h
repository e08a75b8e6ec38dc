#pragma once
// The red-flag tests that auditors run on expense data, over the prepared (or imported) staging tables:
// duplicates, invoices outside their project's period, payments before invoices, round amounts, Benford's
// law, outliers, budgets exceeded, expenses concentrated in one type. One table of tests (riskTests),
// each with a stable name, a plain title, what it finds, why an auditor cares and its parameters; one
// pass over the expenses and the projects, linear in their number (per-project medians by selection).
// The tests only read the tables: they move no cursor and switch no filter.
//
// Thread safety: runRiskTests reads the tables by position and may run on a worker thread while no one
// changes them.

#include "prepare/Progress.h"
#include "risk/Benford.h"

#include <QString>

#include <map>
#include <span>
#include <vector>

namespace vantrel {

class StagingData;

namespace risk {

struct Parameter {
    const char* name;
    double value; // the default
    const char* meaning;
};

struct TestInfo {
    const char* name;
    const char* title;
    const char* finds;
    const char* why;
    std::vector<Parameter> parameters;
};

// The tests, in the order reports list them.
std::span<const TestInfo> riskTests();

// Parameters set by the user, by "test.parameter" (e.g. "outlier.amount.threshold"); others keep their
// defaults.
using Parameters = std::map<QString, double>;

// One flagged pattern and the records in it.
struct Finding {
    QString test;
    QString project;              // the project number; empty: the programme as a whole
    int projectRow = -1;          // its row of AProject; -1: none
    std::vector<int> expenseRows; // rows of AExpenses involved, in table order
    std::vector<int> expenseIds;  // their ids, as people name them
    QString message;              // one plain sentence
};

// A finding's expense ids, "12, 13", the first `mostIds` of them followed by " and N more" (0: all).
QString expenseIdText(const Finding& finding, size_t mostIds = 0);
// A finding's records as a person names them, read from the tables it was found in: its first expense
// ("expense 6 (invoice INV 2019/00006, project HUSK1) and 2 more expenses"), else its project ("project
// HUSK1 (Bridges)"), else "the programme".
QString recordText(const StagingData& data, const Finding& finding);
// A finding as one line: "test project: message [expenses 12, 13]" ("programme" for no project).
QString findingLine(const Finding& finding, size_t mostIds = 0);

struct Outcome {
    const TestInfo* test = nullptr;
    QString notRun; // why the test could not run on these data; empty when it ran
    std::vector<Finding> findings;
};

// A project's figures, for the charts.
struct ProjectFigures {
    QString project;
    int expenses = 0;
    double spent = 0;     // the sum of its expense amounts
    double totalCost = 0; // its total cost; NaN when the project has none that reads as an amount
    double roundShare100 = 0, roundShare1000 = 0;
};

struct Report {
    std::vector<Outcome> outcomes; // one per test, in riskTests() order
    // Benford's law, the programme first, then each project with enough amounts (by project number).
    std::vector<std::pair<QString, Conformity>> firstDigits, firstTwoDigits;
    std::map<QString, double> amountsPerMonth; // "yyyy-mm" of the invoice date
    std::vector<ProjectFigures> projects;      // by project number
    double roundShare100 = 0, roundShare1000 = 0;

    int flagged() const; // the number of findings of every test
};

// Where the tables came from: an exchange document carries no invoice numbers.
enum class Source { Preparation, Document };

// Runs every test over data's staging tables. A progress that returns false stops it (Error).
Report runRiskTests(const StagingData& data, Source source, const Parameters& parameters = {},
                    const Progress& progress = {});

} // namespace risk
} // namespace vantrel
