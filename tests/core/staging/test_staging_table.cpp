// The staging table: row order, cursor, editing, typed values, locate, filter, and the data module's
// counter and role linking.

#include "Error.h"
#include "data/DataF.h"
#include "staging/StagingTable.h"
#include "support/Errors.h"

#include <QAbstractItemModelTester>
#include <QStringList>

#include <functional>
#include <limits>

#include <gtest/gtest.h>

using namespace vantrel;

namespace {

// Four fields at positions 0 to 3, which later tests also address by number: a text of width 10,
// which the refusal and cut tests measure against, then an integer, a float and a boolean.
StagingTable makeTable() {
    return StagingTable(u"T"_qs, {{u"Name"_qs, FieldType::UnicodeText, 10},
                                  {u"N"_qs, FieldType::Integer},
                                  {u"X"_qs, FieldType::Float},
                                  {u"B"_qs, FieldType::Boolean}});
}

// Field names are matched without regard to case, so "name" reaches "Name". N is set only when
// given, so rows added without it keep no value there. Insert goes in front of the current row and
// the posted row stays current, so rows added one after another read newest first.
void add(StagingTable& t, const QString& name, QVariant n = {}) {
    t.insert();
    t.setValue(u"name"_qs, name);
    if (n.isValid()) t.setValue(u"n"_qs, n);
    t.post();
}

// Reads column 0 by position up to rowCount, so under an active filter it lists only the rows the
// filter keeps.
QStringList names(StagingTable& t) {
    QStringList out;
    for (int r = 0; r < t.rowCount(); ++r)
        out << t.valueAt(r, 0).toString();
    return out;
}

} // namespace

// After A, B and C the rows read C B A. Locating A makes row 2 current, so D goes in at row 2,
// pushing A to row 3, and D stays the current row.
TEST(StagingTable, InsertGoesInFrontOfTheCurrentRow) {
    StagingTable t = makeTable();
    // In Fatal mode any signal that breaks the item-model contract ends the test at once, so every
    // insert below is also checked against Qt's model rules.
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::Fatal);
    t.open();
    add(t, u"A"_qs);
    add(t, u"B"_qs);
    add(t, u"C"_qs);
    EXPECT_EQ(names(t), (QStringList{u"C"_qs, u"B"_qs, u"A"_qs}));
    ASSERT_TRUE(t.locate(u"Name"_qs, {u"A"_qs}));
    add(t, u"D"_qs);
    EXPECT_EQ(names(t), (QStringList{u"C"_qs, u"B"_qs, u"D"_qs, u"A"_qs}));
    EXPECT_EQ(t.currentRow(), 2);
    EXPECT_EQ(t.asString(u"name"_qs), u"D"_qs);
}

TEST(StagingTable, CancelRemoveAndEditLeaveConsistentRows) {
    StagingTable t = makeTable();
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::Fatal);
    t.open();
    add(t, u"A"_qs);
    add(t, u"B"_qs);
    // A pending insert already counts as a row. Cancel takes it out again and leaves B current,
    // the row it was put in front of.
    t.insert();
    t.setValue(u"Name"_qs, u"pending"_qs);
    EXPECT_EQ(t.rowCount(), 3);
    t.cancel();
    EXPECT_EQ(names(t), (QStringList{u"B"_qs, u"A"_qs}));
    EXPECT_EQ(t.asString(u"Name"_qs), u"B"_qs);

    // Cancelling an edit puts back the stored value. The second edit is left open so that next()
    // has something to post.
    t.edit();
    t.setValue(u"Name"_qs, u"B2"_qs);
    t.cancel();
    EXPECT_EQ(t.asString(u"Name"_qs), u"B"_qs);
    t.edit();
    t.setValue(u"Name"_qs, u"B3"_qs);
    t.next(); // moving posts the edit
    EXPECT_EQ(names(t), (QStringList{u"B3"_qs, u"A"_qs}));

    // Removing row 0 makes A current, since A moves up into its place. Removing the only row
    // leaves none, and a remove on an empty table throws.
    t.first();
    t.remove();
    EXPECT_EQ(names(t), (QStringList{u"A"_qs}));
    EXPECT_EQ(t.asString(u"Name"_qs), u"A"_qs);
    t.remove();
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_THROW(t.remove(), Error);
}

TEST(StagingTable, ClosedTableKeepsRowsButRefusesWork) {
    StagingTable t = makeTable();
    // An operation on a table never opened throws an Error whose message starts with the table's
    // name.
    try {
        t.insert();
        FAIL() << "insert into a closed table must fail";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), u"T: Cannot perform this operation on a closed dataset"_qs);
    }
    t.open();
    add(t, u"A"_qs);
    // close hides the rows without dropping them: rowCount reads 0 and reads through the cursor
    // throw, yet open shows A again.
    t.close();
    EXPECT_EQ(t.rowCount(), 0);
    EXPECT_THROW(t.first(), Error);
    EXPECT_THROW(t.asString(u"Name"_qs), Error);
    t.open();
    EXPECT_EQ(names(t), (QStringList{u"A"_qs}));
    // Setting a field outside insert or edit state fails and changes nothing.
    EXPECT_THROW(t.setValue(u"Name"_qs, u"Z"_qs), Error);
    EXPECT_THROW(t.asString(u"NoSuchField"_qs), Error);
    EXPECT_EQ(names(t), (QStringList{u"A"_qs}));
}

