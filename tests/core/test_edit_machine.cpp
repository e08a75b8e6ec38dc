// The one edit machine (EditableDataset) over each dataset a user edits, a staging table and a register table
// against the real test server's "vantrel" database: the same steps of insert, edit, setValue, post, cancel,
// remove and close, and at each the signals views hear, the state and the current row.

#include "Error.h"
#include "db/Connection.h"
#include "register/Register.h"
#include "staging/StagingTable.h"
#include "support/Errors.h"
#include "support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QStringList>

#include <functional>
#include <memory>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// Each dataset under test has a key-like integer field 0 and a text field 1.
struct StagingDataset {
    // Field 0 is an integer and field 1 is text, matching the layout the typed tests assume for
    // both datasets.
    StagingTable table{u"T"_qs, {{u"id"_qs, FieldType::Integer}, {u"Name"_qs, FieldType::UnicodeText, 10}}};

    void open() { table.open(); }
    // The name of the model row `row` as the dataset keeps it, whatever is being edited.
    QVariant storedName(int row) { return table.storedValue(row, 1); }
};

// The dataset under test is the register's Involvement table, while a separate admin connection
// reads the database directly, so storedName shows what was posted rather than what the dataset
// buffers.
struct RegisterDataset {
    RegisterDataset() {
        admin.open(test::testServer(u"vantrel"_qs));
        // Emptying the table first gives every run an empty dataset, which the "empty dataset"
        // errors at the start of the test rely on.
        admin.execute(u"DELETE FROM involvement"_qs);
        reg.DataConnection.settings = test::testServer(u"vantrel"_qs);
    }
    // Disconnecting in the destructor body closes the register while its members still exist.
    ~RegisterDataset() { reg.setConnected(false); }

    void open() { reg.setConnected(true); }
    // What the database holds under the key of the model row `row`.
    QVariant storedName(int row) {
        // The lookup goes by the key value of the model row, not by position, so it still finds
        // the row after rows above it are inserted or removed; anything but exactly one match
        // reads as "<no row>" and fails the comparison.
        const db::Result r = admin.query(u"SELECT name FROM involvement WHERE id = %1"_qs.arg(
            table.valueAt(row, reg::RegisterTable::keyField).toLongLong()));
        return r.rowCount() == 1 ? r.value(0, 0, db::ValueType::Text) : QVariant(u"<no row>"_qs);
    }

    db::Connection admin;
    reg::Register reg;
    reg::RegisterTable& table = reg.Involvement;
};

// One fixture serves both dataset kinds; the member order below matters for construction and
// destruction.
template <typename Kind> class EditMachine : public ::testing::Test {
protected:
    void SetUp() override {
        // Fatal reporting makes any broken model rule during a step abort the test at that point.
        tester = std::make_unique<QAbstractItemModelTester>(
            &dataset, QAbstractItemModelTester::FailureReportingMode::Fatal);
        QObject::connect(&dataset, &Dataset::stateChanged, [&](Dataset::State s) {
            // The names are indexed by the state's integer value, so they must follow the order of
            // Dataset::State.
            static const char* names[] = {"Inactive", "Browse", "Insert", "Edit"};
            heard << QString::fromUtf8(names[int(s)]);
        });
        QObject::connect(&dataset, &Dataset::currentRowChanged,
                         [&](int row) { heard << u"row %1"_qs.arg(row); });
        QObject::connect(&dataset, &QAbstractItemModel::rowsInserted,
                         [&](const QModelIndex&, int first, int) { heard << u"inserted %1"_qs.arg(first); });
        QObject::connect(&dataset, &QAbstractItemModel::rowsRemoved,
                         [&](const QModelIndex&, int first, int) { heard << u"removed %1"_qs.arg(first); });
        QObject::connect(&dataset, &QAbstractItemModel::modelReset, [&] { heard << u"reset"_qs; });
        QObject::connect(&dataset, &QAbstractItemModel::dataChanged,
                         [&](const QModelIndex& a, const QModelIndex& b) {
                             // A single cell shows as e.g. "changed 1:1-1"; a whole row across
                             // both fields shows as "changed 1:0-1".
                             heard << u"changed %1:%2-%3"_qs.arg(a.row()).arg(a.column()).arg(b.column());
                         });
    }

    // Runs `act` and expects the state after it and what views heard, in order.
    void step(const char* what, const std::function<void()>& act, Dataset::State state,
              const QStringList& expected) {
        SCOPED_TRACE(what);
        // Clearing first means only the signals of this act are compared against the expected
        // list.
        heard.clear();
        act();
        EXPECT_EQ(dataset.state(), state);
        EXPECT_EQ(heard, expected);
    }
    // Insert places the new row at the current row, so adding "A" and then "B" leaves B at row 0
    // and A at row 1.
    void add(const QString& name) {
        dataset.insert();
        dataset.setValue(1, name);
        dataset.post();
    }
    QStringList names() const {
        QStringList out;
        for (int r = 0; r < dataset.rowCount(); ++r)
            out << dataset.valueAt(r, 1).toString();
        return out;
    }
    QString error(const char* message) const { return dataset.name() + u": "_qs + QLatin1String(message); }

    QStringList heard; // first, so that it outlives what the dataset says as it closes
    Kind kind;
    // A reference into kind, valid only because kind is declared, and so constructed, before it.
    EditableDataset& dataset = kind.table;
    // Declared last so it is destroyed first, before the model it watches.
    std::unique_ptr<QAbstractItemModelTester> tester;
};

