#pragma once
// The window's controls in layouts: each control keeps its specified width (and the buttons their
// height); layouts place them, so the pages follow the window and nothing is cut off at the window's
// minimum size. A caption's '&' marks its access key (Alt and the underlined letter), used once in the
// window, the menu titles' included; a label's key focuses its buddy box.

#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace vantrel::app {

// `w` with its objectName, and its fixed width and height where they are given.
template <class Widget> Widget* named(Widget* w, const char* name, int width = 0, int height = 0) {
    w->setObjectName(QLatin1String(name));
    if (width > 0) w->setFixedWidth(width);
    if (height > 0) w->setFixedHeight(height);
    return w;
}

QLabel* label(QWidget* parent, const char* name, const char* text);
QLineEdit* edit(QWidget* parent, const char* name, int width);
QCheckBox* checkBox(QWidget* parent, const char* name, const char* caption);
QPushButton* button(QWidget* parent, const char* name, const char* caption, int width, int height);

// A page of a tab widget, whose controls stack from the top without margins.
QWidget* page(const char* name);

// A panel across the top of a page: its specified height at least, more when its controls need it.
QWidget* panel(QWidget* parent, const char* name, int height);

} // namespace vantrel::app
