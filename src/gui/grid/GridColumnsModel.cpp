/*
 * A table model showing a dataset through declared columns, each mapped to one dataset field, with
 * this model's rows matching the dataset's rows one to one. Reads take valueAt and turn it into
 * text per role: an amount format, a lookup's shown text, or meaning words. Editor writes are
 * parsed by the column's input kind, then applied through the dataset's current row, edit and
 * setValue. The dataset's row, reset and data signals are relayed as this model's own. Reorderings
 * remap persistent indexes so they stay on the same record. Lookup columns own a LookupIndex: a
 * changed index repaints its whole column once, deferred, and changed keys repaint only the rows
 * showing them.
 */
#include "grid/GridColumnsModel.h"

#include <QFont>

#include "Dataset.h"
#include "Error.h"
#include "grid/GridValues.h"
#include "grid/LookupIndex.h"
#include "prepare/Catalogue.h"
#include "staging/StagingTable.h"

#include <QTimer>

#include <utility>

namespace vantrel::grid {

namespace {

// What the exchange document holds in a text field of a staging table: a date, an amount, or a text.
ColumnInput textInputOf(const QString& table, const QString& field) {
    using catalogue::Meaning;
    // Null when the catalogue has no declaration for the field, in which case the field counts as
    // plain text.
    const catalogue::FieldDecl* f = catalogue::fieldOfStaging(table.toStdString(), field.toStdString());
    if (f && (f->meaning == Meaning::Date || f->meaning == Meaning::HeaderDate)) return ColumnInput::Date;
    if (f && f->meaning == Meaning::AmountText) return ColumnInput::Amount;
    return ColumnInput::Text;
}

// Only the amount flag decides for a dataset that is not a staging table. For a staging table, the
// stored type decides integer, float and boolean fields. Text fields fall back to the catalogue's
// meaning, and the amount flag can only turn plain text into an amount. For example, a text field
// declared as a date stays Date even when amount is set.
ColumnInput inputOf(const Dataset& dataset, int field, bool amount) {
    const auto* table = qobject_cast<const StagingTable*>(&dataset);
    if (!table) return amount ? ColumnInput::Amount : ColumnInput::Text;
    switch (table->fieldDef(field).type) {
    case FieldType::Integer:
        return ColumnInput::Integer;
    case FieldType::Float:
        return ColumnInput::Amount;
    case FieldType::Boolean:
        return ColumnInput::Text;
    case FieldType::Text:
    case FieldType::UnicodeText:
        break;
    }
    const ColumnInput declared = textInputOf(table->name(), table->fieldName(field));
    return declared == ColumnInput::Text && amount ? ColumnInput::Amount : declared;
}

} // namespace

GridColumnsModel::GridColumnsModel(Dataset* dataset, const std::vector<GridColumn>& columns, bool readOnly,
                                   QObject* parent)
    : QAbstractTableModel(parent), dataset_(dataset), staging_(qobject_cast<const StagingTable*>(dataset)),
      readOnly_(readOnly || dataset->isReadOnly()) {
    // With no declared columns, every dataset field becomes a column in field order, captioned
    // with its name, and the loop below adds nothing.
    if (columns.empty())
        for (int f = 0; f < dataset_->fieldCount(); ++f)
            columns_.push_back({f, dataset_->fieldName(f), QString(), false, 0, nullptr, false,
                                inputOf(*dataset_, f, false), nullptr});
    for (const GridColumn& c : columns) {
        // The caption falls back to the field name. A lookup column is never treated as an amount,
        // and its input stays Text.
        Column col{dataset_->requireField(c.field),
                   c.caption.isEmpty() ? c.field : c.caption,
                   c.tooltip,
                   c.localOnly,
                   c.width,
                   nullptr,
                   c.amount && !c.lookup,
                   ColumnInput::Text,
                   c.meaning};
        if (!c.lookup) col.input = inputOf(*dataset_, col.field, c.amount);
        if (c.lookup) {
            col.lookup = new LookupIndex(*c.lookup, this);
            // This is the position the column takes at the push_back below, so the lambdas refer
            // to the right column.
            const int column = static_cast<int>(columns_.size());
            connect(col.lookup, &LookupIndex::changed, this, [this, column] { lookupChanged(column); });
            connect(col.lookup, &LookupIndex::keysChanged, this,
                    [this, column](const QSet<QString>& keys) { rowsShowingKeysChanged(column, keys); });
        }
        columns_.push_back(col);
    }
    // One cached flags entry per column, where an empty value means "not known yet".
    knownFlags_.resize(columns_.size());

    // Rows map one to one, so the dataset's ranges pass through unchanged.
    connect(dataset_, &Dataset::rowsAboutToBeInserted, this,
            [this](const QModelIndex&, int first, int last) { beginInsertRows({}, first, last); });
    connect(dataset_, &Dataset::rowsInserted, this, [this] { endInsertRows(); });
    connect(dataset_, &Dataset::rowsAboutToBeRemoved, this,
            [this](const QModelIndex&, int first, int last) { beginRemoveRows({}, first, last); });
    connect(dataset_, &Dataset::rowsRemoved, this, [this] { endRemoveRows(); });
    connect(dataset_, &Dataset::modelAboutToBeReset, this, [this] { beginResetModel(); });
    connect(dataset_, &Dataset::modelReset, this, [this] {
        lookupsChanged_.clear(); // every row is new to the views
        endResetModel();
    });
    connect(dataset_, &Dataset::layoutAboutToBeChanged, this, &GridColumnsModel::beginLayoutChange);
    connect(dataset_, &Dataset::layoutChanged, this, &GridColumnsModel::endLayoutChange);
    // Moves are handled as layout changes: persistent indexes are remapped instead of moves being
    // forwarded.
    connect(dataset_, &Dataset::rowsAboutToBeMoved, this, &GridColumnsModel::beginLayoutChange);
    connect(dataset_, &Dataset::rowsMoved, this, &GridColumnsModel::endLayoutChange);
    connect(dataset_, &Dataset::dataChanged, this, &GridColumnsModel::forwardDataChanged);
}

GridColumnsModel::~GridColumnsModel() = default;

// A list is mostly reset as one of several tables replaced together (a preparation, an import), and this
// model's own reset often follows at once and makes the signal moot: it goes out once control returns to
// the event loop, if still needed. Texts read meanwhile already come from the rebuilt index.
void GridColumnsModel::lookupChanged(int column) {
    // Only the first change since the last flush starts the timer, and later ones just join the
    // set. For example, changes to columns 2 and 5 before control returns to the event loop give
    // one timer and two column-wide signals.
    if (lookupsChanged_.isEmpty())
        QTimer::singleShot(0, this, [this] {
            const QSet<int> columns = std::exchange(lookupsChanged_, {});
            // With no rows there is nothing to repaint, and index(rowCount() - 1, c) would not be
            // valid.
            if (rowCount() > 0)
                for (int c : columns)
                    emit dataChanged(index(0, c), index(rowCount() - 1, c));
        });
    lookupsChanged_.insert(column);
}

// Signals the rows of a lookup column whose key is among `keys`, one signal per run of such rows.
void GridColumnsModel::rowsShowingKeysChanged(int column, const QSet<QString>& keys) {
    const int f = field(column);
    const int n = rowCount();
    int runStart = -1;
    // The loop runs to n inclusive, so a run reaching the last row is still closed. For example,
    // if rows 3, 4 and 7 show a changed key, it signals 3..4 and then 7..7.
    for (int row = 0; row <= n; ++row) {
        // The stored key is compared, not the shown text.
        const bool shows = row < n && keys.contains(keyText(dataset_->valueAt(row, f)));
        if (shows && runStart < 0) runStart = row;
        if (!shows && runStart >= 0) {
            emit dataChanged(index(runStart, column), index(row - 1, column));
            runStart = -1;
        }
    }
}

QVariant GridColumnsModel::readInput(int column, const QString& text, bool plainOnly) const {
    try {
        return grid::readInput(input(column), text, QLocale(), plainOnly);
    } catch (const Error& e) { // named as the dataset names a value it refuses
        // The message reads "<dataset>.<field>: <reason>".
        throw Error(dataset_->name() + u'.' + fieldName(column) + u": " + e.message());
    }
}

QString GridColumnsModel::shownText(int column, const QVariant& value) const {
    const Column& c = columns_[static_cast<size_t>(column)];
    // The order of precedence is amount, then lookup, then meaning. Meaning words replace the text
    // only when they are non-empty.
    if (c.amount) return localeNumber(plainAmount(value), QLocale());
    if (c.lookup) return c.lookup->shownText(value);
    const QString text = displayText(value);
    if (c.meaning) {
        const QString words = c.meaning(text);
        return words.isEmpty() ? text : words;
    }
    return text;
}

QString GridColumnsModel::editText(int column, const QVariant& value) const {
    return grid::editText(input(column), value, QLocale());
}

QString GridColumnsModel::fieldName(int column) const {
    return dataset_->fieldName(field(column));
}

int GridColumnsModel::columnOfField(const QString& name) const {
    const int f = dataset_->fieldIndex(name);
    // Returns the first column showing the field, since several columns may map to one field.
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].field == f) return static_cast<int>(c);
    return -1;
}

int GridColumnsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : dataset_->rowCount();
}

int GridColumnsModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(columns_.size());
}

QVariant GridColumnsModel::data(const QModelIndex& index, int role) const {
    // An invalid or child index gives an empty value for every role.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Column& c = columns_[static_cast<size_t>(index.column())];
    const QVariant value = dataset_->valueAt(index.row(), c.field);
    switch (role) {
    case Qt::DisplayRole:
        return shownText(index.column(), value);
    case PlainTextRole:
        // The unformatted value: a plain number for amounts, and no meaning words.
        if (c.amount) return plainAmount(value);
        return c.lookup ? c.lookup->shownText(value) : displayText(value);
    case Qt::EditRole:
        return value;
    case SortValueRole:
        // Lookup columns sort by what they show, not by their stored key.
        return c.lookup ? QVariant(c.lookup->shownText(value)) : value;
    case Qt::ToolTipRole:
        // Only meaning columns have a tooltip, which shows the raw text behind the words.
        return c.meaning ? QVariant(displayText(value)) : QVariant();
    case EditedRole:
        // Always false for a dataset that is not a staging table.
        return staging_ && staging_->isCellEdited(index.row(), c.field);
    case Qt::TextAlignmentRole:
        if (c.amount) return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        // Non-text, non-boolean values that convert to a number are right-aligned. A number stored
        // as a string stays left-aligned.
        if (!c.lookup && value.isValid() && value.typeId() != QMetaType::QString &&
            value.typeId() != QMetaType::Bool && value.canConvert<double>())
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    default:
        return {};
    }
}

