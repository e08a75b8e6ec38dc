/*
 * Turns opened source datasets and the read's summary results into staging tables. A Preparation
 * writes the header row and then, per project, a project row with its entities, project partners,
 * persons, roles and block row; next it explains left-out projects and NULL budget values, writes
 * invoices of prepared projects only, and optionally writes extra persons. That order matters:
 * projectNumbers_ and writtenAmounts_, filled while writing projects, decide what the reports and
 * the invoice walk use. Every replaced or cut value is listed for the summary and also pushed to
 * preparedNotes. The finished tables are moved out, handed over, and committed into the caller's
 * StagingData.
 */
#include "prepare/Prepare.h"

#include "Error.h"
#include "Keys.h"
#include "data/DataF.h"
#include "ems/EmsDataset.h"
#include "ems/EmsSource.h"
#include "prepare/Normalise.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace vantrel {

namespace {

// Used for ECFinance, OtherCont and TotalCost, and kept as text in writtenAmounts_, so a NULL note
// quotes exactly what the field holds.
const QString kAmountFormat = QStringLiteral("0.##");

// "yyyy-MM-dd", written by hand: QDate::toString goes through the calendar and locale machinery, twice
// for every invoice.
QString dateText(const QDate& d) {
    // An invalid QDate, which is what a NULL date gives here, becomes an empty text.
    if (!d.isValid()) return {};
    int year = 0, month = 0, day = 0;
    d.getDate(&year, &month, &day);
    // The four digit writer below covers only years 0 to 9999; any other year goes through
    // toString.
    if (year < 0 || year > 9999) return d.toString(u"yyyy-MM-dd");
    // Takes the last decimal digit of n: year 987 gives 987/1000=0, 987/100=9, 987/10=98→8, 987→7,
    // so "0987"; month 7 gives "07".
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

// The field that finds a row of each staging table again, for the notes the check reads. Each is set
// before any text of its row, so a cut met while a row is filled finds its key set.
constexpr std::pair<const char16_t*, const char16_t*> kNoteKeys[] = {
    {u"AHead", u"ID"},     {u"AProject", u"ID"}, {u"ABlock", u"PID"}, {u"AProjectPartner", u"ID"},
    {u"AEntities", u"ID"}, {u"APersons", u"id"}, {u"ARoles", u"pid"}, {u"AExpenses", u"id"},
};

// Linear search; a table not listed gives an empty field name.
QString noteKeyField(const QString& table) {
    for (const auto& [name, key] : kNoteKeys)
        if (table == QStringView(name)) return QString::fromUtf16(key);
    return {};
}

template <size_t N> int lookup(const std::pair<int, int> (&table)[N], int key, int otherwise) {
    for (const auto& [from, to] : table)
        if (from == key) return to;
    return otherwise;
}

// The staging rows of one preparation, built in a data module of their own.
class Preparation {
public:
    // Installs the cut hook on every data table; the hook captures this, which is why takeTables
    // removes it again.
    Preparation(const PrepareSources& sources, const PrepareHeader& header, const Progress& progress)
        : src_(sources), header_(header), progress_(progress) {
        // eMS values longer than Arachne's fields are cut, as preparation always did, but never silently.
        for (StagingTable* t : scratch_->dataTables())
            t->setCutLongText([this](const StagingTable& table, const FieldDef& field, const QString& text) {
                // The line quotes the full length but only the first 40 characters: a
                // 300-character name cut to width 100 reads "AEntities.Name: 300 characters cut to
                // 100: " and 40 characters.
                const QString line = QStringLiteral("%1.%2: %3 characters cut to %4: %5")
                                         .arg(table.name(), field.name)
                                         .arg(text.size())
                                         .arg(field.width)
                                         .arg(text.left(40));
                cutTexts_ << line;
                // The note carries the row's key as it stands now and the text the field will
                // hold, text.left(width), so the check can find the row and compare.
                const QString keyField = noteKeyField(table.name());
                scratch_->preparedNotes.push_back({table.name(), keyField, keyText(table.value(keyField)),
                                                   field.name, text.left(field.width), line});
            });
    }

    // Call order is required: the reports need the project maps, and reportProjectsLeftOut throws
    // before any invoice is written when no project was prepared.
    void run() {
        writeHeader();
        writeProjects();
        reportProjectsLeftOut();
        reportBudgetNulls();
        writeExpenses();
        // Persons of their own dataset come last, so a name already met among partners keeps that
        // spelling.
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
        s.projectsLeftOut = projectsLeftOut_;
        s.invoicesLeftOut = invoicesLeftOut_;
        s.projectPrefix = prefix_;
        s.personsSkipped = personsSkipped_;
        s.replacedValues = replacedValues_;
        s.cutTexts = cutTexts_;
        return s;
    }
    // buildArachneData's braced initialiser evaluates summary() before this, left to right by the
    // language, while scratch_ still points into staged_.
    StagedTables takeTables() {
        for (StagingTable* t : scratch_->dataTables())
            t->setCutLongText({}); // the tables outlive this preparation
        return std::move(staged_);
    }

private:
    // Where a value written in place of an eMS value stands: the staging table, the row's key and the field.
    struct Target {
        const char16_t* table;
        const char16_t* keyField;
        QString key;
        const char16_t* field;
    };

    // Lists an eMS value written otherwise ("<source>: NULL, written as 0 in AExpenses.amounteur") and notes
    // it for the check.
    void replaced(const QString& source, const QString& held, const QString& instead, const Target& target,
                  const QVariant& written) {
        // With source "invoice.declaredamountineur, invoice 42 (project AB101)", held "NULL" and
        // instead "0", the line ends ": NULL, written as 0 in AExpenses.amounteur".
        const QString table = QString::fromUtf16(target.table), field = QString::fromUtf16(target.field);
        const QString line =
            QStringLiteral("%1: %2, written as %3 in %4.%5").arg(source, held, instead, table, field);
        replacedValues_ << line;
        // The note repeats the line with the value written, keyed by table, key field and key, for
        // the check to find the row.
        scratch_->preparedNotes.push_back(
            {table, QString::fromUtf16(target.keyField), target.key, field, written, line});
    }

    // A date of eMS as "yyyy-mm-dd", empty for none (NULL). A zero or partial date ("0000-00-00",
    // "2019-02-00") is no date either: it is written empty, and noteEmpty is told the date eMS holds. The
    // note is made only then, not for each of a million dates.
    template <typename Note>
    static QString date(const ems::EmsDataset& d, int row, int field, const Note& noteEmpty) {
        const QDate value = d.dateAt(row, field);
        // A NULL goes to dateText with no note, so only a date that is held but unreadable reaches
        // noteEmpty.
        if (value.isValid() || d.isNullAt(row, field)) return dateText(value);
        noteEmpty(d.serverTextAt(row, field));
        return {};
    }

    QString programmeText(const QString& field) const {
        // A closed programme dataset gives empty values; the project walk then reports the closed datasets.
        const ems::EmsDataset& p = src_.programme;
        // Takes the first result row; a closed or empty dataset gives empty texts, so the header
        // is still written, e.g. Source ", eMS InfoSystem".
        return p.isOpen() && p.recordCount() > 0 ? p.stringAt(p.resultRowOf(0), field) : QString();
    }

    void writeHeader() {
        StagingTable& t = scratch_->AHead;
        const QString abbreviation = programmeText(u"abbreviation"_qs);
        // Set before writeProjects, which puts it in front of every project number; the reports
        // and writeEmsPersons use it too.
        prefix_ = programmeText(u"projectid_prefix"_qs);
        t.insert();
        // The single header row has ID 1; every AProject row is given PID 1, the same value.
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
        const int startIn = p.fieldIndex(u"startdate"_qs), endIn = p.fieldIndex(u"enddate"_qs);
        // One step per project and per invoice; the invoice count is added here because
        // writeExpenses adds nothing to the total.
        progress_.addToTotal(count + src_.invoices.recordCount());
        progress_.enter(QStringLiteral("Reading projects..."));
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const int row = p.resultRowOf(i);
            // The number written everywhere is prefix plus OriginalProjectid, e.g. "AB" and 101
            // give "AB101"; the maps are keyed by projectid instead.
            const QString number = prefix_ + QString::number(p.integerAt(row, u"OriginalProjectid"_qs));
            const qint64 key = p.int64At(row, u"projectid"_qs);
            // Only projects entered here count as prepared for the reports and for the invoice
            // walk.
            projectNumbers_.insert(p.integerAt(row, u"projectid"_qs), number);
            const std::vector<int>& partners = partnersOf(key);
            // The note callback captures `number` by reference; date() calls it at once, inside
            // this iteration.
            const auto emptyDate = [&](const char16_t* column, const char16_t* field) {
                return [&, column, field](const QString& held) {
                    replaced(QString::fromUtf16(column) + u", project " + number, held, u"an empty date"_qs,
                             {u"AProject", u"ID", number, field}, QString());
                };
            };
            // Formatted once and stored, so reportBudgetNulls quotes the same texts that go into
            // the row.
            const QString ecFinance = FloatToStrWithDecimalPoint(p.floatAt(row, u"ERDF"_qs), kAmountFormat);
            const QString totalCost = FloatToStrWithDecimalPoint(p.floatAt(row, u"total"_qs), kAmountFormat);
            writtenAmounts_.insert(key, {ecFinance, totalCost});

            StagingTable& t = scratch_->AProject;
            t.insert();
            t.setValue(u"PID"_qs, 1);
            t.setValue(u"ID"_qs, number);
            t.setValue(u"Status"_qs, arachneStatus(p.stringAt(row, u"status"_qs)));
            t.setValue(u"Name"_qs,
                       QString(p.stringAt(row, u"acronym"_qs) + u" - " + p.stringAt(row, u"title"_qs)));
            // The first "LP" partner's id, or "0" when the project has none.
            t.setValue(u"BeneficiaryID"_qs, leadPartner(partners));
            t.setValue(u"Start"_qs, date(p, row, startIn, emptyDate(u"project.start", u"Start")));
            t.setValue(u"End"_qs, date(p, row, endIn, emptyDate(u"project.end", u"End")));
            t.setValue(u"ECFinance"_qs, ecFinance);
            t.setValue(u"OtherCont"_qs,
                       FloatToStrWithDecimalPoint(p.floatAt(row, u"Other"_qs), kAmountFormat));
            // Income is a fixed text, not formatted by kAmountFormat.
            t.setValue(u"Income"_qs, u"0.0"_qs);
            t.setValue(u"TotalCost"_qs, totalCost);
            t.setValue(u"Objective"_qs, p.integerAt(row, u"tocode_id"_qs));
            t.post();

            // The partner rows follow the posted project row; the block row follows them.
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
        // The first call indexes every partner row in one pass; partner rows with a NULL
        // project_id are never indexed, so never written.
        if (!partnerIndexBuilt_) {
            const ems::EmsDataset& a = src_.partners;
            a.requireOpen();
            for (int r = 0; r < a.resultRowCount(); ++r)
                if (!a.resultValue(r, u"project_id"_qs).isNull())
                    partnersByProject_[a.int64At(r, u"project_id"_qs)].push_back(r);
            partnerIndexBuilt_ = true;
        }
        // A project without partners gets this static empty list, whose reference outlives the
        // call.
        static const std::vector<int> none;
        const auto it = partnersByProject_.constFind(project);
        return it == partnersByProject_.cend() ? none : *it;
    }

    // The entity number of the project's first lead partner, or "0".
    QString leadPartner(const std::vector<int>& partners) const {
        const ems::EmsDataset& a = src_.partners;
        // Only the first "LP" in server order counts; a second one is not used.
        for (int r : partners)
            if (a.resultValue(r, u"role"_qs).toString() == u"LP")
                return QString::number(a.integerAt(r, u"id"_qs));
        return u"0"_qs;
    }

    void writePartners(const QString& number, const std::vector<int>& partners) {
        const ems::EmsDataset& a = src_.partners;
        // Every partner gives an entity row; only "PP" partners also give an AProjectPartner row,
        // so a lead partner shows only as BeneficiaryID.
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
            // The first two characters of nuts_id, e.g. "DE123" gives "DE"; an empty nuts_id gives
            // an empty country.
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
            const QString partner = QStringLiteral(" of partner %1").arg(a.integerAt(r, u"id"_qs));
            // Legal representatives match names exactly apart from case; contact persons also pass
            // PartialKey (prefixRule true).
            registerPerson(a.stringAt(r, u"legalrep_name"_qs), a.stringAt(r, u"legalrep_lastname"_qs), false,
                           u"Legal representative"_qs, number, partner);
            registerPerson(a.stringAt(r, u"contact_name"_qs), a.stringAt(r, u"contact_lastname"_qs), true,
                           u"Contact person"_qs, number, partner);
        }
    }

    // One person per name (the spelling met first stays), one role per registration. A person whose
    // names are both empty is no person: it is not registered, gets no role, and is listed as skipped
    // ("Contact person" + whose, " of partner 14", + " (project AB101)").
    void registerPerson(const QString& firstName, const QString& lastName, bool prefixRule,
                        const QString& function, const QString& project, const QString& whose) {
        // Only spaces at both ends are removed before the empty test and the match, so "  " counts
        // as no name.
        const QString first = CleanString(firstName);
        const QString last = CleanString(lastName);
        if (first.isEmpty() && last.isEmpty()) {
            personsSkipped_ << function + whose + QStringLiteral(" (project ") + project + u')';
            return;
        }
        StagingTable& persons = scratch_->APersons;
        StagingTable::LocateOptions options = StagingTable::CaseInsensitive;
        if (prefixRule) options |= StagingTable::PartialKey;
        // A name found, in either case, adds no person row; the new role still points at a person.
        if (!persons.locate(u"FirstName;LastName"_qs, {first, last}, options)) {
            persons.insert();
            persons.setValue(u"FirstName"_qs, first);
            persons.setValue(u"LastName"_qs, last);
            persons.post();
        }
        StagingTable& roles = scratch_->ARoles;
        roles.insert();
        // The id is read from the persons table's current row after the locate or the post.
        roles.setValue(u"pid"_qs, persons.asInteger(u"id"_qs));
        roles.setValue(u"projectid"_qs, project);
        roles.setValue(u"function"_qs, function);
        roles.post();
    }

    // Every project of the status condition is prepared or listed with why the project statement left it
    // out; preparing none is a failure, not a document without projects.
    void reportProjectsLeftOut() {
        // Without a read, or with no selected projects, the loop does nothing and only the check
        // below applies.
        const db::Result* selected = src_.read ? src_.read->selectedProjects.get() : nullptr;
        for (int r = 0; selected && r < selected->rowCount(); ++r) {
            // A selected project found in projectNumbers_ was prepared; only the others are
            // explained.
            if (projectNumbers_.contains(selected->toInt(r, u"projectid"_qs))) continue;
            const auto count = [&](const char16_t* column) {
                return selected->toInt64(r, QString::fromUtf16(column));
            };
            QStringList why;
            // The axis tests and the budget tests are separate chains, so one project can get a
            // reason from each, joined by "; ": no axis and no budget line gives "its priority
            // axis is not in the table priority_axis; it has no budget line".
            if (!count(u"hasAxis"))
                why << u"its priority axis is not in the table priority_axis"_qs;
            else if (!count(u"hasObjective"))
                why << u"its priority axis has no thematic objective"_qs;
            if (count(u"budgetLines") == 0)
                why << u"it has no budget line"_qs;
            else if (count(u"nonZeroLines") == 0)
                why << (count(u"nullTotals") > 0
                            ? QStringLiteral("no budget line has a total other than 0 (%1 have NULL)")
                                  .arg(count(u"nullTotals"))
                            : u"every budget line has a total of 0"_qs);
            else if (count(u"usableLines") == 0)
                why << u"its budget lines with a total name no partner or budget line of eMS"_qs;
            // When every count passes, the fallback reason is given.
            if (why.isEmpty()) why << u"the project statement did not select it"_qs;
            projectsLeftOut_ << prefix_ + QString::number(selected->toInt(r, u"OriginalProjectid"_qs)) +
                                    u' ' + selected->toText(r, u"acronym"_qs) + u": " + why.join(u"; ");
        }
        // Any prepared project ends this; with none prepared, the error says whether nothing had a
        // ticked status or every such project was left out.
        if (!projectNumbers_.isEmpty()) return;
        if (projectsLeftOut_.isEmpty())
            throw Error(u"No project to prepare: no project of eMS has one of the ticked statuses (test "
                        u"projects are never prepared). Tick the statuses of the projects to prepare."_qs);
        throw Error(QStringLiteral("No project to prepare: each of the %1 project(s) of the ticked statuses "
                                   "was left out:\n")
                        .arg(projectsLeftOut_.size()) +
                    projectsLeftOut_.join(u'\n'));
    }

    // The budget lines of prepared projects whose NULL the project statement counted as 0: a NULL total
    // (left out of the sums) and a partner without co-financing rate (its budget counts in OtherCont).
    void reportBudgetNulls() {
        const db::Result* nulls = src_.read ? src_.read->budgetNulls.get() : nullptr;
        QSet<QPair<int, int>> ratesNoted; // project, partner
        for (int r = 0; nulls && r < nulls->rowCount(); ++r) {
            const int project = nulls->toInt(r, u"project_id"_qs);
            const auto number = projectNumbers_.constFind(project);
            // Rows of projects that were not prepared are skipped.
            if (number == projectNumbers_.cend()) continue;
            const int partner = nulls->toInt(r, u"partner_id"_qs);
            // The texts written into the project row, quoted in the note.
            const auto& [ecFinance, totalCost] = writtenAmounts_.value(project);
            // A NULL total is noted once per budget line; any other row is a NULL co-financing
            // rate, noted once per project and partner, since several lines of one partner share
            // that rate.
            if (nulls->toInt(r, u"nullTotal"_qs)) {
                replaced(QStringLiteral("budget.total, budget line %1 of partner %2, project %3")
                             .arg(nulls->toInt(r, u"budgetid"_qs))
                             .arg(partner)
                             .arg(*number),
                         u"NULL"_qs, QStringLiteral("0 (left out of the sum %1)").arg(totalCost),
                         {u"AProject", u"ID", *number, u"TotalCost"}, totalCost);
            } else if (!ratesNoted.contains({project, partner})) {
                // A second line of the same partner adds no second rate note.
                ratesNoted.insert({project, partner});
                replaced(QStringLiteral("partner.cofinancingrate, partner %1, project %2")
                             .arg(partner)
                             .arg(*number),
                         u"NULL"_qs,
                         QStringLiteral("0 % (its budget counts in OtherCont, not in %1)").arg(ecFinance),
                         {u"AProject", u"ID", *number, u"ECFinance"}, ecFinance);
            }
        }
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
                  descriptionIn = in(u"description1"), publicProjectIn = in(u"projectid");
        const int idOut = out(u"id"), numberOut = out(u"invoiceno"), amountOut = out(u"amounteur"),
                  progressOut = out(u"partnerprogress"), invoicedOut = out(u"invoicedate"),
                  paidOut = out(u"paymentdate"), typeOut = out(u"ExpType"),
                  contractorOut = out(u"Contractor"), descriptionOut = out(u"description"),
                  projectOut = out(u"projectid");
        const int count = inv.recordCount();
        progress_.enter(QStringLiteral("Reading invoices..."));
        for (int i = 0; i < count; ++i) {
            progress_.step();
            const int r = inv.resultRowOf(i);
            // Only invoices of the selected projects: any other project number would be a guess.
            const auto project = projectNumbers_.constFind(inv.integerAt(r, projectIn));
            const int id = inv.integerAt(r, idIn);
            if (project == projectNumbers_.cend()) {
                // The public project id is kept without prefix; prepareReport adds projectPrefix
                // when it lists the invoice.
                invoicesLeftOut_.push_back({id, inv.integerAt(r, publicProjectIn)});
                continue;
            }
            // An eMS value of this invoice written otherwise; the note is made only then.
            const auto note = [&](const char16_t* column, const QString& held, const QString& instead,
                                  const char16_t* field, const QVariant& written) {
                replaced(QStringLiteral("invoice.%1, invoice %2 (project %3)")
                             .arg(QString::fromUtf16(column), QString::number(id), *project),
                         held, instead, {u"AExpenses", u"id", QString::number(id), field}, written);
            };
            const auto emptyDate = [&](const char16_t* column, const char16_t* field) {
                return [&, column, field](const QString& held) {
                    note(column, held, u"an empty date"_qs, field, QString());
                };
            };
            t.insert();
            // The id goes in before any text field, so a cut invoice number finds its key.
            t.setValue(idOut, id);
            t.setValue(numberOut, inv.stringAt(r, numberIn));
            // An amount that eMS does not know is written as 0, for the user to correct.
            if (inv.isNullAt(r, amountIn))
                note(u"declaredamountineur", u"NULL"_qs, u"0"_qs, u"amounteur", 0.0);
            t.setValue(amountOut, inv.floatAt(r, amountIn));
            t.setValue(progressOut, inv.integerAt(r, progressIn));
            t.setValue(invoicedOut, date(inv, r, invoicedIn, emptyDate(u"invoicedate", u"invoicedate")));
            t.setValue(paidOut, date(inv, r, paidIn, emptyDate(u"paymentdate", u"paymentdate")));
            t.setValue(typeOut, arachneExpenseType(inv.integerAt(r, lineIn)));
            // Contractor is always written as an empty text.
            t.setValue(contractorOut, QString(u""_qs));
            t.setValue(descriptionOut, inv.stringAt(r, descriptionIn));
            t.setValue(projectOut, *project);
            t.post();
        }
    }

    // Each row adds a role, even for a person already registered; names are matched exactly apart
    // from case (prefixRule false).
    void writeEmsPersons() {
        const ems::EmsDataset& p = *src_.persons;
        p.requireOpen();
        const int count = p.recordCount();
        for (int i = 0; i < count; ++i) {
            const int r = p.resultRowOf(i);
            registerPerson(p.stringAt(r, u"firstname"_qs), p.stringAt(r, u"lastname"_qs), false,
                           p.stringAt(r, u"function"_qs),
                           prefix_ + QString::number(p.int64At(r, u"projectid"_qs)),
                           QStringLiteral(" of persons row %1").arg(p.int64At(r, u"id"_qs)));
        }
    }

    const PrepareSources& src_;
    const PrepareHeader& header_;
    ProgressCounter progress_;
    StagedTables staged_;
    // Declared after staged_, so the pointer is initialised once staged_ exists.
    StagingData* scratch_ = &staged_.data();
    QString prefix_;
    QHash<int, QString> projectNumbers_; // eMS project key -> project number, of the selected projects
    QHash<qint64, std::vector<int>> partnersByProject_; // eMS project key -> its partners' result rows
    QHash<qint64, std::pair<QString, QString>> writtenAmounts_; // eMS project key -> ECFinance, TotalCost
    bool partnerIndexBuilt_ = false;
    QStringList projectsLeftOut_;
    std::vector<PrepareSummary::LeftOutInvoice> invoicesLeftOut_;
    QStringList personsSkipped_;
    QStringList replacedValues_;
    QStringList cutTexts_;
};

} // namespace

