/*
 * Implements the text cleaners and the amount formatter; both amount overloads share one cached
 * DecimalFormat per thread.
 */
#include "Normalise.h"

#include "DecimalFormat.h"

#include <optional>
#include <utility>

namespace vantrel {

QString CleanAllChars(const QString& text, const QString& characters) {
    QString result = text;
    // Each character of `characters` is a full pass over the text, so the cost grows with both
    // lengths.
    for (const QChar c : characters) {
        const QChar upper = c.toUpper();
        result.removeIf([upper](QChar x) { return x.toUpper() == upper; });
    }
    return result;
}

QString CleanString(const QString& text) {
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin] == u' ')
        ++begin;
    // `end > begin` keeps an all-space text from passing begin, so it gives an empty result.
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

namespace {
// A walk writes every amount with one pattern: it is parsed once per thread, not once per value.
const DecimalFormat& formatOf(const QString& pattern) {
    // Only the last pattern is kept, so alternating two patterns parses again at every switch;
    // thread_local keeps threads from sharing the cache.
    thread_local std::optional<std::pair<QString, DecimalFormat>> last;
    if (!last || last->first != pattern) last.emplace(pattern, DecimalFormat(pattern));
    return last->second;
}
} // namespace

QString FloatToStrWithDecimalPoint(double value, const QString& pattern) {
    return formatOf(pattern).format(value);
}

std::string_view FloatToStrWithDecimalPoint(double value, const QString& pattern, std::string& buffer) {
    return formatOf(pattern).format(value, buffer);
}

} // namespace vantrel