TEST(StagingTable, EmptyKeepsOpenStateAndAbandonsAnInsert) {
    StagingTable t = makeTable();
    t.open();
    add(t, u"A"_qs);
    // The insert left pending here is dropped by empty together with the stored rows, and the
    // table goes back to Browse. On a closed table, empty leaves it closed.
    t.insert();
    t.empty();
    EXPECT_TRUE(t.isOpen());
    EXPECT_EQ(t.state(), Dataset::State::Browse);
    EXPECT_EQ(t.rowCount(), 0);
    t.close();
    t.empty();
    EXPECT_FALSE(t.isOpen());
}

TEST(StagingTable, ValuesAreTypedAndNullable) {
    StagingTable t = makeTable();
    t.open();
    // A freshly inserted row holds no values. For them the typed readers give 0, empty text and
    // false.
    t.insert();
    EXPECT_TRUE(t.isNull(u"N"_qs));
    EXPECT_EQ(t.asInteger(u"N"_qs), 0);
    EXPECT_EQ(t.asString(u"Name"_qs), QString());
    EXPECT_FALSE(t.asBoolean(u"B"_qs));
    t.setValue(u"Name"_qs, u"Ünïcødé Ђо"_qs); // width 10, counted in UTF-16 units
    // Text given to the integer and float fields is converted to their types, so asInteger reads
    // 42 while asString gives the text form back.
    t.setValue(u"N"_qs, u"42"_qs);
    t.setValue(u"X"_qs, u"1234.5"_qs);
    t.setValue(u"B"_qs, true);
    t.post();
    EXPECT_EQ(t.asString(u"Name"_qs), u"Ünïcødé Ђо"_qs);
    EXPECT_EQ(t.asInteger(u"n"_qs), 42);
    EXPECT_EQ(t.asString(u"N"_qs), u"42"_qs);
    EXPECT_DOUBLE_EQ(t.asFloat(u"X"_qs), 1234.5);
    EXPECT_TRUE(t.asBoolean(u"B"_qs));
    t.edit();
    t.setValue(u"Name"_qs, QString(u""_qs));
    // A conversion that fails throws but leaves the row in edit state with its earlier values. So
    // the post that follows stores N as 42, together with the empty Name.
    EXPECT_THROW(t.setValue(u"N"_qs, u"abc"_qs), Error);
    t.post();
    EXPECT_FALSE(t.isNull(u"Name"_qs)) << "empty text is a value, not an absent one";
    EXPECT_EQ(t.asInteger(u"N"_qs), 42);
}

// Stored rows are packed by type: every kind of value, no value and empty text come back as they were
// posted, through the current row, by position and through the model, also after an edit.
TEST(StagingTable, StoredRowsGiveBackWhatWasPosted) {
    // An invalid QVariant stands for a field never given a value.
    struct Case {
        QVariant name, n, x, b;
    };
    // Each case pairs Name and N differently, so the lookup below finds exactly one case per row.
    // The cases cover no value, zeros and empty text, the int limits, a tiny negative float, the
    // 1e15 amount, and text outside the Basic Multilingual Plane.
    const Case cases[] = {
        {{}, {}, {}, {}},
        {u""_qs, 0, 0.0, false},
        {u"😀 ßŐ\u00a0x"_qs, std::numeric_limits<int>::min(), -1.5e-7, true},
        {u"plain"_qs, std::numeric_limits<int>::max(), 1e15, false},
    };
    StagingTable t = makeTable();
    t.open();
    for (const Case& c : cases) {
        t.insert();
        t.setValue(u"Name"_qs, c.name);
        t.setValue(u"N"_qs, c.n);
        t.setValue(u"X"_qs, c.x);
        t.setValue(u"B"_qs, c.b);
        t.post();
    }
    ASSERT_EQ(t.recordCount(), 4);
    for (int row = 0; row < t.recordCount(); ++row) {
        // Making the row current lets value() and the as* readers read the same row that valueAt
        // and the model read by position.
        t.setCurrentRow(row);
        const QVariant name = t.value(u"Name"_qs);
        // Find the case by what the row holds, so the order of inserts does not matter here.
        const Case* c = nullptr;
        for (const Case& k : cases)
            if (k.name == name && k.n == t.value(u"N"_qs)) c = &k;
        ASSERT_NE(c, nullptr) << row;
        const QVariant expected[] = {c->name, c->n, c->x, c->b};
        // Values come back with the field's own type: an int posted as 0 stays Int, and does not
        // become Double or String.
        const QMetaType::Type types[] = {QMetaType::QString, QMetaType::Int, QMetaType::Double,
                                         QMetaType::Bool};
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(t.valueAt(row, f), expected[f]) << row << ' ' << f;
            EXPECT_EQ(t.data(t.index(row, f)), expected[f]) << row << ' ' << f;
            // A field never set stays without a value. It does not come back as 0, false or empty
            // text.
            EXPECT_EQ(t.valueAt(row, f).isValid(), expected[f].isValid());
            if (expected[f].isValid()) {
                EXPECT_EQ(t.valueAt(row, f).typeId(), int(types[f]));
            }
        }
        EXPECT_EQ(t.stringAt(row, 0), c->name.toString());
        EXPECT_EQ(t.asString(u"Name"_qs), c->name.toString());
        EXPECT_EQ(t.integerAt(row, 1), c->n.toInt());
        EXPECT_EQ(t.asInteger(u"N"_qs), c->n.toInt());
        EXPECT_EQ(t.floatAt(row, 2), c->x.toDouble());
        EXPECT_EQ(t.asFloat(u"X"_qs), c->x.toDouble());
        EXPECT_EQ(t.booleanAt(row, 3), c->b.toBool());
        // An edit starts from the stored values and stores them again unchanged.
        t.edit();
        EXPECT_EQ(t.value(u"X"_qs), c->x);
        t.post();
        EXPECT_EQ(t.valueAt(row, 0), c->name);
        EXPECT_EQ(t.valueAt(row, 2), c->x);
    }
}

