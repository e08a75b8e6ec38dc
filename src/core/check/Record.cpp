#include "check/Record.h"

#include "Error.h"

#include <tuple>

namespace vantrel::check::detail {

QString textOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString itemPath(const QString& parent, const SectionDecl& s, int index) {
    QString path = parent;
    if (!path.isEmpty()) path += u'/';
    return path + QLatin1String(s.collection) + u'/' + QLatin1String(s.item) + u'[' +
           QString::number(index + 1) + u']';
}

QString quoted(const QString& text) {
    return forms::quoteValue(text);
}
QString quoted(std::string_view text) {
    return quoted(textOf(text));
}

QString shown(std::string_view text) {
    return text.size() <= 70 ? textOf(text) : quoted(text);
}

size_t Record::fieldIndex(const char* element) const {
    // The rules name the elements by literals: each literal is looked up by its text once per section.
    thread_local std::vector<std::tuple<const SectionDecl*, const char*, size_t>> known;
    for (const auto& [s, e, i] : known)
        if (s == section && e == element) return i;
    for (size_t i = 0; i < section->fields.size(); ++i)
        if (std::string_view(section->fields[i].element) == element) {
            known.emplace_back(section, element, i);
            return i;
        }
    throw Error(QStringLiteral("no field ") + QLatin1String(element));
}

QString Record::path() const {
    return index < 0 ? QString() : itemPath(parent ? *parent : QString(), *section, index);
}

} // namespace vantrel::check::detail
