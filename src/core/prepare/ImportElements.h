#pragma once
// Where the import stands in a document, and the elements it reads below one element, found in one pass
// that also notes what it does not read. The import's own, and the reader through which the check reads a
// document as the import would.

#include "exchange/XMLNode.h"
#include "prepare/Import.h"
#include "prepare/ImportShapes.h"

#include <QString>

#include <array>
#include <cstdint>
#include <string_view>

namespace vantrel::importing {

// Where an item stands in the file, "Entities/Entity[3]", below its parent item if it has one; the text is
// made only for a message.
struct Where {
    const char* section = nullptr; // null: the root itself
    const char* tag = nullptr;
    int index = 0;
    const Where* parent = nullptr;
    QString text() const {
        if (!section) return {};
        QString own =
            QLatin1String(section) + u'/' + QLatin1String(tag) + u'[' + QString::number(index + 1) + u']';
        return parent ? parent->text() + u'/' + own : own;
    }
    // The path of one of the item's elements: "Entities/Entity[3]/Id".
    QString of(std::string_view element) const {
        const QString name = QString::fromLatin1(element.data(), qsizetype(element.size()));
        return section ? text() + u'/' + name : name;
    }
};

// The path of an element in the file ("Entities/Entity[3]/Address"), made only when something is noted: an
// item's place, or a name (with its index in a collection when `index` > 0) below another path.
struct Path {
    const Where* item = nullptr; // null, without a parent: the root
    const Path* parent = nullptr;
    std::string_view name = {};
    int index = 0;

    QString text() const {
        if (!parent) return item ? item->text() : QString();
        const QString above = parent->text();
        QString own = QString::fromUtf8(name);
        if (index > 0) own += u'[' + QString::number(index) + u']';
        return above.isEmpty() ? own : above + u'/' + own;
    }
    QString attribute(const char* attributeName) const {
        const QString owner = text();
        return (owner.isEmpty() ? QString() : owner + u'/') + u'@' + QString::fromUtf8(attributeName);
    }
};

// Where the elements and attributes the import does not read are noted, below an element at `path`.
struct Notes {
    const Path& path;
    NotRead& out;
    void note(const QString& where, bool repeated = false) const { out.note(where, repeated); }
    // The import reads no attribute: any of content is named ("Expenses/Expense[1]/Amount/@currency").
    void attributes(pugi::xml_node e) const {
        for (pugi::xml_attribute a = e.first_attribute(); a; a = a.next_attribute())
            if (!exchange::detail::isMachinery(e, a)) note(path.attribute(a.name()));
    }
};

// The elements below one element that the import reads, found in one pass over its children: the first
// of each name its table reads. Given notes, the same pass notes in document order every attribute and
// element below it that the import does not read, going down into the elements it reads.
class Children {
public:
    Children(pugi::xml_node element, const Elements& read, const Notes* notes = nullptr);

    pugi::xml_node element() const { return element_; }
    const Elements& elements() const { return read_; }
    struct Found {
        pugi::xml_node element; // null when there is none
        bool plain = false;     // in the parent's namespace for certain
    };
    // The first element named `name`, one that the table reads.
    Found operator[](std::string_view name) const {
        size_t i = 0;
        for (const ElementRead& r : read_.read) {
            if (r.name == name) return first_[i];
            ++i;
        }
        Q_ASSERT_X(false, "Elements", "a name the table does not read");
        return {};
    }
    // The first element of the name its table reads at place `k`.
    Found at(size_t k) const { return first_[k]; }

private:
    // Notes what is not read below `child`, an element that `r` reads.
    static void noteBelow(pugi::xml_node child, const ElementRead& r, const Notes& notes, bool attributes);

    pugi::xml_node element_;
    const Elements& read_;
    std::array<Found, 16> first_{}; // no kind of element reads more names
    std::uint32_t seen_ = 0;        // a bit for each name found
};

} // namespace vantrel::importing
