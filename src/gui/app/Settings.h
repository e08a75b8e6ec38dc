#pragma once
// The window's remembered preferences, in QSettings under the application's organisation and name:
//
//   emsConnection/server, emsConnection/port, emsConnection/user, emsConnection/database,
//   emsConnection/useTls, emsConnection/caFile
//       the connection group's fields as last applied (the port as its text); never the password
//   arachne/namespace
//       the Arachne namespace URI of the exchange documents
//   header/author, header/country, header/currency
//       the header fields of the preparation page as last typed
//   lastExport/<eMS database, percent-encoded>
//       the file last exported from the tables of that eMS database (emsDatabaseIdentity)
//
// The password is only typed, or taken from VANTREL_EMS_PASSWORD; it is never written anywhere.

#include "db/ConnectionSettings.h"
#include "ems/EmsSource.h"

#include <QString>

namespace vantrel::app {

// The remembered fields (the group's defaults for those never saved), with the password from
// passwordFromEnvironment().
ems::ConnectionGroup loadConnectionGroup();
// Remembers every field but the password.
void saveConnectionGroup(const ems::ConnectionGroup& group);

// VANTREL_EMS_PASSWORD when set, else empty.
QString passwordFromEnvironment();

// VANTREL_ARACHNE_NAMESPACE when set, else the arachne/namespace setting, else the format's default URI.
QString arachneNamespace();
// Remembers the namespace URI; an empty text forgets it (the default applies again).
void saveArachneNamespace(const QString& uri);

// The header fields as last typed (author and country empty, currency "EUR" when never saved).
struct HeaderFields {
    QString author;
    QString country;
    QString currency = QStringLiteral("EUR");
};
HeaderFields loadHeaderFields();
void saveHeaderFields(const HeaderFields& fields);

// What names one eMS database whoever connects to it: the server ("localhost" for the local machine, by
// any of its names), the port or the socket, and the database name: "db.example.org:3306/ems". The user
// is left out, since two officers' accounts read the same database.
QString emsDatabaseIdentity(const db::ConnectionSettings& settings);
// The file last exported from the tables of that eMS database; empty when none was.
QString lastExportFile(const db::ConnectionSettings& settings);
void saveLastExportFile(const db::ConnectionSettings& settings, const QString& fileName);

} // namespace vantrel::app
