#pragma once
// The eMS side of the data module: the connection emcConnection, the six read-only datasets, and the
// logic of the main window's connection group and check boxes, free of any widget so that the window
// and the command line share it. Owns everything it holds; lives as long as the data module.

#include "ems/EmsConnection.h"
#include "ems/EmsDataset.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>
#include <optional>

namespace vantrel::ems {

// The texts of the connection group's edits, as typed, and how the connection is protected.
struct ConnectionGroup {
    QString server;
    QString port = QStringLiteral("3306");
    QString user;
    QString password;
    QString database;
    db::Protection protection;
};

// One read of everything a preparation takes from eMS, made in one read-only transaction with a consistent
// snapshot: the rows of the datasets, and what tells the preparation which selected projects the project
// statement leaves out and which NULLs it counts as 0 (see EmsSchema.h).
struct PreparationRead {
    EmsDataset::Fetched programme, projects, partners, invoices;
    std::optional<EmsDataset::Fetched> persons;         // when persons are included
    std::shared_ptr<const db::Result> selectedProjects; // schema::selectedProjectsStatement
    std::shared_ptr<const db::Result> budgetNulls;      // schema::budgetNullsStatement
};

class EmsSource : public QObject {
    Q_OBJECT
public:
    explicit EmsSource(QObject* parent = nullptr);
    ~EmsSource() override;

    EmsConnection emcConnection;
    EmsDataset emsProgramme; // table "programme"; its first row is the programme
    EmsDataset emsProject;   // the project statement with the status condition
    EmsDataset emsPartner;   // table "partner"
    EmsDataset AemsPartner;  // table "partner", the rows of the current emsProject row
    EmsDataset emsInvoices;  // the invoice statement
    EmsDataset emsPersons;   // table "persons"

    // The datasets that connecting opens, in their order. Connecting then checks that emsInvoices can be
    // read (its fields and their types) without reading its rows: a preparation reads them.
    std::array<EmsDataset*, 4> connectedDatasets() {
        return {&emsProgramme, &emsProject, &emsPartner, &AemsPartner};
    }

    // What ticking or clearing the "Connect eMS database" box does: applyConnectionGroup and the group's
    // TLS choice, then setConnected with the box's new state.
    void switchConnection(const ConnectionGroup& group, bool ticked);
    // Disconnects (closing every dataset), then takes server, port, user, password and database in
    // this order. A port that is not an integer throws "'<text>' is not a valid integer value": the
    // server is then already replaced, port, user, password and database keep their values.
    void applyConnectionGroup(const QString& server, const QString& portText, const QString& user,
                              const QString& password, const QString& database);
    // Ticked: opens the four connectedDatasets in order (the first connects), then checks the fields of
    // emsInvoices; the first failure stops there and leaves the earlier ones open. Unticked: closes the
    // four and emsInvoices.
    void setConnected(bool ticked);

    // Reads eMS as it is now for a preparation, in one read-only transaction with a consistent snapshot,
    // so that projects, partners, invoices and persons are one state of the database. Touches no model:
    // for work on another thread. Needs the eMS database connected (emsProject open): throws
    // "emsProject: Cannot perform this operation on a closed dataset" otherwise; throws, changing
    // nothing, when a statement fails.
    PreparationRead readForPreparation(bool includePersons);
    // Shows a read in the datasets, on their own thread: emsProgramme, emsProject, emsPartner and
    // AemsPartner (which share the partner rows), emsInvoices, and emsPersons when it was read.
    void install(const PreparationRead& read);
    // The "Include persons" box: opens or closes emsPersons.
    void setPersonsOpen(bool ticked);

    // The extra condition of emsProject (empty: none). Setting it while emsProject is open runs the
    // statement again at once; if that run fails, the previous condition is put back, emsProject stays
    // closed and the error is thrown.
    void setStatusCondition(const QString& condition);
    QString statusCondition() const { return statusCondition_; }

    // The same in two steps, for work on another thread: fetchProjects runs the project statement with a
    // condition, touching no model; setStatusCondition(condition, rows) then takes the condition and shows
    // those rows in emsProject, which opens. A failed fetch changes nothing.
    EmsDataset::Fetched fetchProjects(const QString& condition) const;
    void setStatusCondition(const QString& condition, EmsDataset::Fetched rows);

private:
    QString statusCondition_;
};

} // namespace vantrel::ems
