/*
 * Forwards the static logging calls to one ConsoleLogger, built on the first call of instance()
 * and kept until the program ends. init() is optional, since the construction already sets the
 * same name and level; a later call puts both back.
 */
#include "norvane_shared/helpers/logger/logger.h"

#include "core/errors/app_exception.h"

namespace kordavel {

ConsoleLogger& Logger::instance() {
    static ConsoleLogger logger(QStringLiteral("norvane"), LogLevel::debug);
    return logger;
}

void Logger::init() {
    instance().setName(QStringLiteral("norvane"));
    instance().setLevel(LogLevel::debug);
}

void Logger::debug(const QString& message) {
    instance().debug(message);
}
void Logger::info(const QString& message) {
    instance().info(message);
}
void Logger::warning(const QString& message) {
    instance().warning(message);
}

void Logger::error(const QString& object, const QString& stackTrace) {
    instance().error(object, stackTrace);
}

void Logger::error(const std::exception& error, const QString& stackTrace) {
    instance().error(detailOf(error), stackTrace);
}

}  // namespace kordavel
