#pragma once

#include "norvane_shared/helpers/logger/console_logger.h"

#include <QString>

#include <exception>

namespace kordavel {

// The process-wide console logger "norvane", enabled in every build mode at level debug.
class Logger {
  public:
    // Sets the name "norvane" and the level debug again.
    static void init();

    // A record without an explicit level is logged at debug.
    static void log(const QString& message) { debug(message); }
    static void debug(const QString& message);
    static void info(const QString& message);
    static void warning(const QString& message);
    // The object's text form at error level, with its stack trace when one is given.
    static void error(const QString& object, const QString& stackTrace = {});
    static void error(const std::exception& error, const QString& stackTrace = {});

    static ConsoleLogger& instance();
};

}  // namespace kordavel
