#pragma once

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QString>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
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
    // The interquartile range over the median.
    double spread() const { return median > 0 ? (q3 - q1) / median : 0; }
};

inline Quartiles quartiles(std::vector<double> values) {
    if (values.empty()) return {};
    std::sort(values.begin(), values.end());
    const auto at = [&values](double rank) {
        const double position = rank * double(values.size() - 1);
        const std::size_t below = std::size_t(position);
        const std::size_t above = std::min(below + 1, values.size() - 1);
        return values[below] + (values[above] - values[below]) * (position - double(below));
    };
    return {at(0.25), at(0.5), at(0.75)};
}

// The machine's load averages over 1, 5 and 15 minutes, as the system reports them.
inline std::string loadAverage() {
    std::FILE* file = std::fopen("/proc/loadavg", "r");
    if (!file) return "unknown";
    char text[64] = {};
    const std::size_t read = std::fread(text, 1, sizeof text - 1, file);
    std::fclose(file);
    std::string load(text, read);
    // The first three fields.
    std::size_t end = 0;
    for (int field = 0; field < 3 && end != std::string::npos; ++field)
        end = load.find(' ', end + (field > 0 ? 1 : 0));
    return end == std::string::npos ? load : load.substr(0, end);
}

}  // namespace kordavel::bench
