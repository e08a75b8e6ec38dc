#pragma once
// The find panel above a grid's rows (Ctrl+F): a search box, previous and next, a count of the matching
// cells and a close button. It holds the text; the grid highlights the cells that contain it and moves
// the focus from match to match. Enter finds the next match, Shift+Enter the previous, Escape closes.
//
// Object names: "findPanel", "findEdit", "findPrevious", "findNext", "findCount", "findClose".

#include <QWidget>

class QLabel;
class QLineEdit;

namespace vantrel::grid {

class FindPanel : public QWidget {
    Q_OBJECT
public:
    explicit FindPanel(QWidget* parent = nullptr);

    QString text() const;
    QLineEdit* edit() const { return edit_; }
    void setMatchCount(int count);
    void open(); // shows the panel and puts the cursor into the search box, its text selected

Q_SIGNALS:
    void textChanged(const QString& text);
    void nextRequested();
    void previousRequested();
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edit_;
    QLabel* count_;
};

} // namespace vantrel::grid
