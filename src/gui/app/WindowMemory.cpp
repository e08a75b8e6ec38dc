/*
 * Saves and restores a window's state through QSettings. saveWindow writes the geometry, the
 * current index of each named QTabWidget and each QSplitter's state into the window's group, and
 * restoreWindow reads the same keys back. Both find the parts with findChildren, so restoreWindow
 * only reaches the tabs and splitters that exist when it is called.
 */
#include "app/WindowMemory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QWidget>

namespace vantrel::app {

namespace {

QString groupOf(const QWidget* window) {
    return QStringLiteral("window/") + window->objectName();
}

// A splitter's key: its own name, or the path of object names from the window down to it.
QString splitterKey(const QWidget* window, const QSplitter* splitter) {
    QStringList path;
    // Climbs the parents from the splitter up to, but not including, the window, skipping unnamed
    // objects: a splitter "split" under a widget "left" gives "splitter/left.split".
    for (const QObject* o = splitter; o && o != window; o = o->parent())
        if (!o->objectName().isEmpty()) path.prepend(o->objectName());
    return QStringLiteral("splitter/") + path.join(QLatin1Char('.'));
}

} // namespace

void saveWindow(const QWidget* window) {
    QSettings settings;
    settings.beginGroup(groupOf(window));
    settings.setValue(QStringLiteral("geometry"), window->saveGeometry());
    for (const QTabWidget* tabs : window->findChildren<QTabWidget*>())
        if (!tabs->objectName().isEmpty())
            settings.setValue(QStringLiteral("page/") + tabs->objectName(), tabs->currentIndex());
    for (const QSplitter* splitter : window->findChildren<QSplitter*>())
        settings.setValue(splitterKey(window, splitter), splitter->saveState());
}

void restoreWindow(QWidget* window) {
    QSettings settings;
    settings.beginGroup(groupOf(window));
    const QByteArray geometry = settings.value(QStringLiteral("geometry")).toByteArray();
    if (!geometry.isEmpty()) {
        const QRect before = window->geometry();
        window->restoreGeometry(geometry);
        // A window saved on a screen that is gone comes back where it started.
        bool seen = false;
        for (const QScreen* screen : QGuiApplication::screens())
            seen = seen || screen->availableGeometry().intersects(window->frameGeometry());
        if (!seen) window->setGeometry(before);
    }
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        const QVariant page = settings.value(QStringLiteral("page/") + tabs->objectName());
        // A saved page is used only for a named tab widget, and only while that page still exists:
        // page 4 saved for a control that now has 3 pages is ignored.
        if (!tabs->objectName().isEmpty() && page.isValid() && page.toInt() < tabs->count())
            tabs->setCurrentIndex(page.toInt());
    }
    for (QSplitter* splitter : window->findChildren<QSplitter*>()) {
        const QByteArray state = settings.value(splitterKey(window, splitter)).toByteArray();
        if (!state.isEmpty()) splitter->restoreState(state);
    }
}

} // namespace vantrel::app
