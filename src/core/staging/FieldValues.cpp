/*
 * Converts field values between types, in two directions. The free functions integerOf, floatOf,
 * booleanOf and stringOf read a stored value as another type, and throw Error when a text cannot
 * be read. StagingTable::normalised goes the other way: it turns an incoming value into the
 * field's own type before it is stored. It reads texts through the forms parsers and refuses texts
 * that are too long, numbers out of range and unreadable input. The as... accessors read the
 * current row: while it is not being edited, they take the value straight from the packed stored
 * row, and otherwise they convert value(i).
 */
#include "staging/FieldValues.h"

#include "Error.h"
#include "staging/StagingRows.h"

#include <QLocale>

#include <cmath>

namespace vantrel {

namespace staging {

namespace {

// Both text types are called "string", which is the word used in conversion messages.
QString typeName(FieldType t) {
    switch (t) {
    case FieldType::Text:
    case FieldType::UnicodeText:
        return QStringLiteral("string");
    case FieldType::Integer:
        return QStringLiteral("integer");
    case FieldType::Float:
        return QStringLiteral("floating point");
    case FieldType::Boolean:
        return QStringLiteral("boolean");
    }
    return {};
}

} // namespace

QString conversionError(const QString& text, FieldType t) {
    // For example, ("abc", Integer) gives "'abc' is not a valid integer value".
    return QStringLiteral("'%1' is not a valid %2 value").arg(text, typeName(t));
}

namespace {

// A number of type `t` held as text: empty is 0, a text `read` cannot read is refused.
template <typename Number, typename Read> Number numberInText(const QVariant& v, FieldType t, Read read) {
    // The text is trimmed before reading, so " 42 " reads as 42 and a text of only blanks reads as
    // 0. The error message quotes the untrimmed original.
    const QString s = v.toString().trimmed();
    if (s.isEmpty()) return 0;
    bool ok = false;
    const Number n = read(s, &ok);
    if (!ok) throw Error(conversionError(v.toString(), t));
    return n;
}

} // namespace

int integerOf(const QVariant& v, FieldType type) {
    // A missing value reads as 0 for every field type.
    if (!v.isValid()) return 0;
    switch (type) {
    case FieldType::Integer:
        return v.toInt();
    case FieldType::Float:
        // llround rounds halves away from zero: 2.5 gives 3 and -2.5 gives -3.
        return static_cast<int>(std::llround(v.toDouble()));
    case FieldType::Boolean:
        return v.toBool() ? 1 : 0;
    default:
        // Every text type falls here and is read with QString::toInt, so "12" gives 12 and "1.5"
        // throws.
        return numberInText<int>(v, FieldType::Integer,
                                 [](const QString& s, bool* ok) { return s.toInt(ok); });
    }
}

double floatOf(const QVariant& v, FieldType type) {
    if (!v.isValid()) return 0;
    switch (type) {
    case FieldType::Integer:
    case FieldType::Float:
        return v.toDouble();
    case FieldType::Boolean:
        return v.toBool() ? 1 : 0;
    default:
        return numberInText<double>(v, FieldType::Float,
                                    [](const QString& s, bool* ok) { return QLocale::c().toDouble(s, ok); });
    }
}

// Texts are read in this order: empty or "false" (any case) gives false; "true" (any case) gives
// true; otherwise the text must be an integer, so "0" gives false, "7" gives true and "yes"
// throws. A number field is true when its value is not zero.
bool booleanOf(const QVariant& v, FieldType type) {
    if (!v.isValid()) return false;
    if (type == FieldType::Boolean) return v.toBool();
    if (!isText(type)) return v.toDouble() != 0;
    const QString s = v.toString().trimmed();
    if (s.isEmpty() || s.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0) return false;
    if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0) return true;
    bool ok = false;
    const qlonglong n = s.toLongLong(&ok);
    if (!ok) throw Error(conversionError(v.toString(), FieldType::Boolean));
    return n != 0;
}

QString stringOf(const QVariant& v, FieldType type) {
    if (!v.isValid()) return {};
    switch (type) {
    case FieldType::Float:
        // The shortest form that reads back to the same double: 0.1 gives "0.1", not
        // "0.10000000000000001".
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    case FieldType::Boolean:
        // Capitalised "True" and "False", the same words normalised gives a boolean stored in a
        // text field.
        return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return v.toString();
    }
}

} // namespace staging

