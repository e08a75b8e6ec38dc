#include "check/Record.h"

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

QString Record::path() const {
    return index < 0 ? QString() : itemPath(parent ? *parent : QString(), *section, index);
}

} // namespace vantrel::check::detail
