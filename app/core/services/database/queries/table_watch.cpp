/*
 * Ends a listener's deliveries by emptying the stored callback before calling it, so that it runs
 * once however often cancel is called.
 */
#include "core/services/database/queries/table_watch.h"

namespace kordavel {

TableSubscription& TableSubscription::operator=(TableSubscription&& other) noexcept {
    if (this != &other) {
        cancel();
        _cancel = std::exchange(other._cancel, {});
    }
    return *this;
}

void TableSubscription::cancel() {
    if (const std::function<void()> end = std::exchange(_cancel, {})) end();
}

}  // namespace kordavel
