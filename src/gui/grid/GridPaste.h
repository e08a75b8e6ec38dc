#pragma once
// Pasting rows from a spreadsheet into a grid (Ctrl+V): the clipboard's tab-separated text is read as
// spreadsheets write it (quoted cells may hold tabs, line breaks and doubled quotes), each of its columns
// is given a grid column, and a preview shows what goes where before anything changes. The grid then
// inserts all rows or, when one fails, none.

#include <QDialog>
#include <QList>
#include <QStringList>

class QTableWidget;

namespace vantrel::grid {

// The rows of tab-separated text; a final line break ends the last row and adds none.
QList<QStringList> parseSpreadsheetText(const QString& text);

struct PastePlan {
    QList<int> targets;      // per pasted column: the grid column it goes into, or -1 (not pasted)
    QList<QStringList> rows; // the pasted rows, without a caption line
};

// Which grid column each pasted column goes into. A first line that names grid columns by their captions
// (as the grid's own copy writes) maps by name and is left out; otherwise the pasted columns go into the
// shown columns in their order from `firstColumn` on. `shownColumns` are the grid's shown columns in
// order, `captions` the captions by grid column, `pastable` whether a grid column takes values.
PastePlan planPaste(const QList<QStringList>& rows, const QList<int>& shownColumns, int firstColumn,
                    const QStringList& captions, const QList<bool>& pastable);

// The preview: one table column per pasted column, headed by the grid column it goes into, and the
// question whether to paste. Object names: "pasteDialog", "pastePreview".
class PasteDialog : public QDialog {
    Q_OBJECT
public:
    PasteDialog(const PastePlan& plan, const QStringList& captions, QWidget* parent = nullptr);
    QTableWidget* preview() const { return preview_; }

private:
    QTableWidget* preview_;
};

} // namespace vantrel::grid
