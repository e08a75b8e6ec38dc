/*
 * Turns clipboard text into rows of cells, maps the pasted columns onto grid columns, and shows
 * the result for confirmation. parseSpreadsheetText reads the text in a single pass, switching
 * between a quoted and an unquoted state. planPaste takes those rows, decides whether the first
 * one is a caption line, and gives each pasted column a target. PasteDialog shows a plan whose
 * cells and refusal the caller fills in between, and it enables Paste only when refusal is empty.
 */
#include "grid/GridPaste.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace vantrel::grid {

QList<QStringList> parseSpreadsheetText(const QString& text) {
    QList<QStringList> rows;
    QStringList row;
    QString cell;
    bool quoted = false;   // inside a quoted cell
    bool cellStart = true; // nothing of the cell read yet
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == QLatin1Char('"')) {
                // Inside quotes, a doubled quote stands for one quote character, so "a""b" reads
                // as a"b. A single quote ends the quoting, and any text after it, up to the next
                // tab or line break, is added to the same cell.
                if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"')) {
                    cell += c;
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                cell += c;
            }
            continue;
        }
        // A quote opens quoting only as the cell's first character. Anywhere else it is kept as
        // text, so 5" stays 5".
        if (c == QLatin1Char('"') && cellStart) {
            quoted = true;
            cellStart = false;
        } else if (c == QLatin1Char('\t')) {
            row.append(cell);
            cell.clear();
            cellStart = true;
        } else if (c == QLatin1Char('\n') || c == QLatin1Char('\r')) {
            // Both \r\n and a lone \r count as one line break.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text[i + 1] == QLatin1Char('\n')) ++i;
            row.append(cell);
            rows.append(row);
            row.clear();
            cell.clear();
            cellStart = true;
        } else {
            cell += c;
            cellStart = false;
        }
    }
    // Text that does not end in a line break still yields its last row. Trailing breaks add
    // nothing: "a\tb\n" gives one row ["a","b"], "a\t" gives ["a",""], and an empty text gives no
    // rows.
    if (!cellStart || !row.isEmpty()) {
        row.append(cell);
        rows.append(row);
    }
    return rows;
}

PastePlan planPaste(const QList<QStringList>& rows, const QList<int>& shownColumns, int firstColumn,
                    const QStringList& captions, const QList<bool>& pastable) {
    PastePlan plan;
    plan.rows = rows;
    if (rows.isEmpty()) return plan;
    // The longest row sets the number of pasted columns. Shorter rows are read later with
    // value(c), which gives empty text for their missing cells.
    const int width =
        static_cast<int>(std::max_element(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
                             return a.size() < b.size();
                         })->size());
    // The pasted name is trimmed and compared ignoring case. The first grid column with a matching
    // caption wins.
    auto byCaption = [&](const QString& name) -> int {
        for (qsizetype c = 0; c < captions.size(); ++c)
            if (captions[c].compare(name.trimmed(), Qt::CaseInsensitive) == 0) return static_cast<int>(c);
        return -1;
    };
    // A single cell of the first row that names no caption makes the whole first row data, and the
    // mapping becomes positional.
    bool named = true;
    for (const QString& name : rows.front())
        named = named && byCaption(name) >= 0;
    if (named) {
        for (const QString& name : rows.front())
            plan.targets.append(byCaption(name));
        plan.rows.removeFirst();
    } else {
        // Positional mapping starts at the focused column's place among the shown columns. When
        // that column is hidden, or the caller passes -1, indexOf gives -1 and mapping starts at
        // the first shown column. Example: shown [0,2,3], firstColumn 2 and width 3 give targets
        // [2,3,-1].
        qsizetype at = std::max<qsizetype>(0, shownColumns.indexOf(firstColumn));
        for (int c = 0; c < width; ++c, ++at)
            plan.targets.append(at < shownColumns.size() ? shownColumns[at] : -1);
    }
    // Padding gives every pasted column a target. This matters when a caption line is shorter than
    // the longest data row.
    while (plan.targets.size() < width)
        plan.targets.append(-1);
    // Columns that take no values are dropped. pastable.value() gives false for an index outside
    // the list, so those are dropped too.
    for (int& target : plan.targets)
        if (target >= 0 && !pastable.value(target)) target = -1;
    return plan;
}

PasteDialog::PasteDialog(const PastePlan& plan, const QStringList& captions, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("pasteDialog"));
    setWindowTitle(tr("Paste rows"));
    const auto rows = static_cast<int>(plan.rows.size());
    // The question counts every pasted row, even though the preview below is cut off at 200 rows.
    auto* question = new QLabel(
        (rows == 1 ? tr("Paste 1 new row?") : tr("Paste %1 new rows?").arg(rows)) + QLatin1Char('\n') +
            tr("Each pasted column goes into the column named above it; columns marked \"not pasted\" are "
               "left out. If one row cannot be stored, no row is pasted."),
        this);
    question->setWordWrap(true);
    // A refusal replaces the question entirely, and Paste is disabled further down.
    if (!plan.refusal.isEmpty())
        question->setText(tr("These rows cannot be pasted:") + QLatin1Char('\n') + plan.refusal +
                          QLatin1Char('\n') + tr("Correct the copied cells and paste again."));
    preview_ = new QTableWidget(std::min(rows, 200), static_cast<int>(plan.targets.size()), this);
    preview_->setObjectName(QStringLiteral("pastePreview"));
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QStringList headers;
    for (int target : plan.targets)
        headers.append(target >= 0 ? captions.value(target) : tr("(not pasted)"));
    preview_->setHorizontalHeaderLabels(headers);
    for (int r = 0; r < preview_->rowCount(); ++r)
        for (qsizetype c = 0; c < plan.rows[r].size() && c < plan.targets.size(); ++c) {
            const QString& pasted = plan.rows[r][c];
            // A plan that has not been read yet, or a cell that readPasted skipped, gives a
            // default PastedCell with a null shown text. In that case the raw pasted text is
            // displayed.
            const PastedCell read = plan.cells.value(r).value(c);
            auto* item =
                new QTableWidgetItem(read.error.isEmpty() && !read.shown.isNull() ? read.shown : pasted);
            // Cells that cannot be pasted are set in bold, with their reason as the tooltip.
            if (!read.error.isEmpty()) {
                QFont bold = item->font();
                bold.setBold(true);
                item->setFont(bold);
                item->setToolTip(read.error);
            } else if (item->text() != pasted) {
                item->setToolTip(tr("Pasted as %1").arg(pasted));
            }
            // Columns that are not pasted are drawn in the disabled text colour.
            if (plan.targets[c] < 0) item->setForeground(palette().color(QPalette::Disabled, QPalette::Text));
            preview_->setItem(r, static_cast<int>(c), item);
        }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(tr("Paste"));
    buttons->button(QDialogButtonBox::Ok)->setEnabled(plan.refusal.isEmpty());
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(question);
    layout->addWidget(preview_, 1);
    layout->addWidget(buttons);
    resize(640, 360);
}

} // namespace vantrel::grid
