#include "prepare/Export.h"

#include "data/DataF.h"
#include "exchange/ECDataExchangev20.h"
#include "prepare/Normalise.h"

#include <QDate>
#include <QHash>

#include <algorithm>

namespace vantrel {

using namespace exchange;

namespace {

const QString kAmountFormat = QStringLiteral("0.##");

// The fields of one staging table by name, each looked up in the table once: the writers name the same
// few fields for every row.
class Fields {
public:
    explicit Fields(const StagingTable& t) : table(t) {}
    int operator()(const QString& name) const {
        for (const auto& [known, field] : known_)
            if (known.size() == name.size() && known == name) return field;
        known_.emplace_back(name, table.requireField(name));
        return known_.back().second;
    }
    const StagingTable& table;

private:
    mutable std::vector<std::pair<QString, int>> known_;
};

// One stored row of a staging table, found once by position, and the value forms of the document: text as
// stored, integers with 0 for no value, ids empty for no value, amounts by "0.##".
struct At {
    At(const Fields& f, int row) : fields(f), stored(f.table.storedRow(row)) {}
    const Fields& fields;
    StagingTable::StoredRow stored;
    QString text(const QString& f) const { return stored.string(fields(f)); }
    int integer(const QString& f) const { return stored.integer(fields(f)); }
    QString id(const QString& f) const {
        const int field = fields(f);
        return stored.isNull(field) ? QString() : QString::number(stored.integer(field));
    }
    QString amount(const QString& f) const {
        return FloatToStrWithDecimalPoint(stored.real(fields(f)), kAmountFormat);
    }
    bool boolean(const QString& f) const { return stored.boolean(fields(f)); }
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

// Returns the number of partners written.
int writeProject(const Indexes& ix, const At& t, const IXMLProject& p) {
    const QString projectId = t.text(u"ID"_qs);
    p.Set_Id(projectId);
    p.Set_Status(t.integer(u"Status"_qs));
    p.Set_Name(t.text(u"Name"_qs));
    p.Get_Beneficiary().Set_EntityId(t.text(u"BeneficiaryID"_qs));
    p.Set_StartDate(t.text(u"Start"_qs));
    p.Set_EndDate(t.text(u"End"_qs));
    p.Set_ECFinancialAssistance(t.text(u"ECFinance"_qs));
    p.Set_OtherContributions(t.text(u"OtherCont"_qs));
    p.Set_Income(t.text(u"Income"_qs));
    p.Set_TotalCost(t.text(u"TotalCost"_qs));
    p.Set_ThematicObjective(t.integer(u"Objective"_qs));
    const std::vector<int>& partners = ix.partners.rowsOf(projectId);
    if (!partners.empty()) {
        const IXMLProject_Partners list = p.Get_Partners();
        int j = 0;
        for (int row : partners)
            list.Insert(j++).Set_Id(At{ix.partner, row}.id(u"ID"_qs));
    }
    const std::vector<int>& blocks = ix.blocks.rowsOf(projectId);
    const bool found = !blocks.empty();
    const At block{ix.block, found ? blocks.front() : -1};
    const IXMLBlock b = p.Get_Block();
    b.Set_Dg(found ? block.text(u"DG"_qs) : QString());
    b.Set_ProjectType(found ? block.integer(u"Projecttype"_qs) : 0);
    return static_cast<int>(partners.size());
}

void writeEntity(const At& t, const IXMLEntity& e) {
    e.Set_Id(t.id(u"ID"_qs));
    e.Set_Name(t.text(u"Name"_qs));
    e.Set_VAT(t.text(u"VAT"_qs));
    e.Set_Type_(t.integer(u"EType"_qs));
    e.Set_CorrProcurementProcedure(t.boolean(u"Correction"_qs));
    e.Set_Turnover(t.amount(u"Turnover"_qs));
    const IXMLAddress address = e.Get_Address();
    address.Set_Street(t.text(u"Street"_qs));
    address.Set_ExtraInfo(t.text(u"ExtraInfo"_qs));
    address.Set_Number(t.text(u"Number"_qs));
    address.Set_ZipCode(t.text(u"ZipCode"_qs));
    address.Set_City(t.text(u"City"_qs));
    address.Set_Country(t.text(u"Country"_qs));
}

// Returns the number of roles written.
int writePerson(const Indexes& ix, const At& t, const IXMLPerson& person) {
    person.Set_FirstName(t.text(u"FirstName"_qs));
    person.Set_LastName(t.text(u"LastName"_qs));
    const std::vector<int>& roles = ix.roles.rowsOf(t.id(u"id"_qs));
    int k = 0;
    for (int row : roles) {
        const At role{ix.role, row};
        const IXMLPerson_Roles_Role r = person.Get_Roles().Insert(k++);
        r.Set_ProjectId(role.text(u"projectid"_qs));
        r.Set_Function_(role.text(u"function"_qs));
    }
    return k;
}

void writeExpense(const At& t, const IXMLExpense& x) {
    x.Set_Id(t.id(u"id"_qs));
    x.Set_ProjectId(t.text(u"projectid"_qs));
    x.Set_Type_(t.integer(u"ExpType"_qs));
    x.Set_InvoiceDate(t.text(u"invoicedate"_qs));
    x.Set_PaymentDate(t.text(u"paymentdate"_qs));
    x.Set_Amount(t.amount(u"amounteur"_qs));
    x.Set_Description(t.text(u"description"_qs));
}

// Places one item per stored row of `table`, in table order, at the end of the collection that
// `collection` reaches; the collection element comes into being with its first item. While the document is
// being saved, each item is written out as soon as it is complete.
template <typename CollectionFn, typename WriteFn>
int writeSection(const StagingTable& table, ProgressCounter& progress, CollectionFn collection,
                 WriteFn write) {
    const Fields fields(table);
    const int count = table.storedRowCount();
    if (count == 0) return 0;
    const auto items = collection();
    XMLDocument& doc = *items.OwnerDocument();
    for (int i = 0; i < count; ++i) {
        progress.step();
        const auto item = items.Insert(i);
        write(At{fields, i}, item);
        if (doc.Saving()) doc.WriteThrough(item.DOMNode());
    }
    return count;
}

// Builds the document from data's staging tables into `doc`, emptied first. With `saveTo`, the document is
// written to that file as it is built, so that it is never held whole, and `doc` is left empty.
ExportSummary build(const TVantrelData& data, XMLDocument& doc, const Progress& progress,
                    const QString* saveTo, const std::function<bool()>& finishing = {}) {
    for (const StagingTable* t : {&data.AHead, &data.AProject, &data.AProjectPartner, &data.ABlock,
                                  &data.AEntities, &data.APersons, &data.ARoles, &data.AExpenses})
        t->requireOpen();
    ProgressCounter counter(progress);
    for (const StagingTable* t : {&data.AProject, &data.AEntities, &data.APersons, &data.AExpenses})
        counter.addToTotal(t->storedRowCount());
    const Indexes ix{DetailIndex(data.AProjectPartner, u"PID"_qs),
                     DetailIndex(data.ABlock, u"PID"_qs),
                     DetailIndex(data.ARoles, u"pid"_qs),
                     Fields(data.AProjectPartner),
                     Fields(data.ABlock),
                     Fields(data.ARoles)};
    doc.Clear();
    if (saveTo) doc.BeginSave(*saveTo);
    doc.SetNodeIndentStr(u"\t"_qs);
    const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
    doc.SetEncoding(u"utf-8"_qs);

    // The header is the current row of its table (the first, as a preparation or an import leaves it).
    const Fields headFields(data.AHead);
    const At head{headFields, std::max(0, data.AHead.currentRow())};
    root.Set_Source(head.text(u"Source"_qs));
    root.Set_Date(head.text(u"Date"_qs));
    root.Set_Author(head.text(u"Author"_qs));
    root.Set_ManagingAuthorityId(head.text(u"Authority"_qs));
    root.Set_OperationalProgramId(head.text(u"OP"_qs));
    root.Set_MemberState(head.text(u"MS"_qs));
    root.Set_Currency(head.text(u"Currency"_qs));

    ExportSummary s;
    s.projects = writeSection(
        data.AProject, counter, [&] { return root.Get_Projects(); },
        [&](const At& t, const IXMLProject& p) { s.projectPartners += writeProject(ix, t, p); });
    s.entities = writeSection(
        data.AEntities, counter, [&] { return root.Get_Entities(); },
        [&](const At& t, const IXMLEntity& e) { writeEntity(t, e); });
    s.persons = writeSection(
        data.APersons, counter, [&] { return root.Get_RelatedPeople(); },
        [&](const At& t, const IXMLPerson& p) { s.roles += writePerson(ix, t, p); });
    s.expenses = writeSection(
        data.AExpenses, counter, [&] { return root.Get_Expenses(); },
        [&](const At& t, const IXMLExpense& x) { writeExpense(t, x); });
    if (saveTo) {
        if (finishing && !finishing()) throw Error(QStringLiteral("Cancelled"));
        doc.EndSave();
    }
    return s;
}

} // namespace

ExportSummary buildArachneXml(const TVantrelData& data, XMLDocument& doc, const Progress& progress) {
    return build(data, doc, progress, nullptr);
}

ExportSummary exportArachneXml(TVantrelData& data, XMLDocument& doc, const QString& fileName,
                               const Progress& progress, const std::function<bool()>& finishing) {
    try {
        return build(data, doc, progress, &fileName, finishing);
    } catch (...) {
        doc.Clear(); // the half-written temporary file goes; the target stays as it was
        throw;
    }
}

QString suggestedExportFileName(const QDate& date) {
    return QStringLiteral("Arachne_Export_") + date.toString(u"yyyy-MM-dd");
}

} // namespace vantrel
