/*
 * Carries the sync operations as HTTP requests to the back end. The reads send their arguments in
 * a query and the writes send a JSON body; both go through authorized, which turns failures into
 * the sync exceptions. The reads and push then pass the response through restBody to a record
 * parser. The static body builders and rowsOf are also used by SocketSyncService, so both
 * transports send the same members and read rows by the same rules.
 */
#include "core/services/sync_service/transport/sync_service_impl.h"

#include "core/services/api/http_client.h"
#include "core/services/sync_service/transport/sync_exceptions.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QUrl>

namespace kordavel {

namespace {

// Parses a response that must hold exactly one JSON value of any kind.
QJsonValue restBody(const HttpResponse& response) {
    // A bare JSON string (the head cursor) is a valid document only once wrapped.
    QJsonParseError error{};
    const QByteArray wrapped = "[" + response.body + "]";
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    // The size check catches what the brackets make valid: an empty body becomes [] with no value,
    // and a body of 1,2 becomes [1,2] with two. Both are refused as "not one value".
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        throw AppException(QStringLiteral("Malformed answer of the back end: ") +
                           (error.error != QJsonParseError::NoError
                                ? error.errorString()
                                : QStringLiteral("not one value")));
    return document.array().first();
}

// Values travel encoded, so that a "&", "+" or "#" in a cursor or a key stays part of its value.
void addQueryValue(QUrlQuery& query, const QString& key, const QString& value) {
    // The cursor "a+b&c" goes out as "a%2Bb%26c". The encoded text is plain ASCII, so fromLatin1
    // loses nothing.
    query.addQueryItem(key, QString::fromLatin1(QUrl::toPercentEncoding(value)));
}

// A missing epoch is sent as an explicit null, so the member is present in the body either way.
QJsonValue wireEpoch(std::optional<qint64> epoch) {
    return epoch ? QJsonValue(*epoch) : QJsonValue(QJsonValue::Null);
}

}  // namespace

// The socket sends this object as it is; the REST push sends its compact text, made by
// pushBodyText.
QJsonObject SyncServiceImpl::pushBody(qint64 companyId, const QString& deviceId,
                                      std::optional<qint64> epoch, const QList<QJsonObject>& rows,
                                      const QString& table) {
    QJsonArray array;
    for (const QJsonObject& row : rows) array.append(row);
    return QJsonObject{{QStringLiteral("company_id"), companyId},
                       {QStringLiteral("table"), table},
                       {QStringLiteral("rows"), array},
                       {QStringLiteral("device_id"), deviceId},
                       {QStringLiteral("epoch"), wireEpoch(epoch)}};
}

// Gives the same body as pushBody but reuses the row text when it was prepared, so the rows are
// not serialized again. rows.json must describe the same rows in the same order as rows.records,
// as the two are not compared.
QByteArray SyncServiceImpl::pushBodyText(qint64 companyId, const QString& deviceId,
                                         std::optional<qint64> epoch, const SyncPushRows& rows,
                                         const QString& table) {
    if (rows.json.isEmpty())
        return QJsonDocument(pushBody(companyId, deviceId, epoch, rows.records, table))
            .toJson(QJsonDocument::Compact);
    // The envelope is built with no rows, leaving an empty array as the place for the prepared
    // text. It must be compact, because the search below expects no spaces.
    QByteArray text = QJsonDocument(pushBody(companyId, deviceId, epoch, {}, table))
                          .toJson(QJsonDocument::Compact);
    // Not inside a text: a quote there is escaped.
    static const QByteArray empty = QByteArrayLiteral("\"rows\":[]");
    // The pattern is 9 bytes long, so adding 7 to its position lands on the "[". In {"rows":[]} it
    // starts at 1, and the two bytes at 8 are replaced by the whole array, which brings its own
    // brackets.
    text.replace(text.indexOf(empty) + empty.size() - 2, 2, rows.json);
    return text;
}

QJsonObject SyncServiceImpl::deleteBody(qint64 companyId, const QString& deviceId,
                                        std::optional<qint64> epoch, const QList<qint64>& ids,
                                        const QString& table) {
    QJsonArray array;
    for (const qint64 id : ids) array.append(id);
    return QJsonObject{{QStringLiteral("company_id"), companyId},
                       {QStringLiteral("table"), table},
                       {QStringLiteral("ids"), array},
                       {QStringLiteral("device_id"), deviceId},
                       {QStringLiteral("epoch"), wireEpoch(epoch)}};
}

// Accepts an empty array as no rows. One entry that is not an object rejects the whole batch, so
// rows are not silently skipped.
QList<QJsonObject> SyncServiceImpl::rowsOf(const QJsonValue& value) {
    if (!value.isArray()) throw AppException(QStringLiteral("Malformed pulled rows: not an array"));
    QList<QJsonObject> rows;
    const QJsonArray array = value.toArray();
    rows.reserve(array.size());
    for (const QJsonValue& row : array) {
        if (!row.isObject())
            throw AppException(QStringLiteral("Malformed pulled rows: an entry is not an object"));
        rows.append(row.toObject());
    }
    return rows;
}

// Common path of the requests here. The failure text opens the error message, and resetCheck says
// whether a company reset gets its own exception; push and deleteRows ask for that, the reads do
// not.
QCoro::Task<HttpResponse> SyncServiceImpl::authorized(QByteArray method, QString path,
                                                      QUrlQuery query, QByteArray body,
                                                      QString failure, bool resetCheck) {
    // The writes pass an empty query, and their path then stays without a "?". FullyEncoded keeps
    // the escapes made by addQueryValue.
    if (!query.isEmpty()) path += u'?' + query.query(QUrl::FullyEncoded);
    BackendRequest request{.method = method, .path = path, .body = body};
    request.onNoToken = [] { throw SyncException(SyncException::notLoggedInText()); };
    request.success = 200;
    // Captures by value, so the handler has its own copies after the request is moved into the
    // call.
    request.onFailure = [failure, resetCheck](const BackendError& answer) {
        // Tested first, because the throw below would otherwise report the reset as an ordinary
        // failure.
        if (resetCheck && answer.isCompanyReset()) throw CompanyResetException();
        // The three texts are filled in by one arg call, so a "%1" inside the back end's answer is
        // left alone.
        throw SyncException(QStringLiteral("%1 (%2): %3")
                                .arg(failure, QString::number(answer.status), answer.text));
    };
    co_return co_await _backend.call(std::move(request));
}

QCoro::Task<SyncChangesPage> SyncServiceImpl::changes(std::optional<QString> after,
                                                      qint64 companyId, int limit) {
    QUrlQuery query;
    addQueryValue(query, QStringLiteral("company_id"), QString::number(companyId));
    // Without a cursor the parameter is left out, whereas the socket payload sends a null.
    if (after) addQueryValue(query, QStringLiteral("after"), *after);
    addQueryValue(query, QStringLiteral("limit"), QString::number(limit));
    const HttpResponse response =
        co_await authorized("GET", QStringLiteral("/sync/changes"), query, {},
                            QStringLiteral("Change feed failed"), false);
    co_return SyncChangesPage::fromJson(restBody(response));
}

QCoro::Task<QString> SyncServiceImpl::changesHead(qint64 companyId) {
    QUrlQuery query;
    addQueryValue(query, QStringLiteral("company_id"), QString::number(companyId));
    const HttpResponse response =
        co_await authorized("GET", QStringLiteral("/sync/changes/head"), query, {},
                            QStringLiteral("Change feed head failed"), false);
    // The body is a bare JSON text, which restBody returns as a string value; any other kind is
    // refused.
    const QJsonValue head = restBody(response);
    if (!head.isString()) throw AppException(QStringLiteral("Malformed feed head: not a text"));
    co_return head.toString();
}

QCoro::Task<QList<QJsonObject>> SyncServiceImpl::pull(qint64 afterId, qint64 companyId, int limit,
                                                      QString table) {
    QUrlQuery query;
    addQueryValue(query, QStringLiteral("table"), table);
    addQueryValue(query, QStringLiteral("company_id"), QString::number(companyId));
    addQueryValue(query, QStringLiteral("after_id"), QString::number(afterId));
    addQueryValue(query, QStringLiteral("limit"), QString::number(limit));
    const HttpResponse response =
        co_await authorized("GET", QStringLiteral("/sync/pull"), query, {},
                            QStringLiteral("Pull failed for %1").arg(table), false);
    // Returns the rows in the order of the answer; neither their ids nor their number is checked
    // against afterId and limit.
    co_return rowsOf(restBody(response));
}

QCoro::Task<QList<SyncPushResult>> SyncServiceImpl::push(qint64 companyId, QString deviceId,
                                                         std::optional<qint64> epoch,
                                                         SyncPushRows rows, QString table) {
    // Repeats the check in SocketSyncService, so a direct call with no rows makes no request
    // either.
    if (rows.records.isEmpty()) co_return QList<SyncPushResult>{};
    const QByteArray body = pushBodyText(companyId, deviceId, epoch, rows, table);
    const HttpResponse response =
        co_await authorized("POST", QStringLiteral("/sync/push"), QUrlQuery(), body,
                            QStringLiteral("Push failed for %1").arg(table), true);
    co_return SyncPushResult::listFromJson(restBody(response));
}

// With no ids it finishes without a request.
QCoro::Task<void> SyncServiceImpl::deleteRows(qint64 companyId, QString deviceId,
                                              std::optional<qint64> epoch, QList<qint64> ids,
                                              QString table) {
    if (ids.isEmpty()) co_return;
    const QByteArray body = QJsonDocument(deleteBody(companyId, deviceId, epoch, ids, table))
                                .toJson(QJsonDocument::Compact);
    // The response body is not parsed; a failure shows only as an exception from authorized.
    co_await authorized("POST", QStringLiteral("/sync/delete"), QUrlQuery(), body,
                        QStringLiteral("Delete failed for %1").arg(table), true);
}

}  // namespace kordavel
