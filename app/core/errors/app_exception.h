#pragma once

#include "core/models/labels/label_translator.h"

#include <QByteArray>
#include <QString>

#include <exception>

namespace kordavel {

// Every failure of the application has one shape. Everything here but `rethrowUnder` is inline:
// the network library, which links nothing of the application's, throws and reads failures too.
//
// A plain failure carries its English message ("Failed to <verb> <thing>: <cause>", "... with ID
// <id> not found."), which is both what the log writes and what a screen shows.
//
// A failure meant for the user in their language carries a key (a translation key such as
// "cash.err.pin_locked"), the key's named arguments, and an English detail for the log (the
// type's text form, "CashException(pin_locked)"). Its message is the key's text in the current
// language, read when it is asked for. Typed failures (`CashException`,
// `CouponValidationException`, `ApiException`, `AuthException`, a `StateError` refusal) are built
// so.
class AppException : public std::exception {
  public:
    // A plain failure.
    explicit AppException(QString message) : _detail(std::move(message)), _what(_detail.toUtf8()) {}
    // A failure with a translation key.
    AppException(QString key, TranslationArgs args, QString detail)
        : _key(std::move(key)),
          _args(std::move(args)),
          _detail(std::move(detail)),
          _what(_detail.toUtf8()) {}

    // The translation key; empty for a plain failure.
    const QString& key() const { return _key; }
    bool hasKey() const { return !_key.isEmpty(); }
    const TranslationArgs& args() const { return _args; }
    // English, for the log: a plain failure's message, or the detail of a keyed one, after the
    // prefixes of the operations it passed through.
    const QString& detail() const { return _detail; }
    // The text to show: a plain failure's message; for a keyed one the key's text in the current
    // language with its arguments (the key itself, arguments filled in, when there is no text).
    virtual QString message() const {
        return _key.isEmpty() ? _detail : translateLabel(_key, _args);
    }
    // The detail, in UTF-8.
    const char* what() const noexcept override { return _what.constData(); }

    // Puts an operation's prefix ("Failed to save coupon: ") before the detail; the key and its
    // arguments stay as they are.
    void addPrefix(const QString& prefix) {
        _detail.prepend(prefix);
        _what = _detail.toUtf8();
    }

  private:
    QString _key;
    TranslationArgs _args;
    QString _detail;
    QByteArray _what;
};

// The text of any failure as a screen would show it (`AppException::message`, else `what()`).
inline QString messageOf(const std::exception& error) {
    if (auto* app = dynamic_cast<const AppException*>(&error)) return app->message();
    return QString::fromUtf8(error.what());
}
// The text of any failure for the log (`AppException::detail`, else `what()`).
inline QString detailOf(const std::exception& error) {
    if (auto* app = dynamic_cast<const AppException*>(&error)) return app->detail();
    return QString::fromUtf8(error.what());
}

// A plain failure an operation raises itself ("File with ID 9 not found."): under the
// operation's prefix it reads "<prefix>Exception: <message>" (see `rethrowUnder`).
using OperationFailure = AppException;

// A plain failure that already carries an operation's prefix ("Failed to insert file: ..."):
// what `rethrowUnder` throws for a failure without a key.
class WrappedFailure : public AppException {
  public:
    using AppException::AppException;
    WrappedFailure(QString message, std::exception_ptr cause)
        : AppException(std::move(message)), _cause(std::move(cause)) {}
    // The failure it wraps, when it wraps one: a caller may still ask what happened below (a
    // database held locked by another program).
    const std::exception_ptr& cause() const { return _cause; }

  private:
    std::exception_ptr _cause;
};

// Inside a catch block: rethrows the failure being handled under the operation's prefix
// ("Failed to delete order: "), as every service operation that wraps its failures does.
// - A failure with a key reaches the caller as it was thrown, of its own type, key and
//   arguments; only its detail gains the prefix.
// - A plain failure raised inside the operation (an `AppException` itself) becomes a
//   `WrappedFailure` reading "<prefix>Exception: <message>".
// - Any other failure (another operation's `WrappedFailure`, the database's, a typed failure
//   without a key) becomes a `WrappedFailure` reading "<prefix><its message>".
[[noreturn]] void rethrowUnder(const QString& prefix);

}  // namespace kordavel
