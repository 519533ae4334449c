#pragma once

#include "norvane_shared/helpers/logger/console_logger.h"

#include <QRegularExpression>
#include <QStringList>

namespace kordavel::test {

// The messages of the log while it lives, without their colours and "[name] [LEVEL] " (the
// database layer writes its repairs, resets and rebuilds to the one logger).
class DatabaseLogCapture {
  public:
    DatabaseLogCapture() {
        ConsoleLogger::setSink([this](const QString& record) {
            static const QRegularExpression colour(QStringLiteral("\\x1b\\[[0-9;]*m"));
            static const QRegularExpression frame(
                QStringLiteral("^\\[[^]]*\\] \\[[A-Z]+\\] |\\n$"));
            _lines.append(QString(record).remove(colour).remove(frame));
        });
    }
    ~DatabaseLogCapture() { ConsoleLogger::setSink(nullptr); }
    DatabaseLogCapture(const DatabaseLogCapture&) = delete;
    DatabaseLogCapture& operator=(const DatabaseLogCapture&) = delete;
    QStringList captured() const { return _lines; }

  private:
    QStringList _lines;
};

}  // namespace kordavel::test
