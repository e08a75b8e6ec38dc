// The key text of every value type, the one form in which filters, links, lookups and indexes compare
// values: a table of values and the text each gives.

#include "Keys.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>

using namespace vantrel;

TEST(Keys, EveryValueTypeHasOneKeyText) {
    const struct {
        const char* what;
        QVariant value;
        QString key;
    } cases[] = {
        {"no value", QVariant(), QString()},
        {"a null text", QVariant(QString()), QString()},
        {"an empty text", QVariant(u""_qs), u""_qs},
        {"a text, as it is", QVariant(u" Ärvíztűrő 12 "_qs), u" Ärvíztűrő 12 "_qs},
        {"an integer", QVariant(12), u"12"_qs},
        {"a negative integer", QVariant(-7), u"-7"_qs},
        {"a 64-bit integer", QVariant(qlonglong(9007199254740993)), u"9007199254740993"_qs},
        {"a whole float reads as the integer", QVariant(12.0), u"12"_qs},
        {"a float, shortest", QVariant(0.1), u"0.1"_qs},
        {"a float, no exponent", QVariant(1e20), u"100000000000000000000"_qs},
        {"a small float, no exponent", QVariant(1.5e-7), u"0.00000015"_qs},
        {"minus zero as zero", QVariant(-0.0), u"0"_qs},
        {"true", QVariant(true), u"True"_qs},
        {"false", QVariant(false), u"False"_qs},
        {"a date", QVariant(QDate(2024, 2, 29)), u"2024-02-29"_qs},
        {"a date-time", QVariant(QDateTime(QDate(2019, 1, 2), QTime(3, 4, 5))), u"2019-01-02 03:04:05"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(keyText(c.value), c.key);
        EXPECT_EQ(keyText(c.value).isNull(), c.key.isNull());
    }
    // The text "12" and the numbers 12 and 12.0 find each other.
    EXPECT_EQ(keyText(QVariant(u"12"_qs)), keyText(QVariant(12.0)));
}

// A floating number's key text in UTF-8 is the same text, and the shortest that reads back as the number:
// over random bit patterns of every magnitude and over amounts in cents, of either sign, up to and past the
// size whose digits are written straight from the cents.
TEST(Keys, AFloatingNumbersKeyTextReadsBackAsTheNumber) {
    std::mt19937_64 random(20261214);
    std::string buffer;
    const auto cents = [&](std::int64_t most) {
        return double(std::int64_t(random() % std::uint64_t(2 * most + 1)) - most) / 100;
    };
    for (int i = 0; i < 400000; ++i) {
        const double d = i % 2   ? std::bit_cast<double>(random())
                         : i % 4 ? cents(200000000000)
                         : i % 8 ? cents(100000000000)
                                 : cents(std::int64_t(2e15));
        if (!std::isfinite(d)) continue;
        const std::string_view text = keyText(d, buffer);
        ASSERT_EQ(QString::fromLatin1(text.data(), qsizetype(text.size())), keyText(QVariant(d))) << d;
        ASSERT_EQ(QString::fromLatin1(text.data(), qsizetype(text.size())),
                  QString::number(d + 0.0, 'f', QLocale::FloatingPointShortest))
            << d;
        ASSERT_EQ(std::strtod(std::string(text).c_str(), nullptr), d + 0.0) << text;
    }
}
