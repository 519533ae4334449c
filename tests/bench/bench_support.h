#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

// What the benchmarks share: their arguments, waiting for a task, reading a watch, the median of
// rounds.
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

// The number of rounds: the first argument, at least `least`, else `fallback`.
inline int roundsFrom(int argc, char** argv, int fallback, int least = 3) {
    return argc > 1 ? std::max(least, std::atoi(argv[1])) : fallback;
}

// A new temporary folder to work in, below the second argument when there is one (another disk,
// /dev/shm for instance), else below the system's; removed at the end.
inline std::unique_ptr<QTemporaryDir> workFolder(int argc, char** argv) {
    if (argc > 2)
        return std::make_unique<QTemporaryDir>(QString::fromLocal8Bit(argv[2]) +
                                               QStringLiteral("/bench-XXXXXX"));
    return std::make_unique<QTemporaryDir>();
}

inline double seconds(const QElapsedTimer& watch) {
    return double(watch.nsecsElapsed()) / 1e9;
}

inline double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The median of rounds with its interquartile spread (the first and third quartiles, linearly
// interpolated), so that a ratio can be read against how far the rounds of each side wander.
struct Quartiles {
    double q1 = 0;
    double median = 0;
    double q3 = 0;
    // The spread relative to the median.
    double relativeSpread() const { return median > 0 ? (q3 - q1) / median : 0; }
};

inline Quartiles quartiles(std::vector<double> values) {
    Quartiles q;
    if (values.empty()) return q;
    std::sort(values.begin(), values.end());
    const auto at = [&values](double fraction) {
        const double position = fraction * double(values.size() - 1);
        const std::size_t below = std::size_t(position);
        const std::size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - double(below));
    };
    q.q1 = at(0.25);
    q.median = at(0.5);
    q.q3 = at(0.75);
    return q;
}

}  // namespace kordavel::bench
