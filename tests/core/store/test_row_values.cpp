// The row store: every type a table declares comes back from its packed row as it was stored, "no value"
// stays apart from every value, and a row may have any number of fields.

#include "store/RowValues.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

struct Case {
    CellType type;
    QVariant stored;
    QVariant read; // what the store gives back
};

std::vector<Case> cases() {
    const QDate day(2026, 12, 13);
    return {
        {CellType::Integer, 42, 42},
        {CellType::Integer, -7, -7},
        {CellType::LargeInt, qint64(9'007'199'254'740'993), qint64(9'007'199'254'740'993)},
        {CellType::LargeInt, std::numeric_limits<qint64>::min() + 1, std::numeric_limits<qint64>::min() + 1},
        {CellType::Float, 1234.5678, 1234.5678},
        {CellType::Float, -0.01, -0.01},
        {CellType::Boolean, true, true},
        {CellType::Boolean, false, false},
        {CellType::Date, day, day},
        {CellType::Date, QDate(1000, 1, 1), QDate(1000, 1, 1)},
        {CellType::Date, QDate(), QDate()}, // a zero date of the database: a value, not "no value"
        {CellType::DateTime, QDateTime(day, QTime(23, 59, 58, 999)), QDateTime(day, QTime(23, 59, 58, 999))},
        {CellType::DateTime, QDateTime(day, QTime(0, 0)), QDateTime(day, QTime(0, 0))},
        {CellType::DateTime, QDateTime(), QDateTime()},
        {CellType::Text, u"plain"_qs, u"plain"_qs},
        {CellType::Text, u""_qs, u""_qs},
        {CellType::Text, u"Győr – Bratislava 𝄞"_qs, u"Győr – Bratislava 𝄞"_qs},
        {CellType::Text, 17, u"17"_qs}, // a value that is no string is stored as its text
        {CellType::Integer, QVariant(), QVariant()},
        {CellType::Text, QVariant(), QVariant()},
        {CellType::Date, QVariant(), QVariant()},
    };
}

} // namespace

TEST(RowValues, EveryTypeComesBackAsItWasStoredAndNoValueStaysApart) {
    const std::vector<Case> all = cases();
    std::vector<CellType> types;
    std::vector<QVariant> values;
    for (const Case& c : all) {
        types.push_back(c.type);
        values.push_back(c.stored);
    }
    const RowValues row(types, values);
    for (size_t f = 0; f < all.size(); ++f) {
        SCOPED_TRACE(f);
        const int field = int(f);
        EXPECT_EQ(row.isNull(field), !all[f].stored.isValid());
        const QVariant read = row.value(all[f].type, field);
        EXPECT_EQ(read.isValid(), all[f].read.isValid());
        EXPECT_EQ(read.typeId(), all[f].read.typeId());
        EXPECT_EQ(read, all[f].read);
    }
    EXPECT_EQ(row.unpack(types).size(), all.size());
    EXPECT_EQ(row.utf8(16), std::string_view("Győr – Bratislava 𝄞"));
}

TEST(RowValues, ARowHoldsAnyNumberOfFields) {
    // Around and beyond a byte and a word of "no value" bits.
    for (const int count : {1, 8, 9, 63, 64, 65, 130}) {
        SCOPED_TRACE(count);
        std::vector<CellType> types;
        std::vector<QVariant> values;
        for (int f = 0; f < count; ++f) {
            types.push_back(f % 2 ? CellType::Text : CellType::LargeInt);
            values.push_back(f % 3 == 0 ? QVariant()
                             : f % 2    ? QVariant(QString::number(f))
                                        : QVariant(qint64(f)));
        }
        const RowValues row(types, values);
        for (int f = 0; f < count; ++f) {
            EXPECT_EQ(row.isNull(f), f % 3 == 0) << f;
            if (f % 3 == 0) continue;
            EXPECT_EQ(row.value(types[size_t(f)], f).toString(), QString::number(f)) << f;
        }
    }
}

TEST(RowValues, ARowWithoutValuesReadsAsNoValue) {
    const RowValues empty;
    EXPECT_TRUE(empty.isNull(0));
    EXPECT_FALSE(empty.value(CellType::Text, 3).isValid());
}
