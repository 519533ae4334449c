#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <algorithm>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// What the benchmarks share: waiting for a task, reading a watch, the median of rounds.
namespace kordavel::bench {

namespace detail {
template <typename T>
QCoro::Task<std::optional<T>> wrapped(QCoro::Task<T> task) {
    co_return co_await std::move(task);
}
}  // namespace detail

// Waits for a task on a local event loop (its result need not be default-constructible).
template <typename T>
T run(QCoro::Task<T>&& task) {
    if constexpr (std::is_void_v<T>)
        QCoro::waitFor(std::move(task));
    else
        return *QCoro::waitFor(detail::wrapped(std::move(task)));
}

inline double seconds(const QElapsedTimer& watch) {
    return double(watch.nsecsElapsed()) / 1e9;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

}  // namespace kordavel::bench
