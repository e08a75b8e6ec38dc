// Exchange document at export/import scale: builds a document of N Expense items as the export does
// (Insert after the last item), saves it, reloads it and reads every item by index as the import does.
// Times are reported as a ratio to pugixml parsing the same file bare, measured in the same run; a
// smaller run of N/10 items shows whether the cost per item stays constant (a walk from the first item
// per call would make the large run's ratio about ten times the small one's).
//   bench_exchange [N]   (default 1000000)

#include "exchange/ECDataExchangev20.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>

#include <pugixml.hpp>

using namespace vantrel::exchange;

namespace {

struct Timings {
    double build = 0, save = 0, load = 0, read = 0, bare = 0;
    qint64 bytes = 0;
    double total() const { return build + save + load + read; }
};

double secondsSince(QElapsedTimer& timer) {
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    timer.restart();
    return seconds;
}

Timings run(int count, const QString& path) {
    Timings t;
    QElapsedTimer timer;
    timer.start();
    {
        XMLDocument doc;
        doc.Clear();
        doc.SetNodeIndentStr(QStringLiteral("\t"));
        const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
        doc.SetEncoding(QStringLiteral("utf-8"));
        root.Set_Source(QStringLiteral("Vantrel"));
        root.Set_Date(QStringLiteral("2024-05-01"));
        for (int i = 0; i < count; ++i) {
            const IXMLExpense expense = root.Get_Expenses().Insert(i);
            expense.Set_Id(QString::number(i + 1));
            expense.Set_ProjectId(QStringLiteral("PRJ-%1").arg(i % 500));
            expense.Set_Type_(i % 7);
            expense.Set_InvoiceDate(QStringLiteral("2023-11-20"));
            expense.Set_PaymentDate(QStringLiteral("2023-12-04"));
            expense.Set_Amount(QStringLiteral("1234.5"));
            expense.Set_Description(QStringLiteral("Travel and accommodation costs"));
        }
        t.build = secondsSince(timer);
        doc.SaveToFile(path);
        t.save = secondsSince(timer);
    }
    timer.restart();
    {
        pugi::xml_document bare;
        if (!bare.load_file(path.toLocal8Bit().constData())) std::abort();
        t.bare = secondsSince(timer);
    }
    timer.restart();
    XMLDocument doc;
    doc.LoadFromFile(path);
    t.load = secondsSince(timer);
    const IXMLECDataExchangeXmlFormat root = GetECDataExchangeXmlFormat(doc);
    const int n = root.Get_Expenses().Count();
    qint64 check = 0;
    for (int i = 0; i < n; ++i) {
        const IXMLExpense expense = root.Get_Expenses().Get_Expense(i);
        check += expense.Get_Id().size() + expense.Get_ProjectId().size() + expense.Get_Type_() +
                 expense.Get_InvoiceDate().size() + expense.Get_PaymentDate().size() +
                 expense.Get_Amount().size() + expense.Get_Description().size();
    }
    t.read = secondsSince(timer);
    if (n != count || check <= 0) {
        std::fprintf(stderr, "read back %d items of %d\n", n, count);
        std::exit(1);
    }
    t.bytes = QFileInfo(path).size();
    return t;
}

void report(int count, const Timings& t) {
    std::printf("%d expenses, %.1f MB\n", count, double(t.bytes) / 1e6);
    std::printf("  bare pugixml parse %8.3f s   1.00\n", t.bare);
    const std::pair<const char*, double> phases[] = {
        {"build (Insert)   ", t.build}, {"save             ", t.save},    {"load (checked)   ", t.load},
        {"read (Get_ by i) ", t.read},  {"all four         ", t.total()},
    };
    for (const auto& [name, seconds] : phases)
        std::printf("  %s  %8.3f s  %5.2f x bare   %.3f us/item\n", name, seconds, seconds / t.bare,
                    seconds * 1e6 / count);
}

} // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::atoi(argv[1]) : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("expenses.xml"));
    const Timings small = run(count / 10, path);
    const Timings large = run(count, path);
    report(count / 10, small);
    report(count, large);
    // The bare parse itself grows faster than the file (memory), so linearity shows in the ratio to it.
    std::printf("ratio to bare, %d vs %d items: %.2f vs %.2f\n", count, count / 10,
                large.total() / large.bare, small.total() / small.bare);
    return 0;
}
