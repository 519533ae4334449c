/*
 * Reads the selected company's notifications from the back end, marks them read and removes the
 * device token at sign-out. Requests pass through send, which sets the expected status and turns
 * failures into an AppException with a readable label. fetch and markRead do nothing without a
 * session and a selected company. Sign-in and sign-out arrive over the bus and start detached
 * work, while the device token is the one piece of state that work changes.
 */
#include "core/services/notification/notification_service_impl.h"

#include "core/helpers/async/detached.h"
#include "core/models/json/ordered_json.h"
#include "core/services/api/backend_client.h"
#include "core/services/api/token_source.h"
#include "core/services/bus_service/events/signed_in_event.h"
#include "core/services/bus_service/events/signed_out_event.h"
#include "core/services/management/current_context/company_selection.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringDecoder>
#include <QUrlQuery>

namespace kordavel {

NotificationServiceImpl::NotificationServiceImpl(BackendClient& backend, CompanySelection& company,
                                                 BusService& bus)
    : _backend(backend), _company(company) {
    // The service lives for the process: the work it starts on its own runs to its end.
    _signedIn = bus.on<SignedInEvent>([this](const SignedInEvent&) {
        startDetached([this] { return onSignedIn(); }, QStringLiteral("Notifications sign-in"));
    });
    // The access token is copied out of the event, because the detached work may run on after the
    // event is gone and the session's own token may no longer serve.
    _signedOut = bus.on<SignedOutEvent>([this](const SignedOutEvent& event) {
        startDetached([this, bearer = event.accessToken()] { return removeDevice(bearer); },
                      QStringLiteral("Device removal"));
    });
}

bool NotificationServiceImpl::signedIn() const {
    return _backend.tokens().isLoggedIn();
}

// Overwrites the handlers and success status of the request, so callers set only method, path,
// body and bearer. The label opens each error text: a 500 while marking gives "Mark read (500): "
// and the answer's text.
QCoro::Task<HttpResponse> NotificationServiceImpl::send(BackendRequest request, QString failure) {
    request.onTimeout = [failure](const HttpTransportException& error) {
        throw AppException(failure + QString::fromUtf8(": ") + error.message());
    };
    request.success = 200;
    // The three values are filled in by one call, so a percent sign in the answer's text is not
    // taken for a placeholder.
    request.onFailure = [failure](const BackendError& answer) {
        throw AppException(QString::fromUtf8("%1 (%2): %3")
                               .arg(failure, QString::number(answer.status), answer.text));
    };
    co_return co_await _backend.call(std::move(request));
}

QCoro::Task<NotificationPage> NotificationServiceImpl::fetch(int page) {
    const std::optional<qint64> company = _company.selectedCompanyId();
    // The empty page is returned without a request, so a caller cannot tell this case from a
    // company that has no notifications.
    if (!signedIn() || !company) co_return NotificationPage{};
    QUrlQuery query;
    query.addQueryItem(QString::fromUtf8("company_id"), QString::number(*company));
    query.addQueryItem(QString::fromUtf8("page"), QString::number(page));
    query.addQueryItem(QString::fromUtf8("page_size"), QString::number(kPageSize));
    query.addQueryItem(QString::fromUtf8("unread_only"), QString::fromUtf8("false"));
    BackendRequest request{
        .method = "GET",
        .path = QString::fromUtf8("/notifications?") + query.toString(QUrl::FullyEncoded)};
    const HttpResponse response =
        co_await send(std::move(request), QString::fromUtf8("Notifications"));
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(response.body, &error);
    // A body that does not parse, or whose top level is a list or a plain value, is an error
    // rather than an empty page.
    if (error.error != QJsonParseError::NoError || !document.isObject())
        throw AppException(QString::fromUtf8("Notifications: the answer is not a JSON object"));
    const QJsonObject body = document.object();
    const QJsonValue items = body.value(QString::fromUtf8("items"));
    if (!items.isArray())
        throw AppException(QString::fromUtf8("Notifications: \"items\" is not a list"));
    NotificationPage result;
    // One malformed item fails the whole page; nothing is skipped silently.
    for (const QJsonValue& item : items.toArray()) {
        if (!item.isObject())
            throw AppException(QString::fromUtf8("Notifications: an item is not an object"));
        result.items.append(AppNotification::fromJson(item.toObject()));
    }
    // A missing or non-numeric count reads as 0 and, unlike a missing list, raises no error.
    result.total = body.value(QString::fromUtf8("total")).toInteger();
    result.unread = body.value(QString::fromUtf8("unread")).toInteger();
    co_return result;
}

QCoro::Task<void> NotificationServiceImpl::markRead(std::optional<QList<qint64>> ids) {
    const std::optional<qint64> company = _company.selectedCompanyId();
    if (!signedIn() || !company) co_return;
    // The array is built whenever a list was given, even an empty one. Without a list the value
    // stays as constructed.
    OrderedJson list;
    if (ids) {
        list = OrderedJson::array();
        for (qint64 id : *ids) list.append(id);
    }
    const OrderedJson body = OrderedJson::object(
        {{QString::fromUtf8("company_id"), *company}, {QString::fromUtf8("ids"), list}});
    BackendRequest request{
        .method = "POST", .path = QString::fromUtf8("/notifications/read"), .body = body.toJson()};
    co_await send(std::move(request), QString::fromUtf8("Mark read"));
}

// Completes at once; sign-in needs no request.
QCoro::Task<void> NotificationServiceImpl::onSignedIn() {
    co_return;
}

QCoro::Task<void> NotificationServiceImpl::onSignedOut() {
    // Without a bearer the session's own token is used, so this must run while the session is
    // still signed in; afterwards removeDevice returns without a request.
    co_await removeDevice(std::nullopt);
}

QCoro::Task<void> NotificationServiceImpl::removeDevice(std::optional<QString> bearer) {
    // A given bearer takes the place of a live session, which is how the removal can still go out
    // after sign-out.
    if (!_deviceToken || (!bearer && !signedIn())) co_return;
    try {
        const OrderedJson body = OrderedJson::object({{QString::fromUtf8("token"), *_deviceToken},
                                                      {QString::fromUtf8("platform"), "windows"}});
        BackendRequest request{.method = "POST",
                               .path = QString::fromUtf8("/notifications/devices/remove"),
                               .body = body.toJson(),
                               .bearer = bearer};
        co_await send(std::move(request), QString::fromUtf8("Device removal"));
    } catch (const std::exception& error) {
        // A failure is logged and goes no further, so sign-out does not fail over it.
        Logger::error(error);
    }
    // Reached after success and failure alike: the token is forgotten locally even when the back
    // end could not be told.
    _deviceToken.reset();
}

}  // namespace kordavel