// Rows appended aside are the rows insert, setValue and post store: the same values, no value where none
// was set, the same order and current row, the same refusals. A table that someone watches gets them
// through the edit machine itself, so that it hears of each step.
TEST(StagingTable, AppendedRowsAreTheRowsTheEditMachineStores) {
    struct Row {
        QVariant name, n, x, b;
        std::string utf8; // the name again as UTF-8, when it comes so
    };
    // The third and fourth rows give N, X or B as text (" 7 " with its spaces, "2.5", "false"). So
    // the appender must convert text exactly as setValue does. The first row sets nothing at all.
    const Row rows[] = {
        {{}, {}, {}, {}, {}},
        {u""_qs, 0, 0.0, false, ""},
        {u"ßŐ😀"_qs, u" 7 "_qs, u"2.5"_qs, true, "ßŐ😀"}, // 3 characters in 10 bytes, where 10 fit
        {u"plain"_qs, std::numeric_limits<int>::max(), 1e15, u"false"_qs, {}},
    };
    StagingTable edited = makeTable(), appended = makeTable();
    edited.open();
    appended.open();
    // The appender writes into appended without insert or post. Its begin, set or setText, and end
    // stand where insert, setValue and post stand for edited.
    StagingTable::Appender appender(appended);
    for (const Row& r : rows) {
        edited.insert();
        appender.begin();
        const QVariant values[] = {r.name, r.n, r.x, r.b};
        for (int f = 0; f < 4; ++f) {
            // Fields with no value are skipped in both tables, so storedRow's isNull can show that
            // neither table made up a value for them.
            if (!values[f].isValid()) continue;
            edited.setValue(f, values[f]);
            if (f == 0 && !r.utf8.empty())
                appender.setText(f, r.utf8);
            else
                appender.set(f, values[f]);
        }
        edited.post();
        appender.end();
    }
    ASSERT_EQ(appended.recordCount(), edited.recordCount());
    // Equal current rows show that appended rows, like inserted ones, go in front and become
    // current.
    EXPECT_EQ(appended.currentRow(), edited.currentRow());
    for (int row = 0; row < edited.recordCount(); ++row)
        for (int f = 0; f < 4; ++f) {
            EXPECT_EQ(appended.valueAt(row, f), edited.valueAt(row, f)) << row << ' ' << f;
            EXPECT_EQ(appended.storedRow(row).isNull(f), edited.storedRow(row).isNull(f)) << row << ' ' << f;
        }

    // Refused as setValue refuses: a text too long, also when it comes as UTF-8, and a number that is none.
    appender.begin();
    // The error texts are compared, so the appender must give the same message as setValue.
    // "eleven char" is 11 characters against the width of 10.
    EXPECT_EQ(test::errorOf([&] { appender.setText(0, "eleven char"); }), test::errorOf([&] {
                  edited.insert();
                  edited.setValue(0, u"eleven char"_qs);
              }));
    // Checked on its own so that the comparison above cannot pass with two empty texts, as it
    // would if neither call threw.
    EXPECT_FALSE(test::errorOf([&] { appender.setText(0, "eleven char"); }).isEmpty());
    // Text that is no number is refused for the float field at position 2, in the same words from
    // both paths.
    EXPECT_EQ(test::errorOf([&] { appender.set(2, u"x"_qs); }),
              test::errorOf([&] { edited.setValue(2, u"x"_qs); }));
    EXPECT_FALSE(test::errorOf([&] { appender.set(2, u"x"_qs); }).isEmpty());
    // The insert opened inside the lambda above is still pending after the refusal, and cancel
    // drops it.
    edited.cancel();

    // Watched: each row is announced as the edit machine announces it.
    StagingTable watched = makeTable();
    watched.open();
    int inserted = 0;
    // Counts rowsInserted. The watched table hears it once, when the appender ends the row.
    QObject::connect(&watched, &QAbstractItemModel::rowsInserted, [&] { ++inserted; });
    StagingTable::Appender toWatched(watched);
    toWatched.begin();
    toWatched.setText(0, "seen");
    toWatched.end();
    EXPECT_EQ(inserted, 1);
    EXPECT_EQ(watched.valueAt(0, 0), QVariant(u"seen"_qs));
}

