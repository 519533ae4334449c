#pragma once

#include "core/errors/app_exception.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <memory>

namespace kordavel {

namespace network {
class HttpTransport;
}

using HttpHeaders = QList<QPair<QByteArray, QByteArray>>;

// A whole HTTP answer.
struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;
    // The body decoded with the charset the answer declares (UTF-8 when it declares none).
    QString text() const;
};

// No answer came: refused, reset, invalid address or no answer within the time-out.
class HttpTransportException : public AppException {
  public:
    HttpTransportException(QString message, bool timedOut)
        : AppException(std::move(message)), _timedOut(timedOut) {}
    bool timedOut() const { return _timedOut; }

  private:
    bool _timedOut;
};

// A bearer token would travel over a channel that is not encrypted.
class InsecureTransportException : public AppException {
  public:
    using AppException::AppException;
};

// Whether the host is this machine (127.0.0.0/8, ::1 or "localhost").
bool isLoopbackHost(const QString& host);
// https or wss, or plain http or ws to a loopback host.
bool isSecureChannel(const QUrl& url);
// Fails with InsecureTransportException unless the address is https (or wss), or plain http (ws)
// to a loopback host. `setting` names the configuration entry in the message.
void requireSecureAddress(const QUrl& url, const QString& setting);

// Fails with InsecureTransportException naming the first of backendWeb, its realtime socket base,
// oidcIssuer and velkarApi that would carry a bearer token over an unencrypted channel.
void requireSecureConfiguration();

// The application's HTTP client: every request carries a time-out and is read whole, up to a
// bound on the answer's length.
class HttpClient {
  public:
    static constexpr int kDefaultTimeoutMs = 30000;
    // The longest answer body read (16 MiB): a longer one fails the request unread.
    static constexpr qint64 kDefaultMaxAnswerBytes = qint64(16) * 1024 * 1024;

    explicit HttpClient(int timeoutMs = kDefaultTimeoutMs);
    // Requests still in flight are aborted: their callers resume with HttpTransportException.
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Sends the request and reads the whole answer. Throws HttpTransportException when no
    // answer comes, or one longer than maxAnswerBytes() (not read whole); never for a status. A
    // request carrying "Authorization" must go to a secure address (requireSecureAddress). A
    // positive `timeoutMs` replaces the client's time-out for this request.
    QCoro::Task<HttpResponse> send(QByteArray method, QUrl url, HttpHeaders headers = {},
                                   QByteArray body = {}, int timeoutMs = 0);

    int timeoutMs() const { return _timeoutMs; }
    void setTimeoutMs(int milliseconds);
    qint64 maxAnswerBytes() const { return _maxAnswerBytes; }
    void setMaxAnswerBytes(qint64 bytes) { _maxAnswerBytes = bytes; }
    // Made on first use, which loads the network library: a client may be built before the first
    // frame without mapping the network stack.
    network::HttpTransport& transport();

  private:
    std::unique_ptr<network::HttpTransport> _transport;
    int _timeoutMs;
    qint64 _maxAnswerBytes = kDefaultMaxAnswerBytes;
};

}  // namespace kordavel
