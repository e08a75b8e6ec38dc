// The header fields an export writes: ISO codes and the warnings before an export.

#include "prepare/HeaderCheck.h"

#include <gtest/gtest.h>

using namespace vantrel;

// isMemberStateCode follows the EU spelling: it accepts EL and UK, which the ISO check below
// rejects, and rejects GR and GB, which ISO accepts. Both checks are case sensitive, so "hu" fails
// each.
TEST(HeaderCheck, IsoCodes) {
    for (const char* code : {"HU", "AT", "EL", "UK"})
        EXPECT_TRUE(isMemberStateCode(QLatin1String(code))) << code;
    for (const char* code : {"GR", "GB", "EU", "hu", "YU"})
        EXPECT_FALSE(isMemberStateCode(QLatin1String(code))) << code;
    for (const char* code : {"HU", "AT", "DE", "GR", "GB", "AX", "ZW"})
        EXPECT_TRUE(isIsoCountryCode(QLatin1String(code))) << code;
    // EU shorthands, lower case, lengths and retired codes are no ISO 3166-1 alpha-2 codes.
    for (const char* code : {"EL", "UK", "EU", "hu", "H", "HUN", "", "YU", "CS"})
        EXPECT_FALSE(isIsoCountryCode(QLatin1String(code))) << code;
    for (const char* code : {"EUR", "HUF", "CHF", "USD", "XDR"})
        EXPECT_TRUE(isIsoCurrencyCode(QLatin1String(code))) << code;
    // Lower case, wrong lengths and the codes DEM, HRK and ECU are all rejected.
    for (const char* code : {"eur", "EU", "EURO", "", "DEM", "HRK", "ECU"})
        EXPECT_FALSE(isIsoCurrencyCode(QLatin1String(code))) << code;
}

TEST(HeaderCheck, Warnings) {
    EXPECT_TRUE(headerWarnings(u"ma@example.org"_qs, u"HU"_qs, u"EUR"_qs).isEmpty());
    // Three faults at once give three warnings in the order author, country, currency. An author
    // of spaces only counts as empty, like the null country. Only the first line of each warning,
    // up to its newline, is compared.
    const QStringList all = headerWarnings(u"  "_qs, QString(), u"EURO"_qs);
    ASSERT_EQ(all.size(), 3);
    EXPECT_TRUE(all[0].startsWith(u"The author e-mail is empty.\n"_qs));
    EXPECT_TRUE(all[1].startsWith(u"The country code is empty.\n"_qs));
    EXPECT_TRUE(all[2].startsWith(u"The currency \"EURO\" is not an ISO 4217 code.\n"_qs));
    // The EU writes Greece EL and the United Kingdom UK.
    for (const char* code : {"EL", "UK", "HU"})
        EXPECT_TRUE(headerWarnings(u"a@b.c"_qs, QLatin1String(code), u"EUR"_qs).isEmpty()) << code;
    // GR, GB and XX each give exactly one warning, and that warning quotes the code it refused.
    for (const char* code : {"GR", "GB", "XX"}) {
        const QStringList country = headerWarnings(u"a@b.c"_qs, QLatin1String(code), u"EUR"_qs);
        ASSERT_EQ(country.size(), 1);
        EXPECT_TRUE(country[0].startsWith(u"The country code \""_qs + QLatin1String(code) +
                                          u"\" is not a country code as the EU writes them.\n"_qs));
    }
}
