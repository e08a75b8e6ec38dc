#include "prepare/Prepare.h"

#include "Error.h"
#include "data/DataF.h"
#include "ems/EmsDataset.h"
#include "prepare/Normalise.h"

#include <QHash>

#include <algorithm>

namespace vantrel {

namespace {

const QString kAmountFormat = QStringLiteral("0.##");

// "yyyy-MM-dd", written by hand: QDate::toString goes through the calendar and locale machinery, twice
// for every invoice.
QString dateText(const QDate& d) {
    if (!d.isValid()) return {};
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    if (year < 0 || year > 9999) return d.toString(u"yyyy-MM-dd");
    const auto digit = [](int n) { return QChar(u'0' + n % 10); };
    const QChar text[] = {digit(year / 1000),
                          digit(year / 100),
                          digit(year / 10),
                          digit(year),
                          u'-',
                          digit(month / 10),
                          digit(month),
                          u'-',
                          digit(day / 10),
                          digit(day)};
    return QString(text, 10);
}

struct StatusCode {
    const char16_t* status;
    int code;
};
// eMS project statuses that are not "Open" in Arachne; every other text, empty included, is Open (1).
constexpr StatusCode kStatusCodes[] = {
    {u"ARCHIVED_SUBM", 2}, {u"ARCHIVED", 2}, {u"INELIGIBLE", 3}, {u"REJECTED", 3}, {u"DELETED", 3},
};

// Budget line -> expense type; any other line is "Other" (9).
constexpr std::pair<int, int> kExpenseTypes[] = {{1, 4}, {2, 1}, {3, 5}, {4, 8}, {5, 3}, {6, 3}};

// Legal status -> entity type; any other status is "Unknown" (0).
constexpr std::pair<int, int> kEntityTypes[] = {{1, 14}, {2, 13}};

template <size_t N> int lookup(const std::pair<int, int> (&table)[N], int key, int otherwise) {
    for (const auto& [from, to] : table)
        if (from == key) return to;
    return otherwise;
}

// The staging rows of one preparation, built in a data module of their own.
class Preparation {
public:
    Preparation(const PrepareSources& sources, const PrepareHeader& header, const Progress& progress)
        : src_(sources), header_(header), progress_(progress) {
        // eMS values longer than Arachne's fields are cut, as preparation always did, but never silently.
        for (StagingTable* t : scratch_->dataTables())
            t->setCutLongText([this](const StagingTable& table, const FieldDef& field, const QString& text) {
                cutTexts_ << QStringLiteral("%1.%2: %3 characters cut to %4: %5")
                                 .arg(table.name(), field.name)
                                 .arg(text.size())
                                 .arg(field.width)
                                 .arg(text.left(40));
            });
    }

    void run() {
        writeHeader();
        writeProjects();
        writeExpenses();
        if (src_.persons) writeEmsPersons();
    }

    // The finished tables, with what they hold.
    PrepareSummary summary() const {
        PrepareSummary s;
        s.projects = scratch_->AProject.recordCount();
        s.entities = scratch_->AEntities.recordCount();
        s.projectPartners = scratch_->AProjectPartner.recordCount();
        s.persons = scratch_->APersons.recordCount();
        s.roles = scratch_->ARoles.recordCount();
        s.expenses = scratch_->AExpenses.recordCount();
        s.invoicesLeftOut = invoicesLeftOut_;
        s.cutTexts = cutTexts_;
        return s;
    }
    StagedTables takeTables() {
        for (StagingTable* t : scratch_->dataTables())
            t->setCutLongText({}); // the tables outlive this preparation
        return std::move(staged_);
    }

private:
    QString programmeText(const QString& field) const {
        // A closed programme dataset gives empty values; the project walk then reports the closed datasets.
        const ems::EmsDataset& p = src_.programme;
        return p.isOpen() && p.recordCount() > 0 ? p.stringAt(p.resultRowOf(0), field) : QString();
    }