bool GridColumnsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::EditRole || readOnly_ ||
        !checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    const int f = field(index.column());
    const QVariant old = dataset_->valueAt(index.row(), f);
    // Strings from editors are parsed by the column's input kind; values of any other type are set
    // as they are.
    const bool typed = value.typeId() == QMetaType::QString;
    // An editor closed without a change must not put the row in edit state.
    if ((typed && value.toString() == editText(index.column(), old)) ||
        (!old.isValid() && value.toString().isEmpty()))
        return true;
    try {
        // Compared once read: "1.234" typed in German is no longer the 1.234 it may look like.
        const QVariant read = typed ? readInput(index.column(), value.toString()) : value;
        // Equal once both are normalised, so the row is not put into edit state.
        if (keyText(old) == keyText(read)) return true;
        if (dataset_->currentRow() != index.row()) dataset_->setCurrentRow(index.row());
        // The dataset may refuse to move to the row; the edit is then rejected.
        if (dataset_->currentRow() != index.row()) return false;
        // Only Browse needs edit(); a row already being inserted or edited keeps its state.
        if (dataset_->state() == Dataset::State::Browse) dataset_->edit();
        dataset_->setValue(f, read);
        return true;
    } catch (const Error& e) {
        // Without an onError_ handler, the error only shows as a false return.
        if (onError_) onError_(e.message());
        return false;
    }
}

