#include "check/StagingSource.h"

#include "Keys.h"
#include "check/Checker.h"
#include "data/DataF.h"

#include <QSet>

#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vantrel::check::detail {

namespace {

// Reads the stored rows of the staging tables by position, as the export reads them, each value in the form
// the export writes it.
class StagingSource {
public:
    StagingSource(const StagingData& data, const Progress& progress, const Checker& judge)
        : data_(data), progress_(progress), judge_(judge) {
        findColumns(kHeaderSection);
        for (const SectionDecl* s : catalogue::kDocumentSections) {
            findColumns(*s);
            for (const catalogue::NestedDecl& n : s->nested)
                findColumns(*n.section);
        }
    }

    void run(Checker& checker) {
        // Counted here, on the stack of the thread that takes the records: a count stepped for every record
        // beside what the threads that make them read would have them wait on each other.
        ProgressCounter progress(progress_);
        for (const SectionDecl* s : catalogue::kDocumentSections)
            progress.addToTotal(data_.requireTable(s->table).storedRowCount());
        // The expenses are most of the tables: their records are made on other threads from the start, a
        // block ahead of the rules, while the smaller sections are checked here; the first block finds the
        // stored rows in one walk of the table. Rows are read from other threads while no one changes the
        // tables.
        const StagingTable& expenses = data_.requireTable(kExpenseSection.table);
        std::vector<StagingTable::StoredRow> rows;
        bool walked = false;
        int next = 0; // the next row to list
        auto expenseRecords = startReadAhead<int>(
            [&](std::vector<int>& listed, size_t max) {
                if (!walked) {
                    rows = expenses.storedRows();
                    walked = true;
                }
                for (; listed.size() < max && next < int(rows.size()); ++next)
                    listed.push_back(next);
            },
            [&](int row, Record& into) { record(kExpenseSection, row, -1, nullptr, row, into, &rows[row]); });

        checker.header(record(kHeaderSection,
                              data_.requireTable(kHeaderSection.table).storedRowCount() > 0 ? 0 : -1, -1,
                              nullptr, -1));

        // The smaller sections, each table found in one walk, and the records' memory used again.
        Record item;
        std::vector<Record> nested;
        // The records of the rows of nested section `s` (rows `byKey`, `stored`) whose link holds `key`.
        const auto nestedRecords = [&](const SectionDecl& s, const RowsByKey& byKey,
                                       const std::vector<StagingTable::StoredRow>& stored, const QString& key,
                                       const QString& parentPath) {
            size_t k = 0;
            if (const auto of = byKey.constFind(key); of != byKey.cend())
                for (const int row : *of) {
                    if (nested.size() <= k) nested.resize(k + 1);
                    record(s, row, -1, &parentPath, int(k), nested[k], &stored[size_t(row)]);
                    ++k;
                }
            return std::span<const Record>(nested.data(), k);
        };

        const StagingTable& entities = data_.requireTable(kEntitySection.table);
        const std::vector<StagingTable::StoredRow> entityRows = entities.storedRows();
        checker.expect(kEntitySection, int(entityRows.size()));
        for (int i = 0; i < int(entityRows.size()); ++i) {
            progress.step();
            record(kEntitySection, i, -1, nullptr, i, item, &entityRows[size_t(i)]);
            checker.entity(item);
        }

        // The partners and the first block of each project, found through one pass each.
        const catalogue::NestedDecl& partnerDecl = kProjectSection.nested.front();
        const catalogue::SecondTableDecl& blockDecl = *kProjectSection.second;
        const StagingTable& partners = data_.requireTable(kPartnerSection.table);
        const StagingTable& blocks = data_.requireTable(blockDecl.table);
        const int partnerPid = partners.requireField(QLatin1String(partnerDecl.link));
        const int blockPid = blocks.requireField(QLatin1String(blockDecl.link));
        const RowsByKey partnerRows = partners.storedRowsByKey(partnerPid);
        const RowsByKey blockRows = blocks.storedRowsByKey(blockPid);
        const std::vector<StagingTable::StoredRow> partnerStored = partners.storedRows();

        const StagingTable& projects = data_.requireTable(kProjectSection.table);
        const std::vector<StagingTable::StoredRow> projectRows = projects.storedRows();
        const int projectId = projects.requireField(QLatin1String(partnerDecl.key));
        QSet<QString> projectIds;
        for (int i = 0; i < int(projectRows.size()); ++i) {
            progress.step();
            const QString id = keyText(projectRows[size_t(i)].value(projectId));
            projectIds.insert(id);
            const QString path = itemPath({}, kProjectSection, i);
            const std::span<const Record> projectPartners =
                nestedRecords(kPartnerSection, partnerRows, partnerStored, id, path);
            const auto blocksOfProject = blockRows.constFind(id); // the first block of a project counts
            const int blockRow = blocksOfProject == blockRows.cend() ? -1 : blocksOfProject->front();
            record(kProjectSection, i, blockRow, nullptr, i, item, &projectRows[size_t(i)]);
            checker.project(item, projectPartners);
        }
        // What the export leaves out: partners and blocks of no project, and a project's later blocks.
        for (int j = 0; j < int(partnerStored.size()); ++j) {
            const QString pid = keyText(partnerStored[size_t(j)].value(partnerPid));
            if (!projectIds.contains(pid))
                checker.unwritten(RowNotWritten, kPartnerSection.table, j, partnerDecl.link,
                                  {quoted(pid), QLatin1String(kProjectSection.table)});
        }
        for (int b = 0; b < blocks.storedRowCount(); ++b) {
            const QString pid = keyText(blocks.storedValue(b, blockPid));
            if (!projectIds.contains(pid))
                checker.unwritten(RowNotWritten, blockDecl.table, b, blockDecl.link,
                                  {quoted(pid), QLatin1String(kProjectSection.table)});
            else if (const int first = blockRows.value(pid).front(); first != b)
                checker.unwritten(RowExtraBlock, blockDecl.table, b, blockDecl.link,
                                  {quoted(pid), QString::number(first + 1)});
        }

        const catalogue::NestedDecl& roleDecl = kPersonSection.nested.front();
        const StagingTable& persons = data_.requireTable(kPersonSection.table);
        const StagingTable& roles = data_.requireTable(kRoleSection.table);
        const int rolePid = roles.requireField(QLatin1String(roleDecl.link));
        const RowsByKey roleRows = roles.storedRowsByKey(rolePid);
        const std::vector<StagingTable::StoredRow> roleStored = roles.storedRows();
        const std::vector<StagingTable::StoredRow> personRows = persons.storedRows();
        const int personId = persons.requireField(QLatin1String(roleDecl.key));
        QSet<QString> personIds;
        for (int i = 0; i < int(personRows.size()); ++i) {
            progress.step();
            const QString path = itemPath({}, kPersonSection, i);
            std::span<const Record> personRoles;
            if (const QVariant id = personRows[size_t(i)].value(personId); id.isValid()) {
                const QString key = keyText(id);
                personIds.insert(key);
                personRoles = nestedRecords(kRoleSection, roleRows, roleStored, key, path);
            }
            record(kPersonSection, i, -1, nullptr, i, item, &personRows[size_t(i)]);
            checker.person(item, personRoles);
        }
        for (int k = 0; k < int(roleStored.size()); ++k) {
            const QVariant pid = roleStored[size_t(k)].value(rolePid);
            if (!pid.isValid() || !personIds.contains(keyText(pid)))
                checker.unwritten(RowNotWritten, kRoleSection.table, k, roleDecl.link,
                                  {quoted(pid.toString()), QLatin1String(kPersonSection.table)});
        }

        checker.expect(kExpenseSection, expenses.storedRowCount());
        expenseRecords.takeAll([&](const Record& r) {
            progress.step();
            checker.expense(r);
        });
    }

private:
    // The item of row `row` (-1: no row, every value as an empty field gives it) of the section's table;
    // fields of a second table come from its row `otherRow`.
    Record record(const SectionDecl& s, int row, int otherRow, const QString* parent, int index) const {
        Record r;
        record(s, row, otherRow, parent, index, r);
        return r;
    }
    // The same into `r`, whose memory serves again; `found`: the stored row `row`, when the caller has it.
    void record(const SectionDecl& s, int row, int otherRow, const QString* parent, int index, Record& r,
                const StagingTable::StoredRow* found = nullptr) const {
        r.reset(s, parent, index);
        r.row = row;
        r.otherRow = otherRow;
        const std::vector<Column>& columns = columnsOf(s);
        r.values.reserve(columns.size());
        r.held.reserve(columns.size());
        // The row of the section's table and that of its second table, each found once.
        std::optional<StagingTable::StoredRow> own, second;
        std::string scratch;
        for (size_t i = 0; i < columns.size(); ++i) {
            const FieldDecl& d = s.fields[i];
            const int at = d.table ? otherRow : row;
            if (at < 0) {
                r.values.push_back(Value::of(forms::writeEmpty(d.form)));
                continue;
            }
            std::optional<StagingTable::StoredRow>& stored = d.table ? second : own;
            if (!stored) stored.emplace(found && !d.table ? *found : columns[i].table->storedRow(at));
            write(d.form, *stored, columns[i].field, scratch, r.held, r.values.emplace_back());
        }
        judge_.judge(r);
    }

