#pragma once
// The one formatter of amounts and decimals as text: the exchange document, the preparation, the check's
// messages, and the grid's cells, sums, footers and summaries (and so its copies, CSV files and prints) all
// write numbers through it, so they agree.
//
// A pattern such as "0.##", "0.00" or "#,##0.00": a point before the decimals, a comma for thousands
// separators, '0' a digit always written, '#' a decimal written when not zero. The point is "." and the
// separator "," whatever the locale (the grid's display puts the user's locale on top: localeNumber).
// Rounding is half away from zero; a value that rounds to zero has no minus sign.

#include <QString>
#include <QVariant>

#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

class DecimalFormat {
public:
    explicit DecimalFormat(const QString& pattern = QStringLiteral("0.##"));

    // The decimals kept for exact amounts (scaled), at most 9.
    int decimals() const { return scale_; }

    // A double as written in documents: taken to 18 significant digits, then rounded to the pattern's
    // decimals.
    QString format(double value) const;
    // The same text, ASCII, in `buffer`; the view is valid until the buffer changes. Allocates nothing once
    // the buffer has grown: how a writer formats a million amounts.
    std::string_view format(double value, std::string& buffer) const;

    // Exact amounts, held as integers scaled by 10^decimals() so that adding them is exact: the value
    // rounded to the decimals from its shortest decimal text (what the user typed or sees), scaled; nothing
    // for no value, empty text or text that is not a number.
    std::optional<qint64> scaled(const QVariant& value) const;
    QString format(qint64 scaled) const;

private:
    // The one layout: integer and fraction digits (the fraction already rounded to maxDecimals_) with the
    // pattern's zeros, separators and sign.
    void layout(bool negative, std::string_view integer, std::string_view fraction, std::string& out) const;

    int minIntegers_ = 1;
    int minDecimals_ = 0;
    int maxDecimals_ = 2;
    int scale_ = 2;
    bool thousands_ = false;
};

// The plain form in which amounts are written ("-1234.5": an optional minus, digits, at most one point
// between digits), read as the correctly rounded double; nothing for any other text (spaces included),
// which the caller's general parser then judges.
std::optional<double> plainDecimal(QStringView text);
std::optional<double> plainDecimal(std::string_view utf8);
// Whether a text is in that plain form, without reading its value.
bool isPlainDecimal(QStringView text);
bool isPlainDecimal(std::string_view utf8);

} // namespace vantrel
