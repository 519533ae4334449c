/*
 * Sends HTTP requests through a transport and holds the rule on which addresses may be used.
 * `send` checks the address and refuses an Authorization header on an unencrypted channel, then
 * turns the transport's outcome into a response or an exception; an answer is returned whatever
 * its status. The rule is layered: isLoopbackHost judges the host, isSecureChannel adds the
 * scheme, and requireSecureAddress throws on a refusal, for settings as well as for calls.
 */
#include "core/services/api/http_client.h"

#include "core/services/config/config.h"
#include "core/services/network/network_library.h"

#include <QStringDecoder>

#include <algorithm>

#if defined(_WIN32)
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#endif

namespace kordavel {

// The first match wins, and a missing header looks the same as an empty one.
QByteArray HttpResponse::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    return {};
}

QString HttpResponse::text() const {
    QByteArray charset = "utf-8";
    for (QByteArray part : header("Content-Type").split(';')) {
        part = part.trimmed();
        // The value starts after the 8 characters of "charset="; its quotes go later, so
        // charset="utf-8" gives utf-8.
        if (part.toLower().startsWith("charset=")) charset = part.mid(8).trimmed();
    }
    charset.replace('"', "");
    QStringDecoder decoder(charset.constData());
    // A charset name the decoder does not know falls back to UTF-8 instead of failing.
    if (!decoder.isValid()) decoder = QStringDecoder(QStringDecoder::Utf8);
    return decoder.decode(body);
}

bool isLoopbackHost(const QString& host) {
    // No name is looked up: apart from "localhost", a host must be a literal address to pass.
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    // The system's strict parsers: an address written any other way is not this machine's.
    QString bare = host;
    // inet_pton takes no brackets, so "[::1]" is tried as "::1".
    if (bare.startsWith(u'[') && bare.endsWith(u']')) bare = bare.mid(1, bare.size() - 2);
    const QByteArray text = bare.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (reinterpret_cast<const unsigned char*>(&v4)[0]) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) != 1) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(&v6);
    static constexpr unsigned char loopback[16] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    static constexpr unsigned char mapped[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::equal(bytes, bytes + 16, loopback)) return true;
    // An IPv4 loopback address written as IPv6 (::ffff:127.0.0.1).
    return std::equal(bytes, bytes + 12, mapped) && bytes[12] == 127;
}

bool isSecureChannel(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == u"https" || scheme == u"wss") return true;
    return (scheme == u"http" || scheme == u"ws") && isLoopbackHost(url.host());
}

// The message leaves out the user info and query, which can carry credentials.
void requireSecureAddress(const QUrl& url, const QString& setting) {
    if (isSecureChannel(url)) return;
    throw InsecureTransportException(
        QStringLiteral("The setting %1 must be an https address (plain http only for this "
                       "machine's loopback address): \"%2\"")
            .arg(setting, url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
}

void requireSecureConfiguration() {
    // An unset back end is skipped, while the two addresses after this block are checked on every
    // call.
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

HttpClient::HttpClient(int timeoutMs) : _timeoutMs(timeoutMs > 0 ? timeoutMs : kDefaultTimeoutMs) {}

// The transport aborts what is still in flight: the waiting callers resume with a failure.
HttpClient::~HttpClient() = default;

// Kept for a transport that is yet to be made and passed on to one that already exists.
void HttpClient::setTimeoutMs(int milliseconds) {
    _timeoutMs = milliseconds;
    if (_transport) _transport->setTimeoutMs(_timeoutMs);
}

// Made on first use and then kept. When making it throws, `_transport` stays empty, so the next
// request tries again.
network::HttpTransport& HttpClient::transport() {
    if (!_transport) {
        try {
            _transport = network::library().http(_timeoutMs);
        } catch (const AppException& error) {
            // Callers sort failures by kind: without its library no request can be answered.
            throw HttpTransportException(error.message(), false);
        }
    }
    return *_transport;
}

QCoro::Task<HttpResponse> HttpClient::send(QByteArray method, QUrl url, HttpHeaders headers,
                                           QByteArray body, int requestTimeoutMs) {
    // A relative or hostless address fails here, before a transport is made for it.
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        throw HttpTransportException(
            QStringLiteral("Invalid address: \"%1\"").arg(url.toString(QUrl::RemoveQuery)), false);
    // The header name is matched in any case, so "authorization" is held to the same rule.
    // Requests without the header are not restricted by this check.
    for (const auto& header : headers)
        if (header.first.compare("Authorization", Qt::CaseInsensitive) == 0)
            if (!isSecureChannel(url))
                throw InsecureTransportException(
                    QStringLiteral("An access token is sent over https only (plain http only to "
                                   "this machine): \"%1\"")
                        .arg(url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery)));
    // Read before the suspension: the client may be gone when the answer comes back.
    const int timeoutMs = requestTimeoutMs > 0 ? requestTimeoutMs : _timeoutMs;
    // Built now because `url` is moved into the call below; the error texts still need it
    // afterwards, without query or user info.
    const QString address = url.toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    const qint64 maxAnswerBytes = _maxAnswerBytes;
    network::HttpOutcome outcome =
        co_await transport().send(std::move(method), std::move(url), std::move(headers),
                                  std::move(body), timeoutMs, maxAnswerBytes);
    // The order picks the most specific reason first. Only the last throw can mark the failure as
    // timed out, the mark BackendClient tests before it calls onTimeout; a limit of 1500 ms is
    // reported as 1.5 s.
    if (!outcome.answered) {
        if (outcome.tooLarge)
            throw HttpTransportException(
                QStringLiteral("The answer from %1 is longer than %2 bytes: it was not read")
                    .arg(address)
                    .arg(maxAnswerBytes),
                false);
        if (outcome.abandoned)
            throw HttpTransportException(
                QStringLiteral("The request to %1 was abandoned: the client closed").arg(address),
                false);
        throw HttpTransportException(outcome.timedOut
                                         ? QStringLiteral("No answer from %1 within %2 s")
                                               .arg(address)
                                               .arg(timeoutMs / 1000.0)
                                         : outcome.error,
                                     outcome.timedOut);
    }
    HttpResponse response;
    response.status = outcome.status;
    response.headers = std::move(outcome.headers);
    response.body = std::move(outcome.body);
    co_return response;
}

}  // namespace kordavel
