/*
 * Formats log records with terminal colours and writes them to one destination shared by all
 * loggers: the installed sink, or standard error when there is none. log() first drops records
 * below the logger's level, then builds the text, and takes the mutex only to deliver it. The
 * mutex covers the sink and the output, not a logger's name or level.
 */
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QStringView>

#include <cstdio>
#include <mutex>

namespace kordavel {

namespace {

// A local static is created on first use, so loggers can already run while other static objects
// are being initialised.
std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

ConsoleLogger::Sink& installedSink() {
    static ConsoleLogger::Sink sink;
    return sink;
}

const char* colourOf(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return "\x1b[90m";
        case LogLevel::info:
            return "\x1b[32m";
        case LogLevel::warning:
            return "\x1b[34m";
        case LogLevel::error:
            return "\x1b[31m";
    }
    // Reached only by a value outside the enumeration, which is then printed without a colour.
    return "";
}

constexpr const char* kReset = "\x1b[0m";

}  // namespace

ConsoleLogger::ConsoleLogger(QString name, LogLevel level)
    : _name(std::move(name)), _level(level) {}

QString ConsoleLogger::levelWord(LogLevel level) {
    switch (level) {
        case LogLevel::debug:
            return QStringLiteral("DEBUG");
        case LogLevel::info:
            return QStringLiteral("INFO");
        case LogLevel::warning:
            return QStringLiteral("WARNING");
        case LogLevel::error:
            return QStringLiteral("ERROR");
    }
    return {};
}

QString ConsoleLogger::format(const QString& name, LogLevel level, const QString& message,
                              const QString& stackTrace) {
    // Every line carries the colour, so that a terminal that resets per line keeps it.
    const QLatin1String colour(colourOf(level));
    const QLatin1String reset(kReset);
    const QString word = levelWord(level);
    QString text;
    text.reserve(name.size() + word.size() + message.size() + stackTrace.size() + 64);
    const auto addLines = [&](QStringView lines) {
        // A message "a\nb" from a logger "net" at info level gives "[net] [INFO] a" and then "b",
        // each with its own colour and reset. An empty message still gives one line.
        for (const QStringView part : lines.split(u'\n')) {
            text += colour;
            text += part;
            text += reset;
            text += u'\n';
        }
    };
    addLines(u'[' + name + QStringLiteral("] [") + word + QStringLiteral("] ") + message);
    if (!stackTrace.isEmpty()) {
        addLines(QString(34, u'_'));
        addLines(stackTrace);
    }
    return text;
}

void ConsoleLogger::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    // Passing an empty function brings back the output to standard error.
    installedSink() = std::move(sink);
}

void ConsoleLogger::log(LogLevel level, const QString& message, const QString& stackTrace) const {
    // A logger set to warning drops debug and info here, before any formatting is paid for.
    if (static_cast<int>(level) < static_cast<int>(_level)) return;
    const QString text = format(_name, level, message, stackTrace);
    // Held during delivery, so records from several threads do not mix. A sink must therefore not
    // log or call setSink() itself: the mutex is not recursive.
    std::lock_guard lock(sinkMutex());
    if (installedSink()) {
        installedSink()(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    // Pushes the record out at once, so it is not left in a buffer if the process ends abruptly.
    std::fflush(stderr);
}

}  // namespace kordavel
