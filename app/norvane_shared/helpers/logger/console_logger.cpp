#include "norvane_shared/helpers/logger/console_logger.h"

#include <QStringList>

#include <cstdio>
#include <mutex>

namespace kordavel {

namespace {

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
    QStringList lines;
    lines << QStringLiteral("[%1] [%2] %3").arg(name, levelWord(level), message);
    if (!stackTrace.isEmpty()) {
        lines << QString(34, u'_');
        lines << stackTrace;
    }
    // Every line carries the colour, so that a terminal that resets per line keeps it.
    const QString colour = QString::fromLatin1(colourOf(level));
    const QString reset = QString::fromLatin1(kReset);
    QString text;
    for (const QString& line : lines) {
        for (const QString& part : line.split(u'\n')) text += colour + part + reset + u'\n';
    }
    return text;
}

void ConsoleLogger::setSink(Sink sink) {
    std::lock_guard lock(sinkMutex());
    installedSink() = std::move(sink);
}

void ConsoleLogger::log(LogLevel level, const QString& message, const QString& stackTrace) const {
    if (static_cast<int>(level) < static_cast<int>(_level)) return;
    const QString text = format(_name, level, message, stackTrace);
    std::lock_guard lock(sinkMutex());
    if (installedSink()) {
        installedSink()(text);
        return;
    }
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
    std::fflush(stderr);
}

}  // namespace kordavel