// Nothing is stored changed: a text longer than its field and a number that is no amount are refused,
// naming the table and field, and the row keeps what it had.
TEST(StagingTable, RefusesWhatItCannotHoldUnchanged) {
    // Each message names table and field and gives the reason. The two text cases count 13 and 11
    // characters against 10. Amounts larger than 10^15 in size are refused, so -1000000000000000.5
    // fails by half a unit. NaN and infinity are refused whether given as text or as double.
    struct Case {
        const char16_t* field;
        QVariant value;
        QString message;
    } cases[] = {
        {u"Name", u"Ünïcødé Ђорђе"_qs, u"T.Name: a text of 13 characters does not fit the field's 10"_qs},
        {u"Name", u"12345678901"_qs, u"T.Name: a text of 11 characters does not fit the field's 10"_qs},
        {u"X", u"nan"_qs, u"T.X: 'nan' is no amount (finite, at most 10^15 either way)"_qs},
        {u"X", u"inf"_qs, u"T.X: 'inf' is no amount (finite, at most 10^15 either way)"_qs},
        {u"X", u"-INF"_qs, u"T.X: '-INF' is no amount (finite, at most 10^15 either way)"_qs},
        {u"X", u"Infinity"_qs, u"'Infinity' is not a valid floating point value"_qs},
        {u"X", u"1e308"_qs, u"T.X: '1e308' is no amount (finite, at most 10^15 either way)"_qs},
        {u"X", u"-1000000000000000.5"_qs,
         u"T.X: '-1000000000000000.5' is no amount (finite, at most 10^15 either way)"_qs},
        {u"X", std::numeric_limits<double>::infinity(),
         u"T.X: 'inf' is no amount (finite, at most 10^15 either way)"_qs},
        {u"X", std::numeric_limits<double>::quiet_NaN(),
         u"T.X: 'nan' is no amount (finite, at most 10^15 either way)"_qs},
    };
    // A fresh table per case keeps one refusal from touching the next case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        StagingTable t = makeTable();
        t.open();
        add(t, u"kept"_qs);
        // X is set to 1e15 first, so the checks after the refused set can tell whether the value
        // was replaced.
        t.edit();
        t.setValue(u"X"_qs, 1e15); // the largest amount
        t.post();
        t.edit();
        EXPECT_EQ(test::errorOf([&] { t.setValue(QString::fromUtf16(c.field), c.value); }), c.message);
        // The refused setValue leaves the edit open with the earlier values, so post stores Name
        // and X as they were.
        t.post();
        EXPECT_EQ(t.asString(u"Name"_qs), u"kept"_qs);
        EXPECT_DOUBLE_EQ(t.asFloat(u"X"_qs), 1e15);
    }
}

// With a cut callback set, a text longer than the field is shortened to the field's 10 UTF-16
// units instead of being refused. The callback receives the table, the field and the full text
// before the cut.
TEST(StagingTable, CutsLongTextOnlyWhenToldAndReportsEachCut) {
    StagingTable t = makeTable();
    QStringList cuts;
    t.setCutLongText([&](const StagingTable& table, const FieldDef& field, const QString& text) {
        cuts << table.name() + u'.' + field.name + u'=' + text;
    });
    t.open();
    add(t, u"Ünïcødé Ђорђе long tail"_qs);
    EXPECT_EQ(t.asString(u"Name"_qs), u"Ünïcødé Ђо"_qs);
    EXPECT_EQ(cuts, QStringList{u"T.Name=Ünïcødé Ђорђе long tail"_qs});
}

// The fields are named in one string separated by ';' and matched without regard to case
// ("Lastname"). Without options the keys must match exactly, and CaseInsensitive ignores case
// only. PartialKey also takes a key as a prefix, so "Ann"/"Sm" finds row 0, the first matching
// row, and empty keys match any row. Leading spaces are not trimmed.
TEST(StagingTable, LocateRules) {
    StagingTable persons(u"APersons"_qs, {{u"FirstName"_qs, FieldType::UnicodeText, 100},
                                          {u"LastName"_qs, FieldType::UnicodeText, 100}});
    persons.open();
    for (auto [first, last] :
         {std::pair{u"Zoe"_qs, u"Other"_qs}, {u"Anna"_qs, u"Smith"_qs}, {u"Anna"_qs, u"Smithers"_qs}}) {
        persons.insert();
        persons.setValue(u"FirstName"_qs, first);
        persons.setValue(u"LastName"_qs, last);
        persons.post();
    }
    // Rows now: Anna Smithers, Anna Smith, Zoe Other.
    using O = StagingTable::LocateOptions;
    const O ci = StagingTable::CaseInsensitive;
    const O ciPartial = StagingTable::CaseInsensitive | StagingTable::PartialKey;
    struct Case {
        QString first, last;
        O options;
        int row; // -1: not found
    } cases[] = {
        {u"anna"_qs, u"SMITH"_qs, ci, 1},         {u"Anna"_qs, u"Smith"_qs, O{}, 1},
        {u"anna"_qs, u"smith"_qs, O{}, -1},       {u"Ann"_qs, u"Sm"_qs, ciPartial, 0},
        {u"Annabel"_qs, u"Sm"_qs, ciPartial, -1}, {u"Ann"_qs, u"Sm"_qs, ci, -1},
        {u""_qs, u""_qs, ciPartial, 0},           {u""_qs, u"oth"_qs, ciPartial, 2},
        {u" Zoe"_qs, u"Other"_qs, ci, -1},
    };
    for (const Case& c : cases) {
        // Row 2 is made current before each case, so a failed locate can be seen to leave the
        // cursor where it was.
        persons.setCurrentRow(2);
        const bool found = persons.locate(u"FirstName; Lastname"_qs, {c.first, c.last}, c.options);
        EXPECT_EQ(found, c.row >= 0) << c.first.toStdString() << " " << c.last.toStdString();
        EXPECT_EQ(persons.currentRow(), c.row >= 0 ? c.row : 2) << c.first.toStdString();
    }
}

