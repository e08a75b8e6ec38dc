/*
 * Builds the six eMS datasets over the one connection emcConnection and carries out the connection
 * group's edits and check boxes on them. Each dataset is given its statement as a function called
 * when it runs; the project statement's function reads statusCondition_ at that moment, so a new
 * condition takes effect at the next open or fetch. Connection settings change only after a
 * disconnect, and setConnected then opens the datasets in order. readForPreparation and install
 * split reading from showing: the first runs every statement in one transaction, the second hands
 * the fetched rows to the datasets.
 */
#include "ems/EmsSource.h"

#include "Error.h"
#include "ems/EmsSchema.h"

#include <QRegularExpression>

namespace vantrel::ems {

namespace {

// The statement is built once, when the function is made, and captured by value; every call
// returns that same text.
std::function<QString()> table(const char* name) {
    return [statement = schema::tableStatement(QLatin1String(name))] { return statement; };
}

// Decimal digits with an optional sign, within the 32-bit range.
int integerValue(const QString& text) {
    // The pattern rejects anything but plain signed digits before toInt runs; toInt then leaves ok
    // false for values beyond int, such as "99999999999".
    static const QRegularExpression digits(QStringLiteral(R"(^[+-]?[0-9]+$)"));
    bool ok = false;
    // A text that fails the pattern never reaches toInt, so ok stays false and the error is
    // thrown: "3306" gives 3306, "+80" gives 80, while "" and " 80" throw.
    const int value = digits.match(text).hasMatch() ? text.toInt(&ok) : 0;
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return value;
}

} // namespace

EmsSource::EmsSource(QObject* parent)
    : QObject(parent), emsProgramme(QStringLiteral("emsProgramme"), schema::programmeFields(),
                                    table("programme"), emcConnection),
      emsProject(
          QStringLiteral("emsProject"), schema::projectFields(),
          [this] { return schema::projectStatement(statusCondition_); }, emcConnection),
      emsPartner(QStringLiteral("emsPartner"), schema::partnerFields(), table("partner"), emcConnection),
      AemsPartner(QStringLiteral("AemsPartner"), schema::partnerFields(), table("partner"), emcConnection),
      emsInvoices(QStringLiteral("emsInvoices"), schema::invoiceFields(), schema::invoiceStatement,
                  emcConnection),
      emsPersons(QStringLiteral("emsPersons"), schema::personsFields(), table("persons"), emcConnection) {
    // Links AemsPartner to emsProject, projectid to project_id; each dataset above was given
    // emcConnection, so all of them share one connection.
    AemsPartner.setMaster(&emsProject, QStringLiteral("projectid"), QStringLiteral("project_id"));
}

EmsSource::~EmsSource() {
    // Disconnects while the datasets still exist: members are destroyed in reverse order, so they
    // go before emcConnection.
    emcConnection.disconnect();
}

void EmsSource::switchConnection(const ConnectionGroup& group, bool ticked) {
    // If the port is rejected this throws before the protection or the box's state is applied, so
    // nothing is opened.
    applyConnectionGroup(group.server, group.port, group.user, group.password, group.database);
    emcConnection.settings.setProtection(group.protection);
    setConnected(ticked);
}

void EmsSource::applyConnectionGroup(const QString& server, const QString& portText, const QString& user,
                                     const QString& password, const QString& database) {
    // The fields below change only while disconnected, so the next open connects with all of the
    // new values.
    emcConnection.disconnect();
    emcConnection.settings.host = server;
    const int port = integerValue(portText);
    // Text that parses but lies outside the port range fails here: "0" and "70000" both throw,
    // quoting the parsed number.
    if (port < 1 || port > 65535)
        throw Error(QStringLiteral("The port must be a number from 1 to 65535, not %1").arg(port));
    // The range check above lets the value become unsigned unchanged.
    emcConnection.settings.port = static_cast<unsigned>(port);
    emcConnection.settings.user = user;
    emcConnection.settings.password = password;
    emcConnection.settings.database = database;
}

void EmsSource::setConnected(bool ticked) {
    // Order matters: the first dataset opened makes the connection the others use.
    for (EmsDataset* d : connectedDatasets()) {
        if (ticked)
            d->open();
        else
            d->close();
    }
    // emsInvoices is not among connectedDatasets, so it is only checked on ticking and closed on
    // its own when cleared.
    if (ticked)
        emsInvoices.checkFields();
    else
        emsInvoices.close();
}

PreparationRead EmsSource::readForPreparation(bool includePersons) {
    // Fails before connect() is reached, so an unconnected source throws without touching the
    // connection.
    emsProject.requireOpen();
    db::Connection& connection = emcConnection.connect();
    // Repeatable read keeps the snapshot for every statement of the transaction, whatever the server's
    // default isolation.
    connection.execute(QStringLiteral("SET TRANSACTION ISOLATION LEVEL REPEATABLE READ"));
    // Runs after the isolation statement, which applies to this next transaction.
    connection.execute(QStringLiteral("START TRANSACTION WITH CONSISTENT SNAPSHOT, READ ONLY"));
    try {
        PreparationRead read;
        read.programme = emsProgramme.fetch();
        read.projects = emsProject.fetch();
        read.partners = AemsPartner.fetch();
        read.invoices = emsInvoices.fetch();
        if (includePersons) read.persons = emsPersons.fetch();
        // These two run on the connection itself, within the same snapshot, and use the current
        // statusCondition_, so their counts match the project rows fetched above.
        read.selectedProjects = std::make_shared<const db::Result>(
            connection.query(schema::selectedProjectsStatement(statusCondition_)));
        read.budgetNulls =
            std::make_shared<const db::Result>(connection.query(schema::budgetNullsStatement()));
        // Ends the read-only transaction; the rows are already held in read.
        connection.execute(QStringLiteral("COMMIT"));
        return read;
    } catch (...) {
        // A connection that an interrupt or the server closed has no transaction left to end.
        try {
            // Errors from the rollback are dropped so that the rethrow below passes on the
            // original failure.
            if (emcConnection.isConnected()) connection.execute(QStringLiteral("ROLLBACK"));
        } catch (...) {
        }
        throw;
    }
}

// emsPartner and AemsPartner receive the same partner rows; emsPersons changes only when persons
// were read.
void EmsSource::install(const PreparationRead& read) {
    emsProgramme.install(read.programme);
    emsProject.install(read.projects);
    emsPartner.install(read.partners);
    AemsPartner.install(read.partners);
    emsInvoices.install(read.invoices);
    if (read.persons) emsPersons.install(*read.persons);
}

void EmsSource::setPersonsOpen(bool ticked) {
    if (ticked)
        emsPersons.open();
    else
        emsPersons.close();
}

void EmsSource::setStatusCondition(const QString& condition) {
    // Kept so that a failed reopen can restore it.
    const QString previous = statusCondition_;
    statusCondition_ = condition;
    // A closed emsProject only stores the condition; its next open uses it.
    if (!emsProject.isOpen()) return;
    // Closing and opening runs the project statement again through the function that reads
    // statusCondition_.
    emsProject.close();
    try {
        emsProject.open();
    } catch (...) {
        statusCondition_ = previous;
        throw;
    }
}

EmsDataset::Fetched EmsSource::fetchProjects(const QString& condition) const {
    // Uses the given condition, not statusCondition_, and changes no state.
    return emsProject.fetch(schema::projectStatement(condition));
}

void EmsSource::setStatusCondition(const QString& condition, EmsDataset::Fetched rows) {
    // The rows were fetched with this condition already, so nothing here needs to be undone.
    statusCondition_ = condition;
    emsProject.install(std::move(rows));
}

} // namespace vantrel::ems
