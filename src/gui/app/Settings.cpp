/*
 * Reads and writes the remembered preferences through default-constructed QSettings, so each
 * function opens the application's store anew and shares no state with the others. The connection
 * group's text fields go through one key table, and the protection options go through the shared
 * protection helpers under the emsConnection group. The password comes only from the environment.
 * The namespace prefers the environment over the stored value, and the last-export file is keyed
 * by a database identity that leaves the user out.
 */
#include "app/Settings.h"

#include "app/ProtectionFields.h"

#include "exchange/XMLDocument.h"

#include <QFileInfo>
#include <QSettings>
#include <QUrl>

namespace vantrel::app {

namespace {

// The remembered fields of the connection group: key and member, in one place.
struct Field {
    const char* key;
    QString ems::ConnectionGroup::*member;
};
// Loading and saving walk the same table, so a field added here is both read and written; on load,
// each key's default is the group's own value.
constexpr Field kFields[] = {
    {"emsConnection/server", &ems::ConnectionGroup::server},
    {"emsConnection/port", &ems::ConnectionGroup::port},
    {"emsConnection/user", &ems::ConnectionGroup::user},
    {"emsConnection/database", &ems::ConnectionGroup::database},
};

QString environment(const char* name) {
    return qEnvironmentVariable(name);
}

} // namespace

ems::ConnectionGroup loadConnectionGroup() {
    QSettings settings;
    ems::ConnectionGroup group;
    for (const Field& f : kFields)
        group.*f.member = settings.value(QLatin1String(f.key), group.*f.member).toString();
    // The protection keys are relative, so beginning this group places them at
    // emsConnection/useTls and so on, beside the table's keys.
    settings.beginGroup(QStringLiteral("emsConnection"));
    group.protection = loadProtection(settings);
    group.password = passwordFromEnvironment();
    return group;
}

void saveConnectionGroup(const ems::ConnectionGroup& group) {
    QSettings settings;
    for (const Field& f : kFields)
        settings.setValue(QLatin1String(f.key), group.*f.member);
    settings.beginGroup(QStringLiteral("emsConnection"));
    saveProtection(settings, group.protection);
}

QString passwordFromEnvironment() {
    return environment("VANTREL_EMS_PASSWORD");
}

QString arachneNamespace() {
    // An environment value wins even over a stored one; an empty variable counts as unset.
    if (const QString fromEnvironment = environment("VANTREL_ARACHNE_NAMESPACE"); !fromEnvironment.isEmpty())
        return fromEnvironment;
    return QSettings()
        .value(QStringLiteral("arachne/namespace"), QString::fromUtf8(exchange::kDefaultArachneNamespace))
        .toString();
}

void saveArachneNamespace(const QString& uri) {
    QSettings settings;
    // Trimming before the check means a value of only spaces removes the key, and arachneNamespace
    // falls back to the default again.
    if (uri.trimmed().isEmpty())
        settings.remove(QStringLiteral("arachne/namespace"));
    else
        settings.setValue(QStringLiteral("arachne/namespace"), uri.trimmed());
}

HeaderFields loadHeaderFields() {
    QSettings settings;
    HeaderFields fields;
    fields.author = settings.value(QStringLiteral("header/author"), fields.author).toString();
    fields.country = settings.value(QStringLiteral("header/country"), fields.country).toString();
    fields.currency = settings.value(QStringLiteral("header/currency"), fields.currency).toString();
    return fields;
}

void saveHeaderFields(const HeaderFields& fields) {
    QSettings settings;
    settings.setValue(QStringLiteral("header/author"), fields.author);
    settings.setValue(QStringLiteral("header/country"), fields.country);
    settings.setValue(QStringLiteral("header/currency"), fields.currency);
}

QString emsDatabaseIdentity(const db::ConnectionSettings& settings) {
    QString host = settings.host.trimmed().toLower();
    if (host.isEmpty() || host == QLatin1String("127.0.0.1") || host == QLatin1String("::1"))
        host = QStringLiteral("localhost");
    // A socket, when set, replaces the port and is made absolute, so two relative spellings of one
    // socket agree.
    const QString place = settings.socket.isEmpty() ? QString::number(settings.port)
                                                    : QFileInfo(settings.socket).absoluteFilePath();
    return host + u':' + place + u'/' + settings.database.trimmed();
}

namespace {
// One key per database: its identity percent-encoded, since '/' and '\\' divide QSettings keys.
QString lastExportKey(const db::ConnectionSettings& settings) {
    // The identity localhost:3306/ems, for example, gives the key
    // lastExport/localhost%3A3306%2Fems.
    return QStringLiteral("lastExport/") +
           QString::fromLatin1(QUrl::toPercentEncoding(emsDatabaseIdentity(settings)));
}
} // namespace

QString lastExportFile(const db::ConnectionSettings& settings) {
    return QSettings().value(lastExportKey(settings)).toString();
}

void saveLastExportFile(const db::ConnectionSettings& settings, const QString& fileName) {
    // The file is stored absolute, so the remembered name does not depend on the working directory
    // at the time of export.
    QSettings().setValue(lastExportKey(settings), QFileInfo(fileName).absoluteFilePath());
}

} // namespace vantrel::app
