/*
 * Binds labels and editors to fields of one dataset's current row. Each dataset signal that can
 * change that row calls refresh, which reloads every bound widget. User edits reach write, which
 * opens the row for editing or inserts one and then sets the field. Two flags break the loop
 * between the two paths: writing_ makes refresh skip while a write's own dataset signals arrive,
 * and loading_ keeps a memo's textChanged from writing back text that refresh put in.
 */
#include "register/FieldBinding.h"

#include "Dataset.h"
#include "app/ErrorGuard.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace vantrel::reg {

FieldBinding::FieldBinding(Dataset& dataset, QWidget* owner)
    : QObject(owner), dataset_(dataset), owner_(owner) {
    // Every way the current row or its values can change.
    connect(&dataset_, &Dataset::currentRowChanged, this, &FieldBinding::refresh);
    connect(&dataset_, &Dataset::stateChanged, this, &FieldBinding::refresh);
    connect(&dataset_, &Dataset::dataChanged, this, &FieldBinding::refresh);
    connect(&dataset_, &Dataset::modelReset, this, &FieldBinding::refresh);
    connect(&dataset_, &Dataset::rowsInserted, this, &FieldBinding::refresh);
    connect(&dataset_, &Dataset::rowsRemoved, this, &FieldBinding::refresh);
}

void FieldBinding::add(QWidget* widget, const QString& field) {
    bound_.push_back({widget, dataset_.requireField(field)});
    // Refreshes at once so a newly bound widget shows the current value without waiting for a
    // dataset signal.
    refresh();
}

void FieldBinding::bind(QLabel* display, const QString& field) {
    add(display, field);
}

void FieldBinding::bind(QLineEdit* editor, const QString& field) {
    const int f = dataset_.requireField(field);
    // textEdited fires only for user input, not for the setText in refresh, so the line edit needs
    // no loading flag.
    connect(editor, &QLineEdit::textEdited, this, [this, f](const QString& text) { write(f, text); });
    add(editor, field);
}

void FieldBinding::bind(QPlainTextEdit* editor, const QString& field) {
    const int f = dataset_.requireField(field);
    // textChanged also fires when refresh() loads the text; only the user's changes are written.
    connect(editor, &QPlainTextEdit::textChanged, this, [this, editor, f] {
        if (!loading_) write(f, editor->toPlainText());
    });
    add(editor, field);
}

void FieldBinding::write(int field, const QString& text) {
    writing_ = true;
    app::guarded(owner_, [&] {
        const int row = dataset_.currentRow();
        if (dataset_.state() == Dataset::State::Browse) {
            if (row < 0)
                dataset_.insert();
            else
                dataset_.edit();
        }
        dataset_.setValue(field, text);
    });
    writing_ = false;
    // This single refresh stands in for those skipped while writing_ was set.
    refresh();
}

void FieldBinding::refresh() {
    if (writing_) return;
    const bool open = dataset_.isOpen();
    const int row = dataset_.currentRow();
    for (const Bound& b : bound_) {
        const QString text = open && row >= 0 ? dataset_.valueAt(row, b.field).toString() : QString();
        if (auto* display = qobject_cast<QLabel*>(b.widget)) {
            display->setText(text);
        } else if (auto* line = qobject_cast<QLineEdit*>(b.widget)) {
            line->setReadOnly(!open);
            // Comparing first avoids resetting the text, and with it the cursor position, when the
            // value is unchanged.
            if (line->text() != text) line->setText(text);
        } else if (auto* memo = qobject_cast<QPlainTextEdit*>(b.widget)) {
            memo->setReadOnly(!open);
            if (memo->toPlainText() != text) {
                loading_ = true;
                memo->setPlainText(text);
                loading_ = false;
            }
        }
    }
}

} // namespace vantrel::reg
