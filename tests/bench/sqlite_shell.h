#pragma once

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <cstdio>

namespace kordavel::bench {

// Seconds the `sqlite3` shell takes to run a script file on a database, its own start included.
inline double runSqliteShell(const QString& database, const QString& scriptFile) {
    QProcess shell;
    shell.setStandardInputFile(scriptFile);
    shell.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer watch;
    watch.start();
    shell.start(QStringLiteral("sqlite3"), {database});
    shell.waitForFinished(-1);
    if (shell.exitCode() != 0) std::fprintf(stderr, "sqlite3 failed\n");
    return double(watch.nsecsElapsed()) / 1e9;
}

}  // namespace kordavel::bench
