#pragma once

#include "core/services/carriers/integration_stores.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kordavel {

class Clock;
class DatabaseService;

// The stored accesses of the two carriers, each read with a store that lives as long as the read.
QCoro::Task<std::optional<DeliveryIntegration>> platformAccess(DatabaseService& database,
                                                               Clock& clock);
QCoro::Task<std::optional<YalidineIntegration>> yalidineAccess(DatabaseService& database,
                                                               Clock& clock);

}  // namespace kordavel
