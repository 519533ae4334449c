#pragma once

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <utility>

namespace kordavel::test {

namespace detail {

// QCoro's waitFor never returns when the task fails: the failure is caught here instead.
template <typename T>
QCoro::Task<std::optional<T>> capture(QCoro::Task<T> task, std::exception_ptr& error) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return std::nullopt;
}

inline QCoro::Task<bool> captureVoid(QCoro::Task<void> task, std::exception_ptr& error) {
    try {
        co_await std::move(task);
    } catch (...) {
        error = std::current_exception();
    }
    co_return true;
}

}  // namespace detail

// Runs a task to its end on a local event loop and gives its result (or throws its failure).
template <typename T>
T await(QCoro::Task<T>&& task) {
    std::exception_ptr error;
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(detail::captureVoid(std::move(task), error));
        if (error) std::rethrow_exception(error);
    } else {
        std::optional<T> result = QCoro::waitFor(detail::capture(std::move(task), error));
        if (error) std::rethrow_exception(error);
        return std::move(*result);
    }
}

}  // namespace kordavel::test
