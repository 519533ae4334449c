#pragma once

#include <QMap>
#include <QString>

#include <functional>

namespace kordavel {

// What the product pages ask of the router, given to them by the routes: a move to a route by
// name, and back to the page below.
struct ProductNavigation {
    using Params = QMap<QString, QString>;
    std::function<void(const QString& name, const Params& params, const Params& query)> goNamed{};
    std::function<void()> back{};

    void go(const QString& name, const Params& params = {}, const Params& query = {}) const {
        if (goNamed) goNamed(name, params, query);
    }
    void pop() const {
        if (back) back();
    }
};

}  // namespace kordavel
