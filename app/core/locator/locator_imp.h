#pragma once

#include "core/helpers/locator/locator.h"

#include <QCoro/QCoroTask>

namespace kordavel {

// The one process-wide locator.
inline Locator& locator() {
    return Locator::instance();
}

// The registered instance of T: locator<BusService>().
template <typename T>
T& locator() {
    return Locator::instance().get<T>();
}

}  // namespace kordavel
