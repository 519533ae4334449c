#pragma once

#include <QCoro/QCoroTask>
#include <QtGlobal>

#include <optional>

namespace kordavel {

class DatabaseService;

// The local order that holds the back end's order id (a notification names orders by it): its
// ID, or none for none or when no order of this device holds it yet.
QCoro::Task<std::optional<qint64>> localIdForRemoteOrderId(DatabaseService& database,
                                                           std::optional<qint64> serverId);

}  // namespace kordavel
