#pragma once
// The staging tables and their fields in plain words: the captions the grids show above their columns and
// the words that name a table's record in a message ("expense", "project"). Said once, for the window and
// for the findings of the check.

#include <QString>

#include <span>

namespace vantrel::captions {

// A field's caption; `localOnly`: the exchange document does not carry the field, it stays in this program.
struct FieldCaption {
    const char* table;
    const char* field;
    const char* caption;
    bool localOnly = false;
};

// The captions by table and field (eMS datasets and staging tables); fields not listed are named by
// their own names.
std::span<const FieldCaption> fieldCaptions();

// The caption of `field` of `table` (exact names), or nullptr when it has none.
const FieldCaption* captionOf(const QString& table, const QString& field);

// The caption of `field` of `table`, or the field's own name when it has none.
QString fieldWords(const QString& table, const QString& field);

// What one row of a staging table is called ("expense", "project partner"); the table's name when unknown.
QString recordNoun(const QString& table);

} // namespace vantrel::captions
