// The parts of the data grid where a seam between them holds behaviour of its own: the layout memory's
// keys and what it reads back, find across collapsed groups, and rows pasted into a detail grid.

#include "ValueForms.h"
#include "data/DataF.h"
#include "grid/DataGrid.h"
#include "grid/FindPanel.h"
#include "grid/GridColumnsModel.h"
#include "grid/GridGroupModel.h"
#include "grid/GridPaste.h"
#include "grid/GridView.h"
#include "support/GridTables.h"

#include <QApplication>
#include <QHeaderView>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <memory>

using namespace vantrel;
using namespace vantrel::grid;
using vantrel::test::fill;
using vantrel::test::stored;

namespace {

// The fields of the shown columns, in their shown order.
QStringList shownFields(const DataGrid& g) {
    QStringList fields;
    for (int c : g.shownColumns())
        fields.append(g.columnsModel()->fieldName(c));
    return fields;
}

} // namespace

class TestGridParts : public QObject {
    Q_OBJECT

    std::unique_ptr<TVantrelData> data;
    QTemporaryDir settingsDir;

    // Projects over their partners; the master is named `name` (none: nothing is remembered).
    std::unique_ptr<DataGrid> projectsGrid(const QString& name) {
        auto detail = std::make_shared<GridDetail>();
        detail->grid.dataset = &data->AProjectPartner;
        detail->grid.columns = {{u"PID"_qs}, {u"ID"_qs}, {u"Name"_qs}};
        detail->masterField = u"ID"_qs;
        detail->detailField = u"PID"_qs;
        GridDeclaration d;
        d.dataset = &data->AProject;
        d.columns = {{u"ID"_qs}, {u"Name"_qs}};
        d.detail = detail;
        auto g = std::make_unique<DataGrid>(d);
        g->setObjectName(name);
        connect(g.get(), &DataGrid::errorOccurred, this,
                [](const QString& message) { QFAIL(qPrintable(u"grid error: "_qs + message)); });
        g->resize(700, 500);
        g->show();
        if (!QTest::qWaitForWindowExposed(g.get())) qWarning("grid window not exposed");
        return g;
    }

private Q_SLOTS:
    void initTestCase() {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settingsDir.path());
    }

    void init() {
        QSettings().clear();
        data = std::make_unique<TVantrelData>();
        fill(data->AProject, {u"ID"_qs, u"Name"_qs},
             {{u"P1"_qs, u"One"_qs}, {u"P2"_qs, u"Two"_qs}, {u"P3"_qs, u"Three"_qs}});
        fill(data->AProjectPartner, {u"PID"_qs, u"ID"_qs, u"Name"_qs},
             {{u"P2"_qs, 1, u"a"_qs}, {u"P1"_qs, 2, u"b"_qs}, {u"P2"_qs, 3, u"c"_qs}});
    }

    void cleanup() { data.reset(); }

    // The detail's layout lives under its master's key and comes back with the master's; a grid without a
    // name writes nothing.
    void aDetailRemembersItsLayoutUnderItsMastersKey() {
        {
            auto g = projectsGrid(u"projects"_qs);
            DataGrid& partners = *g->detailGrid();
            QHeaderView* h = partners.view()->header();
            h->moveSection(h->visualIndex(partners.columnOf(u"Name"_qs)), 0);
            partners.setColumnHidden(partners.columnOf(u"PID"_qs), true);
            h->resizeSection(partners.columnOf(u"ID"_qs), 123); // saved once the resizing stops
        }
        QSettings settings;
        QCOMPARE(settings.value(u"DataGrid/projects/detail/fields"_qs).toStringList(),
                 (QStringList{u"Name"_qs, u"PID"_qs, u"ID"_qs}));
        QCOMPARE(settings.value(u"DataGrid/projects/detail/hidden"_qs).toStringList(),
                 QStringList{u"PID"_qs});

        auto g = projectsGrid(u"projects"_qs);
        DataGrid& partners = *g->detailGrid();
        QCOMPARE(shownFields(partners), (QStringList{u"Name"_qs, u"ID"_qs}));
        QCOMPARE(partners.view()->header()->sectionSize(partners.columnOf(u"ID"_qs)), 123);
        QCOMPARE(shownFields(*g), (QStringList{u"ID"_qs, u"Name"_qs}));

        g.reset();
        settings.clear();
        {
            auto unnamed = projectsGrid(QString());
            unnamed->detailGrid()->setColumnHidden(0, true);
            unnamed->setColumnHidden(0, true);
        }
        QCOMPARE(QSettings().allKeys(), QStringList());
    }

    // What was stored is read as far as the grid can use it.
    void aStoredLayoutIsReadAsFarAsItFits_data() {
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QVariantList>("widths");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<int>("nameWidth");
        QTest::newRow("a field the grid no longer has")
            << QStringList{u"gone"_qs, u"Name"_qs, u"ID"_qs} << QVariantList{50, 150, 60} << QStringList{}
            << QStringList{u"Name"_qs, u"ID"_qs} << 150;
        QTest::newRow("fewer widths than fields") << QStringList{u"ID"_qs, u"Name"_qs} << QVariantList{70}
                                                  << QStringList{u"ID"_qs} << QStringList{u"Name"_qs} << -1;
        QTest::newRow("every column hidden: all shown")
            << QStringList{u"Name"_qs, u"ID"_qs} << QVariantList{140, 60} << QStringList{u"ID"_qs, u"Name"_qs}
            << QStringList{u"Name"_qs, u"ID"_qs} << 140;
    }

    void aStoredLayoutIsReadAsFarAsItFits() {
        QFETCH(QStringList, fields);
        QFETCH(QVariantList, widths);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, shown);
        QFETCH(int, nameWidth);
        int defaultWidth = 0;
        {
            auto g = projectsGrid(QString());
            defaultWidth = g->view()->header()->sectionSize(g->columnOf(u"Name"_qs));
        }
        {
            QSettings settings;
            settings.beginGroup(u"DataGrid/projects"_qs);
            settings.setValue(u"fields"_qs, fields);
            settings.setValue(u"widths"_qs, widths);
            settings.setValue(u"hidden"_qs, hidden);
        }
        auto g = projectsGrid(u"projects"_qs);
        QCOMPARE(shownFields(*g), shown);
        QCOMPARE(g->view()->header()->sectionSize(g->columnOf(u"Name"_qs)),
                 nameWidth < 0 ? defaultWidth : nameWidth);
    }

    // Find visits the cells in the order shown, also inside collapsed groups, opening the group of the
    // match it goes to.
    void findWalksIntoCollapsedGroups() {
        fill(data->AExpenses, {u"id"_qs, u"projectid"_qs, u"description"_qs},
             {{1, u"P1"_qs, u"desk"_qs},
              {2, u"P2"_qs, u"phone"_qs},
              {3, u"P1"_qs, u"train"_qs},
              {4, u"P3"_qs, u"lamp"_qs},
              {5, u"P2"_qs, u"pen"_qs}});
        GridDeclaration d;
        d.dataset = &data->AExpenses;
        d.columns = {{u"id"_qs}, {u"projectid"_qs}, {u"description"_qs}};
        DataGrid g(d);
        g.resize(700, 500);
        g.show();
        QVERIFY(QTest::qWaitForWindowExposed(&g));
        g.groupByColumn(g.columnOf(u"projectid"_qs));
        g.collapseAllGroups();
        g.openFind();
        QTest::keyClicks(g.findPanel()->findChild<QLineEdit*>(u"findEdit"_qs), u"N"_qs);
        QCOMPARE(g.findMatchCount(), 3); // train (P1), phone and pen (P2); desk and lamp have none

        const int description = g.columnOf(u"description"_qs);
        const QList<std::pair<int, int>> walk{{+1, 2}, {+1, 1}, {+1, 4}, {+1, 2}, {-1, 4}, {-1, 1}};
        for (const auto& [step, row] : walk) {
            g.findNext(step);
            const QModelIndex at = g.view()->currentIndex();
            QCOMPARE(g.datasetRow(at), row);
            QCOMPARE(at.column(), description);
            QVERIFY(g.view()->isExpanded(at.parent()));
        }
        QCOMPARE(data->AExpenses.currentRow(), 1);
    }

    // Rows pasted into a detail grid belong to the master's focused row, as rows inserted there do.
    void pastedDetailRowsBelongToTheFocusedMaster() {
        auto g = projectsGrid(u"projects"_qs);
        DataGrid& partners = *g->detailGrid();
        g->view()->setCurrentIndex(g->viewIndex(1, g->columnOf(u"Name"_qs))); // P2
        partners.view()->setCurrentIndex(partners.viewIndex(2, partners.columnOf(u"Name"_qs)));
        QTimer::singleShot(0, [] {
            auto* preview = qobject_cast<PasteDialog*>(QApplication::activeModalWidget());
            QVERIFY(preview);
            preview->accept();
        });
        QVERIFY(partners.pasteText(u"ID\tName\n7\tx\n8\ty\n"_qs));
        QCOMPARE(stored(data->AProjectPartner, u"Name"_qs),
                 (QStringList{u"a"_qs, u"b"_qs, u"x"_qs, u"y"_qs, u"c"_qs}));
        QCOMPARE(stored(data->AProjectPartner, u"PID"_qs),
                 (QStringList{u"P2"_qs, u"P1"_qs, u"P2"_qs, u"P2"_qs, u"P2"_qs}));

        // With no master row shown there is nothing to belong to: nothing is pasted, no preview asked.
        g->setFilterText(g->columnOf(u"Name"_qs), u"nothing"_qs);
        QObject answering; // a preview wrongly asked is accepted, so that the rows would show
        QTimer::singleShot(0, &answering, [] {
            if (auto* preview = qobject_cast<PasteDialog*>(QApplication::activeModalWidget()))
                preview->accept();
        });
        QVERIFY(!partners.pasteText(u"ID\tName\n9\tz\n"_qs));
        QCOMPARE(stored(data->AProjectPartner, u"Name"_qs).size(), 5);
    }
};

QTEST_MAIN(TestGridParts)
#include "test_grid_parts.moc"
