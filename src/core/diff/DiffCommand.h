#pragma once
// `vantrel-cli diff OLD.xml NEW.xml`: what changed between two files, printed for people or scripts. Kept
// apart from the command line's parsing so that any parser can call it with the values it parsed.

#include "diff/Diff.h"

#include <QTextStream>

namespace vantrel::diff {

struct DiffCommand {
    QString before, after;
    QString namespaceUri;
    bool summary = false;                                 // counts only
    bool json = false;                                    // --format json
    qint64 maxInputSize = exchange::kDefaultMaxInputSize; // a larger file is refused
};

// Exit statuses, as diff(1): the same records, differences, trouble (a usage or reading error).
inline constexpr int kSame = 0;
inline constexpr int kDifferent = 1;
inline constexpr int kTrouble = 2;

// Text: per section with differences, "Section: a added, r removed, c changed", then "+ key (path)",
// "- key (path)" and "~ key (path)" lines, each change followed by "    Field: 'old' -> 'new'" lines;
// the summary gives the count lines of every section. JSON: {"same", "sections": [{"section", "added",
// "removed", "changed"}]}, with counts only under --summary, else lists of records. A change that a reader
// cannot see (another normalisation of the same letters, another space, a format character) is followed by
// "      code points: U+0041 U+030A -> U+00C5", the differing part of each text; in JSON "codePoints".
void printDiff(QTextStream& out, const DocumentDiff& diff, bool summary, bool json);

// The code points of the differing part of two texts that look the same ("U+00A0 -> U+0020"); "" when
// they differ visibly or not at all.
QString invisibleDifference(const QString& before, const QString& after);

// Compares the files, prints the result to `out` and returns kSame or kDifferent. Throws Error when a
// file cannot be read or is not an exchange document (the caller exits with kTrouble).
int runDiff(const DiffCommand& command, QTextStream& out);

} // namespace vantrel::diff
