#pragma once
// The value cases on which the import, the check, a grid's cell editor and paste must agree: each a text put
// into one element of a small document that otherwise holds together, and the staging field that element is
// read into. `imported`: the import takes the text (and so must a grid cell of that field); `rule`: the
// check's finding at the element's path ("" none).

#include <QByteArray>
#include <QString>

#include <vector>

namespace vantrel::test {

struct ValueCase {
    const char* element; // its path in valueCaseDocument()
    const char* table;   // the staging table and field it is read into
    const char* field;
    QString text;
    bool imported;
    const char* rule;
};

inline QString repeated(const QString& piece, int times) {
    QString s;
    for (int i = 0; i < times; ++i)
        s += piece;
    return s;
}

inline std::vector<ValueCase> valueCases() {
    const QString beyondBmp = QString::fromUcs4(U"\U0001F600"); // two UTF-16 units, as a field counts it
    return {
        // Amounts held as numbers: read with a point, no grouping, at most 10^15 as the export writes them.
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"2000000000000000"_qs, false,
         "amount.invalid"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"1e16"_qs, false, "amount.invalid"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"1e3"_qs, true, ""},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"1,000.00"_qs, false, "amount.invalid"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u" 12.5"_qs, true, ""},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"+5"_qs, true, ""},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"-0"_qs, true, ""},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"0x10"_qs, false, "amount.invalid"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"\u0661\u0662"_qs, false, "amount.invalid"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"\uFF11\uFF12"_qs, false, "amount.invalid"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"12.345"_qs, true, "amount.precision"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"12.3450"_qs, true, "amount.precision"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"12.50"_qs, true, ""},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"999999999999999.99"_qs, true,
         "amount.precision"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"-1000000000000000.01"_qs, true,
         "amount.negative,amount.precision"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"1000000000000000.5"_qs, false,
         "amount.invalid"},
        {"Expenses/Expense[1]/Amount", "AExpenses", "amounteur", u"999999999999999"_qs, true, ""},
        {"Entities/Entity[1]/Turnover", "AEntities", "Turnover", u"2000000000000000"_qs, false,
         "amount.invalid"},
        {"Entities/Entity[1]/Turnover", "AEntities", "Turnover", u"-1e3"_qs, true, "amount.negative"},
        // Amounts held as text: stored as read, the check names what is no amount.
        {"Projects/Project[1]/TotalCost", "AProject", "TotalCost", u"1e3"_qs, true, ""},
        {"Projects/Project[1]/TotalCost", "AProject", "TotalCost", u"1,000.00"_qs, true, "amount.invalid"},
        {"Projects/Project[1]/TotalCost", "AProject", "TotalCost", u"inf"_qs, true, "amount.invalid"},
        {"Projects/Project[1]/TotalCost", "AProject", "TotalCost", u"2000000000000000"_qs, true,
         "amount.invalid"},
        // Dates are texts to the import; the check wants a real day written yyyy-mm-dd.
        {"Expenses/Expense[1]/InvoiceDate", "AExpenses", "invoicedate", u"2023-02-29"_qs, true,
         "date.invalid"},
        {"Expenses/Expense[1]/InvoiceDate", "AExpenses", "invoicedate", u"2024-02-29"_qs, true, ""},
        {"Expenses/Expense[1]/InvoiceDate", "AExpenses", "invoicedate", u"2023-2-3"_qs, true, "date.invalid"},
        {"Expenses/Expense[1]/InvoiceDate", "AExpenses", "invoicedate", u"0000-00-00"_qs, true,
         "date.invalid"},
        // Integers of typed elements: XML white space around, a minus, 32 bits; no plus.
        {"Expenses/Expense[1]/Type", "AExpenses", "ExpType", u"4294967300"_qs, false, "value.integer"},
        {"Expenses/Expense[1]/Type", "AExpenses", "ExpType", u"+5"_qs, false, "value.integer"},
        {"Expenses/Expense[1]/Type", "AExpenses", "ExpType", u"-5"_qs, true, "code.expense-type"},
        {"Expenses/Expense[1]/Type", "AExpenses", "ExpType", u" 5 "_qs, true, ""},
        {"Expenses/Expense[1]/Type", "AExpenses", "ExpType", u"5 5"_qs, false, "value.integer"},
        {"Expenses/Expense[1]/Type", "AExpenses", "ExpType", u"005"_qs, true, ""},
        {"Expenses/Expense[1]/Type", "AExpenses", "ExpType", u"\u0665"_qs, false, "value.integer"},
        // Integer ids: any white space around, a sign.
        {"Expenses/Expense[1]/Id", "AExpenses", "id", u"12345678901"_qs, false, "value.integer"},
        {"Expenses/Expense[1]/Id", "AExpenses", "id", u"+7"_qs, true, ""},
        {"Expenses/Expense[1]/Id", "AExpenses", "id", u" 7 "_qs, true, ""},
        {"Expenses/Expense[1]/Id", "AExpenses", "id", u"-7"_qs, true, ""},
        {"Expenses/Expense[1]/Id", "AExpenses", "id", u"007"_qs, true, ""},
        // Booleans: true or false in any case, exactly, or a number.
        {"Entities/Entity[1]/CorrProcurementProcedure", "AEntities", "Correction", u"true"_qs, true, ""},
        {"Entities/Entity[1]/CorrProcurementProcedure", "AEntities", "Correction", u"TRUE"_qs, true, ""},
        {"Entities/Entity[1]/CorrProcurementProcedure", "AEntities", "Correction", u"1"_qs, true, ""},
        {"Entities/Entity[1]/CorrProcurementProcedure", "AEntities", "Correction", u"yes"_qs, false,
         "value.boolean"},
        {"Entities/Entity[1]/CorrProcurementProcedure", "AEntities", "Correction", u" false "_qs, false,
         "value.boolean"},
        // Texts counted as their field counts them: a character beyond U+FFFF is two.
        {"Entities/Entity[1]/VAT", "AEntities", "VAT", repeated(beyondBmp, 10), true, ""},
        {"Entities/Entity[1]/VAT", "AEntities", "VAT", repeated(beyondBmp, 10) + u'x', false,
         "value.too-long"},
        {"Entities/Entity[1]/VAT", "AEntities", "VAT", repeated(u"x"_qs, 20), true, ""},
        {"Entities/Entity[1]/VAT", "AEntities", "VAT", repeated(beyondBmp, 9) + u"xyz", false,
         "value.too-long"},
    };
}

