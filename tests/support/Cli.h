#pragma once
// Runs the built vantrel-cli with arguments and collects what it printed: for tests of the commands'
// output and exit status.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vantrel::test {

struct CliRun {
    int exitCode;
    QByteArray out;
    QString err;
};

inline CliRun runCli(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral(VANTREL_BINARY_DIR "/src/apps/vantrel-cli"), args);
    p.closeWriteChannel();
    EXPECT_TRUE(p.waitForFinished(120000));
    return {p.exitCode(), p.readAllStandardOutput(), QString::fromUtf8(p.readAllStandardError())};
}

// Writes `bytes` to `name` in `dir` and returns the file's path.
inline QString writeFileIn(const QTemporaryDir& dir, const char* name, const QByteArray& bytes) {
    QFile f(dir.filePath(QLatin1String(name)));
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
    return f.fileName();
}

} // namespace vantrel::test
