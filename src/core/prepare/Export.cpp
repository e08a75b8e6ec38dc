#include "prepare/Export.h"

#include "exchange/ECDataExchangev20.h"
#include "prepare/Normalise.h"
#include "staging/DataF.h"

#include <QDate>

namespace vantrel {

using namespace exchange;

namespace {

const QString kAmountFormat = QStringLiteral("0.##");

// The value forms of the document: text as stored, integers with 0 for no value, ids empty for no value,
// amounts by "0.##".
QString text(const StagingTable& t, const QString& field) {
    return t.asString(field);
}
int integer(const StagingTable& t, const QString& field) {
    return t.asInteger(field);
}
QString id(const StagingTable& t, const QString& field) {
    return t.isNull(field) ? QString() : QString::number(t.asInteger(field));
}
QString amount(const StagingTable& t, const QString& field) {
    return FloatToStrWithDecimalPoint(t.asFloat(field), kAmountFormat);
}

// Keeps the rows of `t` whose `field` equals `value` while it lives.
class RowFilter {
public:
    RowFilter(StagingTable& t, const QString& field, const QString& value) : t_(t) {
        QString quoted = value;
        quoted.replace(u'\'', QStringLiteral("''"));
        t_.setFilter(field + QStringLiteral("='") + quoted + u'\'');
        t_.setFiltered(true);
    }
    ~RowFilter() {
        t_.setFiltered(false);
        t_.setFilter(QString());
    }
    RowFilter(const RowFilter&) = delete;
    RowFilter& operator=(const RowFilter&) = delete;

private:
    StagingTable& t_;
};

// Returns the number of partners written.
int writeProject(TVantrelData& data, const IXMLProject& p) {
    StagingTable& t = data.AProject;
    const QString projectId = text(t, u"ID"_qs);
    p.Set_Id(projectId);
    p.Set_Status(integer(t, u"Status"_qs));
    p.Set_Name(text(t, u"Name"_qs));
    p.Get_Beneficiary().Set_EntityId(text(t, u"BeneficiaryID"_qs));
    p.Set_StartDate(text(t, u"Start"_qs));
    p.Set_EndDate(text(t, u"End"_qs));
    p.Set_ECFinancialAssistance(text(t, u"ECFinance"_qs));
    p.Set_OtherContributions(text(t, u"OtherCont"_qs));
    p.Set_Income(text(t, u"Income"_qs));
    p.Set_TotalCost(text(t, u"TotalCost"_qs));
    p.Set_ThematicObjective(integer(t, u"Objective"_qs));
    int partnerCount = 0;
    {
        StagingTable& partners = data.AProjectPartner;
        RowFilter filter(partners, u"PID"_qs, projectId);
        if (partners.recordCount() > 0) {
            partners.first();
            const int count = partnerCount = partners.recordCount();
            const IXMLProject_Partners list = p.Get_Partners();
            for (int j = 0; j < count; ++j) {
                list.Insert(j).Set_Id(id(partners, u"ID"_qs));
                partners.next();
            }
        }
    }
    {
        StagingTable& blocks = data.ABlock;
        RowFilter filter(blocks, u"PID"_qs, projectId);
        const bool found = blocks.recordCount() > 0;
        if (found) blocks.first();
        const IXMLBlock block = p.Get_Block();
        block.Set_Dg(found ? text(blocks, u"DG"_qs) : QString());
        block.Set_ProjectType(found ? integer(blocks, u"Projecttype"_qs) : 0);
    }
    return partnerCount;
}

void writeEntity(const StagingTable& t, const IXMLEntity& e) {
    e.Set_Id(id(t, u"ID"_qs));
    e.Set_Name(text(t, u"Name"_qs));
    e.Set_VAT(text(t, u"VAT"_qs));
    e.Set_Type_(integer(t, u"EType"_qs));
    e.Set_CorrProcurementProcedure(t.asBoolean(u"Correction"_qs));
    e.Set_Turnover(amount(t, u"Turnover"_qs));
    const IXMLAddress address = e.Get_Address();
    address.Set_Street(text(t, u"Street"_qs));
    address.Set_ExtraInfo(text(t, u"ExtraInfo"_qs));
    address.Set_Number(text(t, u"Number"_qs));
    address.Set_ZipCode(text(t, u"ZipCode"_qs));
    address.Set_City(text(t, u"City"_qs));
    address.Set_Country(text(t, u"Country"_qs));
}

// Returns the number of roles written.
int writePerson(TVantrelData& data, const IXMLPerson& person) {
    StagingTable& t = data.APersons;
    person.Set_FirstName(text(t, u"FirstName"_qs));
    person.Set_LastName(text(t, u"LastName"_qs));
    StagingTable& roles = data.ARoles;
    RowFilter filter(roles, u"pid"_qs, id(t, u"id"_qs));
    roles.first();
    const int count = roles.recordCount();
    for (int k = 0; k < count; ++k) {
        const IXMLPerson_Roles_Role role = person.Get_Roles().Insert(k);
        role.Set_ProjectId(text(roles, u"projectid"_qs));
        role.Set_Function_(text(roles, u"function"_qs));
        roles.next();
    }
    return count;
}

void writeExpense(const StagingTable& t, const IXMLExpense& x) {
    x.Set_Id(id(t, u"id"_qs));
    x.Set_ProjectId(text(t, u"projectid"_qs));
    x.Set_Type_(integer(t, u"ExpType"_qs));
    x.Set_InvoiceDate(text(t, u"invoicedate"_qs));
    x.Set_PaymentDate(text(t, u"paymentdate"_qs));
    x.Set_Amount(amount(t, u"amounteur"_qs));
    x.Set_Description(text(t, u"description"_qs));
}

// Walks every row of `table` from the first, placing one item per row at the end of the collection that
// `collection` reaches; the collection element comes into being with its first item.
template <typename CollectionFn, typename WriteFn>
int writeSection(StagingTable& table, ProgressCounter& progress, CollectionFn collection, WriteFn write) {
    table.first();
    const int count = table.recordCount();
    if (count == 0) return 0;
    const auto items = collection();
    for (int i = 0; i < count; ++i) {
        progress.step();
        write(items.Insert(i));
        table.next();
    }
    return count;
}

} // namespace

ExportSummary exportArachneXml(TVantrelData& data, XMLDocument& doc, const QString& fileName,
                               const Progress& progress) {
    ProgressCounter counter(progress);
    for (const StagingTable* t : {&data.AProject, &data.AEntities, &data.APersons, &data.AExpenses})
        counter.addToTotal(t->recordCount());
    doc.Clear();
    doc.SetNodeIndentStr(u"\t"_qs);
    const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
    doc.SetEncoding(u"utf-8"_qs);

    const StagingTable& head = data.AHead;
    root.Set_Source(text(head, u"Source"_qs));
    root.Set_Date(text(head, u"Date"_qs));
    root.Set_Author(text(head, u"Author"_qs));
    root.Set_ManagingAuthorityId(text(head, u"Authority"_qs));
    root.Set_OperationalProgramId(text(head, u"OP"_qs));
    root.Set_MemberState(text(head, u"MS"_qs));
    root.Set_Currency(text(head, u"Currency"_qs));

    ExportSummary s;
    s.projects = writeSection(
        data.AProject, counter, [&] { return root.Get_Projects(); },
        [&](const IXMLProject& p) { s.projectPartners += writeProject(data, p); });
    s.entities = writeSection(
        data.AEntities, counter, [&] { return root.Get_Entities(); },
        [&](const IXMLEntity& e) { writeEntity(data.AEntities, e); });
    s.persons = writeSection(
        data.APersons, counter, [&] { return root.Get_RelatedPeople(); },
        [&](const IXMLPerson& p) { s.roles += writePerson(data, p); });
    s.expenses = writeSection(
        data.AExpenses, counter, [&] { return root.Get_Expenses(); },
        [&](const IXMLExpense& x) { writeExpense(data.AExpenses, x); });

    doc.SaveToFile(fileName);
    return s;
}

QString suggestedExportFileName(const QDate& date) {
    return QStringLiteral("Arachne_Export_") + date.toString(u"yyyy-MM-dd");
}

} // namespace vantrel
