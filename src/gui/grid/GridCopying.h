#pragma once
// Copying from a grid (Ctrl+C): the selected cells as tab-separated text with a line of column captions,
// as spreadsheets paste it (rows and columns in the order shown, group lines and hidden columns left
// out, plain texts), and widening a selection to whole rows (Shift+Space).

#include <QObject>

namespace vantrel::grid {

class GridColumnsModel;
class GridGroupModel;
class GridView;

class GridCopying : public QObject {
    Q_OBJECT
public:
    GridCopying(const GridColumnsModel* columns, const GridGroupModel* group, GridView* view,
                QObject* parent);

    QString selectionText() const;
    void copySelection() const;
    void selectWholeRows();

private:
    const GridColumnsModel* columns_;
    const GridGroupModel* group_;
    GridView* view_;
};

} // namespace vantrel::grid
