#pragma once
// Checks of the header fields an export writes (author e-mail, country, currency): what would make the
// exchange document wrong without a word. Each warning is a message for the user: what is wrong on the
// first line, what to do on the second.

#include <QString>
#include <QStringList>

namespace vantrel {

// An officially assigned ISO 3166-1 alpha-2 code, in capitals ("HU").
bool isIsoCountryCode(const QString& code);
// A country code as the EU writes them: an ISO 3166-1 alpha-2 code, but EL for Greece and UK for the United
// Kingdom (not GR and GB).
bool isMemberStateCode(const QString& code);
// An active ISO 4217 currency code, in capitals ("EUR").
bool isIsoCurrencyCode(const QString& code);

// Empty author or country, a country that is no code as the EU writes them, a currency that is no ISO 4217
// code; none when all is well.
QStringList headerWarnings(const QString& author, const QString& country, const QString& currency);

} // namespace vantrel
