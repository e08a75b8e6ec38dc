#include "Normalise.h"

#include "DecimalFormat.h"

namespace vantrel {

QString CleanAllChars(const QString& text, const QString& characters) {
    QString result = text;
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
    while (end > begin && text[end - 1] == u' ')
        --end;
    return text.mid(begin, end - begin);
}

QString FloatToStrWithDecimalPoint(double value, const QString& pattern) {
    return DecimalFormat(pattern).format(value);
}

} // namespace vantrel
