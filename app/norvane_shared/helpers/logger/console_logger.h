#pragma once

#include <QString>

#include <functional>

namespace kordavel {

enum class LogLevel { debug = 0, info = 1, warning = 2, error = 3 };

// A named console logger with a level filter. Each record is one coloured line
// "[<name>] [<LEVEL>] <message>", followed by a line of 34 underscores and the stack trace when
// one is given. It writes to the standard error stream directly, so that no build mode silences it.
class ConsoleLogger {
  public:
    using Sink = std::function<void(const QString& text)>;

    explicit ConsoleLogger(QString name, LogLevel level = LogLevel::debug);

    const QString& name() const { return _name; }
    LogLevel level() const { return _level; }
    void setName(QString name) { _name = std::move(name); }
    void setLevel(LogLevel level) { _level = level; }

    void log(LogLevel level, const QString& message, const QString& stackTrace = {}) const;
    void debug(const QString& message) const { log(LogLevel::debug, message); }
    void info(const QString& message) const { log(LogLevel::info, message); }
    void warning(const QString& message) const { log(LogLevel::warning, message); }
    void error(const QString& message, const QString& stackTrace = {}) const {
        log(LogLevel::error, message, stackTrace);
    }

    // The text of one record as printed (colour codes included).
    static QString format(const QString& name, LogLevel level, const QString& message,
                          const QString& stackTrace = {});
    static QString levelWord(LogLevel level);

    // Where every logger's records go (the console unless replaced); tests capture it.
    static void setSink(Sink sink);

  private:
    QString _name;
    LogLevel _level;
};

}  // namespace kordavel