// Exact, case-sensitive comparison: "archived" in lower case gives 1.
int arachneStatus(const QString& emsStatus) {
    for (const auto& [status, code] : kStatusCodes)
        if (emsStatus == QStringView(status)) return code;
    return 1;
}

// Legal status 2 gives 13; an unlisted status such as 5 gives 0.
int arachneEntityType(int legalStatusId) {
    return lookup(kEntityTypes, legalStatusId, 0);
}

int arachneExpenseType(int budgetLineId) {
    return lookup(kExpenseTypes, budgetLineId, 9);
}

// Builds five groups in a fixed order; each lists at most itemLimit items and counts the rest in
// `more`, e.g. 25 items with limit 10 show 10 with more 15.
std::vector<PrepareReportGroup> prepareReport(const PrepareSummary& s, int itemLimit) {
    const auto group = [&](const char* label, const QStringList& items, bool listedAlways) {
        PrepareReportGroup g;
        g.heading = QLatin1String(label) + QStringLiteral(": %1").arg(items.size());
        g.count = int(items.size());
        g.items = items.mid(0, itemLimit);
        g.more = g.count - int(g.items.size());
        g.listedAlways = listedAlways;
        return g;
    };
    // The invoices are formatted only as far as they are listed.
    PrepareReportGroup invoices;
    // The heading gives the full count even when only itemLimit invoices are formatted;
    // shownWhenNone keeps it at zero.
    invoices.count = int(s.invoicesLeftOut.size());
    invoices.heading = QStringLiteral("Invoices left out (projects not selected): %1").arg(invoices.count);
    invoices.shownWhenNone = true;
    for (const PrepareSummary::LeftOutInvoice& i : s.invoicesLeftOut) {
        if (invoices.items.size() >= itemLimit) break;
        invoices.items << QStringLiteral("invoice %1 (project %2)")
                              .arg(QString::number(i.id), s.projectPrefix + QString::number(i.project));
    }
    invoices.more = invoices.count - int(invoices.items.size());
    return {group("Projects of the ticked statuses left out", s.projectsLeftOut, true), std::move(invoices),
            group("Persons skipped (no names)", s.personsSkipped, false),
            group("eMS values that are NULL or no valid date, written otherwise", s.replacedValues, true),
            group("Values longer than their fields, cut", s.cutTexts, true)};
}

