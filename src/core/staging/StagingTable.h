#pragma once
// An in-memory table of named, typed fields with a current row: the staging tables that hold the Arachne
// records between preparation or import and export, and the fixed code lists.
//
// Rows keep the order in which they were stored; a new row goes in front of the row that was current
// when the insert began. Field names match without regard to letter case. Values are QVariants of the
// field's type; an invalid QVariant is "no value" (reads as 0, empty text or false). Stored rows keep
// them packed by type (RowValues), so a QVariant is made only when one is read. Nothing is stored
// changed: a text longer than the field's width and a Float that is no amount (not finite, or beyond
// ±kMaxAmount) are refused with an Error naming the table and field, unless the table was told to cut long
// texts and report each cut (setCutLongText, for preparation's cleaning). Inserting at the cursor, walking
// and positional access cost O(log n) at most, so a million insert-and-posts stay fast.
//
// Threads: reading by position (storedRow and the ...At functions) from any thread while no one changes the
// table; everything else on the thread of the views that show it (a table built aside: the builder's).

#include "EditableDataset.h"
#include "Keys.h"
#include "ValueForms.h"
#include "store/RowValues.h"

#include <QFlags>
#include <QHash>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vantrel {

struct Row;

enum class FieldType { Text, UnicodeText, Integer, Float, Boolean };

// How the row store keeps a field of that type.
constexpr CellType cellTypeOf(FieldType type) {
    switch (type) {
    case FieldType::Integer:
        return CellType::Integer;
    case FieldType::Float:
        return CellType::Float;
    case FieldType::Boolean:
        return CellType::Boolean;
    case FieldType::Text:
    case FieldType::UnicodeText:
        break;
    }
    return CellType::Text;
}

struct FieldDef {
    QString name;
    FieldType type;
    int width = 0; // characters, for the text types
    // How an integer field reads a text: as a typed element of the document (Integer) or as an identifier
    // held as a number (Id).
    forms::Form integerForm = forms::Form::Integer;
};

class StagingTable : public EditableDataset {
    Q_OBJECT
public:
    enum LocateOption { CaseInsensitive = 0x1, PartialKey = 0x2 };
    Q_DECLARE_FLAGS(LocateOptions, LocateOption)

    StagingTable(const QString& name, std::vector<FieldDef> fields, QObject* parent = nullptr);
    ~StagingTable() override;

    // Open and close (EditableDataset) keep the rows. Every other operation needs an open table and throws
    // Error("<name>: Cannot perform this operation on a closed dataset") otherwise.
    void open();
    // Removes every row (abandoning an insert or edit first); keeps the table open or closed as it was.
    void empty();
    // Replaces this table's rows by those of `source` (same fields), which is left holding this table's
    // former rows; abandons an insert or edit, opens this table and puts it on its first row. Constant
    // time: this is how a preparation or an import built aside replaces the tables in one step. The rows
    // taken are the table's rows as prepared or imported (see isRowEdited).
    void takeRowsFrom(StagingTable& source);
    // Empties a table that no view shows, destroying its rows on a pool thread: a million rows cost the
    // calling thread nothing.
    void discardRowsAside();

    const FieldDef& fieldDef(int field) const { return fields_[static_cast<size_t>(field)]; }

    // When set, a text longer than its field is cut to the width and `report` is told (table, field, the
    // whole text) instead of the value being refused.
    using TextCutReport = std::function<void(const StagingTable&, const FieldDef&, const QString& text)>;
    void setCutLongText(TextCutReport report) { cutLongText_ = std::move(report); }

    // Runs right after insert() has made the new row, before the caller sets its fields.
    void setAfterInsert(std::function<void(StagingTable&)> handler) { afterInsert_ = std::move(handler); }

    // Walking the visible rows (all rows, or those the filter keeps).
    void first();
    void next();
    void prior();
    void last();
    bool eof() const { return eof_; }
    bool bof() const { return bof_; }

