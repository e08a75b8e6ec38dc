// Cleaning identifiers and names, and writing amounts with a point whatever the locale.

#include "prepare/Normalise.h"

#include <QLocale>

#include <clocale>
#include <cstdint>

#include <gtest/gtest.h>

using namespace vantrel;

TEST(Normalise, CleanAllChars) {
    struct Case {
        QString text, list, expected;
    } cases[] = {
        {u"HU 1234/56|78"_qs, kVatCharacters, u"HU12345678"_qs},
        {u"A&B\\C"_qs, kVatCharacters, u"ABC"_qs},
        {u"HU 1234-5678/9"_qs, kVatCharacters, u"HU1234-56789"_qs},
        {u""_qs, kVatCharacters, u""_qs},
        {u"HU 12"_qs, u""_qs, u"HU 12"_qs},
        {u"Abcabc"_qs, u"b"_qs, u"Acac"_qs},
        {u"Abcabc"_qs, u"B"_qs, u"Acac"_qs},
        {u"ŠšŠ x"_qs, u"š"_qs, u" x"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanAllChars(c.text, c.list), c.expected) << c.text.toStdString();
}

TEST(Normalise, CleanStringTrimsSpacesAtBothEndsOnly) {
    struct Case {
        QString text, expected;
    } cases[] = {
        {u" Novak"_qs, u"Novak"_qs},
        {u"Novak "_qs, u"Novak"_qs},
        {u"Novak   "_qs, u"Novak"_qs},
        {u"  Novak"_qs, u"Novak"_qs},
        {u"Li Y"_qs, u"Li Y"_qs},
        {u"A B"_qs, u"A B"_qs},
        {u"Ann  Lee"_qs, u"Ann  Lee"_qs},
        {u" "_qs, u""_qs},
        {u"  "_qs, u""_qs},
        {u"A"_qs, u"A"_qs},
        {u""_qs, u""_qs},
        {u"\tTab\t"_qs, u"\tTab\t"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CleanString(c.text), c.expected) << '"' << c.text.toStdString() << '"';
}

TEST(Normalise, FloatToStrWithDecimalPointIgnoresTheLocale) {
    // A comma-decimal locale for Qt and, where the machine has one, for the C library.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    std::setlocale(LC_ALL, "de_DE.UTF-8");
    struct Case {
        double value;
        QString pattern, expected;
    } cases[] = {
        {1234.5, u"0.##"_qs, u"1234.5"_qs},
        {1000, u"0.##"_qs, u"1000"_qs},
        {12.3456, u"0.##"_qs, u"12.35"_qs},
        {0.125, u"0.##"_qs, u"0.13"_qs},
        {0, u"0.##"_qs, u"0"_qs},
        {-7.1, u"0.##"_qs, u"-7.1"_qs},
        {-0.001, u"0.##"_qs, u"0"_qs},
        {1234567.891, u"0.##"_qs, u"1234567.89"_qs},
        {12.5, u"0.##"_qs, u"12.5"_qs},
        {12000, u"0.##"_qs, u"12000"_qs},
        {0.005, u"0.##"_qs, u"0.01"_qs},
        {-0.005, u"0.##"_qs, u"-0.01"_qs},
        {1.005, u"0.##"_qs, u"1"_qs}, // 1.00499999999999989... in binary
        {9.999, u"0.##"_qs, u"10"_qs},
        {0.5, u"0"_qs, u"1"_qs},
        {1234567.5, u"#,##0.00"_qs, u"1,234,567.50"_qs},
        {1e20, u"0.##"_qs, u"100000000000000000000"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FloatToStrWithDecimalPoint(c.value, c.pattern), c.expected)
            << c.value << " " << c.pattern.toStdString();

    // Amounts of whole cents, the usual ones, and of tenths of a cent, from one digit to thirteen, either
    // sign: each is written as the decimal number it is nearest to, on both sides of the size up to which
    // such amounts are written from their scaled integer.
    std::uint64_t state = 12345;
    const auto next = [&state] { return state = state * 6364136223846793005u + 1442695040888963407u; };
    for (int i = 0; i < 20000; ++i) {
        const int digits = 1 + int(next() >> 60) % 13;
        const int decimals = i % 2 == 0 ? 2 : 3;
        std::uint64_t n = next() >> 11;
        std::uint64_t limit = 1;
        for (int d = 0; d < digits; ++d)
            limit *= 10;
        n %= limit;
        const bool negative = (next() >> 63) != 0 && n != 0;
        const double value = (negative ? -1.0 : 1.0) * double(n) / (decimals == 2 ? 100.0 : 1000.0);
        QString expected = QString::number(n).rightJustified(decimals + 1, u'0');
        expected.insert(expected.size() - decimals, u'.');
        if (negative) expected.prepend(u'-');
        ASSERT_EQ(FloatToStrWithDecimalPoint(value, decimals == 2 ? u"0.00"_qs : u"0.000"_qs), expected) << n;
    }
    std::setlocale(LC_ALL, "C");
    QLocale::setDefault(QLocale::c());
}