// A locate keeps an index of the field it searched; every later change of the rows must reach it.
TEST(StagingTable, LocateFindsTheRowsAsTheyAreAfterEachChange) {
    StagingTable t = makeTable();
    t.open();
    for (const char* name : {"A", "B", "C"})
        add(t, QString::fromUtf8(name)); // rows: C B A
    // Both indexes of the field, case-sensitive and not, are built before the changes.
    ASSERT_TRUE(t.locate(u"Name"_qs, {u"a"_qs}, StagingTable::CaseInsensitive));
    ASSERT_TRUE(t.locate(u"Name"_qs, {u"B"_qs}));
    const auto rowOf = [&](const QString& name) {
        const bool ci = t.locate(u"Name"_qs, {name.toLower()}, StagingTable::CaseInsensitive);
        const int ciRow = ci ? t.currentRow() : -1;
        const int row = t.locate(u"Name"_qs, {name}) ? t.currentRow() : -1;
        EXPECT_EQ(row, ciRow) << name.toStdString() << ": both indexes agree";
        return row;
    };
    // built holds the single row Y that the "rows taken" step takes over. After that step A is no
    // longer found, so taking replaces the rows rather than adding to them.
    StagingTable built = makeTable();
    built.open();
    add(built, u"Y"_qs);
    struct Step {
        const char* what;
        std::function<void()> change;
        std::vector<std::pair<QString, int>> rows; // -1: not found
    } steps[] = {
        {"insert",
         [&] {
             t.setCurrentRow(0);
             add(t, u"D"_qs);
         },
         {{u"D"_qs, 0}, {u"C"_qs, 1}, {u"A"_qs, 3}}},
        {"edit",
         [&] {
             t.setCurrentRow(1);
             t.edit();
             t.setValue(u"name"_qs, u"E"_qs);
             t.post();
         },
         {{u"C"_qs, -1}, {u"E"_qs, 1}, {u"B"_qs, 2}}},
        {"remove",
         [&] {
             t.setCurrentRow(2);
             t.remove();
         },
         {{u"B"_qs, -1}, {u"A"_qs, 2}}},
        {"removeRows", [&] { t.removeRows(0, 2); }, {{u"D"_qs, -1}, {u"E"_qs, -1}, {u"A"_qs, 0}}},
        {"empty then insert",
         [&] {
             t.empty();
             add(t, u"A"_qs);
             add(t, u"F"_qs);
         },
         {{u"F"_qs, 0}, {u"A"_qs, 1}}},
        {"rows taken", [&] { t.takeRowsFrom(built); }, {{u"A"_qs, -1}, {u"Y"_qs, 0}}},
        {"insert after taking", [&] { add(t, u"A"_qs); }, {{u"A"_qs, 0}, {u"Y"_qs, 1}}},
    };
    // Traced: the rows start C B A. Insert at 0 gives D C B A, renaming row 1 gives D E B A, and
    // removing row 2 gives D E A. removeRows(0, 2) leaves A, and empty plus two adds give F A.
    // Taking gives Y, and one more add gives A Y. rowOf checks both indexes after each step.
    for (const Step& step : steps) {
        step.change();
        for (const auto& [name, row] : step.rows)
            EXPECT_EQ(rowOf(name), row) << step.what << ": " << name.toStdString();
    }
}

