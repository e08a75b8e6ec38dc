#pragma once
// Finding text in a grid (Ctrl+F): the cells whose shown text contains the find panel's text (letter case
// ignored) are highlighted, counted, and visited in the order shown (rows top to bottom, inside collapsed
// groups too; columns left to right), wrapping at either end.

#include <QList>
#include <QModelIndex>
#include <QObject>

class QWidget;

namespace vantrel::grid {

class FindPanel;
class GridGroupModel;
class GridRows;
class GridView;

class GridFind : public QObject {
    Q_OBJECT
public:
    // Makes the find panel, hidden, as a child of `grid`.
    GridFind(const GridGroupModel* group, const GridRows* rows, GridView* view, QWidget* grid);

    FindPanel* panel() const { return panel_; }
    void open();
    bool isMatch(const QModelIndex& viewIndex) const;
    QList<QModelIndex> matches() const;
    int matchCount() const { return static_cast<int>(matches().size()); }
    // +1 the next match after the focused cell, -1 the one before. Not on a match, it starts from the
    // focused row's first match, or from the top.
    void next(int step);

private:
    void updateHighlight();

    const GridGroupModel* group_;
    const GridRows* rows_;
    GridView* view_;
    FindPanel* panel_;
};

} // namespace vantrel::grid
