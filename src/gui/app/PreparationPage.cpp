/*
 * Builds the preparation tab onto the main form's own members. A top panel holds the three header
 * fields with their labels, and the import and export buttons, which are wired to the form's click
 * slots. Below it, a nested tab widget gets one empty page per staging table. The header fields
 * start from the remembered settings and write all three back on every keystroke. The page, panel,
 * label, edit and button helpers create the widgets by object name, and this function places and
 * connects them.
 */
#include "app/PreparationPage.h"

#include "app/FormControls.h"
#include "app/MainF.h"
#include "app/Settings.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vantrel::app {

void buildPreparationPage(TMainForm& w) {
    w.preparationPage = page("TabSheet2");
    w.pages->addTab(w.preparationPage, QStringLiteral("Arachne data preparation"));
    w.preparationPanel = panel(w.preparationPage, "Panel1", 65);
    // The panel goes into the layout that page() gave the tab; the table pages are added below it
    // at the end.
    w.preparationPage->layout()->addWidget(w.preparationPanel);

    w.authorLabel = label(w.preparationPanel, "Label1", "Author e-&mail:");
    w.authorEdit = edit(w.preparationPanel, "Edit1", 121);
    w.countryLabel = label(w.preparationPanel, "Label2", "&Country code");
    w.countryEdit = edit(w.preparationPanel, "Edit2", 26);
    w.currencyLabel = label(w.preparationPanel, "Label3", "Currenc&y");
    w.currencyEdit = edit(w.preparationPanel, "Edit3", 41);
    // setBuddy makes each label's & shortcut move focus to its edit; for example, Alt+C goes to
    // the country code.
    for (auto [l, e] : {std::pair{w.authorLabel, w.authorEdit},
                        {w.countryLabel, w.countryEdit},
                        {w.currencyLabel, w.currencyEdit}})
        l->setBuddy(e);
    w.importButton = button(w.preparationPanel, "Button3", "&Import data from XML file", 145, 25);
    w.exportButton = button(w.preparationPanel, "Button1", "E&xport to XML file", 121, 25);
    QObject::connect(w.importButton, &QPushButton::clicked, &w, &TMainForm::Button3Click);
    QObject::connect(w.exportButton, &QPushButton::clicked, &w, &TMainForm::Button1Click);
    // The header fields as last typed; each change is remembered at once.
    const HeaderFields header = loadHeaderFields();
    // The texts are set before the textChanged connections below, so loading them does not write
    // the same values straight back.
    w.authorEdit->setText(header.author);
    w.countryEdit->setText(header.country);
    w.currencyEdit->setText(header.currency);
    // Each edit saves all three fields, since saveHeaderFields writes the whole struct; the lambda
    // reads the form through the captured reference at each change.
    for (QLineEdit* e : {w.authorEdit, w.countryEdit, w.currencyEdit})
        QObject::connect(e, &QLineEdit::textChanged, &w, [&w] {
            saveHeaderFields({w.authorEdit->text(), w.countryEdit->text(), w.currencyEdit->text()});
        });
    auto* fields = new QHBoxLayout;
    fields->setSpacing(5);
    for (QWidget* control : std::initializer_list<QWidget*>{w.authorLabel, w.authorEdit, w.countryLabel,
                                                            w.countryEdit, w.currencyLabel, w.currencyEdit})
        fields->addWidget(control);
    // The gaps of 24 and 12 pixels set the buttons apart from the fields and from each other; the
    // final stretch keeps the row packed to the left.
    fields->addSpacing(24);
    fields->addWidget(w.importButton);
    fields->addSpacing(12);
    fields->addWidget(w.exportButton);
    fields->addStretch(1);
    // The trailing stretch keeps the field row at the top of the panel.
    auto* panelLayout = new QVBoxLayout(w.preparationPanel);
    panelLayout->setContentsMargins(8, 3, 8, 3);
    panelLayout->addLayout(fields);
    panelLayout->addStretch(1);

    // The w.pages below take all the room the window gives them.
    w.tablePages = new QTabWidget(w.preparationPage);
    w.tablePages->setObjectName(QStringLiteral("PageControl2"));
    w.preparationPage->layout()->addWidget(w.tablePages);
    // The cast takes the page's layout to be a QVBoxLayout, because setStretchFactor belongs to
    // QBoxLayout; stretch 1 against the panel's 0 gives the tab widget all the spare height.
    static_cast<QVBoxLayout*>(w.preparationPage->layout())->setStretchFactor(w.tablePages, 1);
    // Tab pairs a pointer-to-member with the page's object name and caption, so one loop both
    // creates each page and stores it in the matching TMainForm field.
    struct Tab {
        QWidget* TMainForm::*page;
        const char* name;
        const char* caption;
    };
    for (const Tab& t : {Tab{&TMainForm::headerPage, "TabSheet4", "Header"},
                         Tab{&TMainForm::partnersPage, "TabSheet5", "Project partners"},
                         Tab{&TMainForm::projectTypesPage, "TabSheet6", "Project types"},
                         Tab{&TMainForm::Entities, "Entities", "Entities"},
                         Tab{&TMainForm::personsPage, "TabSheet3", "Persons and roles"},
                         Tab{&TMainForm::expensesPage, "TabSheet7", "Expenses"}}) {
        // The page is assigned through the member pointer; the order of the list is the order of
        // the tabs.
        w.*t.page = page(t.name);
        w.tablePages->addTab(w.*t.page, QLatin1String(t.caption));
    }
}

} // namespace vantrel::app