// The filter form is field='value', with the field name in any case. For the integer field pid the
// value is read as a number, so '07' keeps the same three rows as '7', and neither keeps 70. While
// filtered, recordCount, the walk and locate see only the kept rows, so pid 3 is not found.
TEST(StagingTable, FilterKeepsEqualRowsAndComparesNumbersAsNumbers) {
    StagingTable roles(u"ARoles"_qs,
                       {{u"pid"_qs, FieldType::Integer}, {u"projectid"_qs, FieldType::Text, 20}});
    QAbstractItemModelTester tester(&roles, QAbstractItemModelTester::FailureReportingMode::Fatal);
    roles.open();
    for (int pid : {7, 3, 7, 70, 7}) {
        roles.insert();
        roles.setValue(u"pid"_qs, pid);
        roles.setValue(u"projectid"_qs, QString(u"P"_qs + QString::number(pid)));
        roles.post();
    }
    roles.setFilter(u"PID='7'"_qs);
    roles.setFiltered(true);
    EXPECT_EQ(roles.recordCount(), 3);
    int seen = 0;
    for (roles.first(); !roles.eof(); roles.next()) {
        EXPECT_EQ(roles.asInteger(u"pid"_qs), 7);
        ++seen;
    }
    EXPECT_EQ(seen, 3);
    roles.setFilter(u"pid='07'"_qs);
    EXPECT_EQ(roles.recordCount(), 3);
    EXPECT_FALSE(roles.locate(u"pid"_qs, {3}));
    roles.setFilter(u"projectid='P70'"_qs);
    EXPECT_EQ(roles.recordCount(), 1);
    roles.setFiltered(false);
    EXPECT_EQ(roles.recordCount(), 5);
    // An empty filter keeps every row, even with filtering on.
    roles.setFilter(QString());
    roles.setFiltered(true);
    EXPECT_EQ(roles.recordCount(), 5);
}

// Inside the quotes two quotes stand for one, so 'O''Brien' keeps O'Brien and '''' keeps the row
// holding a single quote. Spaces around the field, '=' and the value are accepted, and so is an
// upper-case field name.
TEST(StagingTable, FilterReadsDoubledQuotesAndRefusesOtherForms) {
    StagingTable t = makeTable();
    t.open();
    for (const char* name : {"O'Brien", "OBrien", "'"})
        add(t, QString::fromUtf8(name));
    t.setFiltered(true);
    t.setFilter(u"name='O''Brien'"_qs);
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.asString(u"name"_qs), u"O'Brien"_qs);
    t.setFilter(u" NAME = '''' "_qs);
    ASSERT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.asString(u"name"_qs), u"'"_qs);
    // An unpaired quote, an unquoted value, any operator but '=' and an unknown field each throw.
    // The filter set before stays in force.
    for (const char* wrong : {"name='O'Brien'", "name=O", "name LIKE 'O%'", "nope='x'"}) {
        EXPECT_THROW(t.setFilter(QString::fromUtf8(wrong)), Error) << wrong;
        EXPECT_EQ(t.filter(), u" NAME = '''' "_qs) << "a refused filter leaves the one before";
    }
}

// forEachValue reads what valueAt reads, row for row, whatever the order, filter or pending row.
TEST(StagingTable, ForEachValueReadsWhatValueAtReads) {
    StagingTable t = makeTable();
    t.open();
    for (int n : {5, 1, 4, 1, 3, 9, 2, 6}) // inserted in front of the current row: a mixed tree
        add(t, QString::number(n * 11), n);
    t.setCurrentRow(3);
    t.remove();
    auto same = [&](const char* when) {
        SCOPED_TRACE(when);
        for (int field = 0; field < t.fieldCount(); ++field) {
            QVariantList read;
            // The callback must see rows numbered 0, 1, 2 in turn and exactly rowCount of them,
            // whatever was removed, filtered or left pending.
            t.forEachValue(field, [&](int row, const QVariant& v) {
                EXPECT_EQ(row, read.size());
                read << v;
            });
            ASSERT_EQ(read.size(), t.rowCount());
            for (int row = 0; row < t.rowCount(); ++row)
                EXPECT_EQ(read[row], t.valueAt(row, field)) << "row " << row << " field " << field;
        }
    };
    same("browsing");
    // Two of the added rows hold N 1, so the filtered read covers just those two.
    t.setFilter(u"n='1'"_qs);
    t.setFiltered(true);
    same("filtered");
    t.setFiltered(false);
    t.setCurrentRow(2);
    // The pending insert at row 2 counts as a row, and its unposted 77 must be read there. The
    // same goes for the unposted 88 of the edit at row 1 below.
    t.insert();
    t.setValue(u"n"_qs, 77);
    same("inserting");
    t.cancel();
    t.setCurrentRow(1);
    t.edit();
    t.setValue(u"n"_qs, 88);
    same("editing");
}

TEST(StagingTable, WalkVisitsEveryRowOnce) {
    StagingTable t = makeTable();
    t.open();
    // first on an empty table leaves eof true, so a walk loop there would not run. The walk below
    // goes from row 0, the newest add, to the oldest, which last reaches.
    t.first();
    EXPECT_TRUE(t.eof());
    for (int i = 0; i < 5; ++i)
        add(t, QString::number(i));
    QStringList seen;
    for (t.first(); !t.eof(); t.next())
        seen << t.asString(u"Name"_qs);
    EXPECT_EQ(seen, (QStringList{u"4"_qs, u"3"_qs, u"2"_qs, u"1"_qs, u"0"_qs}));
    t.last();
    EXPECT_EQ(t.asString(u"Name"_qs), u"0"_qs);
}

