/*
 * Checks the console logger at three points: the text that format builds, the bytes that reach
 * standard error, and the records handed to a sink. The formatting tests need no logger object,
 * while the others go through either the shared Logger instance or a local ConsoleLogger. That
 * instance and the sink are process-wide state, so the tests call init before relying on the name
 * or level and remove their sink before they end.
 */
#include "norvane_shared/helpers/logger/logger.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdio>

using kordavel::ConsoleLogger;
using kordavel::Logger;
using kordavel::LogLevel;

namespace {

// Everything written to the standard error stream while the function runs.
template <typename F>
QString captureStderr(F&& run) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stderr.txt"));
    // Text still buffered from before goes to the real stream; without this flush it would land in
    // the file and count as output of the function.
    std::fflush(stderr);
    // The duplicate keeps the original target open while dup2 points the descriptor of stderr at
    // the file, so writes that bypass stdio are caught too.
    const int saved = dup(fileno(stderr));
    FILE* file = std::fopen(path.toLocal8Bit().constData(), "w");
    dup2(fileno(file), fileno(stderr));
    run();
    // Flushed while the descriptor still points at the file; after the restore, buffered text
    // would go to the real stream and be missing from the result.
    std::fflush(stderr);
    dup2(saved, fileno(stderr));
    close(saved);
    std::fclose(file);
    QFile read(path);
    read.open(QIODevice::ReadOnly);
    return QString::fromUtf8(read.readAll());
}

}  // namespace

TEST(Logger, PrintsOneColouredLinePerRecordWithItsLevelWord) {
    struct Case {
        LogLevel level;
        const char* line;
    };
    const Case cases[] = {
        {LogLevel::debug, "\x1b[90m[norvane] [DEBUG] hello\x1b[0m\n"},
        {LogLevel::info, "\x1b[32m[norvane] [INFO] hello\x1b[0m\n"},
        {LogLevel::warning, "\x1b[34m[norvane] [WARNING] hello\x1b[0m\n"},
        {LogLevel::error, "\x1b[31m[norvane] [ERROR] hello\x1b[0m\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(
            ConsoleLogger::format(QStringLiteral("norvane"), c.level, QStringLiteral("hello")),
            QString::fromUtf8(c.line));
    }
}

TEST(Logger, AStackTraceFollowsASeparatorOf34Underscores) {
    const QString text =
        ConsoleLogger::format(QStringLiteral("norvane"), LogLevel::error, QStringLiteral("boom"),
                              QStringLiteral("#0 a\n#1 b"));
    // Skipping empty parts drops the piece after a final newline, leaving the message, the
    // separator and two trace lines.
    const QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[norvane] [ERROR] boom")));
    EXPECT_EQ(lines[1], QStringLiteral("\x1b[31m") + QString(34, u'_') + QStringLiteral("\x1b[0m"));
    EXPECT_TRUE(lines[2].contains(QStringLiteral("#0 a")));
    EXPECT_TRUE(lines[3].contains(QStringLiteral("#1 b")));
}

// Qt's own debug output can be switched off in a release build; the logger prints regardless.
TEST(Logger, EveryLevelPrintsEvenWhenQtMessagesAreSilenced) {
    qputenv("QT_LOGGING_RULES", "*=false");
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    Logger::init();
    const QString out = captureStderr([] {
        Logger::debug(QStringLiteral("d"));
        Logger::info(QStringLiteral("i"));
        Logger::warning(QStringLiteral("w"));
        Logger::error(QStringLiteral("e"), QStringLiteral("trace"));
    });
    qInstallMessageHandler(previous);
    EXPECT_TRUE(out.contains(QStringLiteral("[norvane] [DEBUG] d")));
    EXPECT_TRUE(out.contains(QStringLiteral("[norvane] [INFO] i")));
    EXPECT_TRUE(out.contains(QStringLiteral("[norvane] [WARNING] w")));
    EXPECT_TRUE(out.contains(QStringLiteral("[norvane] [ERROR] e")));
    EXPECT_TRUE(out.contains(QString(34, u'_')));
}

TEST(Logger, InitRestoresTheNameAndTheDebugLevel) {
    Logger::instance().setName(QStringLiteral("other"));
    // At level error the debug record below would be dropped, so its arrival shows that init
    // changed the level back.
    Logger::instance().setLevel(LogLevel::error);
    Logger::init();
    QStringList seen;
    ConsoleLogger::setSink([&](const QString& text) { seen << text; });
    Logger::debug(QStringLiteral("x"));
    // The sink refers to the local list, so it must be removed before that list goes out of scope.
    ConsoleLogger::setSink(nullptr);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].contains(QStringLiteral("[norvane] [DEBUG] x")));
}

TEST(Logger, ALevelFilterDropsLowerRecords) {
    ConsoleLogger logger(QStringLiteral("loader"), LogLevel::info);
    QStringList seen;
    ConsoleLogger::setSink([&](const QString& text) { seen << text; });
    // The threshold is inclusive: debug lies below info and is dropped, while a record at info
    // itself passes.
    logger.debug(QStringLiteral("hidden"));
    logger.info(QStringLiteral("shown"));
    ConsoleLogger::setSink(nullptr);
    ASSERT_EQ(seen.size(), 1);
    EXPECT_TRUE(seen[0].contains(QStringLiteral("[loader] [INFO] shown")));
}
