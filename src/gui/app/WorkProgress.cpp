/*
 * Opens the dialog at construction and pumps events once. After that, report() updates the dialog
 * at most once per kRepaintIntervalMs, since every repaint restarts sinceRepaint_. Destruction
 * deletes the dialog unless it is already gone, which the QPointer shows.
 */
#include "app/WorkProgress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace vantrel::app {

namespace {
constexpr qint64 kRepaintIntervalMs = 40;
}

WorkProgress::WorkProgress(QWidget* parent, const QString& label)
    : dialog_(new QProgressDialog(label, QString(), 0, 0, parent)) {
    dialog_->setObjectName(QStringLiteral("WorkProgress"));
    dialog_->setWindowTitle(QCoreApplication::applicationName());
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setMinimumDuration(0);
    dialog_->setAutoReset(false);
    dialog_->setAutoClose(false);
    dialog_->show();
    repaint();
}

WorkProgress::~WorkProgress() {
    delete dialog_.data();
}

bool WorkProgress::report(int done, int total) {
    if (sinceRepaint_.elapsed() < kRepaintIntervalMs || !dialog_) return true;
    dialog_->setMaximum(total);
    // With total 0 the maximum is 0 too, which turns the bar into a busy indicator.
    dialog_->setValue(total > 0 ? done : 0);
    repaint();
    return true;
}

void WorkProgress::repaint() {
    // User input stays queued: the work must not be re-entered from a click while it runs.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    sinceRepaint_.restart();
}

} // namespace vantrel::app
