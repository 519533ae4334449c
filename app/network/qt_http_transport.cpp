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
                                               QByteArray body, int timeoutMs,
                                               qint64 maxBodyBytes) {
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
    // The body is taken as it comes, the reply holding at most a chunk ahead (Qt reads the socket
    // on a thread of its own): an answer longer than the bound is stopped as soon as its declared
    // length, or what came in, says so, and is never held whole.
    constexpr qint64 kChunk = 256 * 1024;
    reply->setReadBufferSize(kChunk);
    const auto tooLarge = std::make_shared<bool>(false);
    const auto received = std::make_shared<QByteArray>();
    const auto refuse = [reply, tooLarge, received] {
        *tooLarge = true;
        received->clear();
        reply->abort();
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBodyBytes, refuse] {
        bool declared = false;
        const qint64 length =
            reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&declared);
        if (declared && length > maxBodyBytes) refuse();
    });
    QObject::connect(reply, &QNetworkReply::readyRead, reply,
                     [reply, maxBodyBytes, tooLarge, received, refuse] {
                         if (*tooLarge) return;
                         received->append(reply->readAll());
                         if (received->size() > maxBodyBytes) refuse();
                     });
    co_await reply;
    HttpOutcome outcome;
    if (*tooLarge) {
        outcome.tooLarge = true;
        outcome.error = QStringLiteral("The answer is longer than %1 bytes").arg(maxBodyBytes);
        co_return outcome;
    }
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
    received->append(reply->readAll());
    if (received->size() > maxBodyBytes) {
        outcome.tooLarge = true;
        outcome.error = QStringLiteral("The answer is longer than %1 bytes").arg(maxBodyBytes);
        co_return outcome;
    }
    outcome.body = std::move(*received);
    co_return outcome;
}

}  // namespace kordavel::network
