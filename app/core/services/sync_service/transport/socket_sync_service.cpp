/*
 * Runs the sync operations over the realtime socket first and falls back to the owned REST
 * implementation. An operation builds its JSON payload, awaits viaSocket, and parses what comes
 * back with the same parsers the REST side uses; an empty optional means the REST call must be
 * made instead. The socket and REST paths share _lastFailure, which viaSocket sets or clears and
 * useSocket reads to decide whether the socket is tried at all.
 */
#include "core/services/sync_service/transport/socket_sync_service.h"

#include "core/helpers/clock/clock.h"
#include "core/services/sync_service/realtime/realtime_sync_service.h"
#include "core/services/sync_service/transport/sync_service_impl.h"
#include "norvane_shared/helpers/logger/logger.h"

namespace kordavel {

namespace {

// Renders a reply member for an error message. A missing member, an object or an array prints as
// "null", so a reply without details still gives a readable text such as "sync:push failed (null):
// null".
QString replyText(const QJsonValue& value) {
    if (value.isString()) return value.toString();
    if (value.isDouble()) return QString::number(value.toInteger());
    if (value.isBool()) return value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    return QStringLiteral("null");
}

}  // namespace

// The realtime service and the clock are held by reference and must outlive this object. The REST
// implementation is owned and must not be null, since the fallbacks dereference it unchecked.
SocketSyncService::SocketSyncService(RealtimeSyncService& realtime,
                                     std::unique_ptr<SyncServiceImpl> rest, Clock& clock,
                                     std::chrono::milliseconds restWindow)
    : _realtime(realtime), _rest(std::move(rest)), _clock(clock), _restWindow(restWindow) {}

// Defined here because the header only forward-declares SyncServiceImpl, and unique_ptr needs the
// complete type to delete it.
SocketSyncService::~SocketSyncService() = default;

bool SocketSyncService::useSocket() const {
    if (!_realtime.isConnected()) return false;
    if (!_lastFailure) return true;
    // The window's end is exclusive: with 60000 ms, a failure 60000 ms ago still keeps to REST,
    // and one 60001 ms ago lets the socket be tried.
    return _lastFailure->msecsTo(_clock.now()) > _restWindow.count();
}

// Event and payload are taken by value, so the coroutine owns them while it is suspended on the
// request.
QCoro::Task<std::optional<QJsonValue>> SocketSyncService::viaSocket(QString event,
                                                                    QJsonObject payload) {
    if (!useSocket()) co_return std::nullopt;
    QJsonValue reply;
    std::optional<QString> unavailable;
    try {
        // Only SocketUnavailable is caught; another exception reaches the caller without a REST
        // attempt.
        reply = co_await _realtime.request(event, payload);
    } catch (const SocketUnavailable& error) {
        unavailable = error.message();
    }
    if (unavailable) {
        // A time-out on a live socket, not a lost connection: keep to REST for a while.
        if (_realtime.isConnected()) _lastFailure = _clock.now();
        Logger::warning(*unavailable + QStringLiteral("; the request goes over REST"));
        co_return std::nullopt;
    }
    // Any reply proves that the socket carries requests, so the window ends here, before the reply
    // is judged. Even a refusal clears the failure.
    _lastFailure.reset();
    if (!reply.isObject()) co_return std::nullopt;
    const QJsonObject o = reply.toObject();
    // Only a JSON true counts as success, not 1 or "true". Without a "data" member the result is
    // an engaged optional holding an undefined value, so the caller's parser judges it and REST is
    // not used.
    if (o.value(QStringLiteral("ok")) == QJsonValue(true))
        co_return o.value(QStringLiteral("data"));
    const QJsonValue status = o.value(QStringLiteral("status"));
    const QJsonValue error = o.value(QStringLiteral("error"));
    // A 401 is not reported from here: the call is repeated over REST, which does its own
    // authorization.
    if (status == QJsonValue(401)) co_return std::nullopt;
    // Must precede the general failure below, or a reset would surface as a plain SyncException.
    if (status == QJsonValue(409) && error == QJsonValue(QStringLiteral("COMPANY_RESET")))
        throw CompanyResetException();
    throw SyncException(
        QStringLiteral("%1 failed (%2): %3").arg(event, replyText(status), replyText(error)));
}

QCoro::Task<SyncChangesPage> SocketSyncService::changes(std::optional<QString> after,
                                                        qint64 companyId, int limit) {
    const QJsonObject payload{
        {QStringLiteral("company_id"), companyId},
        {QStringLiteral("after"), after ? QJsonValue(*after) : QJsonValue(QJsonValue::Null)},
        {QStringLiteral("limit"), limit}};
    const std::optional<QJsonValue> data =
        co_await viaSocket(QStringLiteral("sync:changes"), payload);
    // A malformed page throws from the parser and does not lead to a second attempt over REST.
    if (data) co_return SyncChangesPage::fromJson(*data);
    co_return co_await _rest->changes(after, companyId, limit);
}

QCoro::Task<QString> SocketSyncService::changesHead(qint64 companyId) {
    const QJsonObject payload{{QStringLiteral("company_id"), companyId}};
    const std::optional<QJsonValue> data = co_await viaSocket(QStringLiteral("sync:head"), payload);
    if (data) {
        if (!data->isString())
            throw AppException(QStringLiteral("Malformed feed head: not a text"));
        co_return data->toString();
    }
    co_return co_await _rest->changesHead(companyId);
}

QCoro::Task<QList<QJsonObject>> SocketSyncService::pull(qint64 afterId, qint64 companyId, int limit,
                                                        QString table) {
    const QJsonObject payload{{QStringLiteral("company_id"), companyId},
                              {QStringLiteral("table"), table},
                              {QStringLiteral("after_id"), afterId},
                              {QStringLiteral("limit"), limit}};
    const std::optional<QJsonValue> data = co_await viaSocket(QStringLiteral("sync:pull"), payload);
    if (data) co_return SyncServiceImpl::rowsOf(*data);
    co_return co_await _rest->pull(afterId, companyId, limit, table);
}

QCoro::Task<QList<SyncPushResult>> SocketSyncService::push(qint64 companyId, QString deviceId,
                                                           std::optional<qint64> epoch,
                                                           SyncPushRows rows, QString table) {
    if (rows.records.isEmpty()) co_return QList<SyncPushResult>{};
    // Built from the records; the prepared text in rows.json serves only the REST fallback.
    const QJsonObject payload =
        SyncServiceImpl::pushBody(companyId, deviceId, epoch, rows.records, table);
    const std::optional<QJsonValue> data = co_await viaSocket(QStringLiteral("sync:push"), payload);
    if (data) co_return SyncPushResult::listFromJson(*data);
    // The rows carry their "client_ref": a repeat of a push the socket lost is applied once.
    co_return co_await _rest->push(companyId, deviceId, epoch, rows, table);
}

QCoro::Task<void> SocketSyncService::deleteRows(qint64 companyId, QString deviceId,
                                                std::optional<qint64> epoch, QList<qint64> ids,
                                                QString table) {
    if (ids.isEmpty()) co_return;
    const QJsonObject payload = SyncServiceImpl::deleteBody(companyId, deviceId, epoch, ids, table);
    const std::optional<QJsonValue> data =
        co_await viaSocket(QStringLiteral("sync:delete"), payload);
    // An engaged optional is enough here, as the reply's data is not looked at.
    if (data) co_return;
    co_await _rest->deleteRows(companyId, deviceId, epoch, ids, table);
}

}  // namespace kordavel
