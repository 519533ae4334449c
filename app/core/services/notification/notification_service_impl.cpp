#include "core/services/notification/notification_service_impl.h"

#include "core/locator/locator_imp.h"
#include "core/models/json/ordered_json.h"
#include "core/services/auth/auth_service.h"
#include "core/services/config/config.h"
#include "core/services/management/current_context/current_context_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrlQuery>

namespace kordavel {

NotificationServiceImpl::NotificationServiceImpl(std::function<std::optional<qint64>()> companyId)
    : _companyId(std::move(companyId)) {
    if (!_companyId)
        _companyId = []() -> std::optional<qint64> {
            if (!locator().isRegistered<CurrentContextService>()) return std::nullopt;
            return locator<CurrentContextService>().selectedCompanyId();
        };
}

bool NotificationServiceImpl::signedIn() const {
    return locator<AuthService>().isLoggedIn();
}

QCoro::Task<HttpResponse> NotificationServiceImpl::authorized(QByteArray method, QString path,
                                                              QByteArray body, QString failure) {
    const QString base = Config::backendServiceEndpoint();
    requireSecureAddress(QUrl(base), QString::fromUtf8("backendWeb"));
    HttpResponse response;
    for (int attempt = 0; attempt < 2; ++attempt) {
        const bool force = attempt == 1;
        HttpHeaders headers;
        headers.append({QByteArray("Content-Type"), QByteArray("application/json")});
        const std::optional<QString> token =
            co_await locator<AuthService>().freshAccessToken(force);
        if (token) headers.append({"Authorization", "Bearer " + token->toUtf8()});
        try {
            response = co_await _http.send(method, QUrl(base + path), headers, body);
        } catch (const HttpTransportException& error) {
            if (error.timedOut())
                throw AppException(failure + QString::fromUtf8(": ") + error.message());
            throw;
        }
        if (response.status != 401) break;
    }
    co_return response;
}

QCoro::Task<NotificationPage> NotificationServiceImpl::fetch(int page) {
    const std::optional<qint64> company = _companyId();
    if (!signedIn() || !company) co_return NotificationPage{};
    QUrlQuery query;
    query.addQueryItem(QString::fromUtf8("company_id"), QString::number(*company));
    query.addQueryItem(QString::fromUtf8("page"), QString::number(page));
    query.addQueryItem(QString::fromUtf8("page_size"), QString::number(kPageSize));
    query.addQueryItem(QString::fromUtf8("unread_only"), QString::fromUtf8("false"));
    const HttpResponse response = co_await authorized(
        "GET", QString::fromUtf8("/notifications?") + query.toString(QUrl::FullyEncoded), {},
        QString::fromUtf8("Notifications"));
    if (response.status != 200)
        throw AppException(QString::fromUtf8("Notifications (%1): %2")
                               .arg(response.status)
                               .arg(QString::fromUtf8(response.body)));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw AppException(QString::fromUtf8("Notifications: the answer is not a JSON object"));
    const QJsonObject body = document.object();
    const QJsonValue items = body.value(QString::fromUtf8("items"));
    if (!items.isArray())
        throw AppException(QString::fromUtf8("Notifications: \"items\" is not a list"));
    NotificationPage result;
    for (const QJsonValue& item : items.toArray()) {
        if (!item.isObject())
            throw AppException(QString::fromUtf8("Notifications: an item is not an object"));
        result.items.append(AppNotification::fromJson(item.toObject()));
    }
    result.total = body.value(QString::fromUtf8("total")).toInteger();
    result.unread = body.value(QString::fromUtf8("unread")).toInteger();
    co_return result;
}

QCoro::Task<void> NotificationServiceImpl::markRead(std::optional<QList<qint64>> ids) {
    const std::optional<qint64> company = _companyId();
    if (!signedIn() || !company) co_return;
    OrderedJson list;
    if (ids) {
        list = OrderedJson::array();
        for (qint64 id : *ids) list.append(id);
    }
    const OrderedJson body = OrderedJson::object(
        {{QString::fromUtf8("company_id"), *company}, {QString::fromUtf8("ids"), list}});
    const HttpResponse response =
        co_await authorized("POST", QString::fromUtf8("/notifications/read"), body.toJson(),
                            QString::fromUtf8("Mark read"));
    if (response.status != 200)
        throw AppException(QString::fromUtf8("Mark read (%1): %2")
                               .arg(response.status)
                               .arg(QString::fromUtf8(response.body)));
}

QCoro::Task<void> NotificationServiceImpl::onSignedIn() {
    co_return;
}

QCoro::Task<void> NotificationServiceImpl::onSignedOut() {
    if (!_deviceToken || !signedIn()) co_return;
    try {
        const OrderedJson body = OrderedJson::object({{QString::fromUtf8("token"), *_deviceToken},
                                                      {QString::fromUtf8("platform"), "windows"}});
        co_await authorized("POST", QString::fromUtf8("/notifications/devices/remove"),
                            body.toJson(), QString::fromUtf8("Device removal"));
    } catch (const std::exception& error) {
        Logger::error(error);
    }
    _deviceToken.reset();
}

}  // namespace kordavel
