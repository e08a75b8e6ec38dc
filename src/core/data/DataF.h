#pragma once
// The data module: the one owner of the eMS source (its connection and six datasets), the staging tables,
// the fixed code lists, the person counter `C` and the register (its connection and three tables).
// Windows, the command line and the tests reach data only through it.
//
// Threads: made, changed and destroyed on the application's thread; work on a worker thread may read its
// staging tables by position (StagingTable) while the window lets nothing change them.

#include "ems/EmsSource.h"
#include "register/Register.h"
#include "staging/StagingTable.h"

#include <QObject>

#include <memory>
#include <vector>

namespace vantrel {

// A value that the latest preparation wrote in place of what eMS held (a NULL, a zero or partial date, a text
// longer than its field), kept so that the check reports it while the row still holds that value.
struct PreparedValueNote {
    QString table;    // the staging table, "AExpenses"
    QString keyField; // the field whose value finds the row, "id"
    QString key;      // that value's key text (Keys.h)
    QString field;    // the field written, "amounteur"
    QVariant written; // what was written
    QString note;     // what eMS held and what was written instead, as the preparation reports it
};

class TVantrelData : public QObject {
    Q_OBJECT
public:
    explicit TVantrelData(QObject* parent = nullptr); // builds every table and runs DataModuleCreate
    ~TVantrelData() override;                         // runs DataModuleDestroy

    // The eMS connection emcConnection and the datasets emsProgramme ... emsPersons, closed at creation.
    ems::EmsSource ems;

    // The eight data tables, closed and empty at creation.
    StagingTable AHead, AProject, AProjectPartner, ABlock, AEntities, APersons, ARoles, AExpenses;
    // The code lists, open with their fixed rows from creation on.
    StagingTable AStatus, AProjectType, AEType, AExpenseT;

    // The person counter: numbers the rows inserted into APersons.
    int C = 0;

    // What the preparation that filled the tables wrote in place of eMS values; empty after an import.
    std::vector<PreparedValueNote> preparedNotes;

    // The register connection DataConnection and the tables Risks, Controls and Involvement, closed at
    // creation.
    reg::Register reg;

    // The eight data tables in the order preparation empties them.
    std::vector<StagingTable*> dataTables();
    StagingTable* table(const QString& name); // by name, any letter case; nullptr when unknown

    void APersonsAfterInsert(StagingTable& table);
    void ARolesAfterInsert(StagingTable& table);
    void DataModuleCreate();
    void DataModuleDestroy();
};

// The eight data tables and the person counter of one preparation or import, built aside (on any thread) in
// a data module of their own, and put in place in one step.
class StagedTables {
public:
    StagedTables(); // the tables open and empty, the counter 0
    ~StagedTables();
    StagedTables(StagedTables&&) noexcept;
    StagedTables& operator=(StagedTables&&) noexcept;

    TVantrelData& data() { return *data_; }
    // Hands the module over to the application's thread, where it is committed and destroyed; called by
    // the thread that built it.
    void handOver();
    // Replaces target's eight tables (and its counter and prepared notes) by these in constant time; these
    // are left empty, target's former rows being destroyed on a pool thread.
    void commitTo(TVantrelData& target);

private:
    std::unique_ptr<TVantrelData> data_;
};

} // namespace vantrel
