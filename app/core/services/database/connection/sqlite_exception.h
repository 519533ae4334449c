#pragma once

#include "core/errors/app_exception.h"

#include <exception>
#include <optional>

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
    // Whether the file could not be reached for the moment: another program holds it locked
    // (SQLITE_BUSY, SQLITE_LOCKED) or it cannot be opened (SQLITE_CANTOPEN).
    bool fileUnavailable() const {
        constexpr int kBusy = 5, kLocked = 6, kCantOpen = 14;
        return primaryCode() == kBusy || primaryCode() == kLocked || primaryCode() == kCantOpen;
    }
    // Whether SQLite found the file damaged (SQLITE_CORRUPT, SQLITE_NOTADB).
    bool reportsDamage() const {
        constexpr int kCorrupt = 11;       // SQLITE_CORRUPT, kept out of this header with sqlite3.h
        constexpr int kNotADatabase = 26;  // SQLITE_NOTADB
        return primaryCode() == kCorrupt || primaryCode() == kNotADatabase;
    }
    // The statement that failed, when there was one.
    const QString& sql() const { return _sql; }

  private:
    int _code;
    QString _sql;
};

// Whether `error`, or a failure it wraps, says the file could not be reached for the moment
// (see fileUnavailable).
inline bool isFileUnavailable(const std::exception_ptr& error) {
    if (!error) return false;
    try {
        std::rethrow_exception(error);
    } catch (const SqliteException& e) {
        return e.fileUnavailable();
    } catch (const WrappedFailure& e) {
        return isFileUnavailable(e.cause());
    } catch (...) {
    }
    return false;
}

// SQLite's message when `error` says the file is damaged.
inline std::optional<QString> damageOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const SqliteException& e) {
        if (e.reportsDamage()) return e.message();
    } catch (...) {
    }
    return std::nullopt;
}

}  // namespace kordavel