using namespace staging;

// ---- storing: a value made the field's type ---------------------------------------------------------

void StagingTable::validateText(int field, std::string_view utf8) const {
    // This is a shortcut for text fields. When the UTF-8 byte count already fits the width, the
    // text fits without being decoded. Otherwise the text is decoded and passed to validate. For
    // example, with width 10, six two-byte characters (12 bytes) take the full path even though
    // they are six units long.
    const FieldDef& f = fields_[static_cast<size_t>(field)];
    // A text has no more UTF-16 units than UTF-8 bytes.
    if (isText(f.type) && (f.width <= 0 || utf8.size() <= static_cast<size_t>(f.width))) return;
    validate(field, QString::fromUtf8(utf8));
}

QVariant StagingTable::normalised(int field, const QVariant& v) const {
    const FieldDef& f = fields_[static_cast<size_t>(field)];
    // A missing or null value is stored as no value, whatever the field's type.
    if (!v.isValid() || v.isNull()) return {};
    // The usual values already have the field's type: a text that fits, an int, a double.
    switch (v.typeId()) {
    case QMetaType::QString:
        if (isText(f.type) && (f.width <= 0 || static_cast<const QString*>(v.constData())->size() <= f.width))
            return v;
        break;
    case QMetaType::Int:
        if (f.type == FieldType::Integer) return v;
        break;
    case QMetaType::Double:
        // A double is kept as it is only when forms::isAmount accepts it. Any other double falls
        // through to the Float case below, which reports it with the table and field in the
        // message.
        if (f.type == FieldType::Float && forms::isAmount(*static_cast<const double*>(v.constData())))
            return v;
        break;
    default:
        break;
    }
    // Texts are read by the forms of the exchange document, as the import reads its values.
    const bool fromText = v.typeId() == QMetaType::QString;
    // `text` is only filled for a non-text field that is given a text. A text of only blanks for
    // such a field stores no value (noText), rather than 0 as integerOf would read it.
    const QString text = fromText && !isText(f.type) ? v.toString() : QString();
    const bool noText = fromText && text.trimmed().isEmpty();
    switch (f.type) {
    case FieldType::Text:
    case FieldType::UnicodeText: {
        // A boolean becomes "True" or "False" and a double becomes its shortest form, matching
        // stringOf, so a value written to a text field reads back the same.
        QString s = v.typeId() == QMetaType::Bool
                        ? (v.toBool() ? QStringLiteral("True") : QStringLiteral("False"))
                    : v.typeId() == QMetaType::Double
                        ? QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest)
                        : v.toString();
        // A text longer than the width throws unless a cutLongText_ handler is set. If one is set,
        // it is called with the table, the field and the text before the text is cut to the width.
        // For example, with width 5, "Contractor" becomes "Contr".
        if (f.width > 0 && s.size() > f.width) {
            if (!cutLongText_)
                throw Error(QStringLiteral("%1.%2: a text of %3 characters does not fit the field's %4")
                                .arg(name_, f.name)
                                .arg(s.size())
                                .arg(f.width));
            cutLongText_(*this, f, s);
            s.truncate(f.width);
        }
        return s;
    }
    case FieldType::Integer: {
        if (noText) return {};
        if (fromText) {
            if (const auto n =
                    f.integerForm == forms::Form::Id ? forms::readId(text) : forms::readInteger(text))
                return *n;
            forms::throwFault(forms::Fault::NotInteger, text);
        }
        bool ok = false;
        qlonglong n = 0;
        if (v.typeId() == QMetaType::Double) {
            const double d = v.toDouble();
            // A double is accepted only when it is whole: 3.0 gives 3 and 3.5 is refused. The
            // check below then limits the result to 32 bits, so 3e9 is refused as well.
            ok = d == static_cast<double>(static_cast<qlonglong>(d));
            n = static_cast<qlonglong>(d);
        } else {
            n = v.toLongLong(&ok);
        }
        if (!ok || n < INT32_MIN || n > INT32_MAX) throw Error(conversionError(v.toString(), f.type));
        return static_cast<int>(n);
    }
    case FieldType::Float: {
        if (noText) return {};
        double d = 0;
        if (fromText) {
            const forms::Amount a = forms::readAmount(text);
            // Only NotNumber is reported here. Any other unread result becomes NaN and is reported
            // by the amount check below.
            if (a.fault == forms::Fault::NotNumber) forms::throwFault(a.fault, text);
            d = a ? a.value : qQNaN();
        } else {
            bool ok = false;
            d = v.toDouble(&ok);
            if (!ok) throw Error(conversionError(v.toString(), f.type));
        }
        if (!forms::isAmount(d))
            throw Error(QStringLiteral("%1.%2: %3 is no amount (finite, at most 10^15 either way)")
                            .arg(name_, f.name,
                                 forms::quoteValue(fromText ? text.trimmed() : QString::number(d, 'g', 17))));
        return d;
    }
    case FieldType::Boolean: {
        // A boolean is taken as it is, before the check for blank text.
        if (v.typeId() == QMetaType::Bool) return v.toBool();
        if (noText) return {};
        if (fromText) {
            if (const auto b = forms::readBoolean(text)) return *b;
            forms::throwFault(forms::Fault::NotBoolean, text);
        }
        bool ok = false;
        // Any other value is read as an integer: a value that is not zero is true.
        const qlonglong n = v.toLongLong(&ok);
        if (!ok) throw Error(conversionError(v.toString(), f.type));
        return n != 0;
    }
    }
    return {};
}

