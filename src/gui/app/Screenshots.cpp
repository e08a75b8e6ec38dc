#include "app/Screenshots.h"

#include "app/ErrorGuard.h"
#include "app/StartUp.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTabWidget>

#include <cstdio>

namespace vantrel::app {

namespace {

void print(const QString& line) {
    std::fprintf(stderr, "%s\n", qPrintable(line));
}

bool save(QWidget* window, const QDir& folder, const QString& name) {
    QCoreApplication::processEvents();
    const QString path = folder.filePath(name + QStringLiteral(".png"));
    if (!window->grab().save(path)) {
        print(QStringLiteral("cannot write ") + path);
        return false;
    }
    print(QStringLiteral("written: ") + path);
    return true;
}

} // namespace

int saveScreenshots(StartUp& objects, const QString& folder) {
    const QDir dir(folder);
    if (!QDir().mkpath(folder)) {
        print(QStringLiteral("cannot create ") + folder);
        return 1;
    }
    bool failed = false;
    setErrorReporter([&failed](QWidget*, const QString& message) {
        print(message);
        failed = true;
    });
    TMainForm& w = *objects.MainForm;
    w.showInformation = [](const QString& text) { print(text); };
    w.show();
    w.Edit1->setText(QStringLiteral("ma@example.org"));
    w.Edit2->setText(QStringLiteral("HU"));
    w.CheckBox2->click();
    if (!failed) w.Button2->click();
    if (failed) return 1;

    bool ok = true;
    w.PageControl1->setCurrentWidget(w.TabSheet1);
    ok &= save(&w, dir, QStringLiteral("1-project-statuses"));
    w.PageControl1->setCurrentWidget(w.TabSheet2);
    for (int i = 0; i < w.PageControl2->count(); ++i) {
        w.PageControl2->setCurrentIndex(i);
        const QString page = w.PageControl2->tabText(i).toLower().replace(QLatin1Char(' '), QLatin1Char('-'));
        ok &= save(&w, dir, QStringLiteral("2.%1-%2").arg(i + 1).arg(page));
    }
    objects.AboutForm->show();
    ok &= save(objects.AboutForm.get(), dir, QStringLiteral("3-about"));
    objects.AboutForm->hide();
    return ok ? 0 : 1;
}

} // namespace vantrel::app
