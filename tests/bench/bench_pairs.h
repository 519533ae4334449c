#pragma once

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#if defined(Q_OS_LINUX)
#include <fcntl.h>
#include <unistd.h>
#endif

// What the paired benchmarks share: the median and quartiles of their rounds, and the programs
// they start (their first paint, their resident memory).
namespace kordavel::bench {

// The median of the rounds with its lower and upper quartiles.
struct Spread {
    double median = 0;
    double lower = 0;
    double upper = 0;

    double interquartile() const { return upper - lower; }
    // The interquartile range as a share of the median, in percent.
    double relative() const { return median == 0 ? 0 : interquartile() / median * 100; }
};

inline Spread spreadOf(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const auto at = [&values](double share) {
        // Linear between the two nearest ranks.
        const double position = share * double(values.size() - 1);
        const auto below = size_t(position);
        const size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - double(below));
    };
    return {at(0.5), at(0.25), at(0.75)};
}

// One line: "<name> median <m> <unit> (IQR <lower> .. <upper>, <r>%)".
inline void printSpread(const char* name, const Spread& s, const char* unit, double scale = 1) {
    std::printf("  %-46s median %8.2f %s  (IQR %.2f .. %.2f, %.0f%%)\n", name, s.median * scale,
                unit, s.lower * scale, s.upper * scale, s.relative());
}

// Whether the side of the pair named first runs first in round `round`: every other round.
inline bool firstSideFirst(int round) {
    return round % 2 == 0;
}

// Waits for the line "<marker> <steady clock's nanoseconds>" on the program's standard output,
// `seen` holding what was read before (the same buffer for every marker of one program, which
// prints them in their order); -1 when the program ended or `timeoutMs` went by first.
inline long long waitForMarker(QProcess& process, QByteArray& seen, const QByteArray& marker,
                               int timeoutMs = 30000) {
    const QByteArray prefix = marker + ' ';
    QElapsedTimer watch;
    watch.start();
    while (true) {
        const qsizetype at = seen.indexOf(prefix);
        const qsizetype end = at < 0 ? -1 : seen.indexOf('\n', at);
        if (end >= 0) {
            const long long value =
                seen.mid(at + prefix.size(), end - at - prefix.size()).trimmed().toLongLong();
            seen.remove(0, end + 1);
            return value;
        }
        if (watch.elapsed() >= timeoutMs) return -1;
        if (process.state() == QProcess::NotRunning && process.bytesAvailable() == 0) return -1;
        if (process.bytesAvailable() == 0 &&
            !process.waitForReadyRead(int(std::max<qint64>(1, timeoutMs - watch.elapsed()))))
            continue;
        seen += process.readAllStandardOutput();
    }
}

// The marker a program prints once its first paint is done ("first-paint-ns").
inline long long waitForFirstPaint(QProcess& process, int timeoutMs = 30000) {
    QByteArray seen;
    return waitForMarker(process, seen, QByteArrayLiteral("first-paint-ns"), timeoutMs);
}

inline long long steadyNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The resident memory of a running process in bytes, from /proc/<pid>/status: all of it (VmRSS),
// its anonymous part (heap, stacks) and the part mapped from files (libraries, fonts). -1 when it
// cannot be read.
struct Resident {
    double total = -1;
    double anonymous = -1;
    double files = -1;
};

inline Resident residentOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    Resident resident;
    if (!status.open(QIODevice::ReadOnly)) return resident;
    const auto bytes = [](const QByteArray& line, const char* key) {
        return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toDouble() * 1024;
    };
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:")) resident.total = bytes(line, "VmRSS:");
        if (line.startsWith("RssAnon:")) resident.anonymous = bytes(line, "RssAnon:");
        if (line.startsWith("RssFile:")) resident.files = bytes(line, "RssFile:");
    }
    return resident;
}

// Ends a program started for a measurement and waits for it.
inline void endProgram(QProcess& process) {
    if (process.state() == QProcess::NotRunning) return;
    process.kill();
    process.waitForFinished(10000);
}

// Drops the system's cached pages of the program's own files (the program, its libraries and
// those in its "data" folder), so that its next start reads them back as an installed program's
// are after a boot, like the system's libraries the bare window maps. How many pages a start
// maps depends on how a file came into the cache: one just written by the linker maps otherwise
// than one read back (by a megabyte and more for the application library).
inline void dropCachedPagesOf(const QString& runtimeDir) {
#if defined(Q_OS_LINUX)
    QStringList files;
    for (const QString& folder : {runtimeDir, runtimeDir + QStringLiteral("/data")})
        for (const QFileInfo& info : QDir(folder).entryInfoList(QDir::Files))
            files << info.absoluteFilePath();
    for (const QString& path : files) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
        if (fd < 0) continue;
        ::fdatasync(fd);
        ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        ::close(fd);
    }
#else
    (void)runtimeDir;
#endif
}

// Saves the database `file` that an ended program left to `saved`, whole: `bareDatabase` (the
// bare window built to open it) opens it and ends by itself after its first frame, and the close
// of its connection rolls back whatever the ended program left in its journal and moves the
// write-ahead log into the file. A copy of the file alone lacked what the log held: the schema and
// everything the first start wrote, so every round started on an empty file.
inline bool saveDatabase(const QString& bareDatabase, const QString& file, const QString& saved) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KORDAVEL_BARE_DATABASE"), file);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("KORDAVEL_EXIT_AFTER_FIRST_FRAME"), QStringLiteral("1"));
    environment.remove(QStringLiteral("KORDAVEL_TELL_FIRST_PAINT"));
    QProcess process;
    process.setProcessEnvironment(environment);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start(bareDatabase, {});
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        endProgram(process);
        return false;
    }
    const QFileInfo log(file + QStringLiteral("-wal"));
    if (log.exists() && log.size() > 0) return false;
    QFile::remove(saved);
    return QFile::copy(file, saved);
}

}  // namespace kordavel::bench