// ---- reading the current row as a type --------------------------------------------------------------

// The current stored row, when the current row's values are not in the edit buffer.
const RowValues* StagingTable::storedCurrent() const {
    // Returns null while the row is being edited, so the as... accessors then read the edit buffer
    // through value(i).
    requireOpen();
    return !isEditing() && d_->current ? &d_->current->values : nullptr;
}

std::optional<QString> StagingTable::packedString(const RowValues* r, int field) const {
    // Reads a text straight from the packed row without building a QVariant. A stored null gives
    // empty text. A field that is not text, or no stored row, gives nullopt, so the caller falls
    // back to value(i).
    if (!r || !isText(fieldDef(field).type)) return std::nullopt;
    return r->isNull(field) ? QString() : r->text(field);
}

int StagingTable::asInteger(const QString& field) const {
    const int i = requireField(field);
    // Uses the packed stored value when there is one, and otherwise converts the value in the edit
    // buffer.
    if (const auto n = packedInteger(storedCurrent(), i)) return *n;
    return integerOf(value(i), fieldDef(i).type);
}

double StagingTable::asFloat(const QString& field) const {
    const int i = requireField(field);
    if (const auto d = packedFloat(storedCurrent(), i)) return *d;
    return floatOf(value(i), fieldDef(i).type);
}

bool StagingTable::asBoolean(const QString& field) const {
    const int i = requireField(field);
    // There is no packed shortcut for booleans; the value is always converted through value(i).
    return booleanOf(value(i), fieldDef(i).type);
}

QString StagingTable::asString(const QString& field) const {
    const int i = requireField(field);
    if (auto text = packedString(storedCurrent(), i)) return *std::move(text);
    return stringOf(value(i), fieldDef(i).type);
}

} // namespace vantrel
