#pragma once
// The list side of a lookup column: finds the list row of a key and the text shown for it, in O(1) however
// long the list or the grid. The index follows the list: an edit of list rows patches it and names only the
// keys whose shown text may differ (keysChanged), so a grid signals just the rows showing those keys; rows
// inserted or removed re-number the index and name the keys they carried; a reset or a re-ordering of the
// list changes everything (changed).

#include "grid/GridDeclaration.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QVariant>

#include <vector>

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
    void changed();                              // anything may differ
    void keysChanged(const QSet<QString>& keys); // the shown texts of these keys (as keyText gives them)

private:
    void rebuild();
    void onReset();
    void onDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight);
    void onRowsAboutToBeRemoved(int first, int last);
    void onRowsRemoved();
    void onRowsInserted(int first, int last);

    Dataset* list_;
    int keyField_;
    QList<int> shownFields_;
    QStringList listFields_;
    QHash<QString, int> rows_;      // key -> first list row holding it
    std::vector<QString> keyOfRow_; // list row -> its key
    QSet<QString> removedKeys_;     // the keys of rows about to be removed
};

} // namespace vantrel::grid
