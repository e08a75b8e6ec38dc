/*
 * Checks the header fields an export writes and turns what is wrong into messages for the user.
 * The country and currency checks each look a code up in a set built once, on first use, from a
 * space-separated list. Lookups are exact and case-sensitive, so "hu" or " HU" fails.
 * headerWarnings runs the three checks and returns one two-line message for each field that fails.
 */
#include "prepare/HeaderCheck.h"

#include <QObject>
#include <QSet>

namespace vantrel {

namespace {

// Splitting on single spaces while skipping empty parts lets the concatenated literals carry stray
// or doubled spaces without adding an empty code. A repeated code collapses into one set entry.
QSet<QString> codes(const char* list) {
    QSet<QString> set;
    for (const QString& code : QString::fromLatin1(list).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        set.insert(code);
    return set;
}

} // namespace

bool isIsoCountryCode(const QString& code) {
    // As a function-local static, the set is built on the first call only, and C++ makes that
    // first initialisation thread-safe.
    static const QSet<QString> assigned = codes("AD AE AF AG AI AL AM AO AQ AR AS AT AU AW AX AZ BA BB BD BE "
                                                "BF BG BH BI BJ BL BM BN BO BQ BR BS BT BV "
                                                "BW BY BZ CA CC CD CF CG CH CI CK CL CM CN CO CR CU CV CW CX "
                                                "CY CZ DE DJ DK DM DO DZ EC EE EG EH ER ES "
                                                "ET FI FJ FK FM FO FR GA GB GD GE GF GG GH GI GL GM GN GP GQ "
                                                "GR GS GT GU GW GY HK HM HN HR HT HU ID IE "
                                                "IL IM IN IO IQ IR IS IT JE JM JO JP KE KG KH KI KM KN KP KR "
                                                "KW KY KZ LA LB LC LI LK LR LS LT LU LV LY "
                                                "MA MC MD ME MF MG MH MK ML MM MN MO MP MQ MR MS MT MU MV MW "
                                                "MX MY MZ NA NC NE NF NG NI NL NO NP NR NU "
                                                "NZ OM PA PE PF PG PH PK PL PM PN PR PS PT PW PY QA RE RO RS "
                                                "RU RW SA SB SC SD SE SG SH SI SJ SK SL SM "
                                                "SN SO SR SS ST SV SX SY SZ TC TD TF TG TH TJ TK TL TM TN TO "
                                                "TR TT TV TW TZ UA UG UM US UY UZ VA VC VE "
                                                "VG VI VN VU WF WS YE YT ZA ZM ZW");
    return assigned.contains(code);
}

bool isMemberStateCode(const QString& code) {
    // EL and UK are absent from the ISO set, so they must be accepted before the lookup. GR and GB
    // are in it and must be refused. For example, "EL" gives true, "GR" gives false, and "HU"
    // passes through to the ISO lookup and gives true.
    if (code == u"EL" || code == u"UK") return true;
    return code != u"GR" && code != u"GB" && isIsoCountryCode(code);
}

bool isIsoCurrencyCode(const QString& code) {
    static const QSet<QString> active = codes(
        "AED AFN ALL AMD ANG AOA ARS AUD AWG AZN BAM BBD BDT BGN BHD BIF BMD BND BOB BOV BRL BSD BTN BWP BYN "
        "BZD CAD CDF CHE CHF CHW CLF CLP CNY COP COU CRC CUC CUP CVE CZK DJF DKK DOP DZD EGP ERN ETB EUR FJD "
        "FKP GBP GEL GHS GIP GMD GNF GTQ GYD HKD HNL HTG HUF IDR ILS INR IQD IRR ISK JMD JOD JPY KES KGS KHR "
        "KMF KPW KRW KWD KYD KZT LAK LBP LKR LRD LSL LYD MAD MDL MGA MKD MMK MNT MOP MRU MUR MVR MWK MXN MXV "
        "MYR MZN NAD NGN NIO NOK NPR NZD OMR PAB PEN PGK PHP PKR PLN PYG QAR RON RSD RUB RWF SAR SBD SCR SDG "
        "SEK SGD SHP SLE SLL SOS SRD SSP STN SVC SYP SZL THB TJS TMT TND TOP TRY TTD TWD TZS UAH UGX USD USN "
        "UYI UYU UYW UZS VED VES VND VUV WST XAF XAG XAU XBA XBB XBC XBD XCD XCG XDR XOF XPD XPF XPT XSU XTS "
        "XUA XXX YER ZAR ZMW ZWG ZWL");
    return active.contains(code);
}

QStringList headerWarnings(const QString& author, const QString& country, const QString& currency) {
    QStringList warnings;
    // Trimming makes a whitespace-only author count as empty.
    if (author.trimmed().isEmpty())
        warnings.append(QObject::tr("The author e-mail is empty.\nThe file's Author will be empty: type the "
                                    "author's e-mail in \"Author e-mail:\" above the tables."));
    // The else-if gives the country at most one warning. Only an empty check trims, so " HU" gets
    // the invalid-code message, not the empty one.
    if (country.trimmed().isEmpty())
        warnings.append(
            QObject::tr("The country code is empty.\nThe file's MemberState will be empty: type "
                        "the two-letter code of the country, for example HU, in \"Country code\"."));
    else if (!isMemberStateCode(country))
        warnings.append(
            QObject::tr("The country code \"%1\" is not a country code as the EU writes them.\nUse "
                        "the two capital letters of the country, for example HU or AT, and EL for "
                        "Greece, UK for the United Kingdom.")
                .arg(country));
    // There is no separate empty case for currency: an empty value fails the lookup and gets this
    // message with empty quotes.
    if (!isIsoCurrencyCode(currency))
        warnings.append(QObject::tr("The currency \"%1\" is not an ISO 4217 code.\nUse the three capital "
                                    "letters of the currency, for example EUR.")
                            .arg(currency));
    // Warnings come in field order (author, country, currency), and the list is empty when all
    // three pass.
    return warnings;
}

} // namespace vantrel