    // Typed access to the current row by field name; throws Error for an unknown field.
    QVariant value(const QString& field) const { return value(requireField(field)); }
    bool isNull(const QString& field) const { return !value(field).isValid(); }
    int asInteger(const QString& field) const;
    double asFloat(const QString& field) const;
    bool asBoolean(const QString& field) const;
    QString asString(const QString& field) const;
    // Needs insert or edit state.
    void setValue(const QString& field, const QVariant& v) { setValue(requireField(field), v); }
    // Throws the Error that setting `field` to `v` would throw (a cut reported as for setValue), storing
    // nothing and needing no state: how a count checks what an import would store.
    void validate(int field, const QVariant& v) const { (void)normalised(field, v); }
    // validate() for a text given as UTF-8, which makes no QString when the text surely fits its field.
    void validateText(int field, std::string_view utf8) const;

    // Rows stored as insert(), setValue() and post() store them (each in front of the current row, which it
    // then becomes; each value checked as setValue() checks it), for a table built aside at the cost of
    // checking and packing the values alone; texts may come as UTF-8. A table that a view may show, or that
    // filters, edits or has an after-insert handler, gets its rows through insert(), setValue() and post().
    class Appender {
    public:
        explicit Appender(StagingTable& table);
        void begin();
        void set(int field, const QVariant& v);
        void setText(int field, std::string_view utf8);
        void end();

    private:
        StagingTable& table_;
        bool direct_;
        std::vector<QVariant> strings_; // normalised texts that cells of the row being built view
        std::vector<RowCell> cells_;
    };

    // Reading by position, moving nothing: the stored rows in table order, whatever the filter, the cursor
    // or a row being inserted or edited. Conversions as the as... functions; a field is a field index.
    // Safe to call from another thread while no one changes the table.
    int storedRowCount() const;
    // One stored row, found once and then read field by field: a walk that reads several fields of each
    // row finds each row once. Valid while the table's rows stay as they are; a row out of range reads
    // as no value.
    // The reads that a packed value answers as it is are inline (a check reads every value of every row).
    class StoredRow {
    public:
        bool isNull(int field) const {
            const RowValues* r = packed(field);
            return !r || r->isNull(field);
        }
        QVariant value(int field) const;
        int integer(int field) const {
            if (const auto n = table_.packedInteger(packed(field), field)) return *n;
            return convertedInteger(field);
        }
        double real(int field) const {
            if (const auto d = table_.packedFloat(packed(field), field)) return *d;
            return convertedReal(field);
        }
        bool boolean(int field) const;
        QString string(int field) const;
        // string() in UTF-8: a text field's own bytes, any other value made in `buffer`.
        std::string_view utf8(int field, std::string& buffer) const {
            const RowValues* r = packed(field);
            if (r && table_.cellTypes_[size_t(field)] == CellType::Text)
                return r->isNull(field) ? std::string_view() : r->utf8(field);
            return madeUtf8(field, buffer);
        }

    private:
        friend class StagingTable;
        StoredRow(const StagingTable& table, const RowValues* values) : table_(table), values_(values) {}
        const RowValues* packed(int field) const {
            return values_ && field >= 0 && size_t(field) < table_.fields_.size() ? values_ : nullptr;
        }
        int convertedInteger(int field) const;
        double convertedReal(int field) const;
        std::string_view madeUtf8(int field, std::string& buffer) const;
        const StagingTable& table_;
        const RowValues* values_; // null: a row out of range
    };
    StoredRow storedRow(int row) const;
    // Every stored row in order, found in one pass: storedRow for each would cost O(n log n).
    std::vector<StoredRow> storedRows() const;
    QVariant storedValue(int row, int field) const { return storedRow(row).value(field); }
    int integerAt(int row, int field) const { return storedRow(row).integer(field); }
    double floatAt(int row, int field) const { return storedRow(row).real(field); }
    bool booleanAt(int row, int field) const { return storedRow(row).boolean(field); }
    QString stringAt(int row, int field) const { return storedRow(row).string(field); }
    // The stored rows by the key a filter FIELD='value' compares (keyText; see filterKey), each list in
    // table order: an index of a detail table built in one pass.
    RowsByKey storedRowsByKey(int field) const;
    // The key that a filter FIELD='value' looks for; a key that no stored row has when the value does not
    // convert to the field's type.
    QString filterKey(int field, const QString& value) const;

