#pragma once
// Benford's law for the leading digits of amounts, as auditors use it: the observed share of each first
// digit (1-9) or first two digits (10-99) against log10(1 + 1/d), the mean absolute deviation (MAD) of
// the shares, and the conformity band of the usual thresholds (Nigrini): close conformity, acceptable
// conformity, marginally acceptable conformity, nonconformity. Pure arithmetic; no tables are read.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <vector>

namespace vantrel::risk {

enum class DigitTest { First, FirstTwo };

// The smallest amount whose digits are counted: below 10 EUR the first two digits are not defined, and
// small amounts distort the first digit too.
inline constexpr double kBenfordMinimumAmount = 10.0;

// Counts the leading digits of amounts in cents; amounts below kBenfordMinimumAmount are left out.
class DigitCounts {
public:
    void add(std::int64_t cents);
    int amounts() const { return amounts_; }
    const std::array<int, 100>& firstTwo() const { return firstTwo_; } // index 10..99
    const std::array<int, 10>& first() const { return first_; }        // index 1..9

private:
    int amounts_ = 0;
    std::array<int, 10> first_{};
    std::array<int, 100> firstTwo_{};
};

struct Conformity {
    DigitTest test = DigitTest::First;
    int amounts = 0;
    std::vector<int> digits;      // 1..9 or 10..99
    std::vector<double> observed; // share of each digit
    std::vector<double> expected; // Benford's share
    double mad = 0;               // mean absolute deviation
    QString band;                 // "close conformity", ..., "nonconformity"
    QStringList standingOut;      // digits whose share differs beyond chance (z > 1.96), with both shares
    bool nonconforming() const { return band == QLatin1String("nonconformity"); }
};

Conformity conformity(const DigitCounts& counts, DigitTest test);

// The band of a MAD for the test, by the usual thresholds.
QString conformityBand(double mad, DigitTest test);

} // namespace vantrel::risk
