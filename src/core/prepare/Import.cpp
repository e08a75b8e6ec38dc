#include "prepare/Import.h"

#include "Error.h"
#include "exchange/ECDataExchangev20.h"
#include "staging/DataF.h"

#include <QLocale>

namespace vantrel {

using namespace exchange;

namespace {

// Runs one read, naming where it happened when it fails: "Entities/Entity[3]/Id: <message>".
template <typename Fn> auto at(const QString& path, Fn read) {
    try {
        return read();
    } catch (const Error& e) {
        throw Error(path + QStringLiteral(": ") + e.message());
    }
}

QString item(const QString& section, const QString& tag, int index) {
    return section + u'/' + tag + u'[' + QString::number(index + 1) + u']';
}

// An identifier held as text that must be a decimal integer.
int integerId(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return n;
}

// An amount written with a point as decimal separator and no grouping, whatever the locale.
double amount(const QString& text) {
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double d = c.toDouble(text.trimmed(), &ok);
    if (!ok) throw Error(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return d;
}

class Reading {
public:
    Reading(int personCounter, const IXMLECDataExchangeXmlFormat& root, const Progress& progress)
        : root_(root), progress_(progress) {
        scratch_.C = personCounter; // the person counter goes on from where it stands
    }

    ImportSummary run() {
        progress_.addToTotal(root_.Get_Entities().Count() + root_.Get_Projects().Count() +
                             root_.Get_RelatedPeople().Count() + root_.Get_Expenses().Count());
        readHeader();
        ImportSummary s;
        s.entities = readEntities();
        readProjects(s);
        readPeople(s);
        s.expenses = readExpenses();
        return s;
    }

    StagedTables takeTables() { return std::move(staged_); }

private:
    void readHeader() {
        StagingTable& t = scratch_.AHead;
        t.insert();
        t.setValue(u"OP"_qs, root_.Get_OperationalProgramId());
        t.setValue(u"MS"_qs, root_.Get_MemberState());
        t.setValue(u"Currency"_qs, root_.Get_Currency());
        t.setValue(u"ID"_qs, 1);
        t.setValue(u"Date"_qs, root_.Get_Date());
        t.setValue(u"Author"_qs, root_.Get_Author());
        t.setValue(u"Authority"_qs, root_.Get_ManagingAuthorityId());
        t.setValue(u"Source"_qs, root_.Get_Source());
        t.post();
    }

    int readEntities() {
        const IXMLECDataExchangeXmlFormat_Entities entities = root_.Get_Entities();
        const int count = entities.Count();
        StagingTable& t = scratch_.AEntities;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const QString where = item(u"Entities"_qs, u"Entity"_qs, i);
            const IXMLEntity e = entities.Get_Entity(i);
            const IXMLAddress address = e.Get_Address();
            t.insert();
            t.setValue(u"ID"_qs, at(where + u"/Id", [&] { return integerId(e.Get_Id()); }));
            t.setValue(u"Name"_qs, e.Get_Name());
            t.setValue(u"VAT"_qs, e.Get_VAT());
            t.setValue(u"EType"_qs, at(where + u"/Type", [&] { return e.Get_Type_(); }));
            t.setValue(u"Correction"_qs, at(where + u"/CorrProcurementProcedure",
                                            [&] { return e.Get_CorrProcurementProcedure(); }));
            t.setValue(u"Turnover"_qs, at(where + u"/Turnover", [&] { return amount(e.Get_Turnover()); }));
            t.setValue(u"Number"_qs, address.Get_Number());
            t.setValue(u"City"_qs, address.Get_City());
            t.setValue(u"Street"_qs, address.Get_Street());
            t.setValue(u"ExtraInfo"_qs, address.Get_ExtraInfo());
            t.setValue(u"ZipCode"_qs, address.Get_ZipCode());
            t.setValue(u"Country"_qs, address.Get_Country());
            t.post();
        }
        return count;
    }

    void readProjects(ImportSummary& s) {
        const IXMLECDataExchangeXmlFormat_Projects projects = root_.Get_Projects();
        const int count = projects.Count();
        s.projects = count;
        StagingTable& t = scratch_.AProject;
        StagingTable& partnerRows = scratch_.AProjectPartner;
        StagingTable& blocks = scratch_.ABlock;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const QString where = item(u"Projects"_qs, u"Project"_qs, i);
            const IXMLProject p = projects.Get_Project(i);
            const QString projectId = p.Get_Id();
            t.insert();
            t.setValue(u"ID"_qs, projectId);
            t.setValue(u"Status"_qs, at(where + u"/Status", [&] { return p.Get_Status(); }));
            t.setValue(u"Start"_qs, p.Get_StartDate());
            t.setValue(u"End"_qs, p.Get_EndDate());
            t.setValue(u"ECFinance"_qs, p.Get_ECFinancialAssistance());
            t.setValue(u"OtherCont"_qs, p.Get_OtherContributions());
            t.setValue(u"Income"_qs, p.Get_Income());
            t.setValue(u"TotalCost"_qs, p.Get_TotalCost());
            t.setValue(u"Objective"_qs,
                       at(where + u"/ThematicObjective", [&] { return p.Get_ThematicObjective(); }));
            t.setValue(u"BeneficiaryID"_qs, p.Get_Beneficiary().Get_EntityId());
            t.setValue(u"PID"_qs, 1);
            t.setValue(u"Name"_qs, p.Get_Name());
            t.post();

            const IXMLProject_Partners partners = p.Get_Partners();
            const int partnerCount = partners.Count();
            for (int j = 0; j < partnerCount; ++j) {
                const IXMLProject_Partners_Partner partner = partners.Get_Partner(j);
                partnerRows.insert();
                partnerRows.setValue(u"ID"_qs,
                                     at(where + u'/' + item(u"Partners"_qs, u"Partner"_qs, j) + u"/Id",
                                        [&] { return integerId(partner.Get_Id()); }));
                partnerRows.setValue(u"PID"_qs, projectId);
                partnerRows.post();
            }
            s.projectPartners += partnerCount;

            const IXMLBlock block = p.Get_Block();
            blocks.insert();
            blocks.setValue(u"PID"_qs, projectId);
            blocks.setValue(u"DG"_qs, block.Get_Dg());
            blocks.setValue(u"Projecttype"_qs,
                            at(where + u"/Block/ProjectType", [&] { return block.Get_ProjectType(); }));
            blocks.post();
        }
    }

