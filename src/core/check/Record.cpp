/*
 * Turns the check's values and records into text for findings: a value's text as the export writes
 * it, an item's path as the import names it, and a value either shown whole or quoted.
 */
#include "check/Record.h"

#include "Keys.h"

namespace vantrel::check::detail {

QString textOf(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), qsizetype(utf8.size()));
}

QString textOf(const Value& v) {
    // A typed value's text is made only here: a number as decimal digits, an amount through
    // keyText; a value with neither gives empty text.
    if (!v.typed || !v.text.empty()) return textOf(v.text);
    if (v.number) return QString::number(*v.number);
    std::string buffer;
    return v.amount ? QString::fromLatin1(keyText(*v.amount, buffer)) : QString();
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
QString quoted(const Value& v) {
    return quoted(textOf(v));
}

QString shown(std::string_view text) {
    // The limit counts UTF-8 bytes, so text with many multi-byte characters is quoted sooner.
    return text.size() <= 70 ? textOf(text) : quoted(text);
}
QString shown(const Value& v) {
    if (!v.typed || !v.text.empty()) return shown(v.text);
    const QString digits = textOf(v); // one byte a character, as shown() counts them
    return digits.size() <= 70 ? digits : quoted(digits);
}

QString Record::path() const {
    // The header (index -1) has no path; an item without a parent gets, for index 2,
    // "Projects/Project[3]".
    return index < 0 ? QString() : itemPath(parent ? *parent : QString(), *section, index);
}

} // namespace vantrel::check::detail