TEST(DataModule, CodeListsAndClosedDataTablesAtStart) {
    // A new data module has its code lists filled while its data tables are closed and empty. The
    // AProjectType IDs skip 8, so locating 9 finds Other while 8 is not found. AEType's first row
    // has ID 0.
    TVantrelData data;
    EXPECT_EQ(data.AStatus.recordCount(), 3);
    EXPECT_EQ(data.AProjectType.recordCount(), 8);
    EXPECT_EQ(data.AEType.recordCount(), 16);
    EXPECT_EQ(data.AExpenseT.recordCount(), 9);
    data.AEType.first();
    EXPECT_EQ(data.AEType.asInteger(u"ID"_qs), 0);
    EXPECT_EQ(data.AEType.asString(u"Name"_qs), u"Unknown"_qs);
    ASSERT_TRUE(data.AProjectType.locate(u"ID"_qs, {9}));
    EXPECT_EQ(data.AProjectType.asString(u"name"_qs), u"Other"_qs);
    EXPECT_FALSE(data.AProjectType.locate(u"ID"_qs, {8}));
    for (StagingTable* t : data.dataTables()) {
        EXPECT_FALSE(t->isOpen()) << t->name().toStdString();
        EXPECT_EQ(t->rowCount(), 0);
    }
    // A 25-character project number does not fit the field's 20 and is refused, not cut.
    data.AProject.open();
    data.AProject.insert();
    EXPECT_EQ(test::errorOf([&] { data.AProject.setValue(u"ID"_qs, u"ABCDEFGHIJKLMNOPQRSTUVWXY"_qs); }),
              u"AProject.ID: a text of 25 characters does not fit the field's 20"_qs);
    data.AProject.setValue(u"ID"_qs, u"ABCDEFGHIJKLMNOPQRST"_qs);
    data.AProject.post();
    EXPECT_EQ(data.AProject.asString(u"ID"_qs), u"ABCDEFGHIJKLMNOPQRST"_qs);
    // Closing and reopening AProject keeps the row that was posted.
    data.AProject.close();
    data.AProject.open();
    EXPECT_EQ(data.AProject.recordCount(), 1);
}

TEST(DataModule, PersonCounterAndRoleLinking) {
    TVantrelData data;
    data.APersons.open();
    data.ARoles.open();
    // A new ARoles row takes its pid from the current APersons row, and gets 0 while there is
    // none.
    data.ARoles.insert(); // no person yet
    EXPECT_EQ(data.ARoles.asInteger(u"pid"_qs), 0);
    data.ARoles.cancel();

    // Each new APersons row gets the next id. Numbers of removed persons are not reused, so the
    // fourth insert gets 4 even with no rows left. A number set by hand (99) does not move the
    // count past 4.
    for (int i = 0; i < 3; ++i) {
        data.APersons.insert();
        data.APersons.post();
    }
    EXPECT_EQ(data.C, 3);
    // Locating person 2 makes it current, and the role inserted next takes its pid from that row.
    ASSERT_TRUE(data.APersons.locate(u"id"_qs, {2}));
    data.ARoles.insert();
    EXPECT_EQ(data.ARoles.asInteger(u"pid"_qs), 2);
    data.ARoles.post();

    // Deleted numbers are not given back.
    data.APersons.first();
    while (data.APersons.recordCount() > 0)
        data.APersons.remove();
    data.APersons.insert();
    EXPECT_EQ(data.APersons.asInteger(u"id"_qs), 4);
    data.APersons.setValue(u"id"_qs, 99); // the caller may overwrite the number
    data.APersons.post();
    EXPECT_EQ(data.APersons.asInteger(u"id"_qs), 99);
    EXPECT_EQ(data.C, 4);
}

// Posting a row that the active filter rejects: views hear of its leaving before it has left, and an edit
// that moves the row out of the filter resets the model around the change.
TEST(StagingTable, PostingARowTheFilterRejectsKeepsTheModelContract) {
    StagingTable t = makeTable();
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::Fatal);
    t.open();
    // A holds N 1 and passes the filter below; B holds 2 and does not.
    add(t, u"A"_qs, 1);
    add(t, u"B"_qs, 2);
    t.setFilter(u"N='1'"_qs);
    t.setFiltered(true);
    ASSERT_EQ(names(t), QStringList{u"A"_qs});

    std::vector<int> countsBeforeRemoval;
    QObject::connect(&t, &QAbstractItemModel::rowsAboutToBeRemoved, &t,
                     [&] { countsBeforeRemoval.push_back(t.rowCount()); });
    std::vector<int> countsBeforeReset;
    QObject::connect(&t, &QAbstractItemModel::modelAboutToBeReset, &t,
                     [&] { countsBeforeReset.push_back(t.rowCount()); });

    // The pending row C counts as visible although its N of 3 fails the filter. Posting it sends
    // rowsAboutToBeRemoved while rowCount still reads 2.
    t.insert();
    t.setValue(u"Name"_qs, u"C"_qs);
    t.setValue(u"N"_qs, 3);
    ASSERT_EQ(t.rowCount(), 2);
    t.post();
    EXPECT_EQ(countsBeforeRemoval, std::vector<int>{2}) << "the row leaves while it is still counted";
    EXPECT_EQ(names(t), QStringList{u"A"_qs});

    // Editing A, the current row, to N 4 takes the last visible row out. This is announced as a
    // reset, with one row counted before it and none after.
    t.edit();
    t.setValue(u"N"_qs, 4);
    t.post();
    EXPECT_EQ(countsBeforeReset, std::vector<int>{1});
    EXPECT_EQ(t.rowCount(), 0);
    t.setFiltered(false);
    EXPECT_EQ(names(t), (QStringList{u"B"_qs, u"C"_qs, u"A"_qs})) << "C went in front of A, current then";
}