Qt::ItemFlags GridColumnsModel::flags(const QModelIndex& index) const {
    return index.isValid() ? columnFlags(index.column()) : Qt::NoItemFlags;
}

Qt::ItemFlags GridColumnsModel::columnFlags(int column) const {
    // A view laying out every row asks once per row: the answer is kept once a row could give it.
    Qt::ItemFlags& known = knownFlags_[static_cast<size_t>(column)];
    // A computed value always includes ItemIsEnabled, so an empty value can only mean "not cached
    // yet".
    if (known) return known;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Editable unless the grid is read-only or the dataset keeps this field to itself (a generated key).
    const QModelIndex source = dataset_->index(0, columns_[static_cast<size_t>(column)].field);
    if (!readOnly_ && (!source.isValid() || dataset_->flags(source).testFlag(Qt::ItemIsEditable)))
        f |= Qt::ItemIsEditable;
    if (source.isValid()) known = f;
    return f;
}

QVariant GridColumnsModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Rows are numbered from 1 in the vertical header.
    if (orientation == Qt::Vertical) return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
    if (section < 0 || section >= columnCount()) return {};
    const Column& c = columns_[static_cast<size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return c.caption;
    case Qt::ToolTipRole:
        return c.tooltip.isEmpty() ? QVariant() : QVariant(c.tooltip);
    case Qt::FontRole: {
        // Captions of local-only columns are shown in italics.
        if (!c.localOnly) return {};
        QFont italic;
        italic.setItalic(true);
        return italic;
    }
    default:
        return {};
    }
}

void GridColumnsModel::forwardDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight) {
    // The dataset reports a field range, which is turned into the span of columns showing any of
    // those fields. For example, if fields 2..3 change and columns 0, 1 and 2 show fields 3, 0 and
    // 2, the span is columns 0..2.
    int first = -1, last = -1;
    for (size_t c = 0; c < columns_.size(); ++c)
        if (columns_[c].field >= topLeft.column() && columns_[c].field <= bottomRight.column()) {
            if (first < 0) first = static_cast<int>(c);
            last = static_cast<int>(c);
        }
    if (first >= 0) emit dataChanged(index(topLeft.row(), first), index(bottomRight.row(), last));
}

// The dataset reorders its rows: keep every persistent index on the same dataset row.
void GridColumnsModel::beginLayoutChange() {
    emit layoutAboutToBeChanged();
    // Each persistent index is paired with a persistent index into the dataset, which the dataset
    // itself moves along with its rows.
    layoutOld_ = persistentIndexList();
    layoutSource_.clear();
    for (const QModelIndex& i : std::as_const(layoutOld_))
        layoutSource_.append(QPersistentModelIndex(dataset_->index(i.row(), field(i.column()))));
}

void GridColumnsModel::endLayoutChange() {
    QModelIndexList now;
    for (qsizetype i = 0; i < layoutOld_.size(); ++i)
        now.append(layoutSource_[i].isValid() ? index(layoutSource_[i].row(), layoutOld_[i].column())
                                              : QModelIndex());
    changePersistentIndexList(layoutOld_, now);
    layoutOld_.clear();
    layoutSource_.clear();
    emit layoutChanged();
}

} // namespace vantrel::grid