    // The table and field index of each field of a section.
    struct Column {
        const StagingTable* table;
        int field;
    };
    void findColumns(const SectionDecl& s) {
        std::vector<Column>& list = columns_[&s];
        for (const FieldDecl& d : s.fields) {
            const StagingTable& t = data_.requireTable(d.table ? d.table : s.table);
            list.push_back({&t, t.requireField(QLatin1String(d.field))});
        }
    }
    const std::vector<Column>& columnsOf(const SectionDecl& s) const { return *columns_.find(&s); }
    BySection<std::vector<Column>> columns_; // found when the source is made: read from several threads

    // The value of `field` of a stored row in the export's form, into `v` (as made new, in its record: a
    // value built aside and copied in cost more than all the rest of making it): a text viewed in the row's
    // own bytes or in `held`; a number or an amount as the value it holds, whose text is made only for a
    // finding that quotes it; an amount as it is held, so that the rules see what the export would round.
    static void write(Form form, const StagingTable::StoredRow& stored, int field, std::string& scratch,
                      std::vector<std::string>& held, Value& v) {
        switch (form) {
        case Form::Text: {
            const std::string_view text = stored.utf8(field, scratch);
            v.text = text.data() == scratch.data() ? held.emplace_back(text) : text;
            return;
        }
        case Form::Integer:
        case Form::Id:
            v.typed = true;
            if (form == Form::Integer || !stored.isNull(field)) v.number = stored.integer(field);
            return;
        case Form::Boolean:
            v.text = forms::writeBoolean(stored.boolean(field));
            return;
        case Form::Amount: {
            if (stored.isNull(field)) {
                v.text = "0";
                v.amount = 0.0;
                v.typed = true;
                return;
            }
            const double value = stored.real(field);
            if (!std::isfinite(value)) {
                v.text = held.emplace_back(keyText(stored.value(field)).toStdString());
                return;
            }
            v.amount = value;
            v.typed = true;
            return;
        }
        }
    }

    const StagingData& data_;
    const Progress& progress_;
    const Checker& judge_;
};

} // namespace

void readStaging(const StagingData& data, const Progress& progress, Checker& checker) {
    StagingSource(data, progress, checker).run(checker);
}

} // namespace vantrel::check::detail