    void readPeople(ImportSummary& s) {
        const IXMLECDataExchangeXmlFormat_RelatedPeople people = root_.Get_RelatedPeople();
        const int count = people.Count();
        s.persons = count;
        StagingTable& persons = scratch_.APersons;
        StagingTable& roles = scratch_.ARoles;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const int n = i + 1; // persons are numbered from 1 in document order
            const IXMLPerson person = people.Get_Person(i);
            persons.insert();
            persons.setValue(u"FirstName"_qs, person.Get_FirstName());
            persons.setValue(u"LastName"_qs, person.Get_LastName());
            persons.setValue(u"id"_qs, n);
            persons.post();
            const IXMLPerson_Roles list = person.Get_Roles();
            const int roleCount = list.Count();
            for (int k = 0; k < roleCount; ++k) {
                const IXMLPerson_Roles_Role role = list.Get_Role(k);
                roles.insert();
                roles.setValue(u"pid"_qs, n);
                roles.setValue(u"projectid"_qs, role.Get_ProjectId());
                roles.setValue(u"function"_qs, role.Get_Function_());
                roles.post();
            }
            s.roles += roleCount;
        }
    }

    int readExpenses() {
        const IXMLECDataExchangeXmlFormat_Expenses expenses = root_.Get_Expenses();
        const int count = expenses.Count();
        StagingTable& t = scratch_.AExpenses;
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const QString where = item(u"Expenses"_qs, u"Expense"_qs, i);
            const IXMLExpense x = expenses.Get_Expense(i);
            t.insert();
            t.setValue(u"id"_qs, at(where + u"/Id", [&] { return integerId(x.Get_Id()); }));
            t.setValue(u"amounteur"_qs, at(where + u"/Amount", [&] { return amount(x.Get_Amount()); }));
            t.setValue(u"invoicedate"_qs, x.Get_InvoiceDate());
            t.setValue(u"paymentdate"_qs, x.Get_PaymentDate());
            t.setValue(u"projectid"_qs, x.Get_ProjectId());
            t.setValue(u"ExpType"_qs, at(where + u"/Type", [&] { return x.Get_Type_(); }));
            t.setValue(u"description"_qs, x.Get_Description());
            t.post();
        }
        return count;
    }

    const IXMLECDataExchangeXmlFormat& root_;
    ProgressCounter progress_;
    StagedTables staged_;
    TVantrelData& scratch_ = staged_.data();
};

} // namespace

ImportedData loadArachneXml(int personCounter, XMLDocument& doc, const QString& fileName,
                            const Progress& progress) {
    doc.Clear();
    doc.LoadFromFile(fileName);
    const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
    Reading reading(personCounter, root, progress);
    ImportedData imported{reading.run(), reading.takeTables()};
    imported.tables.handOver();
    return imported;
}

void ImportedData::commitTo(TVantrelData& data) {
    tables.commitTo(data);
    for (StagingTable* t : data.dataTables())
        t->first();
}

ImportSummary importArachneXml(TVantrelData& data, XMLDocument& doc, const QString& fileName,
                               const Progress& progress) {
    ImportedData imported = loadArachneXml(data.C, doc, fileName, progress);
    imported.commitTo(data);
    return imported.summary;
}

} // namespace vantrel
