#include "prepare/Export.h"

#include "Error.h"
#include "ValueForms.h"
#include "data/DataF.h"
#include "exchange/DocumentWriter.h"
#include "exchange/ECDataExchangev20.h"
#include "exchange/XmlChars.h"

#include <QDate>
#include <QHash>

#include <algorithm>
#include <charconv>
#include <string>
#include <string_view>

namespace vantrel {

using namespace exchange;

namespace {

// The fields of one staging table by name, each looked up in the table once: the writers name the same
// few fields for every row, each by a literal whose text stays where it is, so a name is first known by
// where its text lies.
class Fields {
public:
    explicit Fields(const StagingTable& t) : table(t) {}
    int operator()(const QString& name) const {
        for (const Known& k : known_)
            if (k.text == name.constData() && k.name.size() == name.size()) return k.field;
        for (const Known& k : known_)
            if (k.name == name) {
                known_.push_back({name, name.constData(), k.field});
                return k.field;
            }
        known_.push_back({name, name.constData(), table.requireField(name)});
        return known_.back().field;
    }
    const StagingTable& table;

private:
    struct Known {
        QString name; // held, so that its text stays where `text` points
        const QChar* text;
        int field;
    };
    mutable std::vector<Known> known_;
};

// One stored row of a staging table, found once by position, and its values as the document writes them,
// in UTF-8: text as stored, integers with 0 for no value, ids empty for no value, amounts by "0.##". A text
// is read from the row's own bytes; a value made here lasts until the row's next value is asked for.
class At {
public:
    At(const Fields& fields, int row) : fields_(fields), stored_(fields.table.storedRow(row)) {}
    // A text a document cannot hold is refused, never cut or written as a reference no reader accepts.
    std::string_view text(const QString& f) const {
        const int field = fields_(f);
        const std::string_view t = stored_.utf8(field, buffer_);
        if (const auto c = firstCharacterXmlCannotHold(t))
            throw Error(QStringLiteral("%1.%2 holds the character %3, which an XML document cannot hold")
                            .arg(fields_.table.name(), fields_.table.fieldName(field), characterName(*c)));
        return t;
    }
    int integer(const QString& f) const { return stored_.integer(fields_(f)); }
    bool boolean(const QString& f) const { return stored_.boolean(fields_(f)); }
    std::string_view id(const QString& f) const {
        const int field = fields_(f);
        if (stored_.isNull(field)) return {};
        char digits[16];
        const auto end = std::to_chars(digits, digits + sizeof digits, stored_.integer(field)).ptr;
        buffer_.assign(digits, end);
        return buffer_;
    }
    std::string_view amount(const QString& f) const {
        return forms::writeAmount(stored_.real(fields_(f)), buffer_);
    }

private:
    const Fields& fields_;
    StagingTable::StoredRow stored_;
    mutable std::string buffer_;
};

// The rows of a detail table whose link field holds a given value (as a filter FIELD='value' would keep
// them), in table order; built in one pass.
class DetailIndex {
public:
    DetailIndex(const StagingTable& t, const QString& field)
        : t_(t), field_(t.requireField(field)), rows_(t.storedRowsByKey(field_)) {}
    const std::vector<int>& rowsOf(const QString& value) const {
        static const std::vector<int> none;
        const auto it = rows_.constFind(t_.filterKey(field_, value));
        return it == rows_.cend() ? none : *it;
    }

private:
    const StagingTable& t_;
    int field_;
    QHash<QString, std::vector<int>> rows_;
};

struct Indexes {
    DetailIndex partners; // AProjectPartner by PID
    DetailIndex blocks;   // ABlock by PID
    DetailIndex roles;    // ARoles by pid
    Fields partner, block, role;
};

// --- The document's shape ------------------------------------------------------------------------------
// Written once for two outputs, `Out`: elements built in the document model's tree (ModelElement below),
// or written straight to the file as text (DocumentWriter::Element). An Out offers text(name, utf8),
// integer(name, n), boolean(name, b), element(name) for an element of elements, and collection(name,
// itemName), whose item() is a new item at the end; elements come in the order of the calls.

// Returns the number of partners written.
template <class Out> int writeProject(const Indexes& ix, const At& t, const Out& p) {
    const std::string projectId(t.text(u"ID"_qs));
    p.text("Id", projectId);
    p.integer("Status", t.integer(u"Status"_qs));
    p.text("Name", t.text(u"Name"_qs));
    p.element("Beneficiary").text("EntityId", t.text(u"BeneficiaryID"_qs));
    p.text("StartDate", t.text(u"Start"_qs));
    p.text("EndDate", t.text(u"End"_qs));
    p.text("ECFinancialAssistance", t.text(u"ECFinance"_qs));
    p.text("OtherContributions", t.text(u"OtherCont"_qs));
    p.text("Income", t.text(u"Income"_qs));
    p.text("TotalCost", t.text(u"TotalCost"_qs));
    p.integer("ThematicObjective", t.integer(u"Objective"_qs));
    const QString key = QString::fromUtf8(projectId);
    const std::vector<int>& partners = ix.partners.rowsOf(key);
    if (!partners.empty()) {
        const auto list = p.collection("Partners", "Partner");
        for (int row : partners)
            list.item().text("Id", At(ix.partner, row).id(u"ID"_qs));
    }
    const std::vector<int>& blocks = ix.blocks.rowsOf(key);
    const bool found = !blocks.empty();
    const At block(ix.block, found ? blocks.front() : -1);
    const auto b = p.element("Block");
    b.text("Dg", found ? block.text(u"DG"_qs) : std::string_view());
    b.integer("ProjectType", found ? block.integer(u"Projecttype"_qs) : 0);
    return static_cast<int>(partners.size());
}

template <class Out> void writeEntity(const At& t, const Out& e) {
    e.text("Id", t.id(u"ID"_qs));
    e.text("Name", t.text(u"Name"_qs));
    e.text("VAT", t.text(u"VAT"_qs));
    e.integer("Type", t.integer(u"EType"_qs));
    e.boolean("CorrProcurementProcedure", t.boolean(u"Correction"_qs));
    e.text("Turnover", t.amount(u"Turnover"_qs));
    const auto address = e.element("Address");
    address.text("Street", t.text(u"Street"_qs));
    address.text("ExtraInfo", t.text(u"ExtraInfo"_qs));
    address.text("Number", t.text(u"Number"_qs));
    address.text("ZipCode", t.text(u"ZipCode"_qs));
    address.text("City", t.text(u"City"_qs));
    address.text("Country", t.text(u"Country"_qs));
}

// Returns the number of roles written.
template <class Out> int writePerson(const Indexes& ix, const At& t, const Out& person) {
    person.text("FirstName", t.text(u"FirstName"_qs));
    person.text("LastName", t.text(u"LastName"_qs));
    const std::vector<int>& roles = ix.roles.rowsOf(QString::fromUtf8(t.id(u"id"_qs)));
    if (roles.empty()) return 0;
    const auto list = person.collection("Roles", "Role");
    for (int row : roles) {
        const At role(ix.role, row);
        const auto r = list.item();
        r.text("ProjectId", role.text(u"projectid"_qs));
        r.text("Function", role.text(u"function"_qs));
    }
    return static_cast<int>(roles.size());
}

template <class Out> void writeExpense(const At& t, const Out& x) {
    x.text("Id", t.id(u"id"_qs));
    x.text("ProjectId", t.text(u"projectid"_qs));
    x.integer("Type", t.integer(u"ExpType"_qs));
    x.text("InvoiceDate", t.text(u"invoicedate"_qs));
    x.text("PaymentDate", t.text(u"paymentdate"_qs));
    x.text("Amount", t.amount(u"amounteur"_qs));
    x.text("Description", t.text(u"description"_qs));
}

// The model's output: elements placed in the document's tree by the views' own setters, as the generated
// accessors place them (Set_Id is text "Id", Get_Address the element "Address", Insert a new item).
class ModelCollection;
class ModelElement : public TXMLNode {
public:
    using TXMLNode::TXMLNode;
    explicit ModelElement(const TXMLNode& node) : TXMLNode(node) {}
    void text(const char* name, std::string_view utf8) const {
        setValue<ValueKind::Text>(name, QString::fromUtf8(utf8));
    }
    void integer(const char* name, int n) const { setValue<ValueKind::Integer>(name, n); }
    void boolean(const char* name, bool b) const { setValue<ValueKind::Boolean>(name, b); }
    ModelElement element(const char* name) const { return childNode<ModelElement>(name); }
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

// One item per stored row of `table`, in table order, in the collection `name` of `root`, which comes into
// being with its first item.
template <class Out, class WriteFn>
int writeSection(const StagingTable& table, ProgressCounter& progress, const Out& root, const char* name,
                 const char* itemName, WriteFn write) {
    const Fields fields(table);
    const int count = table.storedRowCount();
    if (count == 0) return 0;
    const auto items = root.collection(name, itemName);
    for (int i = 0; i < count; ++i) {
        progress.step();
        const auto item = items.item();
        try {
            write(At(fields, i), item);
        } catch (const Error& e) { // named by the item: "Expenses/Expense[3]: ..."
            throw Error(QStringLiteral("%1/%2[%3]: %4")
                            .arg(QLatin1String(name), QLatin1String(itemName))
                            .arg(i + 1)
                            .arg(e.message()));
        }
        finished(items, item);
    }
    return count;
}

template <class Out>
ExportSummary writeDocument(const TVantrelData& data, const Out& root, ProgressCounter& counter) {
    const Indexes ix{DetailIndex(data.AProjectPartner, u"PID"_qs),
                     DetailIndex(data.ABlock, u"PID"_qs),
                     DetailIndex(data.ARoles, u"pid"_qs),
                     Fields(data.AProjectPartner),
                     Fields(data.ABlock),
                     Fields(data.ARoles)};
    // The header is the current row of its table (the first, as a preparation or an import leaves it).
    const Fields headFields(data.AHead);
    const At head(headFields, std::max(0, data.AHead.currentRow()));
    root.text("Source", head.text(u"Source"_qs));
    root.text("Date", head.text(u"Date"_qs));
    root.text("Author", head.text(u"Author"_qs));
    root.text("ManagingAuthorityId", head.text(u"Authority"_qs));
    root.text("OperationalProgramId", head.text(u"OP"_qs));
    root.text("MemberState", head.text(u"MS"_qs));
    root.text("Currency", head.text(u"Currency"_qs));

    ExportSummary s;
    s.projects =
        writeSection(data.AProject, counter, root, "Projects", "Project",
                     [&](const At& t, const auto& p) { s.projectPartners += writeProject(ix, t, p); });
    s.entities = writeSection(data.AEntities, counter, root, "Entities", "Entity",
                              [&](const At& t, const auto& e) { writeEntity(t, e); });
    s.persons = writeSection(data.APersons, counter, root, "RelatedPeople", "Person",
                             [&](const At& t, const auto& p) { s.roles += writePerson(ix, t, p); });
    s.expenses = writeSection(data.AExpenses, counter, root, "Expenses", "Expense",
                              [&](const At& t, const auto& x) { writeExpense(t, x); });
    return s;
}

// What both ways do first: every table must be open, the items are counted for the progress, and `doc` is
// emptied and indents by a tab.
void begin(const TVantrelData& data, XMLDocument& doc, ProgressCounter& counter) {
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
ExportSummary buildInModel(const TVantrelData& data, XMLDocument& doc, const Progress& progress,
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
ExportSummary writeAsText(const TVantrelData& data, XMLDocument& doc, const QString& fileName,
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

ExportSummary buildArachneXml(const TVantrelData& data, XMLDocument& doc, const Progress& progress) {
    return buildInModel(data, doc, progress, nullptr);
}

ExportSummary exportArachneXml(TVantrelData& data, XMLDocument& doc, const QString& fileName,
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
