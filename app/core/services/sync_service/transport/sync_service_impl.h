#pragma once

#include "core/services/api/backend_client.h"
#include "core/services/sync_service/transport/sync_service.h"

#include <QByteArray>
#include <QUrlQuery>

namespace kordavel {

class HttpClient;
class TokenSource;

// The replication operations as plain authenticated REST requests on backendWeb, through the one
// back-end client (its address check, its time-out, one retry of a 401 with a forced token
// refresh). Every failure raises SyncException with the status and the raw body.
class SyncServiceImpl : public SyncService {
  public:
    SyncServiceImpl(TokenSource& tokens, HttpClient& http) : _backend(http, tokens) {}

    QCoro::Task<SyncChangesPage> changes(std::optional<QString> after, qint64 companyId,
                                         int limit = kFeedPageSize) override;
    QCoro::Task<QString> changesHead(qint64 companyId) override;
    QCoro::Task<QList<QJsonObject>> pull(qint64 afterId, qint64 companyId, int limit,
                                         QString table) override;
    QCoro::Task<QList<SyncPushResult>> push(qint64 companyId, QString deviceId,
                                            std::optional<qint64> epoch, SyncPushRows rows,
                                            QString table) override;
    QCoro::Task<void> deleteRows(qint64 companyId, QString deviceId, std::optional<qint64> epoch,
                                 QList<qint64> ids, QString table) override;

    // The bodies and queries, shared with the socket transport.
    static QJsonObject pushBody(qint64 companyId, const QString& deviceId,
                                std::optional<qint64> epoch, const QList<QJsonObject>& rows,
                                const QString& table);
    // The text of pushBody, the rows' own text spliced in.
    static QByteArray pushBodyText(qint64 companyId, const QString& deviceId,
                                   std::optional<qint64> epoch, const SyncPushRows& rows,
                                   const QString& table);
    static QJsonObject deleteBody(qint64 companyId, const QString& deviceId,
                                  std::optional<qint64> epoch, const QList<qint64>& ids,
                                  const QString& table);
    static QList<QJsonObject> rowsOf(const QJsonValue& value);

  private:
    // The answer of a request that must be a 200; `failure` names the operation in its
    // SyncException ("Push failed for product"). With `resetCheck`, a 409 "COMPANY_RESET" raises
    // CompanyResetException first.
    QCoro::Task<HttpResponse> authorized(QByteArray method, QString path, QUrlQuery query,
                                         QByteArray body, QString failure, bool resetCheck);

    BackendClient _backend;
};

}  // namespace kordavel
