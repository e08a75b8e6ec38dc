#pragma once
// Preparation: turns the selected eMS projects, their partners and every invoice into the eight staging
// tables. All or nothing: the result is built aside and replaces the tables in one step, so a failure
// leaves them exactly as they were. The sources are read by position and the partners of each project found
// through an index built in one pass: no cursor, filter or master link that a view can see moves.
//
// Nothing is left out or changed without a word: every project of the ticked statuses is prepared or listed
// with the reason it was left out (and a preparation that prepares no project fails); the invoices left out
// and the persons skipped are listed; a NULL amount, a zero or partial date and a text longer than its field
// are listed with what was written in their place, and kept in the data module's preparedNotes for the
// check.
//
// The steps can run apart: EmsSource::readForPreparation reads eMS in one snapshot on any thread and
// EmsSource::install shows the read in the datasets; buildArachneData reads the (unchanging) datasets and
// builds the tables aside, on any thread; PreparedData::tables.commitTo puts them in place, on the thread
// that owns the data module.

#include "data/DataF.h"
#include "prepare/Progress.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <vector>

namespace vantrel {

namespace ems {
class EmsDataset;
struct PreparationRead;
} // namespace ems

// The eMS datasets that preparation reads, open or closed as they stand.
struct PrepareSources {
    ems::EmsDataset& programme; // emsProgramme: its first row
    ems::EmsDataset& projects;  // emsProject: the selected projects
    ems::EmsDataset& partners;  // AemsPartner or emsPartner: every partner of the result is read
    ems::EmsDataset& invoices;  // emsInvoices: every invoice
    ems::EmsDataset* persons;   // emsPersons, when persons are to be included; nullptr otherwise
    // The read the datasets show, for the projects the project statement left out and the NULLs it
    // counted as 0; nullptr: those are not reported.
    const ems::PreparationRead* read = nullptr;
};

// The header values typed by the user, and the document date.
struct PrepareHeader {
    QString author;
    QString country;
    QString currency = QStringLiteral("EUR");
    QDate date = QDate::currentDate();
};

struct PrepareSummary {
    int projects = 0;
    int entities = 0;
    int projectPartners = 0;
    int persons = 0;
    int roles = 0;
    int expenses = 0;
    // Projects of the status condition that the project statement left out, one line each with the
    // reason: "AB111 ZeroBudget: every budget line has a total of 0".
    QStringList projectsLeftOut;
    // Invoices of projects that are not among the selected ones (kept as numbers: there may be a million).
    struct LeftOutInvoice {
        int id;
        int project; // its project's number within the programme
    };
    std::vector<LeftOutInvoice> invoicesLeftOut;
    QString projectPrefix; // of the project numbers
    // Legal representatives, contact persons and persons of the eMS persons table without any name, who
    // get no person and no role: "Contact person of partner 14 (project AB101)".
    QStringList personsSkipped;
    // eMS values that are NULL or no valid date, and what was written instead: "invoice.declaredamountineur,
    // invoice 29 (project AB105): NULL, written as 0 in AExpenses.amounteur".
    QStringList replacedValues;
    // Values still longer than their field after cleaning, cut to the width: one line each,
    // "AProject.Name: 2140 characters cut to 2000: <first 40 characters>".
    QStringList cutTexts;
};

// What a preparation left out or wrote otherwise, by kind, for the user: a heading with the count
// ("Invoices left out (projects not selected): 12") and the items, one line each, at most itemLimit of them
// (`more` counts the others). Every kind is there, also with none. listedAlways: the items belong in every
// report, not only in a detailed one; shownWhenNone: the heading is shown also with a count of 0.
struct PrepareReportGroup {
    QString heading;
    int count = 0;
    QStringList items;
    int more = 0;
    bool listedAlways = false;
    bool shownWhenNone = false;
};
std::vector<PrepareReportGroup> prepareReport(const PrepareSummary& summary, int itemLimit = 1 << 30);
// The report as text: the headings of the groups that count or are shown when none, each followed by its
// items, indented, when `items` is set.
QString prepareReportText(const std::vector<PrepareReportGroup>& groups, bool items);

// The staging tables of one preparation, built aside: put them in place with tables.commitTo(data).
struct PreparedData {
    PrepareSummary summary;
    StagedTables tables;
};

// Builds the tables of a preparation aside; throws Error, changing nothing, when anything fails, also when
// no project is prepared.
PreparedData buildArachneData(const PrepareSources& sources, const PrepareHeader& header,
                              const Progress& progress = {});

// Fills data's eight staging tables (and its person counter and prepared notes) from the sources. Throws
// Error, with the tables and the counter unchanged, when anything fails.
PrepareSummary prepareArachneData(StagingData& data, const PrepareSources& sources,
                                  const PrepareHeader& header, const Progress& progress = {});

// The same from eMS as it is now: reads it in one snapshot (EmsSource::readForPreparation, which needs
// the eMS database connected), shows the read in the data module's datasets, and prepares from them;
// emsPersons takes part when includePersons is set.
PrepareSummary prepareArachneData(TVantrelData& data, const PrepareHeader& header, bool includePersons,
                                  const Progress& progress = {});

// The code tables of preparation.
int arachneStatus(const QString& emsStatus); // AStatus code of an eMS project status
int arachneEntityType(int legalStatusId);    // AEType code of a partner's legal status
int arachneExpenseType(int budgetLineId);    // AExpenseT code of an invoice's budget line

inline const QString kPreparedMessage =
    QStringLiteral("Arachne data is prepared. You can edit Arachne data in tab Arachne data preparation.");

} // namespace vantrel
