#pragma once
// The data module (the eMS source, the staging data, the register) and the staging data built aside.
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

// The staging part of the data module: the eight data tables, the fixed code lists, the person counter `C`
// and the notes of the latest preparation. The export, the check, the import and the risk tests take only
// this (const where they only read), and a preparation or an import builds one aside, without an eMS
// source or a register. Not shared between threads: one thread at a time works on it, the one it belongs to
// (QObject::thread()) or a worker the window's runner hands it to while nothing else can reach it.
class StagingData : public QObject {
    Q_OBJECT
public:
    explicit StagingData(QObject* parent = nullptr); // every table closed and empty
    ~StagingData() override;

    // The eight data tables, closed and empty at creation.
    StagingTable AHead, AProject, AProjectPartner, ABlock, AEntities, APersons, ARoles, AExpenses;
    // The code lists, open with their fixed rows once openCodeLists() has run (the data module runs it
    // when it is created).
    StagingTable AStatus, AProjectType, AEType, AExpenseT;
    void openCodeLists();

    // The person counter: numbers the rows inserted into APersons.
    int C = 0;

    // What the preparation that filled the tables wrote in place of eMS values; empty after an import.
    std::vector<PreparedValueNote> preparedNotes;

    // The eight data tables in the order preparation empties them.
    std::vector<StagingTable*> dataTables();
    StagingTable* table(const QString& name); // by name, any letter case; nullptr when unknown
    const StagingTable* table(const QString& name) const;
    // By its name exactly, as the catalogue of the format names it; throws when there is none.
    const StagingTable& requireTable(const char* name) const;

    void APersonsAfterInsert(StagingTable& table);
    void ARolesAfterInsert(StagingTable& table);
};

// The data module: the one owner of the eMS source, the staging data and the register. Windows, the command
// line and the tests reach data only through it.
class TVantrelData : public StagingData {
    Q_OBJECT
public:
    explicit TVantrelData(QObject* parent = nullptr); // builds every table and runs DataModuleCreate
    ~TVantrelData() override;                         // runs DataModuleDestroy

    // The eMS connection emcConnection and the datasets emsProgramme ... emsPersons, closed at creation.
    ems::EmsSource ems;

    // The register connection DataConnection and the tables Risks, Controls and Involvement, closed at
    // creation.
    reg::Register reg;

    void DataModuleCreate();
    void DataModuleDestroy();
};

// The eight data tables and the person counter of one preparation or import, built aside (on any thread) in
// staging data of their own, and put in place in one step.
class StagedTables {
public:
    StagedTables(); // the tables open and empty, the counter 0
    ~StagedTables();
    StagedTables(StagedTables&&) noexcept;
    StagedTables& operator=(StagedTables&&) noexcept;

    StagingData& data() { return *data_; }
    // Hands the module over to the application's thread, where it is committed and destroyed; called by
    // the thread that built it.
    void handOver();
    // Replaces target's eight tables (and its counter and prepared notes) by these in constant time; these
    // are left empty, target's former rows being destroyed on a pool thread.
    void commitTo(StagingData& target);

private:
    std::unique_ptr<StagingData> data_;
};

} // namespace vantrel
