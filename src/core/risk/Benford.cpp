/*
 * Counts the leading digits of amounts given in cents and measures how far their shares stray from
 * Benford's expected shares. DigitCounts::add cuts each amount to its first two digits and tallies
 * both those and the first digit. conformity then walks digits 1–9 or 10–99, records each observed
 * and expected share, and sums the absolute gaps into the MAD. It lists the digits whose
 * z-statistic passes 1.96 and hands the MAD to conformityBand for its band.
 */
#include "risk/Benford.h"

#include <cmath>

namespace vantrel::risk {

void DigitCounts::add(std::int64_t cents) {
    // The bound is 1000 cents, so negative, zero and sub-10 EUR amounts never reach the counters,
    // and the loop below always ends with a value in 10..99.
    if (cents < static_cast<std::int64_t>(kBenfordMinimumAmount * 100)) return;
    // The first two digits of the amount are those of its cents: 1000 cents and more have four digits.
    while (cents >= 100)
        cents /= 10;
    ++amounts_;
    // For example, 123456 cents is divided down to 12, counted under 12 here and under 1 in the
    // first-digit array.
    ++firstTwo_[static_cast<size_t>(cents)];
    ++first_[static_cast<size_t>(cents / 10)];
}

namespace {

struct Thresholds {
    double close, acceptable, marginal;
};
Thresholds thresholds(DigitTest test) {
    // The three bounds rise in order and conformityBand tests them from the tightest, so each is
    // an inclusive upper edge of its band.
    return test == DigitTest::First ? Thresholds{0.006, 0.012, 0.015} : Thresholds{0.0012, 0.0018, 0.0022};
}

} // namespace

QString conformityBand(double mad, DigitTest test) {
    const Thresholds t = thresholds(test);
    // A MAD exactly on a bound falls in the tighter band: 0.012 on the first-digit test is
    // acceptable conformity, not marginal.
    if (mad <= t.close) return QStringLiteral("close conformity");
    if (mad <= t.acceptable) return QStringLiteral("acceptable conformity");
    if (mad <= t.marginal) return QStringLiteral("marginally acceptable conformity");
    return QStringLiteral("nonconformity");
}

Conformity conformity(const DigitCounts& counts, DigitTest test) {
    Conformity c;
    c.test = test;
    c.amounts = counts.amounts();
    const int from = test == DigitTest::First ? 1 : 10, to = test == DigitTest::First ? 9 : 99;
    // A double, so that count / n divides in floating point rather than as integers.
    const double n = counts.amounts();
    double deviation = 0;
    for (int d = from; d <= to; ++d) {
        const int count = test == DigitTest::First ? counts.first()[static_cast<size_t>(d)]
                                                   : counts.firstTwo()[static_cast<size_t>(d)];
        // The expected share of 1 is log10(2), about 0.301. With no amounts every observed share
        // is 0, and the z-test below is skipped.
        const double p = std::log10(1.0 + 1.0 / d), share = n > 0 ? count / n : 0.0;
        c.digits.push_back(d);
        c.expected.push_back(p);
        c.observed.push_back(share);
        deviation += std::abs(share - p);
        if (n > 0) {
            // The z-statistic with the continuity correction.
            const double z = (std::abs(share - p) - 1.0 / (2 * n)) / std::sqrt(p * (1 - p) / n);
            // The correction 1/(2n) is subtracted from the gap, so a small gap can give a negative
            // z; such a digit is never listed.
            if (z > 1.96)
                c.standingOut << QStringLiteral("%1 (%2% against %3%)")
                                     .arg(d)
                                     .arg(share * 100, 0, 'f', 1)
                                     .arg(p * 100, 0, 'f', 1);
        }
    }
    // Divides by 9 or 90 whatever the count. With no amounts the deviations sum to the expected
    // shares, which add up to 1, so the MAD is 1/9 or 1/90 and both land in nonconformity.
    c.mad = deviation / (to - from + 1);
    c.band = conformityBand(c.mad, test);
    return c;
}

} // namespace vantrel::risk
