#include "prepare/Export.h"

#include "Error.h"
#include "Keys.h"
#include "ValueForms.h"
#include "data/DataF.h"
#include "exchange/DocumentWriter.h"
#include "exchange/ECDataExchangev20.h"
#include "exchange/XmlChars.h"
#include "prepare/Catalogue.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace vantrel {

using namespace exchange;

namespace {

using catalogue::FieldDecl;
using catalogue::NestedDecl;
using catalogue::SectionDecl;
using forms::Form;

// One stored row of a staging table and its values as the document writes them, in UTF-8, each in its
// form: text as stored, integers with 0 for no value, ids empty for no value, amounts by "0.##". A text is
// read from the row's own bytes; a value made here lasts until the row's next value is asked for.
class At {
public:
    At(const StagingTable& table, int row) : table_(table), stored_(table.storedRow(row)) {}
    // A text a document cannot hold is refused, never cut or written as a reference no reader accepts.
    std::string_view text(int field) const {
        const std::string_view t = stored_.utf8(field, buffer_);
        if (const auto c = firstCharacterXmlCannotHold(t))
            throw Error(QStringLiteral("%1.%2 holds the character %3, which an XML document cannot hold")
                            .arg(table_.name(), table_.fieldName(field), characterName(*c)));
        return t;
    }
    std::string_view id(int field) const {
        if (stored_.isNull(field)) return {};
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, stored_.integer(field)).ptr;
        buffer_.assign(digits, end);
        return buffer_;
    }
    // The value of `field` written by `out` as the element `name`, in `form`.
    template <class Out> void write(const Out& out, std::string_view name, Form form, int field) const {
        switch (form) {
        case Form::Text:
            return out.text(name, text(field));
        case Form::Integer:
            return out.integer(name, stored_.integer(field));
        case Form::Id:
            return out.text(name, id(field));
        case Form::Boolean:
            return out.boolean(name, stored_.boolean(field));
        case Form::Amount:
            return out.text(name, forms::writeAmount(stored_.real(field), buffer_));
        }
    }

private:
    const StagingTable& table_;
    StagingTable::StoredRow stored_;
    mutable std::string buffer_;
};

// The rows of a detail table whose link field holds a given value (as a filter FIELD='value' would keep
// them), in table order; built in one pass.
class DetailIndex {
public:
    DetailIndex(const StagingTable& t, const char* field)
        : t_(t), field_(t.requireField(QLatin1String(field))), rows_(t.storedRowsByKey(field_)) {}
    const std::vector<int>& rowsOf(const QString& value) const {
        static const std::vector<int> none;
        const auto it = rows_.constFind(t_.filterKey(field_, value));
        return it == rows_.cend() ? none : *it;
    }

private:
    const StagingTable& t_;
    int field_;
    RowsByKey rows_;
};

// --- The document's shape ------------------------------------------------------------------------------
// Written by the catalogue for two outputs, `Out`: elements built in the document model's tree
// (ModelElement below), or written straight to the file as text (DocumentWriter::Element). An Out offers
// text(name, utf8), integer(name, n), boolean(name, b), element(name) for an element of elements, and
// collection(name, itemName), whose item() is a new item at the end; elements come in the order of the
// calls.

// A section's fields and collections, looked up in the staging tables once for the walk over its rows.
class Section {
public:
    Section(const StagingData& data, const SectionDecl& decl)
        : decl_(decl), table_(data.requireTable(decl.table)) {
        if (decl.second) {
            second_ = &data.requireTable(decl.second->table);
            secondRows_.emplace(*second_, decl.second->link);
            secondKey_ = table_.requireField(QLatin1String(decl.second->key));
        }
        for (const FieldDecl& f : decl.fields)
            fields_.push_back((f.table ? *second_ : table_).requireField(QLatin1String(f.field)));
        for (const NestedDecl& n : decl.nested)
            nested_.push_back({n, std::make_unique<Section>(data, *n.section),
                               DetailIndex(data.requireTable(n.section->table), n.link),
                               table_.requireField(QLatin1String(n.key)), 0});
    }

    const SectionDecl& decl() const { return decl_; }
    const StagingTable& table() const { return table_; }
    // The items written inside the items of this section, of the nested section `s`.
    int nestedItems(const SectionDecl& s) const {
        for (const Nested& n : nested_)
            if (n.decl.section == &s) return n.items;
        return 0;
    }

