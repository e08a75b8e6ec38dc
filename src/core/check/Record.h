#pragma once
// An item of the exchange document as the check's rules see it, whichever source it was read from (a loaded
// document or the staging tables), and how findings quote and place it.

#include "ValueForms.h"
#include "check/Check.h"
#include "prepare/Catalogue.h"

#include <QDate>
#include <QString>

#include <deque>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vantrel::check::detail {

using catalogue::FieldDecl;
using catalogue::kEntitySection;
using catalogue::kExpenseSection;
using catalogue::kHeaderSection;
using catalogue::kPartnerSection;
using catalogue::kPersonSection;
using catalogue::kProjectSection;
using catalogue::kRoleSection;
using catalogue::Meaning;
using catalogue::SectionDecl;
using forms::Form;

// A value as the rules read it: its text in UTF-8, viewed where it lies (in the parsed document, or in
// the record's own texts), never turned into a QString unless a finding quotes it; and, once the record is
// judged, what its form reads, read once for every rule that needs it.
// Its members are ordered so that it takes no room it does not use: a check makes a record for every item.
struct Value {
    std::string_view text;        // none for a value held as a number (see typed)
    std::optional<double> amount; // an amount that reads as one
    std::optional<int> number;    // an integer, an id or a reference to one, that reads as a number
    QDate date;                   // a date that reads as a real day; null for any other
    bool plain = true;            // false: the element holds more than one text node or child elements
    bool foreign = false;         // the first element of its name on the way is in another namespace
    // The source holds the value as its form reads it (a number, an amount): `number` or `amount` is it,
    // and its text, as the export writes it, is made only for a finding that quotes it (textOf).
    bool typed = false;

    static Value of(std::string_view text) {
        Value v;
        v.text = text;
        return v;
    }
    // Nothing at all: no text, and no number held instead.
    bool empty() const { return text.empty() && !number && !amount; }
};

QString textOf(std::string_view utf8);
// A value's text, as the export writes it.
QString textOf(const Value& v);

// The path of the item `index` (from 0) of a section below `parent` ("" at the root), as the import
// names it: "Projects/Project[3]".
QString itemPath(const QString& parent, const SectionDecl& s, int index);
// A value quoted in a finding: cut to about 60 characters, with its full length given.
QString quoted(const QString& text);
QString quoted(std::string_view text);
QString quoted(const Value& v);
// A value shown as it is in a message, unless it is too long to be shown whole.
QString shown(std::string_view text);
QString shown(const Value& v);

// An item of a section: where it stands (its index among the items of its parent's collection; the
// parent's path for a partner or a role), its values in the order of the section's fields, and on the
// staging tables the row it comes from and the row of its second table (ABlock), -1 when none.
struct Record {
    const SectionDecl* section = nullptr;
    const QString* parent = nullptr;
    int index = -1; // -1: the header, whose elements are named alone
    std::vector<Value> values;
    std::vector<std::string> held; // texts made for the values, reserved whole so that views stay valid
    int row = -1;
    int otherRow = -1;
    // The findings of the rules that need nothing but a value, made with the record, each with the place
    // of its value: they are reported in the place of their value among the record's other findings.
    std::vector<std::pair<size_t, Finding>> valueFindings;
    // Of an item of a loaded document: what of it the import would not read, as findings; and whether the
    // import skips the item whole (one in another namespace), when it has no values.
    std::vector<Finding> unread;
    bool skipped = false;
    // Whether its texts were read from a parsed document, whose loading refused any character XML cannot
    // hold.
    bool xmlText = false;

    // Makes this the record of item `itemIndex` of `s` afresh, keeping the memory of its lists.
    void reset(const SectionDecl& s, const QString* parentPath, int itemIndex) {
        section = &s;
        parent = parentPath;
        index = itemIndex;
        values.clear();
        held.clear();
        row = otherRow = -1;
        valueFindings.clear();
        unread.clear();
        skipped = false;
        xmlText = false;
    }

    // The record's place alone, for a finding made after its values are gone.
    Record place() const {
        Record p;
        p.reset(*section, parent, index);
        p.row = row;
        p.otherRow = otherRow;
        return p;
    }

    // Built only for a finding: most items have none.
    QString path() const;
};

