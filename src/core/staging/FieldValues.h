#pragma once
// How a staging field's stored value reads as another type (the as... functions of a table and of its
// stored rows), and the words of a value that does not convert. How a value is checked and made the
// field's type before it is stored is StagingTable::normalised (FieldValues.cpp). Internal to the staging
// tables.

#include "staging/StagingTable.h"

#include <QString>
#include <QVariant>

namespace vantrel::staging {

inline bool isText(FieldType t) {
    return t == FieldType::Text || t == FieldType::UnicodeText;
}

// "'<text>' is not a valid <type> value".
QString conversionError(const QString& text, FieldType t);

// A stored value of a field of `type` read as an integer, a double, a boolean or a text; no value reads as
// 0, false or empty text. A text that does not convert throws Error.
int integerOf(const QVariant& v, FieldType type);
double floatOf(const QVariant& v, FieldType type);
bool booleanOf(const QVariant& v, FieldType type);
QString stringOf(const QVariant& v, FieldType type);

} // namespace vantrel::staging