// A group with no entries is left out unless shownWhenNone; with `items` false only the headings
// are joined, each on a line.
QString prepareReportText(const std::vector<PrepareReportGroup>& groups, bool items) {
    QStringList lines;
    for (const PrepareReportGroup& g : groups) {
        if (g.count == 0 && !g.shownWhenNone) continue;
        lines << g.heading;
        if (!items) continue;
        for (const QString& item : g.items)
            lines << u"  "_qs + item;
        if (g.more > 0) lines << QStringLiteral("  ... and %1 more").arg(g.more);
    }
    return lines.join(u'\n');
}

// The Preparation stays local: its cut hooks are removed in takeTables before the tables leave it.
PreparedData buildArachneData(const PrepareSources& sources, const PrepareHeader& header,
                              const Progress& progress) {
    Preparation preparation(sources, header, progress);
    preparation.run();
    PreparedData prepared{preparation.summary(), preparation.takeTables()};
    prepared.tables.handOver();
    return prepared;
}

// Anything thrown while building comes before commitTo, so nothing is committed to `data` then.
PrepareSummary prepareArachneData(StagingData& data, const PrepareSources& sources,
                                  const PrepareHeader& header, const Progress& progress) {
    PreparedData prepared = buildArachneData(sources, header, progress);
    prepared.tables.commitTo(data);
    return prepared.summary;
}

PrepareSummary prepareArachneData(TVantrelData& data, const PrepareHeader& header, bool includePersons,
                                  const Progress& progress) {
    ems::EmsSource& e = data.ems;
    // `read` is local, and its address goes into sources, so it stays valid for the whole
    // preparation call below.
    const ems::PreparationRead read = e.readForPreparation(includePersons);
    e.install(read);
    const PrepareSources sources{
        e.emsProgramme, e.emsProject, e.AemsPartner, e.emsInvoices, includePersons ? &e.emsPersons : nullptr,
        &read};
    return prepareArachneData(data, sources, header, progress);
}

} // namespace vantrel