// The rows as prepared or imported (taken whole from a table built aside) are remembered: edits since are
// seen cell by cell and counted, an edit back to the prepared values is none, and a row is put back as
// prepared; a row added since is edited and has nothing to go back to.
TEST(StagingTable, RemembersTheRowsAsPreparedAndPutsOneBack) {
    StagingTable t = makeTable();
    QAbstractItemModelTester tester(&t, QAbstractItemModelTester::FailureReportingMode::Fatal);
    t.open();
    // Z is added before any rows are taken, so there are no prepared values for it: no edit, and
    // nothing to restore.
    add(t, u"Z"_qs, 9);
    EXPECT_EQ(t.editedRowCount(), 0) << "rows never prepared are no edits";
    EXPECT_FALSE(t.isRowEdited(0));
    EXPECT_FALSE(t.restorePrepared(0));

    StagingTable built = makeTable();
    built.open();
    add(built, u"A"_qs, 1);
    add(built, u"B"_qs, 2);
    add(built, u"C"_qs, 3);
    // takeRowsFrom replaces Z with built's rows C B A and records them as the prepared values.
    t.takeRowsFrom(built);
    ASSERT_EQ(names(t), (QStringList{u"C"_qs, u"B"_qs, u"A"_qs}));
    const int name = 0, n = 1;
    const auto edited = [&] {
        QStringList cells;
        for (int row = 0; row < t.rowCount(); ++row)
            for (int field : {name, n})
                if (t.isCellEdited(row, field)) cells << u"%1:%2"_qs.arg(row).arg(field);
        return cells;
    };
    EXPECT_EQ(edited(), QStringList());

    t.setCurrentRow(1);
    t.edit();
    t.setValue(n, 20);
    EXPECT_EQ(edited(), QStringList{u"1:1"_qs}) << "the row being edited shows what was typed";
    EXPECT_EQ(t.editedRowCount(), 0) << "nothing stored yet";
    t.post();
    EXPECT_EQ(edited(), QStringList{u"1:1"_qs});
    EXPECT_EQ(t.editedRowCount(), 1);
    EXPECT_TRUE(t.isRowEdited(1));
    EXPECT_FALSE(t.isRowEdited(0));

    // Posting B's N back to 2 matches the prepared value, so the row stops counting as edited.
    t.edit();
    t.setValue(n, 2);
    t.post();
    EXPECT_EQ(t.editedRowCount(), 0) << "back to the prepared value: no edit";

    t.edit();
    t.setValue(n, 20);
    t.post();
    t.edit();
    t.setValue(name, u"B2"_qs);
    t.post();
    EXPECT_EQ(edited(), (QStringList{u"1:0"_qs, u"1:1"_qs})) << "compared with the values as prepared";

    // D goes in at row 1 and B2 moves to row 2. D is added after the rows were taken, so every
    // cell of it is marked, unlike Z, and the count becomes 2.
    t.insert(); // in front of B2, at row 1
    t.setValue(name, u"D"_qs);
    EXPECT_TRUE(t.isRowEdited(1)) << "the row being inserted";
    t.post();
    EXPECT_EQ(edited(), (QStringList{u"1:0"_qs, u"1:1"_qs, u"2:0"_qs, u"2:1"_qs}));
    EXPECT_EQ(t.editedRowCount(), 2);
    EXPECT_FALSE(t.restorePrepared(1)) << "a row added since has nothing to go back to";

    t.setCurrentRow(2);
    t.edit();
    t.setValue(name, u"B3"_qs); // abandoned by putting the row back
    // restorePrepared on the row being edited drops the edit, returns to Browse and puts back B
    // with N 2. D is then the only edited row. On a row already as prepared it still returns true.
    EXPECT_TRUE(t.restorePrepared(2));
    EXPECT_EQ(t.state(), Dataset::State::Browse);
    EXPECT_EQ(names(t), (QStringList{u"C"_qs, u"D"_qs, u"B"_qs, u"A"_qs}));
    EXPECT_EQ(t.valueAt(2, n), QVariant(2));
    EXPECT_EQ(t.editedRowCount(), 1);
    EXPECT_TRUE(t.restorePrepared(2)) << "already as prepared";

    t.setCurrentRow(1);
    // Removing D drops it from the count. An edit of C then counts once, and empty clears the
    // count along with the rows.
    t.remove();
    EXPECT_EQ(t.editedRowCount(), 0) << "a removed row is no longer counted";
    t.setCurrentRow(0);
    t.edit();
    t.setValue(n, 30);
    t.post();
    EXPECT_EQ(t.editedRowCount(), 1);
    t.empty();
    EXPECT_EQ(t.editedRowCount(), 0);
}
