#include "network/qt_http_transport.h"

#include <QNetworkReply>
#include <QNetworkRequest>

#include <QCoro/QCoroNetworkReply>

namespace kordavel::network {

QtHttpTransport::QtHttpTransport(int timeoutMs) {
    // Requests made by others through this manager (the sign-in flow's) get it as well.
    _manager.setTransferTimeout(timeoutMs);
}

QtHttpTransport::~QtHttpTransport() {
    // A reply deleted with its manager would never finish: its waiting coroutine would stay
    // suspended for ever. Aborting finishes it now, unanswered.
    *_closed = true;
    for (QNetworkReply* reply : _manager.findChildren<QNetworkReply*>())
        if (reply->isRunning()) reply->abort();
}

void QtHttpTransport::setTimeoutMs(int milliseconds) {
    _manager.setTransferTimeout(milliseconds);
}

QCoro::Task<HttpOutcome> QtHttpTransport::send(QByteArray method, QUrl url, Headers headers,
                                               QByteArray body, int timeoutMs) {
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply =
        body.isEmpty() && method != "POST" && method != "PATCH" && method != "PUT"
            ? _manager.sendCustomRequest(request, method)
            : _manager.sendCustomRequest(request, method, body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    // The transport may be gone when the reply comes back.
    const std::shared_ptr<bool> closed = _closed;
    co_await reply;
    HttpOutcome outcome;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        outcome.abandoned = *closed;
        outcome.timedOut =
            !outcome.abandoned && (reply->error() == QNetworkReply::OperationCanceledError ||
                                   reply->error() == QNetworkReply::TimeoutError);
        outcome.error = reply->errorString();
        co_return outcome;
    }
    outcome.answered = true;
    outcome.status = status.toInt();
    for (const auto& pair : reply->rawHeaderPairs()) outcome.headers.append(pair);
    outcome.body = reply->readAll();
    co_return outcome;
}

}  // namespace kordavel::network
