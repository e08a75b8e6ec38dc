#pragma once
// Preparation: turns the selected eMS projects, their partners and every invoice into the eight staging
// tables. All or nothing: the result is built aside and replaces the tables in one step, so a failure
// leaves them exactly as they were. The sources are read by position and the partners of each project found
// through an index built in one pass: no cursor, filter or master link that a view can see moves.
//
// The two steps can run apart: buildArachneData reads the (unchanging) sources and builds the tables aside,
// on any thread; PreparedData::tables.commitTo puts them in place, on the thread that owns the data module.

#include "data/DataF.h"
#include "prepare/Progress.h"

#include <QDate>
#include <QString>
#include <QStringList>

namespace vantrel {

namespace ems {
class EmsDataset;
}

// The eMS datasets that preparation reads, open or closed as they stand.
struct PrepareSources {
    ems::EmsDataset& programme; // emsProgramme: its first row
    ems::EmsDataset& projects;  // emsProject: the selected projects
    ems::EmsDataset& partners;  // AemsPartner or emsPartner: every partner of the result is read
    ems::EmsDataset& invoices;  // emsInvoices: every invoice
    ems::EmsDataset* persons;   // emsPersons, when persons are to be included; nullptr otherwise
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
    int invoicesLeftOut = 0; // invoices of projects that are not among the selected ones
    // Values still longer than their field after cleaning, cut to the width: one line each,
    // "AProject.Name: 2140 characters cut to 2000: <first 40 characters>".
    QStringList cutTexts;
};

// The cut values for the user: "" when nothing was cut, else a heading line and the summary's lines.
QString cutReport(const PrepareSummary& summary);

// The staging tables of one preparation, built aside: put them in place with tables.commitTo(data).
struct PreparedData {
    PrepareSummary summary;
    StagedTables tables;
};

// Builds the tables of a preparation aside; throws Error, changing nothing, when anything fails.
PreparedData buildArachneData(const PrepareSources& sources, const PrepareHeader& header,
                              const Progress& progress = {});

// Fills data's eight staging tables (and its person counter) from the sources. Throws Error, with the
// tables and the counter unchanged, when anything fails.
PrepareSummary prepareArachneData(TVantrelData& data, const PrepareSources& sources,
                                  const PrepareHeader& header, const Progress& progress = {});

// The same from the data module's own eMS datasets; emsPersons takes part when includePersons is set.
PrepareSummary prepareArachneData(TVantrelData& data, const PrepareHeader& header, bool includePersons,
                                  const Progress& progress = {});

// The code tables of preparation.
int arachneStatus(const QString& emsStatus); // AStatus code of an eMS project status
int arachneEntityType(int legalStatusId);    // AEType code of a partner's legal status
int arachneExpenseType(int budgetLineId);    // AExpenseT code of an invoice's budget line

inline const QString kPreparedMessage =
    QStringLiteral("Arachne data is prepared. You can edit Arachne data in tab Arachne data preparation.");

} // namespace vantrel