    // Edits since the rows were prepared or imported (taken by takeRowsFrom), for a grid that tints them,
    // counts them or puts a row back. Rows are model rows. A cell is edited when it (or the buffer, for the
    // row being edited) differs from its value as prepared; every cell of a row added since is. A table
    // whose rows were never taken has no edits.
    bool isCellEdited(int row, int field) const;
    bool isRowEdited(int row) const;
    int editedRowCount() const; // of the stored rows, whatever the filter
    // Puts a stored row back as it was prepared, through the edit machine (views hear of it as of an edit);
    // an edit of that row is abandoned first, any other pending row posted. True when the row now holds
    // its prepared values; false, changing nothing else, for a row added since or one of a table never
    // prepared.
    bool restorePrepared(int row);

    // Finds the first visible row, from the top, whose fields (names separated by ";") equal the values;
    // makes it current and returns true, or leaves the cursor and returns false.
    bool locate(const QString& fields, const QVariantList& values, LocateOptions options = {});

    // A filter of the form FIELD='value' (the grammar of FilterExpression.h: '' in the value stands for a
    // quote) keeps the rows whose field equals the value by key text (Keys.h, filterKey): numerically for
    // number fields. An unknown field or another form throws Error. Walking, counting and locating see only
    // those rows while filtering is on.
    void setFilter(const QString& expression);
    QString filter() const { return filterText_; }
    void setFiltered(bool on);
    bool isFiltered() const { return filtered_; }

    // Dataset; inserting, editing, posting, cancelling, removing and closing are the edit machine's
    // (EditableDataset), over the visible rows.
    QString name() const override { return name_; }
    int fieldCount() const override { return static_cast<int>(fields_.size()); }
    QString fieldName(int field) const override { return fields_[static_cast<size_t>(field)].name; }
    int currentRow() const override;
    void setCurrentRow(int row) override;
    bool removeRows(int row, int count, const QModelIndex& parent = {}) override;
    using EditableDataset::setValue;
    using EditableDataset::value;
    void forEachValue(int field, const std::function<void(int row, const QVariant&)>& visit) const override;

    Qt::ItemFlags flags(const QModelIndex& index) const override;

    struct Impl; // the rows, the cursor, key indexes, the filter and the rows as prepared (StagingRows.h)

private:
    // EditableDataset
    int rowsShown() const override;
    QVariant shownValueAt(int row, int field) const override;
    std::vector<QVariant> shownValuesAt(int row) const override;
    std::vector<QVariant> currentValues() const override;
    QVariant storedCurrentValue(int field) const override;
    bool hasCurrentRow() const override;
    int beginInsert() override;
    void afterInsert() override;
    QVariant normalised(int field, const QVariant& v) const override;
    bool showsPosted(const std::vector<QVariant>& values) const override;
    void storeInserted(int row, const std::vector<QVariant>& values) override;
    void storeEdited(const std::vector<QVariant>& values) override;
    void eraseCurrent() override;
    void closeRows() override;

    void postPending();                           // posts a row being inserted or edited, as any move does
    const Row* shownRow(int row) const;           // of a model row; nullptr for the row being inserted
    void storeAt(int physical, RowValues values); // a new stored row there, then current
    const RowValues* storedCurrent() const;
    // Reads that the packed values answer without a QVariant: an integer of an Integer field, a double of a
    // Float field, the text of a text field. Empty when the field is of another type (the QVariant path
    // converts then).
    std::optional<int> packedInteger(const RowValues* r, int field) const {
        if (!r || fieldDef(field).type != FieldType::Integer) return std::nullopt;
        return r->isNull(field) ? 0 : int(r->integer(field));
    }
    std::optional<double> packedFloat(const RowValues* r, int field) const {
        if (!r || fieldDef(field).type != FieldType::Float) return std::nullopt;
        return r->isNull(field) ? 0.0 : r->real(field);
    }
    std::optional<QString> packedString(const RowValues* r, int field) const;
    void step(int delta);
    void moveTo(int row);

    QString name_;
    std::vector<FieldDef> fields_;
    std::vector<CellType> cellTypes_; // of each field, as the row store keeps it
    std::unique_ptr<Impl> d_;
    std::function<void(StagingTable&)> afterInsert_;
    TextCutReport cutLongText_;
    bool eof_ = true;
    bool bof_ = true;
    bool filtered_ = false;
    QString filterText_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(StagingTable::LocateOptions)

} // namespace vantrel