    // The item of stored row `row`: its values in the catalogue's order, the values below one element
    // ("Address/City") inside it, and its collections before the element they stand before.
    template <class Out> void write(int row, const Out& item) {
        const At at(table_, row);
        const int secondRow = secondRowOf(row);
        const std::optional<At> second =
            secondRow >= 0 ? std::optional<At>(std::in_place, *second_, secondRow) : std::nullopt;
        const std::span<const FieldDecl> fields = decl_.fields;
        for (size_t i = 0; i < fields.size();) {
            writeCollectionsBefore(fields[i].element, row, item);
            const std::string_view element = fields[i].element;
            const size_t slash = element.find('/');
            if (slash == std::string_view::npos) {
                writeValue(at, second, i, item, element);
                ++i;
                continue;
            }
            // The values below one element, written inside it while their paths share its name.
            const std::string_view outer = element.substr(0, slash);
            const auto inner = item.element(outer);
            for (; i < fields.size() &&
                   std::string_view(fields[i].element).substr(0, slash + 1) == element.substr(0, slash + 1);
                 ++i)
                writeValue(at, second, i, inner, std::string_view(fields[i].element).substr(slash + 1));
        }
        writeCollectionsBefore(nullptr, row, item);
    }

private:
    struct Nested {
        const NestedDecl& decl;
        std::unique_ptr<Section> section;
        DetailIndex rows;
        int key; // the field of this section's table that the inner rows link to
        int items;
    };

    int secondRowOf(int row) const {
        if (!second_) return -1;
        const std::vector<int>& rows = secondRows_->rowsOf(keyText(table_.storedValue(row, secondKey_)));
        return rows.empty() ? -1 : rows.front(); // a later row of the same item is not written
    }

    template <class Out>
    void writeValue(const At& at, const std::optional<At>& second, size_t i, const Out& out,
                    std::string_view name) const {
        const FieldDecl& f = decl_.fields[i];
        if (!f.table)
            at.write(out, name, f.form, fields_[i]);
        else if (second)
            second->write(out, name, f.form, fields_[i]);
        else
            out.text(name, forms::writeEmpty(f.form)); // a row that is not there
    }

    // The collections that stand before the element `element` (null: at the end), each written when the
    // item has rows for it.
    template <class Out> void writeCollectionsBefore(const char* element, int row, const Out& item) {
        for (Nested& n : nested_) {
            if (!n.decl.standsBefore(element)) continue;
            const std::vector<int>& rows = n.rows.rowsOf(keyText(table_.storedValue(row, n.key)));
            if (rows.empty()) continue;
            const auto list = item.collection(n.section->decl().collection, n.section->decl().item);
            for (int innerRow : rows)
                n.section->write(innerRow, list.item());
            n.items += int(rows.size());
        }
    }

    const SectionDecl& decl_;
    const StagingTable& table_;
    std::vector<int> fields_; // the staging field of each of the catalogue's fields, in its table
    const StagingTable* second_ = nullptr;
    std::optional<DetailIndex> secondRows_;
    int secondKey_ = -1;
    std::vector<Nested> nested_;
};

// The model's output: elements placed in the document's tree by the views' own setters, as the generated
// accessors place them (Set_Id is text "Id", Get_Address the element "Address", Insert a new item).
class ModelCollection;
class ModelElement : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    explicit ModelElement(const TXMLNode& node) : TXMLNode(node) {}
    // Names are the catalogue's, a part of one ("Address" of "Address/City") made a string of its own.
    void text(std::string_view name, std::string_view utf8) const {
        setValue<ValueKind::Text>(std::string(name).c_str(), QString::fromUtf8(utf8));
    }
    void integer(std::string_view name, int n) const {
        setValue<ValueKind::Integer>(std::string(name).c_str(), n);
    }
    void boolean(std::string_view name, bool b) const {
        setValue<ValueKind::Boolean>(std::string(name).c_str(), b);
    }
    ModelElement element(std::string_view name) const {
        return childNode<ModelElement>(std::string(name).c_str());
    }
    ModelCollection collection(const char* name, const char* itemName) const;
};

class ModelCollection : public TXMLNodeCollection {
public:
    using TXMLNodeCollection::TXMLNodeCollection;
    ModelElement item() const { return ModelElement(doc_, insertItem(items_++), level_ + 1); }
    // While the document is being saved, a complete item is written out and leaves the tree.
    void finished(const ModelElement& item) const {
        if (doc_->Saving()) doc_->WriteThrough(item.DOMNode());
    }

private:
    mutable int items_ = 0;
};

ModelCollection ModelElement::collection(const char* name, const char* itemName) const {
    return ModelCollection(doc_, childElement(name), level_ + 1, itemName);
}

// The text output writes each item as it goes; a failed write is reported after the item.
void finished(const DocumentWriter::Collection& items, const DocumentWriter::Element&) {
    items.requireWritten();
}
void finished(const ModelCollection& items, const ModelElement& item) {
    items.finished(item);
}

// One item per stored row of the section's table, in table order, in its collection of `root`, which
// comes into being with its first item.
template <class Out> int writeSection(Section& section, ProgressCounter& progress, const Out& root) {
    const SectionDecl& decl = section.decl();
    const int count = section.table().storedRowCount();
    if (count == 0) return 0;
    progress.enter(QStringLiteral("Writing %1...").arg(catalogue::sectionWords(decl)));
    const auto items = root.collection(decl.collection, decl.item);
    for (int i = 0; i < count; ++i) {
        progress.step();
        const auto item = items.item();
        try {
            section.write(i, item);
        } catch (const Error& e) { // named by the item: "Expenses/Expense[3]: ..."
            throw Error(QStringLiteral("%1/%2[%3]: %4")
                            .arg(QLatin1String(decl.collection), QLatin1String(decl.item))
                            .arg(i + 1)
                            .arg(e.message()));
        }
        finished(items, item);
    }
    return count;
}

