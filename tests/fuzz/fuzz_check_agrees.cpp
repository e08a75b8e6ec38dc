// libFuzzer target: the check and the import agree. Any bytes are loaded twice as an exchange document, once
// imported and once checked; when the import refuses the document, the check must report an error at the
// path the import names, by a rule that stands for the import's reason. A disagreement aborts. The inputs
// are mutated as bytes and, half of the time, by putting a value of an awkward form into an element. Built
// and run by bench/fuzz.

#include "Error.h"
#include "check/Check.h"
#include "data/DataF.h"
#include "exchange/XMLDocument.h"
#include "prepare/Import.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

extern "C" std::size_t LLVMFuzzerMutate(std::uint8_t* data, std::size_t size, std::size_t maxSize);

namespace {

// Values of every form that the readers might judge apart.
constexpr const char* kValues[] = {"2000000000000000",
                                   "1e16",
                                   "1e3",
                                   "1,000.00",
                                   " 12.5",
                                   "+5",
                                   "-0",
                                   "0x10",
                                   "\xd9\xa1\xd9\xa2",
                                   "12.345",
                                   "999999999999999.99",
                                   "1000000000000000.5",
                                   "-1000000000000000.01",
                                   "nan",
                                   "inf",
                                   "-INF",
                                   "",
                                   " ",
                                   "2023-02-29",
                                   "2024-02-29",
                                   "2023-2-3",
                                   "0000-00-00",
                                   "4294967296",
                                   "-5",
                                   " 5 ",
                                   "005",
                                   "+12",
                                   " 12",
                                   "012",
                                   "12",
                                   "1 2",
                                   "true",
                                   "TRUE",
                                   "1",
                                   "yes",
                                   " false ",
                                   "false",
                                   "\xf0\x9f\x98\x80\xf0\x9f\x98\x80\xf0\x9f\x98\x80",
                                   "P1",
                                   "P1 ",
                                   "<a/>",
                                   "x<![CDATA[y]]>",
                                   "&#65;",
                                   "1\xc2\xa0",
                                   "\xef\xbc\x91"};

// The check's rules that stand for a reason of the import; none when the reason has no rule of its own.
QStringList rulesFor(const QString& reason) {
    const struct {
        const char* words;
        const char* rules;
    } reasons[] = {
        {"is not a valid integer value", "value.integer,key.empty"},
        {"is not a valid boolean value", "value.boolean"},
        {"is not a valid floating point value", "amount.invalid"},
        {"is no amount", "amount.invalid"},
        {"does not fit the field", "value.too-long"},
        {"is also the id of", "key.duplicate"},
        {"is in namespace", "content.namespace"},
        {"text", "value.not-text"},
    };
    for (const auto& r : reasons)
        if (reason.contains(QLatin1String(r.words))) return QString::fromLatin1(r.rules).split(u',');
    return {};
}

// The path an import's refusal names: "Expenses/Expense[2]/Id: ..." or, for a section in another namespace,
// "Element ECDataExchangeXmlFormat/Expenses is in namespace ..."; empty when it names none.
QString pathOf(const QString& message) {
    static const QRegularExpression section(QStringLiteral(
        "^Element (?:[^/ ]*:)?ECDataExchangeXmlFormat/(?:[^/ ]*:)?([A-Za-z]+) is in namespace"));
    if (const auto m = section.match(message); m.hasMatch()) return m.captured(1);
    static const QRegularExpression path(QStringLiteral("^((?:[A-Za-z]+(?:\\[\\d+\\])?/)*[A-Za-z]+): "));
    if (const auto m = path.match(message); m.hasMatch()) return m.captured(1);
    return {};
}

[[noreturn]] void disagree(const QString& refusal, const std::vector<vantrel::check::Finding>& findings) {
    QString text = u"the import refuses the document, the check reports no such error\nimport: "_qs + refusal;
    for (const auto& f : findings)
        text += u"\ncheck: "_qs + vantrel::check::severityName(f.severity) + u' ' + f.rule + u' ' + f.path +
                u": " + f.message;
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    std::abort();
}

} // namespace

extern "C" std::size_t LLVMFuzzerCustomMutator(std::uint8_t* data, std::size_t size, std::size_t maxSize,
                                               unsigned int seed) {
    std::srand(seed);
    if (std::rand() % 2 == 0 || size == 0) return LLVMFuzzerMutate(data, size, maxSize);
    // An element's text: the bytes between a '>' and the next '<', at a random place.
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::size_t open = text.find('>', std::size_t(std::rand()) % size);
    if (open == std::string_view::npos) return LLVMFuzzerMutate(data, size, maxSize);
    const std::size_t close = text.find('<', open + 1);
    if (close == std::string_view::npos) return LLVMFuzzerMutate(data, size, maxSize);
    const char* value = kValues[std::size_t(std::rand()) % std::size(kValues)];
    const std::size_t length = std::strlen(value);
    const std::size_t newSize = size - (close - open - 1) + length;
    if (newSize > maxSize) return LLVMFuzzerMutate(data, size, maxSize);
    std::memmove(data + open + 1 + length, data + close, size - close);
    std::memcpy(data + open + 1, value, length);
    return newSize;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    vantrel::exchange::XMLDocument imported, checked;
    try {
        imported.LoadFromXML(bytes);
        checked.LoadFromXML(bytes);
    } catch (const vantrel::Error&) {
        return 0; // not well-formed: both refuse it alike
    }
    QString refusal;
    try {
        vantrel::TVantrelData module;
        vantrel::readArachneXml(module.C, imported);
        return 0;
    } catch (const vantrel::Error& e) {
        refusal = e.message();
    }
    std::vector<vantrel::check::Finding> findings;
    try {
        findings = vantrel::check::checkDocument(checked);
    } catch (const vantrel::Error& e) {
        if (refusal.startsWith(e.message())) return 0; // no exchange document: refused alike
        disagree(refusal, findings);
    }
    const QString path = pathOf(refusal);
    const QStringList rules = rulesFor(refusal.mid(path.size()));
    for (const auto& f : findings)
        if (f.severity == vantrel::check::Severity::Error && (path.isEmpty() || f.path == path) &&
            (rules.isEmpty() || rules.contains(f.rule)))
            return 0;
    disagree(refusal, findings);
}
