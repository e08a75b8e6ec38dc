#pragma once
// The record navigator bar of a grid: first, prior, next, last, insert, delete, edit, post, cancel and
// refresh. It only emits what was pressed; the grid carries it out and says which buttons apply.

#include <QWidget>

#include <array>

class QToolButton;

namespace vantrel::grid {

class RecordNavigator : public QWidget {
    Q_OBJECT
public:
    enum Button { First, Prior, Next, Last, Insert, Delete, Edit, Post, Cancel, Refresh, ButtonCount };

    explicit RecordNavigator(QWidget* parent = nullptr);

    QToolButton* button(Button b) const { return buttons_[b]; }
    void setButtonEnabled(Button b, bool enabled);

Q_SIGNALS:
    void pressed(vantrel::grid::RecordNavigator::Button button);

private:
    std::array<QToolButton*, ButtonCount> buttons_{};
};

} // namespace vantrel::grid