    void writeHeader() {
        StagingTable& t = scratch_->AHead;
        const QString abbreviation = programmeText(u"abbreviation"_qs);
        prefix_ = programmeText(u"projectid_prefix"_qs);
        t.insert();
        t.setValue(u"ID"_qs, 1);
        t.setValue(u"Source"_qs, QString(abbreviation + u", eMS InfoSystem"));
        t.setValue(u"Date"_qs, dateText(header_.date));
        t.setValue(u"Author"_qs, header_.author);
        t.setValue(u"Authority"_qs, QString(u"Managing Authority of " + abbreviation));
        t.setValue(u"OP"_qs, programmeText(u"CCI"_qs));
        t.setValue(u"MS"_qs, header_.country);
        t.setValue(u"Currency"_qs, header_.currency);
        t.post();
    }

    // The rows are read by position: no cursor, filter or master link of the sources moves, so views over
    // them see nothing of the preparation.
    void writeProjects() {
        const ems::EmsDataset& p = src_.projects;
        p.requireOpen();
        const int count = p.recordCount();
        progress_.addToTotal(count + src_.invoices.recordCount());
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const int row = p.resultRowOf(i);
            const QString number = prefix_ + QString::number(p.integerAt(row, u"OriginalProjectid"_qs));
            const qint64 key = p.int64At(row, u"projectid"_qs);
            projectNumbers_.insert(p.integerAt(row, u"projectid"_qs), number);
            const std::vector<int>& partners = partnersOf(key);

            StagingTable& t = scratch_->AProject;
            t.insert();
            t.setValue(u"PID"_qs, 1);
            t.setValue(u"ID"_qs, number);
            t.setValue(u"Status"_qs, arachneStatus(p.stringAt(row, u"status"_qs)));
            t.setValue(u"Name"_qs,
                       QString(p.stringAt(row, u"acronym"_qs) + u" - " + p.stringAt(row, u"title"_qs)));
            t.setValue(u"BeneficiaryID"_qs, leadPartner(partners));
            t.setValue(u"Start"_qs, dateText(p.dateAt(row, u"startdate"_qs)));
            t.setValue(u"End"_qs, dateText(p.dateAt(row, u"enddate"_qs)));
            t.setValue(u"ECFinance"_qs,
                       FloatToStrWithDecimalPoint(p.floatAt(row, u"ERDF"_qs), kAmountFormat));
            t.setValue(u"OtherCont"_qs,
                       FloatToStrWithDecimalPoint(p.floatAt(row, u"Other"_qs), kAmountFormat));
            t.setValue(u"Income"_qs, u"0.0"_qs);
            t.setValue(u"TotalCost"_qs,
                       FloatToStrWithDecimalPoint(p.floatAt(row, u"total"_qs), kAmountFormat));
            t.setValue(u"Objective"_qs, p.integerAt(row, u"tocode_id"_qs));
            t.post();

            writePartners(number, partners);

            StagingTable& b = scratch_->ABlock;
            b.insert();
            b.setValue(u"PID"_qs, number);
            b.setValue(u"DG"_qs, u"DG_REGIO"_qs);
            b.setValue(u"Projecttype"_qs, 1);
            b.post();
        }
    }

    // The partner rows of a project, in the server's order; the index is built in one pass over every
    // partner when the first project asks.
    const std::vector<int>& partnersOf(qint64 project) {
        if (!partnerIndexBuilt_) {
            const ems::EmsDataset& a = src_.partners;
            a.requireOpen();
            for (int r = 0; r < a.resultRowCount(); ++r)
                if (!a.resultValue(r, u"project_id"_qs).isNull())
                    partnersByProject_[a.int64At(r, u"project_id"_qs)].push_back(r);
            partnerIndexBuilt_ = true;
        }
        static const std::vector<int> none;
        const auto it = partnersByProject_.constFind(project);
        return it == partnersByProject_.cend() ? none : *it;
    }

    // The entity number of the project's first lead partner, or "0".
    QString leadPartner(const std::vector<int>& partners) const {
        const ems::EmsDataset& a = src_.partners;
        for (int r : partners)
            if (a.resultValue(r, u"role"_qs).toString() == u"LP")
                return QString::number(a.integerAt(r, u"id"_qs));
        return u"0"_qs;
    }

