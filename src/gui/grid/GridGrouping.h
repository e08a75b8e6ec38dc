#pragma once
// The groups a grid shows its rows in, by one or more columns (from the group panel or the header's
// menu), and which groups are open: those the user had open stay open when the group tree is rebuilt.

#include <QList>
#include <QObject>
#include <QSet>
#include <QStringList>

namespace vantrel::grid {

class GridColumnsModel;
class GridCurrentRow;
class GridGroupModel;
class GridView;
class GroupPanel;

class GridGrouping : public QObject {
    Q_OBJECT
public:
    GridGrouping(const GridColumnsModel* columns, GridGroupModel* group, GridView* view, GroupPanel* panel,
                 GridCurrentRow* currentRow, QObject* parent);

    void groupByColumn(int column);
    void ungroupColumn(int column);
    void clearGrouping();
    const QList<int>& groupColumns() const { return levels_; }
    void expandAllGroups();
    void collapseAllGroups();

Q_SIGNALS:
    void regrouped();

private:
    void applyGrouping();
    void restoreExpansion();

    const GridColumnsModel* columns_;
    GridGroupModel* group_;
    GridView* view_;
    GroupPanel* panel_;
    GridCurrentRow* currentRow_;
    QList<int> levels_;
    QSet<QStringList> expanded_; // the open groups' paths
};

} // namespace vantrel::grid
