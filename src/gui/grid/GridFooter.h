#pragma once
// The footer under a grid's rows: each column sum right-aligned under its column (following resizes,
// moves and scrolling), and the sums tied to no column on a line of their own. It paints the texts the
// grid gives it and computes nothing itself.

#include <QWidget>

class QTreeView;

namespace vantrel::grid {

class GridFooter : public QWidget {
    Q_OBJECT
public:
    struct Item {
        int column; // -1: tied to no column
        QString caption;
        QString text;
    };

    explicit GridFooter(QTreeView* view, QWidget* parent = nullptr);

    void setItems(const QList<Item>& items);
    const QList<Item>& items() const { return items_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int lines() const;

    QTreeView* view_;
    QList<Item> items_;
};

} // namespace vantrel::grid