    void writePartners(const QString& number, const std::vector<int>& partners) {
        const ems::EmsDataset& a = src_.partners;
        for (int r : partners) {
            StagingTable& e = scratch_->AEntities;
            e.insert();
            e.setValue(u"ID"_qs, a.integerAt(r, u"id"_qs));
            e.setValue(u"Name"_qs, a.stringAt(r, u"name"_qs));
            e.setValue(u"EType"_qs, arachneEntityType(a.integerAt(r, u"legalstatus_id"_qs)));
            e.setValue(u"Correction"_qs, false);
            e.setValue(u"Turnover"_qs, 0.0);
            e.setValue(u"Street"_qs, a.stringAt(r, u"street"_qs));
            e.setValue(u"Number"_qs, a.stringAt(r, u"housenumber"_qs));
            e.setValue(u"ExtraInfo"_qs, a.stringAt(r, u"otheridentifyer"_qs));
            e.setValue(u"ZipCode"_qs, a.stringAt(r, u"postalcode"_qs));
            e.setValue(u"City"_qs, a.stringAt(r, u"city"_qs));
            e.setValue(u"Country"_qs, a.stringAt(r, u"nuts_id"_qs).left(2));
            e.setValue(u"VAT"_qs, CleanAllChars(a.stringAt(r, u"vatnumber"_qs), kVatCharacters));
            e.post();

            if (a.stringAt(r, u"role"_qs) == u"PP") {
                StagingTable& pp = scratch_->AProjectPartner;
                pp.insert();
                pp.setValue(u"PID"_qs, number);
                pp.setValue(u"ID"_qs, a.integerAt(r, u"id"_qs));
                pp.setValue(u"Name"_qs, a.stringAt(r, u"name"_qs));
                pp.post();
            }
            registerPerson(a.stringAt(r, u"legalrep_name"_qs), a.stringAt(r, u"legalrep_lastname"_qs), false,
                           u"Legal representative"_qs, number);
            registerPerson(a.stringAt(r, u"contact_name"_qs), a.stringAt(r, u"contact_lastname"_qs), true,
                           u"Contact person"_qs, number);
        }
    }

    // One person per name (the spelling met first stays), one role per registration. A person whose
    // names are both empty is no person: it is not registered and gets no role.
    void registerPerson(const QString& firstName, const QString& lastName, bool prefixRule,
                        const QString& function, const QString& project) {
        const QString first = CleanString(firstName);
        const QString last = CleanString(lastName);
        if (first.isEmpty() && last.isEmpty()) return;
        StagingTable& persons = scratch_->APersons;
        StagingTable::LocateOptions options = StagingTable::CaseInsensitive;
        if (prefixRule) options |= StagingTable::PartialKey;
        if (!persons.locate(u"FirstName;LastName"_qs, {first, last}, options)) {
            persons.insert();
            persons.setValue(u"FirstName"_qs, first);
            persons.setValue(u"LastName"_qs, last);
            persons.post();
        }
        StagingTable& roles = scratch_->ARoles;
        roles.insert();
        roles.setValue(u"pid"_qs, persons.asInteger(u"id"_qs));
        roles.setValue(u"projectid"_qs, project);
        roles.setValue(u"function"_qs, function);
        roles.post();
    }

