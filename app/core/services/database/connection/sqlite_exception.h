#pragma once

#include "core/errors/app_exception.h"

namespace kordavel {

// A failure reported by SQLite: its extended result code and its message.
class SqliteException : public AppException {
  public:
    SqliteException(int extendedCode, const QString& message, const QString& sql = {})
        : AppException(QStringLiteral("SqliteException(%1): %2").arg(extendedCode).arg(message)),
          _code(extendedCode),
          _sql(sql) {}
    int extendedCode() const { return _code; }
    int primaryCode() const { return _code & 0xff; }
    // The statement that failed, when there was one.
    const QString& sql() const { return _sql; }

  private:
    int _code;
    QString _sql;
};

}  // namespace kordavel
