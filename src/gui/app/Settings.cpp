#include "app/Settings.h"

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
// The protection's fields, kept beside the group's texts.
constexpr char kUseTls[] = "emsConnection/useTls", kCaFile[] = "emsConnection/caFile",
               kVerifySystemCas[] = "emsConnection/verifySystemCas",
               kServerPublicKey[] = "emsConnection/serverPublicKey", kTimeout[] = "emsConnection/timeout";

QString environment(const char* name) {
    return qEnvironmentVariable(name);
}

} // namespace

ems::ConnectionGroup loadConnectionGroup() {
    QSettings settings;
    ems::ConnectionGroup group;
    for (const Field& f : kFields)
        group.*f.member = settings.value(QLatin1String(f.key), group.*f.member).toString();
    db::Protection& p = group.protection;
    p.useTls = settings.value(QLatin1String(kUseTls), p.useTls).toBool();
    p.caFile = settings.value(QLatin1String(kCaFile)).toString();
    p.verifyWithSystemCas = settings.value(QLatin1String(kVerifySystemCas), false).toBool();
    p.serverPublicKeyFile = settings.value(QLatin1String(kServerPublicKey)).toString();
    if (const unsigned timeout = settings.value(QLatin1String(kTimeout)).toUInt(); timeout > 0)
        p.timeoutSeconds = timeout;
    group.password = passwordFromEnvironment();
    return group;
}

void saveConnectionGroup(const ems::ConnectionGroup& group) {
    QSettings settings;
    for (const Field& f : kFields)
        settings.setValue(QLatin1String(f.key), group.*f.member);
    const db::Protection& p = group.protection;
    settings.setValue(QLatin1String(kUseTls), p.useTls);
    settings.setValue(QLatin1String(kCaFile), p.caFile);
    settings.setValue(QLatin1String(kVerifySystemCas), p.verifyWithSystemCas);
    settings.setValue(QLatin1String(kServerPublicKey), p.serverPublicKeyFile);
    settings.setValue(QLatin1String(kTimeout), p.timeoutSeconds);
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