    void writeExpenses() {
        const ems::EmsDataset& inv = src_.invoices;
        inv.requireOpen();
        StagingTable& t = scratch_->AExpenses;
        // The fields of both sides, found once for the walk over every invoice.
        const auto in = [&](const char16_t* name) { return inv.requireField(QString::fromUtf16(name)); };
        const auto out = [&](const char16_t* name) { return t.requireField(QString::fromUtf16(name)); };
        const int projectIn = in(u"project_id"), idIn = in(u"id"), numberIn = in(u"invoicenumber"),
                  amountIn = in(u"declaredamountineur"), progressIn = in(u"partnerprogressreport_id"),
                  invoicedIn = in(u"invoicedate"), paidIn = in(u"paymentdate"), lineIn = in(u"budgetline_id"),
                  descriptionIn = in(u"description1");
        const int idOut = out(u"id"), numberOut = out(u"invoiceno"), amountOut = out(u"amounteur"),
                  progressOut = out(u"partnerprogress"), invoicedOut = out(u"invoicedate"),
                  paidOut = out(u"paymentdate"), typeOut = out(u"ExpType"),
                  contractorOut = out(u"Contractor"), descriptionOut = out(u"description"),
                  projectOut = out(u"projectid");
        const int count = inv.recordCount();
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const int r = inv.resultRowOf(i);
            // Only invoices of the selected projects: any other project number would be a guess.
            const auto project = projectNumbers_.constFind(inv.integerAt(r, projectIn));
            if (project == projectNumbers_.cend()) {
                ++invoicesLeftOut_;
                continue;
            }
            t.insert();
            t.setValue(idOut, inv.integerAt(r, idIn));
            t.setValue(numberOut, inv.stringAt(r, numberIn));
            t.setValue(amountOut, inv.floatAt(r, amountIn));
            t.setValue(progressOut, inv.integerAt(r, progressIn));
            t.setValue(invoicedOut, dateText(inv.dateAt(r, invoicedIn)));
            t.setValue(paidOut, dateText(inv.dateAt(r, paidIn)));
            t.setValue(typeOut, arachneExpenseType(inv.integerAt(r, lineIn)));
            t.setValue(contractorOut, QString(u""_qs));
            t.setValue(descriptionOut, inv.stringAt(r, descriptionIn));
            t.setValue(projectOut, *project);
            t.post();
        }
    }

    void writeEmsPersons() {
        const ems::EmsDataset& p = *src_.persons;
        p.requireOpen();
        const int count = p.recordCount();
        for (int i = 0; i < count; ++i) {
            const int r = p.resultRowOf(i);
            registerPerson(p.stringAt(r, u"firstname"_qs), p.stringAt(r, u"lastname"_qs), false,
                           p.stringAt(r, u"function"_qs),
                           prefix_ + QString::number(p.int64At(r, u"projectid"_qs)));
        }
    }

    const PrepareSources& src_;
    const PrepareHeader& header_;
    ProgressCounter progress_;
    StagedTables staged_;
    TVantrelData* scratch_ = &staged_.data();
    QString prefix_;
    QHash<int, QString> projectNumbers_; // eMS project key -> project number, of the selected projects
    QHash<qint64, std::vector<int>> partnersByProject_; // eMS project key -> its partners' result rows
    bool partnerIndexBuilt_ = false;
    int invoicesLeftOut_ = 0;
    QStringList cutTexts_;
};

} // namespace

int arachneStatus(const QString& emsStatus) {
    for (const auto& [status, code] : kStatusCodes)
        if (emsStatus == QStringView(status)) return code;
    return 1;
}

int arachneEntityType(int legalStatusId) {
    return lookup(kEntityTypes, legalStatusId, 0);
}

int arachneExpenseType(int budgetLineId) {
    return lookup(kExpenseTypes, budgetLineId, 9);
}

QString cutReport(const PrepareSummary& summary) {
    if (summary.cutTexts.isEmpty()) return {};
    return QStringLiteral("%1 value(s) longer than their fields were cut:\n").arg(summary.cutTexts.size()) +
           summary.cutTexts.join(u'\n');
}

PreparedData buildArachneData(const PrepareSources& sources, const PrepareHeader& header,
                              const Progress& progress) {
    Preparation preparation(sources, header, progress);
    preparation.run();
    PreparedData prepared{preparation.summary(), preparation.takeTables()};
    prepared.tables.handOver();
    return prepared;
}

PrepareSummary prepareArachneData(TVantrelData& data, const PrepareSources& sources,
                                  const PrepareHeader& header, const Progress& progress) {
    PreparedData prepared = buildArachneData(sources, header, progress);
    prepared.tables.commitTo(data);
    return prepared.summary;
}

PrepareSummary prepareArachneData(TVantrelData& data, const PrepareHeader& header, bool includePersons,
                                  const Progress& progress) {
    ems::EmsSource& e = data.ems;
    const PrepareSources sources{e.emsProgramme, e.emsProject, e.AemsPartner, e.emsInvoices,
                                 includePersons ? &e.emsPersons : nullptr};
    return prepareArachneData(data, sources, header, progress);
}

} // namespace vantrel
