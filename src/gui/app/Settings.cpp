#include "app/Settings.h"

#include "app/ProtectionFields.h"

#include "exchange/XMLDocument.h"

#include <QSettings>

namespace vantrel::app {

namespace {

// The remembered fields of the connection group: key and member, in one place.
struct Field {
    const char* key;
    QString ems::ConnectionGroup::*member;
};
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
    if (const QString fromEnvironment = environment("VANTREL_ARACHNE_NAMESPACE"); !fromEnvironment.isEmpty())
        return fromEnvironment;
    return QSettings()
        .value(QStringLiteral("arachne/namespace"), QString::fromUtf8(exchange::kDefaultArachneNamespace))
        .toString();
}

void saveArachneNamespace(const QString& uri) {
    QSettings settings;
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

} // namespace vantrel::app