// Where the export counts the items of each section it writes.
int& countOf(ExportSummary& s, const SectionDecl& decl) {
    static const std::pair<const SectionDecl*, int ExportSummary::*> kCounts[] = {
        {&catalogue::kProjectSection, &ExportSummary::projects},
        {&catalogue::kPartnerSection, &ExportSummary::projectPartners},
        {&catalogue::kEntitySection, &ExportSummary::entities},
        {&catalogue::kPersonSection, &ExportSummary::persons},
        {&catalogue::kRoleSection, &ExportSummary::roles},
        {&catalogue::kExpenseSection, &ExportSummary::expenses}};
    for (const auto& [section, count] : kCounts)
        if (section == &decl) return s.*count;
    throw Error(QStringLiteral("no count of ") + QLatin1String(decl.collection));
}

template <class Out>
ExportSummary writeDocument(const StagingData& data, const Out& root, ProgressCounter& counter) {
    // The header's values are the root's own, from the current row of its table (the first, as a
    // preparation or an import leaves it).
    Section header(data, catalogue::kHeaderSection);
    header.write(std::max(0, data.AHead.currentRow()), root);
    ExportSummary s;
    for (const SectionDecl* decl : catalogue::kDocumentSections) {
        Section section(data, *decl);
        countOf(s, *decl) = writeSection(section, counter, root);
        for (const NestedDecl& n : decl->nested)
            countOf(s, *n.section) = section.nestedItems(*n.section);
    }
    return s;
}

// What both ways do first: every table must be open, the items are counted for the progress, and `doc` is
// emptied and indents by a tab.
void begin(const StagingData& data, XMLDocument& doc, ProgressCounter& counter) {
    for (const StagingTable* t : {&data.AHead, &data.AProject, &data.AProjectPartner, &data.ABlock,
                                  &data.AEntities, &data.APersons, &data.ARoles, &data.AExpenses})
        t->requireOpen();
    for (const StagingTable* t : {&data.AProject, &data.AEntities, &data.APersons, &data.AExpenses})
        counter.addToTotal(t->storedRowCount());
    doc.Clear();
    doc.SetNodeIndentStr(u"\t"_qs);
}

[[noreturn]] void cancelled() {
    throw Cancelled();
}

// Builds the document in `doc`'s tree, emptied first. With `saveTo`, the tree is written to that file as it
// is built, so that it is never held whole, and `doc` is left empty.
ExportSummary buildInModel(const StagingData& data, XMLDocument& doc, const Progress& progress,
                           const QString* saveTo, const std::function<bool()>& finishing = {}) {
    ProgressCounter counter(progress);
    begin(data, doc, counter);
    if (saveTo) doc.BeginSave(*saveTo);
    const ModelElement root(GetECDataExchangeXmlFormat(doc));
    doc.SetEncoding(u"utf-8"_qs);
    const ExportSummary s = writeDocument(data, root, counter);
    if (saveTo) {
        if (finishing && !finishing()) cancelled();
        doc.EndSave();
    }
    return s;
}

// Writes the document straight to `fileName` as text: the bytes the model would save, without its tree.
// `doc` is left as the model's way leaves it: empty, indenting by a tab.
ExportSummary writeAsText(const StagingData& data, XMLDocument& doc, const QString& fileName,
                          const Progress& progress, const std::function<bool()>& finishing) {
    ProgressCounter counter(progress);
    begin(data, doc, counter);
    DocumentWriter writer(fileName, doc.TargetNamespace().toStdString());
    ExportSummary s;
    {
        const DocumentWriter::Element root = writer.root(kRootTag);
        s = writeDocument(data, root, counter);
    }
    if (finishing && !finishing()) cancelled();
    writer.commit();
    return s;
}

} // namespace

ExportSummary buildArachneXml(const StagingData& data, XMLDocument& doc, const Progress& progress) {
    return buildInModel(data, doc, progress, nullptr);
}

ExportSummary exportArachneXml(const StagingData& data, XMLDocument& doc, const QString& fileName,
                               const Progress& progress, const std::function<bool()>& finishing) {
    // The text is the model's layout with its default options; other options go through the model.
    if (doc.options() == XMLDocument().options())
        return writeAsText(data, doc, fileName, progress, finishing);
    try {
        return buildInModel(data, doc, progress, &fileName, finishing);
    } catch (...) {
        doc.Clear(); // the half-written temporary file goes; the target stays as it was
        throw;
    }
}

QString suggestedExportFileName(const QDate& date) {
    return QStringLiteral("Arachne_Export_") + date.toString(u"yyyy-MM-dd");
}

} // namespace vantrel
