/*
 * Creates the window's controls through named(), which sets the object name and any fixed width or
 * height. It also builds tab pages with a margin-free vertical stack, and top panels whose given
 * height is a floor rather than a fixed size.
 */
#include "app/FormControls.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vantrel::app {

namespace {

// An explicit minimum height would hide what the controls need from the page's layout: the panel's
// size hints say it instead.
class Panel : public QWidget {
public:
    Panel(QWidget* parent, int height) : QWidget(parent), height_(height) {
        // With a fixed vertical policy, the panel takes exactly its size-hint height. atLeast
        // raises that height to height_: for example, with height_ 40, contents needing 55 give 55
        // and contents needing 30 give 40.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    QSize sizeHint() const override { return atLeast(QWidget::sizeHint()); }
    QSize minimumSizeHint() const override { return atLeast(QWidget::minimumSizeHint()); }

private:
    QSize atLeast(QSize s) const { return {s.width(), std::max(s.height(), height_)}; }
    int height_;
};

} // namespace

QLabel* label(QWidget* parent, const char* name, const char* text) {
    return named(new QLabel(QLatin1String(text), parent), name);
}

QLineEdit* edit(QWidget* parent, const char* name, int width) {
    return named(new QLineEdit(parent), name, width);
}

QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption) {
    return named(new QCheckBox(QLatin1String(caption), parent), name);
}

QPushButton* button(QWidget* parent, const char* name, const char* caption, int width, int height) {
    return named(new QPushButton(QLatin1String(caption), parent), name, width, height);
}

QWidget* page(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QLatin1String(name));
    auto* layout = new QVBoxLayout(w);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    return w;
}

// The height goes to the panel's size hints; named() gets no height, so no fixed height is set.
QWidget* panel(QWidget* parent, const char* name, int height) {
    return named(new Panel(parent, height), name);
}

} // namespace vantrel::app