// A document that holds together, with `c.text` in its element.
inline QByteArray valueCaseDocument(const ValueCase& c) {
    QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<ECDataExchangeXmlFormat xmlns="urn:arachne:ECDataExchangeXmlFormat">
  <Source>eMS</Source><Date>2026-12-01</Date><Author>officer@example.org</Author>
  <ManagingAuthorityId>MA</ManagingAuthorityId><OperationalProgramId>OP</OperationalProgramId>
  <MemberState>EL</MemberState><Currency>EUR</Currency>
  <Projects>
    <Project>
      <Id>P1</Id><Status>1</Status><Name>First</Name><Beneficiary><EntityId>10</EntityId></Beneficiary>
      <StartDate>2020-01-01</StartDate><EndDate>2021-12-31</EndDate>
      <ECFinancialAssistance>850</ECFinancialAssistance><OtherContributions>150</OtherContributions>
      <Income>0</Income><TotalCost>{Projects/Project[1]/TotalCost}</TotalCost>
      <ThematicObjective>6</ThematicObjective>
      <Block><Dg>DG_REGIO</Dg><ProjectType>1</ProjectType></Block>
    </Project>
  </Projects>
  <Entities>
    <Entity>
      <Id>10</Id><Name>Town</Name><VAT>{Entities/Entity[1]/VAT}</VAT><Type>12</Type>
      <CorrProcurementProcedure>{Entities/Entity[1]/CorrProcurementProcedure}</CorrProcurementProcedure>
      <Turnover>{Entities/Entity[1]/Turnover}</Turnover>
      <Address><Street>Main</Street><ExtraInfo></ExtraInfo><Number>1</Number><ZipCode>3300</ZipCode>
        <City>Eger</City><Country>HU</Country></Address>
    </Entity>
  </Entities>
  <Expenses>
    <Expense><Id>{Expenses/Expense[1]/Id}</Id><ProjectId>P1</ProjectId><Type>{Expenses/Expense[1]/Type}</Type>
      <InvoiceDate>{Expenses/Expense[1]/InvoiceDate}</InvoiceDate><PaymentDate></PaymentDate>
      <Amount>{Expenses/Expense[1]/Amount}</Amount><Description>Staff</Description></Expense>
    <Expense><Id>2</Id><ProjectId>P1</ProjectId><Type>9</Type><InvoiceDate>2020-03-01</InvoiceDate>
      <PaymentDate></PaymentDate><Amount>400</Amount><Description></Description></Expense>
  </Expenses>
</ECDataExchangeXmlFormat>
)";
    const struct {
        const char* element;
        const char* usual;
    } usual[] = {{"Projects/Project[1]/TotalCost", "1000"},
                 {"Entities/Entity[1]/VAT", "HU1"},
                 {"Entities/Entity[1]/CorrProcurementProcedure", "false"},
                 {"Entities/Entity[1]/Turnover", "0"},
                 {"Expenses/Expense[1]/Id", "1"},
                 {"Expenses/Expense[1]/Type", "4"},
                 {"Expenses/Expense[1]/InvoiceDate", "2020-02-01"},
                 {"Expenses/Expense[1]/Amount", "600"}};
    for (const auto& u : usual) {
        const QByteArray place = QByteArray("{") + u.element + "}";
        xml.replace(place, qstrcmp(u.element, c.element) == 0 ? c.text.toHtmlEscaped().toUtf8()
                                                              : QByteArray(u.usual));
    }
    return xml;
}

} // namespace vantrel::test
