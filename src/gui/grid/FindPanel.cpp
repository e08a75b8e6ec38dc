/*
 * Lays out a label, a search box, previous and next buttons, a match count and a close button in
 * one row. The panel does no searching of its own: typing and clicks become the textChanged,
 * nextRequested, previousRequested and closed signals, and the grid reports the result back
 * through setMatchCount. An event filter on the search box maps Enter, Shift+Enter and Escape to
 * the same signals the buttons send. Closing hides the panel before it emits closed, so text() is
 * already empty for anything that reacts to that signal.
 */
#include "grid/FindPanel.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>

namespace vantrel::grid {

FindPanel::FindPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("findPanel"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    auto* label = new QLabel(tr("Find:"), this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("findEdit"));
    edit_->setPlaceholderText(tr("Text to find in the shown cells"));
    edit_->setClearButtonEnabled(true);
    label->setBuddy(edit_);
    // The filter sees key presses before the line edit does, so Enter and Escape can be taken over
    // here.
    edit_->installEventFilter(this);
    // Builds the auto-raised tool buttons, parented to the panel and reachable by their object
    // names.
    auto button = [this](const char* name, const QString& text, const QString& tip) {
        auto* b = new QToolButton(this);
        b->setObjectName(QLatin1String(name));
        b->setText(text);
        b->setToolTip(tip);
        b->setAutoRaise(true);
        return b;
    };
    QToolButton* previous = button("findPrevious", tr("Previous"), tr("Previous match (Shift+Enter)"));
    QToolButton* next = button("findNext", tr("Next"), tr("Next match (Enter)"));
    count_ = new QLabel(this);
    count_->setObjectName(QStringLiteral("findCount"));
    QToolButton* close = button("findClose", QStringLiteral("\u2715"), tr("Close the find panel (Escape)"));
    layout->addWidget(label);
    layout->addWidget(edit_, 1);
    layout->addWidget(previous);
    layout->addWidget(next);
    layout->addWidget(count_);
    layout->addWidget(close);
    // Forwarded signal to signal, so it fires on every keystroke and when the clear button empties
    // the box.
    connect(edit_, &QLineEdit::textChanged, this, &FindPanel::textChanged);
    connect(previous, &QToolButton::clicked, this, &FindPanel::previousRequested);
    connect(next, &QToolButton::clicked, this, &FindPanel::nextRequested);
    connect(close, &QToolButton::clicked, this, [this] {
        hide();
        emit closed();
    });
}

QString FindPanel::text() const {
    // The edit keeps its text while the panel is hidden, so reopening the panel brings the last
    // search back.
    return isHidden() ? QString() : edit_->text(); // a closed panel highlights nothing
}

void FindPanel::setMatchCount(int count) {
    // An empty search box clears the label whatever the count. Otherwise, for example, a count of
    // 3 gives "3 matches".
    count_->setText(edit_->text().isEmpty() ? QString()
                    : count == 0            ? tr("No match")
                    : count == 1            ? tr("1 match")
                                            : tr("%1 matches").arg(count));
}

void FindPanel::open() {
    show();
    edit_->setFocus();
    // Selecting the text lets the first keystroke replace the previous search.
    edit_->selectAll();
}

bool FindPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == edit_ && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main Enter key and Key_Enter is the keypad's; both are treated alike.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ShiftModifier)
                emit previousRequested();
            else
                emit nextRequested();
            // Returning true consumes the key, so the line edit never sees this Enter.
            return true;
        }
        if (key->key() == Qt::Key_Escape) {
            hide();
            emit closed();
            return true;
        }
    }
    // All other keys, and all events of other watched objects, go on as usual.
    return QWidget::eventFilter(watched, event);
}

} // namespace vantrel::grid
