#pragma once

#include "core/services/sync_service/transport/sync_service.h"

#include <QByteArray>
#include <QUrlQuery>

namespace kordavel {

class HttpClient;
struct HttpResponse;
class TokenSource;

// The replication operations as plain authenticated REST requests on backendWeb. A 401 is sent
// once more with a forced token refresh; every other failure raises SyncException with the
// status and the raw body.
class SyncServiceImpl : public SyncService {
  public:
    SyncServiceImpl(TokenSource& tokens, HttpClient& http) : _tokens(tokens), _http(http) {}

    QCoro::Task<SyncChangesPage> changes(std::optional<QString> after, qint64 companyId,
                                         int limit = kFeedPageSize) override;
    QCoro::Task<QString> changesHead(qint64 companyId) override;
    QCoro::Task<QList<QJsonObject>> pull(qint64 afterId, qint64 companyId, int limit,
                                         QString table) override;
    QCoro::Task<QList<SyncPushResult>> push(qint64 companyId, QString deviceId,
                                            std::optional<qint64> epoch, QList<QJsonObject> rows,
                                            QString table) override;
    QCoro::Task<void> deleteRows(qint64 companyId, QString deviceId, std::optional<qint64> epoch,
                                 QList<qint64> ids, QString table) override;

    // The bodies and queries, shared with the socket transport.
    static QJsonObject pushBody(qint64 companyId, const QString& deviceId,
                                std::optional<qint64> epoch, const QList<QJsonObject>& rows,
                                const QString& table);
    static QJsonObject deleteBody(qint64 companyId, const QString& deviceId,
                                  std::optional<qint64> epoch, const QList<qint64>& ids,
                                  const QString& table);
    static QList<QJsonObject> rowsOf(const QJsonValue& value);

  private:
    QCoro::Task<HttpResponse> authorized(QByteArray method, QString path, QUrlQuery query,
                                         QByteArray body);
    QCoro::Task<QByteArray> authorizationHeader(bool forceRefresh);

    TokenSource& _tokens;
    HttpClient& _http;
};

}  // namespace kordavel
