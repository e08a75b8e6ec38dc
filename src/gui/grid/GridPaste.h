#pragma once
// Pasting rows from a spreadsheet into a grid (Ctrl+V): the clipboard's tab-separated text is read as
// spreadsheets write it (quoted cells may hold tabs, line breaks and doubled quotes), each of its columns
// is given a grid column, and a preview shows what goes where before anything changes. The grid then
// inserts all rows or, when one fails, none.

#include <QDialog>
#include <QList>
#include <QStringList>
#include <QVariant>

class QTableWidget;

namespace vantrel::grid {

// The rows of tab-separated text; a final line break ends the last row and adds none.
QList<QStringList> parseSpreadsheetText(const QString& text);

// A pasted cell as its grid column reads it (GridColumnsModel::readInput): the value it stands for and how
// the grid shows that value, or why the column cannot take it.
struct PastedCell {
    QVariant value;
    QString shown;
    QString error;
};

struct PastePlan {
    QList<int> targets;      // per pasted column: the grid column it goes into, or -1 (not pasted)
    QList<QStringList> rows; // the pasted rows, without a caption line
    // Per pasted row and column, once the grid has read them; a lookup's text is read when stored.
    QList<QList<PastedCell>> cells;
    // The first cell that cannot be pasted ("Row 2, Amount (EUR): ..."); empty when every cell can.
    QString refusal;
};

// Which grid column each pasted column goes into. A first line that names grid columns by their captions
// (as the grid's own copy writes) maps by name and is left out; otherwise the pasted columns go into the
// shown columns in their order from `firstColumn` on. `shownColumns` are the grid's shown columns in
// order, `captions` the captions by grid column, `pastable` whether a grid column takes values.
PastePlan planPaste(const QList<QStringList>& rows, const QList<int>& shownColumns, int firstColumn,
                    const QStringList& captions, const QList<bool>& pastable);

// The preview: one table column per pasted column, headed by the grid column it goes into, each cell as
// it was read (what the grid will show; the pasted text in its tooltip where that differs), and the
// question whether to paste. A plan with a refusal names it, marks the cells that cannot be pasted and
// offers no Paste. Object names: "pasteDialog", "pastePreview".
class PasteDialog : public QDialog {
    Q_OBJECT
public:
    PasteDialog(const PastePlan& plan, const QStringList& captions, QWidget* parent = nullptr);
    QTableWidget* preview() const { return preview_; }

private:
    QTableWidget* preview_;
};

} // namespace vantrel::grid
