/*
 * Awaits the locator's readiness, then registers the services, mostly built at first lookup.
 */
#include "core/locator/locator_imp.h"

#include "core/locator/services_registerar.h"

namespace kordavel {

QCoro::Task<void> registerDependencies() {
    co_await locator().ensureAllReady();
    registerServices();
}

}  // namespace kordavel
