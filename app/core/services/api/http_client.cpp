#include "core/services/api/http_client.h"

#include "core/services/config/config.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>

#include <QCoro/QCoroNetworkReply>

namespace kordavel {

QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

QString HttpResponse::text() const {
    QByteArray charset = "utf-8";
    for (QByteArray part : header("Content-Type").split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("charset=")) charset = part.mid(8).trimmed();
    }
    charset.replace('"', "");
    QStringDecoder decoder(charset.constData());
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool isSecureChannel(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"wss") return true;
    return (scheme == u"http" || scheme == u"ws") && isLoopbackHost(url.host());
}

void requireSecureAddress(const QUrl& url, const QString& setting) {
    if (isSecureChannel(url)) return;
    throw InsecureTransportException(
        QStringLiteral("The setting %1 must be an https address (plain http only for this "
                       "machine's loopback address): \"%2\"")
            .arg(setting, url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
}

void requireSecureConfiguration() {
    if (const std::optional<QString> backend = Config::backendWeb()) {
        const QUrl base(*backend);
        requireSecureAddress(base, QStringLiteral("backendWeb"));
        // The realtime channel shares the back end's base: https becomes wss, http ws.
        QUrl socket = base;
        socket.setScheme(base.scheme().toLower() == u"https" ? QStringLiteral("wss")
                                                             : QStringLiteral("ws"));
        requireSecureAddress(socket, QStringLiteral("backendWeb (realtime channel)"));
    }
    requireSecureAddress(QUrl(Config::oidcIssuer()), QStringLiteral("oidcIssuer"));
    requireSecureAddress(QUrl(Config::velkarApi()), QStringLiteral("velkarApi"));
}

HttpClient::HttpClient(int timeoutMs)
    : _network(std::make_unique<QNetworkAccessManager>()),
      _timeoutMs(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs) {
    // Requests made by others through this manager (the sign-in flow's) get it as well.
    _network->setTransferTimeout(_timeoutMs);
}

void HttpClient::setTimeoutMs(int milliseconds) {
    _timeoutMs = milliseconds;
    _network->setTransferTimeout(_timeoutMs);
}

HttpClient::~HttpClient() {
    // A reply deleted with its manager would never finish: its waiting coroutine would stay
    // suspended for ever. Aborting finishes it now, with a failure.
    *_closed = true;
    for (QNetworkReply* reply : _network->findChildren<QNetworkReply*>())
        if (reply->isRunning()) reply->abort();
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, HttpHeaders headers,
                                           QByteArray body, int requestTimeoutMs) {
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw HttpTransportException(
            QStringLiteral("Invalid address: \"%1\"").arg(url.toString(QUrl::RemoveQuery)), false);
    for (const auto& header : headers)
        if (header.first.compare("Authorization", Qt::CaseInsensitive) == 0)
            if (!isSecureChannel(url))
                throw InsecureTransportException(
                    QStringLiteral("An access token is sent over https only (plain http only to "
                                   "this machine): \"%1\"")
                        .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    QNetworkRequest request(url);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    // Read before the suspension: the client may be gone when the reply comes back.
    const int timeoutMs = requestTimeoutMs > 0 ? requestTimeoutMs : _timeoutMs;
    request.setTransferTimeout(timeoutMs);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply =
        body.isEmpty() && method != "POST" && method != "PATCH" && method != "PUT"
            ? _network->sendCustomRequest(request, method)
            : _network->sendCustomRequest(request, method, body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    const std::shared_ptr<bool> closed = _closed;
    co_await reply;
    const bool closing = *closed;
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        const QString address = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
        if (closing)
            throw HttpTransportException(
                QStringLiteral("The request to %1 was abandoned: the client closed").arg(address),
                false);
        const bool timedOut = reply->error() == QNetworkReply::OperationCanceledError ||
                              reply->error() == QNetworkReply::TimeoutError;
        throw HttpTransportException(timedOut ? QStringLiteral("No answer from %1 within %2 s")
                                                    .arg(address)
                                                    .arg(timeoutMs / 1000.0)
                                              : reply->errorString(),
                                     timedOut);
    }
    HttpResponse response;
    response.status = status.toInt();
    for (const auto& pair : reply->rawHeaderPairs()) response.headers.append(pair);
    response.body = reply->readAll();
    co_return response;
}

}  // namespace kordavel
