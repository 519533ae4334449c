#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kordavel {

// The message of a captured failure, as a screen would show it ("unknown failure" for what is
// not a std::exception).
QString failureMessage(const std::exception_ptr& failure);
// Its text for the log: the English detail (see AppException).
QString failureDetail(const std::exception_ptr& failure);

// Logs a failure at error level as "<context>: <detail>". Nothing happens without a failure.
void logFailure(const QString& context, const std::exception_ptr& failure);

// The end of a task: its value, or the failure it threw.
template <typename T>
class Outcome {
  public:
    static Outcome success(T value) { return Outcome(std::move(value), nullptr); }
    static Outcome failed(std::exception_ptr failure) { return Outcome(std::nullopt, failure); }

    bool ok() const { return !_failure; }
    const std::exception_ptr& failure() const { return _failure; }
    void rethrow() const {
        if (_failure) std::rethrow_exception(_failure);
    }
    // The value; rethrows the failure instead.
    T& value() & {
        rethrow();
        return *_value;
    }
    T&& value() && {
        rethrow();
        return std::move(*_value);
    }

  private:
    Outcome(std::optional<T> value, std::exception_ptr failure)
        : _value(std::move(value)), _failure(std::move(failure)) {}
    std::optional<T> _value;
    std::exception_ptr _failure;
};

template <>
class Outcome<void> {
  public:
    static Outcome success() { return Outcome(nullptr); }
    static Outcome failed(std::exception_ptr failure) { return Outcome(std::move(failure)); }

    bool ok() const { return !_failure; }
    const std::exception_ptr& failure() const { return _failure; }
    void rethrow() const {
        if (_failure) std::rethrow_exception(_failure);
    }
    void value() const { rethrow(); }

  private:
    explicit Outcome(std::exception_ptr failure) : _failure(std::move(failure)) {}
    std::exception_ptr _failure;
};

// Awaits a task and gives its outcome instead of throwing.
template <typename T>
QCoro::Task<Outcome<T>> capture(QCoro::Task<T> task) {
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            co_return Outcome<T>::success();
        } else {
            co_return Outcome<T>::success(co_await std::move(task));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return Outcome<T>::failed(failure);
}

// Calls `start` and awaits the task it returns: a failure of the call itself (a service that
// cannot be looked up, a throw before the first suspension) is captured too.
template <typename Start>
requires std::is_invocable_v<Start&>
auto capture(Start start)
    -> QCoro::Task<Outcome<typename std::invoke_result_t<Start&>::value_type>> {
    using T = typename std::invoke_result_t<Start&>::value_type;
    std::exception_ptr failure;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await start();
            co_return Outcome<T>::success();
        } else {
            co_return Outcome<T>::success(co_await start());
        }
    } catch (...) {
        failure = std::current_exception();
    }
    co_return Outcome<T>::failed(failure);
}

}  // namespace kordavel
