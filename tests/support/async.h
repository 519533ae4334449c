#pragma once

#include <QCoro/QCoroTask>

#include <utility>

namespace kordavel::test {

// Runs a task to its end on a local event loop and gives its result (or throws its failure).
template <typename T>
T await(QCoro::Task<T>&& task) {
    if constexpr (std::is_void_v<T>) {
        QCoro::waitFor(std::move(task));
    } else {
        return QCoro::waitFor(std::move(task));
    }
}

}  // namespace kordavel::test
