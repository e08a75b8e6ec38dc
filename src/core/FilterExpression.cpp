/*
 * Reads a filter with one anchored regular expression: a field name of word characters, "=", and a
 * single-quoted value whose doubled quotes become one quote.
 */
#include "FilterExpression.h"

#include "Error.h"

#include <QRegularExpression>

namespace vantrel {

std::optional<FieldEquals> parseFilterExpression(const QString& dataset, const QString& expression) {
    if (expression.trimmed().isEmpty()) return std::nullopt;
    // Example: " Code = 'O''Brien' " gives field Code and value O'Brien; "Code=''" gives an empty
    // value; "Code=12" throws because it has no quotes.
    static const QRegularExpression form(QStringLiteral(R"(^\s*(\w+)\s*=\s*'((?:[^']|'')*)'\s*$)"));
    const QRegularExpressionMatch m = form.match(expression);
    if (!m.hasMatch())
        throw Error(dataset + QStringLiteral(": Unsupported filter expression: ") + expression);
    return FieldEquals{m.captured(1), m.captured(2).replace(QStringLiteral("''"), QStringLiteral("'"))};
}

} // namespace vantrel