// A value for each section met: there are a handful, so a short list looked through rather than a hash;
// references stay valid as sections are added. Looked up for every record, so a look-up is a few compares
// and one pointer.
template <typename T> class BySection {
public:
    T* find(const SectionDecl* s) {
        const size_t i = placeOf(s);
        return i < values_.size() ? values_[i].get() : nullptr;
    }
    const T* find(const SectionDecl* s) const {
        const size_t i = placeOf(s);
        return i < values_.size() ? values_[i].get() : nullptr;
    }
    T& operator[](const SectionDecl* s) {
        if (T* value = find(s)) return *value;
        return add(s);
    }

private:
    T& add(const SectionDecl* s) { // apart, so that a look-up of a section met before stays a few compares
        sections_.push_back(s);
        return *values_.emplace_back(std::make_unique<T>());
    }

    // Looked for from the section met last: the expenses, most of a document's items, come last.
    size_t placeOf(const SectionDecl* s) const {
        for (size_t i = sections_.size(); i-- > 0;)
            if (sections_[i] == s) return i;
        return sections_.size();
    }

    std::vector<const SectionDecl*> sections_; // looked through, side by side
    std::vector<std::unique_ptr<T>> values_;   // in the same order
};

// Makes the records of a source's items on other threads, a block at a time and two blocks ahead of the
// rules that take them, from the moment it is made: a source may start it before it checks its smaller
// sections. Each block lists its items on its own thread, `list(items, max)` appending the next ones of the
// source (fewer than `max` at its end), once the block before it has listed its own: the source is listed
// in order while earlier blocks are still being made. `make(item, record)` then fills the record of each
// item, reusing the memory of a record already taken; it must be safe to call from two threads at once.
template <typename Item, typename List, typename Make> class ReadAhead {
public:
    ReadAhead(List list, Make make) : list_(std::move(list)), make_(std::move(make)) {
        std::promise<void> first;
        turn_ = first.get_future().share();
        first.set_value();
        for (size_t k = 0; k < kInFlight; ++k)
            start();
    }
    ReadAhead(const ReadAhead&) = delete;
    ReadAhead& operator=(const ReadAhead&) = delete;

    // Hands the records to `take` in order.
    template <typename Take> void takeAll(const Take& take) {
        while (!ahead_.empty()) {
            Block block = ahead_.front().get();
            ahead_.pop_front();
            if (block.items.size() == kBlock) start(); // a short block is the last one
            for (const Record& r : block.records)
                take(r);
            taken_.push_back(std::move(block));
        }
    }

private:
    static constexpr size_t kBlock = 4096;
    static constexpr size_t kInFlight = 2;
    struct Block {
        std::vector<Item> items;
        std::vector<Record> records;
    };

    Block makeBlock(Block block, const std::shared_future<void>& turn, std::promise<void> listed) const {
        try {
            turn.get(); // the block before has listed its items (or failed to)
            block.items.clear();
            list_(block.items, kBlock);
            listed.set_value();
        } catch (...) {
            listed.set_exception(std::current_exception());
            throw;
        }
        block.records.resize(block.items.size());
        for (size_t j = 0; j < block.items.size(); ++j)
            make_(block.items[j], block.records[j]);
        return block;
    }

    void start() {
        Block block;
        if (!taken_.empty()) {
            block = std::move(taken_.back());
            taken_.pop_back();
        }
        std::promise<void> listed;
        std::shared_future<void> next = listed.get_future().share();
        ahead_.push_back(std::async(std::launch::async, &ReadAhead::makeBlock, this, std::move(block), turn_,
                                    std::move(listed)));
        turn_ = std::move(next);
    }

    List list_;
    Make make_;
    std::vector<Block> taken_;             // blocks whose records were handed over, to be filled again
    std::shared_future<void> turn_;        // of the next block to start: set once the block before has listed
    std::deque<std::future<Block>> ahead_; // last, so that a failure or a cancel before all is taken first
                                           // waits for the blocks being made (the futures' end)
};

// A ReadAhead started on `list` and `make` (see there).
template <typename Item, typename List, typename Make>
ReadAhead<Item, List, Make> startReadAhead(List list, Make make) {
    return ReadAhead<Item, List, Make>(std::move(list), std::move(make));
}

// The records of a source's items, made as ReadAhead makes them, handed to `take` in order.
template <typename Item, typename List, typename Make, typename Take>
void readAhead(const List& list, const Make& make, const Take& take) {
    ReadAhead<Item, const List&, const Make&>(list, make).takeAll(take);
}

} // namespace vantrel::check::detail
