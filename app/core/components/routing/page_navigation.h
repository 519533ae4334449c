#pragma once

#include <QString>

#include <functional>

namespace kordavel {

// What a page asks of the router without knowing it: a move to a named route, in place of the
// current location, and whether the current member may open a route of that name (a control
// that leads to a refused route is not shown).
struct PageNavigation {
    std::function<void(const QString& routeName)> goNamed;
    std::function<bool(const QString& routeName)> canOpen;
};

}  // namespace kordavel
