#pragma once
// Small helpers shared by the exchange document tests.

#include "Error.h"
#include "exchange/XMLDocument.h"
#include "support/Errors.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <ostream>

// Lets GoogleTest print QStrings readably in failure messages.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace vantrel::exchange::test {

inline constexpr char kRootStart[] =
    R"(<ECDataExchangeXmlFormat xmlns="urn:arachne:ECDataExchangeXmlFormat">)";

// A root in the default namespace around `body`.
inline QByteArray rooted(const QByteArray& body) {
    return QByteArray(kRootStart) + body + "</ECDataExchangeXmlFormat>";
}

// The document as saved, as text.
inline QString saved(const XMLDocument& doc) {
    return QString::fromUtf8(doc.SaveToXML());
}

// The message of the Error that `action` throws; "" when it throws none.
using vantrel::test::errorOf;

} // namespace vantrel::exchange::test
