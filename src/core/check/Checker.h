#pragma once
// The check's one pass: the rules applied to the items of a document as a source hands them over.

#include "check/Check.h"
#include "check/Record.h"
#include "check/Rules.h"
#include "staging/CodeLists.h"

#include <QDate>
#include <QHash>
#include <QStringList>

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace vantrel {
class StagingData;
}

namespace vantrel::check::detail {

// Texts as keys of a hash, looked up by a view without making a string.
struct TextHash {
    using is_transparent = void;
    size_t operator()(std::string_view text) const { return std::hash<std::string_view>{}(text); }
};
template <typename T> using ByText = std::unordered_map<std::string, T, TextHash, std::equal_to<>>;

// The keys of one section, each with the index of its first item plus one: an id by its number, as the
// import compares ids, any other key by its text. Ids up to about four times the keys met or known to come
// are held in a table by their number, which grows as keys numbered in order fill it; others in a hash.
class Keys {
public:
    // Room for `count` keys, known ahead: ids up to about their number are held in the table from the first
    // one on, in whatever order they come (an export lists its items last id first).
    void reserve(size_t count) {
        expected_ = count;
        dense_.reserve(std::min(2 * count + kFirstDense, kMostDense));
    }
    const int* find(std::optional<int> number, std::string_view text) const {
        if (number) {
            if (size_t(*number) < dense_.size() && dense_[size_t(*number)]) return &dense_[size_t(*number)];
            if (numbers_.isEmpty()) return nullptr;
            const auto it = numbers_.constFind(*number);
            return it == numbers_.cend() ? nullptr : &*it;
        }
        const auto it = texts_.find(text);
        return it == texts_.end() ? nullptr : &it->second;
    }
    void insert(std::optional<int> number, std::string_view text, int value) {
        if (!number) {
            texts_.emplace(text, value);
            return;
        }
        const auto n = size_t(*number); // a negative id is far beyond any table
        ++numbered_;
        if (n >= dense_.size() && n < std::min(4 * std::max(numbered_, expected_) + kFirstDense, kMostDense))
            dense_.resize(std::min(std::max(n + 1, 2 * dense_.size()), kMostDense));
        if (n < dense_.size())
            dense_[n] = value;
        else
            numbers_.insert(*number, value);
    }

private:
    static constexpr size_t kFirstDense = 1024;
    static constexpr size_t kMostDense = size_t(1) << 24;
    std::vector<int> dense_; // by the id: 0 for none
    size_t numbered_ = 0;    // keys held by their number
    size_t expected_ = 0;    // keys known to come
    QHash<int, int> numbers_;
    ByText<int> texts_;
};

// Applies the rules to the items handed to it, section by section in this order: header, entities,
// projects (each with its partners), people (each with its roles), expenses; then finish(). The sources
// judge each record as they make it (judge()), so that the rules of one value run where the records are
// made, ahead of the rules that relate records.
class Checker {
public:
    explicit Checker(const StagingData& widthsFrom);

    // The rules that need nothing but one value (its form, width, code list, a real day): reads what each
    // value's form holds into the record and keeps their findings in it. It changes nothing of the
    // checker's, so a source may judge its records on another thread.
    void judge(Record& r) const;

    void header(const Record& r) { fields(r); }
    // Room for the keys of a section's `count` items, known ahead: the key table then grows once.
    void expect(const SectionDecl& s, int count) { keys_[&s].reserve(size_t(count)); }

    void entity(const Record& r);

    void project(const Record& r, std::span<const Record> partners);

    void person(const Record& r, std::span<const Record> roles);

    void expense(const Record& r);

    // A row of `table` that the export leaves out: it has no place in the document, so its path names
    // the table's row and field.
    void unwritten(RuleId rule, const char* table, int row, const char* field, const QStringList& args);

    // A section whose first collection element is in another namespace, at `path`.
    void foreign(const QString& path);

    std::vector<Finding> finish();

private:
    struct PlacedProject {
        std::string id;
        Record record; // its place only
    };

    void count(const Record& r) { ordinal_ = counts_[r.section]++; }

    void report(RuleId rule, const Record& r, const char* element, const QStringList& args = {});

    // What the rules need of a section, looked up when the checker is made: the widths of its text fields
    // (0: no limit) and the places of its values that relate it to other records (keys, references).
    struct SectionRules {
        std::vector<int> widths;
        std::vector<size_t> related;
    };
    const SectionRules& rulesOf(const SectionDecl& s) const;

    // A record's findings of its values in the order of its fields: each value's own, then those that
    // relate it to other records (keys and references).
    void fields(const Record& r);

    // The rules that relate a value to other records: a key unique in its section, a reference to a key.
    void relations(const Record& r, size_t i);

    BySection<SectionRules> sections_;
    std::vector<Finding> findings_;
    BySection<Keys> keys_;     // section -> Id -> index of its first item + 1
    BySection<int> counts_;    // section -> items so far
    int ordinal_ = 0;          // the current top-level item's index in its section
    ByText<long long> totals_; // project Id -> total cost in cents
    // The sum of the expenses of each project Id in cents, by the place of its first project; none while
    // no expense names it.
    std::vector<std::optional<long long>> spent_;
    int referencedProject_ = 0; // the project the last record's reference found: its place + 1, 0 if none
    std::vector<PlacedProject> projectOrder_;
};

} // namespace vantrel::check::detail
