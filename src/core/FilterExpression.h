#pragma once
// The one grammar of a dataset filter: FIELD='value', the field's name, "=", and the value in single quotes,
// where a doubled quote '' stands for one quote in the value. Spaces around the parts are free. Staging
// tables and eMS datasets read their filters with it; what "equal" means is the key text (Keys.h).

#include <QString>

#include <optional>

namespace vantrel {

struct FieldEquals {
    QString field; // as written; the dataset finds it without regard to letter case
    QString value; // with each '' read as '
};

// Nothing for an empty or blank expression (no filter). Any other form throws
// Error("<dataset>: Unsupported filter expression: <expression>").
std::optional<FieldEquals> parseFilterExpression(const QString& dataset, const QString& expression);

} // namespace vantrel
