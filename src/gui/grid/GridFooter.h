#pragma once
// The footer under a grid's rows: a label saying what the figures cover ("Total", "Selected (n rows)"),
// each column figure right-aligned under its column (following resizes, moves and scrolling), and the
// sums tied to no column on a line of their own. It paints the texts the grid gives it and computes
// nothing itself; a right click asks the grid for the footer's menu of that column.

#include <QWidget>

class QTreeView;

namespace vantrel::grid {

class GridFooter : public QWidget {
    Q_OBJECT
public:
    struct Item {
        int column;      // -1: tied to no column
        QString caption; // the field the figure is of
        QString text;    // as shown
        QString plain;   // for files: no locale grouping
        QString label;   // a sum tied to no column: the caption that names it; empty: caption
    };

    explicit GridFooter(QTreeView* view, QWidget* parent = nullptr);

    void setItems(const QList<Item>& items);
    const QList<Item>& items() const { return items_; }
    void setLabel(const QString& label);
    const QString& label() const { return label_; }
    // The sums tied to no column, each named by what it sums ("Sum of Total (EUR): 1,234.50").
    QString freeLine() const;
    // The column under a point of the footer, or -1.
    int columnAt(const QPoint& pos) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

Q_SIGNALS:
    void menuRequested(int column, const QPoint& globalPos);

protected:
    void paintEvent(QPaintEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int lines() const;
    int viewportLeft() const;

    QTreeView* view_;
    QList<Item> items_;
    QString label_;
};

} // namespace vantrel::grid