using Datasets = ::testing::Types<StagingDataset, RegisterDataset>;
TYPED_TEST_SUITE(EditMachine, Datasets);

// What views hear at each step, where they see the pending row, and the errors that name the dataset.
TYPED_TEST(EditMachine, TellsViewsEachStep) {
    using S = Dataset::State;
    EditableDataset& t = this->dataset;
    EXPECT_EQ(test::errorOf([&] { t.insert(); }),
              this->error("Cannot perform this operation on a closed dataset"));
    this->kind.open();
    EXPECT_EQ(test::errorOf([&] { t.edit(); }),
              this->error("Cannot perform this operation on an empty dataset"));
    EXPECT_EQ(test::errorOf([&] { t.remove(); }),
              this->error("Cannot perform this operation on an empty dataset"));
    // Even on an open dataset, setValue fails in Browse.
    EXPECT_EQ(test::errorOf([&] { t.setValue(1, 1); }), this->error("Dataset not in edit or insert mode"));
    this->add(u"A"_qs);
    this->add(u"B"_qs);
    // Rows are now B, A; the current row 1 is A.
    t.setCurrentRow(1);

    // The new row takes position 1 and pushes A down to row 2, as the checks below confirm.
    this->step("insert", [&] { t.insert(); }, S::Insert, {u"inserted 1"_qs, u"Insert"_qs, u"row 1"_qs});
    this->step("set", [&] { t.setValue(1, u"C"_qs); }, S::Insert, {u"changed 1:1-1"_qs});
    EXPECT_EQ(t.valueAt(1, 1), QVariant(u"C"_qs));
    EXPECT_EQ(t.valueAt(2, 1), QVariant(u"A"_qs));
    // Cancelling an insert removes the pending row, and the current row 1 is A again.
    this->step("cancel the insert", [&] { t.cancel(); }, S::Browse,
               {u"removed 1"_qs, u"Browse"_qs, u"row 1"_qs});
    this->step("edit", [&] { t.edit(); }, S::Edit, {u"Edit"_qs});
    this->step("set", [&] { t.setValue(1, u"D"_qs); }, S::Edit, {u"changed 1:1-1"_qs});
    EXPECT_EQ(t.valueAt(1, 1), QVariant(u"D"_qs));
    EXPECT_EQ(this->kind.storedName(1), QVariant(u"A"_qs)) << "the buffer, not the row, holds the edit";
    // Cancelling an edit announces the whole row (columns 0 to 1), since every field returns to
    // its stored value.
    this->step("cancel the edit", [&] { t.cancel(); }, S::Browse, {u"changed 1:0-1"_qs, u"Browse"_qs});
    // Cancel in Browse is a no-op that emits nothing.
    this->step("cancel again", [&] { t.cancel(); }, S::Browse, {});
    // setData on another row first moves the current row there and enters Edit on its own.
    this->step("edit a cell", [&] { EXPECT_TRUE(t.setData(t.index(0, 1), u"E"_qs)); }, S::Edit,
               {u"row 0"_qs, u"Edit"_qs, u"changed 0:1-1"_qs});
    this->step("post", [&] { t.post(); }, S::Browse, {u"changed 0:0-1"_qs, u"Browse"_qs});
    EXPECT_EQ(this->kind.storedName(0), QVariant(u"E"_qs));
    // Moving away from a pending insert posts it: the whole row is announced, the state returns to
    // Browse, and only then does the current row move to 2.
    this->step("insert and move",
               [&] {
                   t.insert();
                   t.setValue(1, u"F"_qs);
                   t.setCurrentRow(2);
               },
               S::Browse,
               {u"inserted 0"_qs, u"Insert"_qs, u"row 0"_qs, u"changed 0:1-1"_qs, u"changed 0:0-1"_qs,
                u"Browse"_qs, u"row 0"_qs, u"row 2"_qs});
    EXPECT_EQ(this->names(), (QStringList{u"F"_qs, u"E"_qs, u"A"_qs}));
    EXPECT_EQ(this->kind.storedName(0), QVariant(u"F"_qs));
    // A refused value returns false yet still leaves the dataset in Edit, so the next step has to
    // cancel.
    this->step("a refused value", [&] { EXPECT_FALSE(t.setData(t.index(0, 0), u"not a number"_qs)); },
               S::Edit, {u"row 0"_qs, u"Edit"_qs});
    EXPECT_EQ(t.valueAt(0, 1), QVariant(u"F"_qs));
    this->step("cancel it", [&] { t.cancel(); }, S::Browse, {u"changed 0:0-1"_qs, u"Browse"_qs});

    // Removing during an edit first ends the edit back to Browse, and only then removes the row.
    this->step(
        "remove a row being edited",
        [&] {
            t.edit();
            t.setValue(1, u"G"_qs);
            t.remove();
        },
        S::Browse,
        {u"Edit"_qs, u"changed 0:1-1"_qs, u"changed 0:0-1"_qs, u"Browse"_qs, u"removed 0"_qs, u"row 0"_qs});
    EXPECT_EQ(this->names(), (QStringList{u"E"_qs, u"A"_qs}));
    // For a pending insert the order differs: the row is removed before the state returns to
    // Browse.
    this->step("remove the row being inserted",
               [&] {
                   t.insert();
                   t.remove();
               },
               S::Browse,
               {u"inserted 0"_qs, u"Insert"_qs, u"row 0"_qs, u"removed 0"_qs, u"Browse"_qs, u"row 0"_qs});
    // Removing the last row moves the current row back to 0, the new last row.
    this->step("remove the last row",
               [&] {
                   t.setCurrentRow(1);
                   t.remove();
               },
               S::Browse, {u"row 1"_qs, u"removed 1"_qs, u"row 0"_qs});
    EXPECT_EQ(this->names(), QStringList{u"E"_qs});
    EXPECT_EQ(this->kind.storedName(0), QVariant(u"E"_qs));

    // Closing drops the pending insert with a model reset rather than a row removal, and the
    // current row becomes -1.
    this->step("close while inserting",
               [&] {
                   t.insert();
                   t.setValue(1, u"H"_qs);
                   t.close();
               },
               S::Inactive,
               {u"inserted 0"_qs, u"Insert"_qs, u"row 0"_qs, u"changed 0:1-1"_qs, u"reset"_qs, u"Inactive"_qs,
                u"row -1"_qs});
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_EQ(test::errorOf([&] { t.edit(); }),
              this->error("Cannot perform this operation on a closed dataset"));
    // A second close emits nothing.
    this->step("close again", [&] { t.close(); }, S::Inactive, {});
    // Reopening reads the rows back, so only what was posted returns.
    this->kind.open();
    EXPECT_EQ(this->names(), QStringList{u"E"_qs})
        << "what was posted stays, what was being inserted does not";
}

} // namespace
