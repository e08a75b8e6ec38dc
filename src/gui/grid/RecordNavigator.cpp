/*
 * Builds the navigator's tool buttons from a table whose entries follow the Button enum order.
 * Index b is therefore both the table row and the enum value the button emits through pressed.
 * Buttons are stored under the same index for setButtonEnabled.
 */
#include "grid/RecordNavigator.h"

#include <QHBoxLayout>
#include <QToolButton>

namespace vantrel::grid {

RecordNavigator::RecordNavigator(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("navigator"));
    struct Def {
        const char* name;
        const char* glyph;
        const char* tip;
    };
    // Glyphs rather than icons: they need no image files and read the same in every style.
    const std::array<Def, ButtonCount> defs{{
        {"navFirst", "|\u25C0", QT_TR_NOOP("First record")},
        {"navPrior", "\u25C0", QT_TR_NOOP("Prior record")},
        {"navNext", "\u25B6", QT_TR_NOOP("Next record")},
        {"navLast", "\u25B6|", QT_TR_NOOP("Last record")},
        {"navInsert", "+", QT_TR_NOOP("Insert record (Insert)")},
        {"navDelete", "\u2212", QT_TR_NOOP("Delete record (Delete)")},
        {"navEdit", "\u25B2", QT_TR_NOOP("Edit record (F2)")},
        {"navPost", "\u2714", QT_TR_NOOP("Post edit")},
        {"navCancel", "\u2716", QT_TR_NOOP("Cancel edit (Esc)")},
        {"navRefresh", "\u21BB", QT_TR_NOOP("Refresh data")},
    }};
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(1);
    for (int b = 0; b < ButtonCount; ++b) {
        auto* button = new QToolButton(this);
        button->setObjectName(QLatin1String(defs[static_cast<size_t>(b)].name));
        button->setText(QString::fromUtf8(defs[static_cast<size_t>(b)].glyph));
        // QT_TR_NOOP only marks the tips for translation; tr translates them here, at run time.
        button->setToolTip(tr(defs[static_cast<size_t>(b)].tip));
        button->setFocusPolicy(Qt::NoFocus); // the grid keeps the focus, and an open editor stays open
        button->setAutoRaise(true);
        button->setMinimumWidth(26);
        // b is captured by value, so each button emits its own enum value.
        connect(button, &QToolButton::clicked, this, [this, b] { emit pressed(static_cast<Button>(b)); });
        buttons_[static_cast<size_t>(b)] = button;
        layout->addWidget(button);
        // A gap after Last, Delete and Cancel splits the bar into groups: navigation, then insert
        // and delete, then edit, post and cancel, then refresh.
        if (b == Last || b == Delete || b == Cancel) layout->addSpacing(6);
    }
    layout->addStretch(1);
}

void RecordNavigator::setButtonEnabled(Button b, bool enabled) {
    buttons_[static_cast<size_t>(b)]->setEnabled(enabled);
}

} // namespace vantrel::grid
