#pragma once
// The group panel above a grid's rows: one box per group column, from the outer level to the inner, each
// with a button that removes it. A column header dropped here (or "Group by this column" in the header's
// menu) adds its column as the innermost level.

#include <QFrame>

class QHBoxLayout;
class QLabel;
class QMimeData;

namespace vantrel::grid {

class GroupPanel : public QFrame {
    Q_OBJECT
public:
    GroupPanel(quintptr gridId, QWidget* parent = nullptr);

    struct Level {
        int column;
        QString field;
        QString caption;
    };
    void setLevels(const QList<Level>& levels);

Q_SIGNALS:
    void groupRequested(int column);
    void ungroupRequested(int column);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    int droppedColumn(const QMimeData* mime) const;

    quintptr gridId_;
    QHBoxLayout* layout_;
    QLabel* hint_;
    QList<QWidget*> boxes_;
};

} // namespace vantrel::grid
