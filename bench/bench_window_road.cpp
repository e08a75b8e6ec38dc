// The window's road against the command line's: the main window driven as a user drives it (tick
// "Connect eMS database", "Prepare Arachne data", "Export to XML file", "Import data from XML file") on a
// typical and a large synthetic programme, beside the same work done by the core alone in the same run.
// For each step: its time, the window's time as a ratio to the core's, and the longest time the window
// stood still (the longest gap between ticks of a 10 ms timer); then the check the window runs before an
// export, in the core, against the core's export. Opening the page of the expenses grid after
// the preparation is a step of the window alone.
//
//   bench_window_road [typical|large|both]   (default both; needs VANTREL_TEST_DB_SOCKET and
//                                              VANTREL_TEST_DB_PORT, as scripts/dev-db start prints them)

#include "BenchSupport.h"
#include "app/CheckF.h"
#include "app/ErrorGuard.h"
#include "app/MainF.h"
#include "app/StartUp.h"
#include "check/Check.h"
#include "data/DataF.h"
#include "ems/StatusFilter.h"
#include "exchange/XMLDocument.h"
#include "prepare/Export.h"
#include "prepare/Import.h"
#include "prepare/Prepare.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

using namespace vantrel;

namespace {

const QString kDatabase = QStringLiteral("ems_window_bench");

struct Size {
    const char* name;
    long projects, partners, invoices;
};
constexpr Size kSizes[] = {{"typical", 150, 1000, 200000}, {"large", 1000, 10000, 1000000}};

// Times work on the window's thread and the longest gap between ticks of a 10 ms timer meanwhile.
struct Stall {
    double seconds = 0;
    double longestGapMs = 0;
};

Stall watch(const std::function<void()>& work) {
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer ticks;
    ticks.setInterval(10);
    ticks.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        const qint64 now = clock.nsecsElapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    clock.start();
    ticks.start();
    work();
    const qint64 end = clock.nsecsElapsed();
    longest = std::max(longest, end - last);
    return {static_cast<double>(end) / 1e9, static_cast<double>(longest) / 1e6};
}

struct Step {
    const char* name;
    double core;
    Stall window;
};

void print(const char* size, const Step& s) {
    if (s.core > 0)
        std::printf("%-8s %-8s %9.2f s %9.2f s %7.2fx %9.0f ms\n", size, s.name, s.core, s.window.seconds,
                    s.window.seconds / s.core, s.window.longestGapMs);
    else // a step of the window alone
        std::printf("%-8s %-8s %11s %9.2f s %8s %9.0f ms\n", size, s.name, "-", s.window.seconds, "-",
                    s.window.longestGapMs);
    std::fflush(stdout);
}

void run(const Size& size, const QString& socket, const QString& port, const QTemporaryDir& dir) {
    bench::generateProgramme(socket, kDatabase, size.projects, size.partners, size.invoices);
    const QString coreFile = dir.filePath(QStringLiteral("core.xml"));
    const QString windowFile = dir.filePath(QStringLiteral("window.xml"));

    // The core alone: the command line's path.
    db::ConnectionSettings settings;
    settings.socket = socket;
    settings.user = QStringLiteral("root");
    settings.database = kDatabase;
    double coreConnect = 0, corePrepare = 0, coreExport = 0, coreImport = 0;
    double coreCheck = 0; // a median
    {
        TVantrelData data;
        data.ems.emcConnection.settings = settings;
        data.ems.setStatusCondition(ems::statusCondition(ems::defaultStatusTicks()));
        coreConnect = bench::seconds([&] { data.ems.setConnected(true); });
        corePrepare = bench::seconds([&] { prepareArachneData(data, PrepareHeader{}, false); });
        exchange::XMLDocument doc;
        coreExport = bench::seconds([&] { exportArachneXml(data, doc, coreFile); });
        // The check the window runs before an export, against that export: the median of seven runs,
        // since it is short. (Exporting again is no measure of the first export: the file written before
        // is still being written back to the disk.)
        std::vector<double> checks;
        for (int i = 0; i < 7; ++i)
            checks.push_back(bench::seconds([&] { check::checkStaging(data); }));
        std::sort(checks.begin(), checks.end());
        coreCheck = checks[3];
        TVantrelData other;
        exchange::XMLDocument read;
        coreImport = bench::seconds([&] { importArachneXml(other, read, coreFile); });
    }

    // The window, as a user drives it.
    app::StartUp start;
    app::TMainForm& w = *start.MainForm;
    w.showInformation = [](const QString&) {};
    w.chooseSaveFile = [&] { return windowFile; };
    w.chooseOpenFile = [&] { return windowFile; };
    // Before an export the window asks about header fields that differ from the prepared header, warns
    // about header values and shows the check's findings: the road exports the header as prepared (as the
    // core does) and goes on.
    w.ask = [](const QString& text, QMessageBox::StandardButtons) {
        return text.startsWith(QLatin1String("The header fields")) ? QMessageBox::No : QMessageBox::Yes;
    };
    app::setFindingsReviewer([](app::TMainForm&, TVantrelData&, const auto&) { return true; });
    w.show();
    QCoreApplication::processEvents();
    w.serverEdit->setText(QStringLiteral("127.0.0.1"));
    w.portEdit->setText(port);
    w.userEdit->setText(QStringLiteral("root"));
    w.passwordEdit->setText(QString());
    w.databaseEdit->setText(kDatabase);
    const Step steps[] = {
        {"connect", coreConnect, watch([&] { w.connectEmsBox->click(); })},
        {"prepare", corePrepare, watch([&] { w.prepareButton->click(); })},
        // The user then opens the page of the largest grid: it lays out and paints its rows and works out
        // its footer, in the turns of the event loop that follow (given half a second, which the step's
        // time includes).
        {"expenses", 0, watch([&] {
             w.pages->setCurrentWidget(w.preparationPage);
             w.tablePages->setCurrentWidget(w.expensesPage);
             w.repaint();
             QElapsedTimer settle;
             settle.start();
             while (settle.elapsed() < 500)
                 QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
         })},
        {"export", coreExport, watch([&] { w.exportButton->click(); })},
        {"import", coreImport, watch([&] { w.importButton->click(); })},
    };
    // The road is connect, prepare and export: what the command line's prepare does.
    double core = 0, window = 0, longest = 0;
    for (const Step& s : steps) {
        print(size.name, s);
        if (std::strcmp(s.name, "import") == 0 || s.core == 0) continue;
        core += s.core;
        window += s.window.seconds;
        longest = std::max(longest, s.window.longestGapMs);
    }
    print(size.name, Step{"road", core, Stall{window, longest}});
    std::printf("%-8s the check of the prepared tables that an export runs first: %.3f s (median of seven), "
                "%.2fx the export\n",
                size.name, coreCheck, coreCheck / coreExport);
    w.close();
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString socket = bench::requiredEnv("VANTREL_TEST_DB_SOCKET");
    const QString port = bench::requiredEnv("VANTREL_TEST_DB_PORT");
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("both");

    // Settings of the bench's own, in a folder that goes with it.
    QTemporaryDir dir;
    QCoreApplication::setOrganizationName(QStringLiteral("VantrelBench"));
    QCoreApplication::setApplicationName(QStringLiteral("bench_window_road"));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    app::setErrorReporter([](QWidget*, const QString& message) {
        std::fprintf(stderr, "error: %s\n", qPrintable(message));
        std::exit(1);
    });

    std::printf("%-8s %-8s %11s %11s %8s %12s\n", "size", "step", "core", "window", "ratio", "longest stall");
    for (const Size& size : kSizes)
        if (which == QLatin1String("both") || which == QLatin1String(size.name)) run(size, socket, port, dir);
    return 0;
}
