#include "prepare/ImportItem.h"

#include "ValueForms.h"

namespace vantrel::importing {

using catalogue::FieldDecl;
using forms::Form;

namespace {

// An identifier held as text that must be a decimal integer.
int integerId(std::string_view utf8) {
    if (const auto id = forms::readId(utf8)) return *id;
    forms::throwFault(forms::Fault::NotInteger, QString::fromUtf8(utf8));
}

// An amount as the export will write it back: finite and within ±kMaxAmount; noted in `rewritten` when the
// export will write it otherwise than the file holds it (more than two decimals).
double amount(std::string_view utf8, const Where& where, std::string_view element, NotRead& rewritten) {
    const forms::Amount a = forms::readAmount(utf8);
    if (!a) forms::throwFault(a.fault, QString::fromUtf8(utf8));
    if (const QString written = forms::rewrittenAmount(utf8, a.value); !written.isEmpty())
        rewritten.note(where.of(element) + u": " + forms::quoteValue(QString::fromUtf8(utf8)) +
                       u" is written " + written);
    return a.value;
}

} // namespace

void Item::readValues(const SectionDecl& s, const char* table, std::span<const int> fields, Keys* keys,
                      NotRead& rewritten) const {
    size_t k = 0;
    for (const FieldDecl& f : s.fields) {
        if (!f.livesIn(table)) continue;
        const int field = fields[k++];
        const std::string_view element = f.element;
        const bool key = keys && f.meaning == catalogue::Meaning::Key;
        switch (f.form) {
        case Form::Text:
            put(field, element);
            if (key) keys->texts.add(QString::fromUtf8(utf8(element)), where_);
            break;
        case Form::Integer:
            put<ValueKind::Integer>(field, element);
            break;
        case Form::Boolean:
            put<ValueKind::Boolean>(field, element);
            break;
        case Form::Id: {
            const int id = at(where_, element, [&] { return integerId(utf8(element)); });
            if (key) keys->ids.add(id, where_);
            at(where_, element, [&] { rows_.set(field, id); });
            break;
        }
        case Form::Amount:
            put(field, element,
                [&](std::string_view text) { return amount(text, where_, element, rewritten); });
            break;
        }
    }
}

} // namespace vantrel::importing
