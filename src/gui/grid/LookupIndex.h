#pragma once
// The list side of a lookup column: finds the list row of a key and the text shown for it. The index from
// key to row is built on first use and dropped whenever the list dataset changes, so a lookup costs O(1)
// however long the list or the grid.

#include "grid/GridDeclaration.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QVariant>

namespace vantrel::grid {

class LookupIndex : public QObject {
    Q_OBJECT
public:
    // Throws Error when the list lacks the key field or a listed field.
    LookupIndex(const GridLookup& lookup, QObject* parent = nullptr);

    Dataset* list() const { return list_; }
    const QStringList& listFields() const { return listFields_; }
    // The list row whose key equals `key` (the first from the top), or -1.
    int rowOf(const QVariant& key) const;
    QVariant keyAt(int listRow) const;
    // The first listed field of the key's row; when that field is the key itself, the key as stored.
    QString shownText(const QVariant& key) const;
    // The key of a text as a user types or pastes it: a key itself, or else the key of the first list row
    // showing that text (letter case ignored). Invalid when neither.
    QVariant keyOfText(const QString& text) const;

Q_SIGNALS:
    void changed(); // the list's rows or values changed: shown texts may differ

private:
    void invalidate();

    Dataset* list_;
    int keyField_;
    QList<int> shownFields_;
    QStringList listFields_;
    mutable QHash<QString, int> rows_;
    mutable bool built_ = false;
};

} // namespace vantrel::grid
