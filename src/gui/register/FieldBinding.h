#pragma once
// Data-aware editors over one dataset: each bound widget shows one field of the dataset's current row
// (the row being inserted or edited included) and follows every change of it, wherever the change came
// from (a grid cell, the navigator, a refresh). Typing into a bound editor puts the current row in edit
// state, or inserts a row when the dataset has none, and writes the field at once, so a grid over the same
// dataset shows the typed text; posting is left to the navigator or to a move to another row. While the
// dataset is closed the widgets are empty and accept no input. A failure is shown by the error guard.
//
// The dataset and the widgets are borrowed; the binding lives as a child of `owner`, the window whose
// error dialog it uses, and must not outlive the dataset.

#include <QObject>
#include <QString>

#include <vector>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace vantrel {
class Dataset;
}

namespace vantrel::reg {

class FieldBinding : public QObject {
    Q_OBJECT
public:
    FieldBinding(Dataset& dataset, QWidget* owner);

    // Throws Error for a field the dataset lacks.
    void bind(QLabel* display, const QString& field); // display only
    void bind(QLineEdit* editor, const QString& field);
    void bind(QPlainTextEdit* editor, const QString& field);

    // Shows the current row in every bound widget.
    void refresh();

private:
    struct Bound {
        QWidget* widget;
        int field;
    };
    void add(QWidget* widget, const QString& field);
    void write(int field, const QString& text);

    Dataset& dataset_;
    QWidget* owner_;
    std::vector<Bound> bound_;
    bool writing_ = false; // the change comes from a bound editor: it shows the text already
    bool loading_ = false; // refresh() is putting the row's text into an editor
};

} // namespace vantrel::reg
