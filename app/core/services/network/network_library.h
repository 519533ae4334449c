#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>
#include <QVariantMap>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kordavel {

class ConnectivitySource;

// What the application does on the network goes through "data/app_network.so", loaded on first
// use: Qt's network stack (with its TLS, Kerberos and proxy libraries) is then mapped after the
// first frame instead of before it. Everything the two sides share is declared here, inline,
// so that the network library needs no symbol of the application's.
namespace network {

// Raised with every change of these declarations: a library of another build is refused.
inline constexpr int kInterfaceVersion = 3;

// The largest WebSocket message (and frame) read whole: the same bound as a REST answer's.
inline constexpr qint64 kMaxWebSocketMessageBytes = qint64(16) * 1024 * 1024;

using Headers = QList<QPair<QByteArray, QByteArray>>;

// One HTTP exchange: an answer with its status, or why none came.
struct HttpOutcome {
    bool answered = false;
    int status = 0;
    Headers headers;
    QByteArray body;
    // Without an answer: whether the time-out ended it, the client closing, an answer longer
    // than the bound the request set (stopped as soon as it was known), or else the error.
    bool timedOut = false;
    bool abandoned = false;
    bool tooLarge = false;
    QString error;
};

class HttpTransport {
  public:
    // Requests still in flight are aborted: they finish unanswered, abandoned.
    virtual ~HttpTransport() = default;
    // Also applies to the requests others send through this transport (the sign-in's).
    virtual void setTimeoutMs(int milliseconds) = 0;
    // Redirections are not followed; the whole answer is read, unless its body is longer than
    // `maxBodyBytes`: the exchange is then aborted as soon as its declared length or what came
    // in tells, and it finishes unanswered, `tooLarge`.
    virtual QCoro::Task<HttpOutcome> send(QByteArray method, QUrl url, Headers headers,
                                          QByteArray body, int timeoutMs, qint64 maxBodyBytes) = 0;
};

// One WebSocket connection. The callbacks run on the thread that made it.
class WebSocketTransport {
  public:
    std::function<void(const QString& text)> onText;
    std::function<void()> onDisconnected;
    std::function<void()> onError;

    // Aborts the connection without a closing handshake.
    virtual ~WebSocketTransport() = default;
    virtual void open(const QUrl& url) = 0;
    virtual void sendText(const QString& text) = 0;
    virtual bool isUnconnected() const = 0;
    // Whether the last failure was the peer closing the connection (or an unknown one). A
    // message or frame longer than kMaxWebSocketMessageBytes is not read: the connection closes,
    // not closed by the peer, and errorText() says why.
    virtual bool closedByPeer() const = 0;
    virtual QString errorText() const = 0;
    // Ends the connection, with a closing handshake when it is open so that what was queued
    // still goes out, and deletes the transport once done. The callbacks are not called again.
    virtual void closeAndDiscard() = 0;
};

// The browser sign-in: the authorization-code flow answered on a one-shot loopback listener.
struct AuthorizationRequest {
    QUrl authorization;
    QUrl token;
    QString clientId;
    QString scopes;
    QString state;
    QString listenHost;
    quint16 listenPort = 0;
    QString callbackText;
    QList<QPair<QString, QString>> authorizationParameters;
    QList<QPair<QString, QString>> tokenParameters;
    int timeoutMs = 0;
    std::function<void(const QUrl&)> openBrowser;
};

struct AuthorizationOutcome {
    enum class Kind {
        Granted,
        Abandoned,       // denied in the browser, or no answer within the time-out
        NotListening,    // the loopback address could not be opened
        Refused,         // the provider answered an error: `error`
        ExchangeFailed,  // the code exchange failed: its status (0 without an answer) and body
    };
    Kind kind = Kind::Abandoned;
    QString error;
    int exchangeStatus = 0;
    QByteArray exchangeBody;
    QString token;
    QString refreshToken;
    QVariantMap extraTokens;
    QDateTime expiresAt;
};

// A page that comes back to this machine once (the end of a session in the browser).
struct LoopbackCallbackRequest {
    QString listenHost;
    quint16 listenPort = 0;
    QString callbackText;
    int timeoutMs = 0;
    // Called with the listener's own address once it listens: opens the page that returns to it.
    std::function<void(const QString& callback)> listening;
};

struct LoopbackCallbackOutcome {
    bool listened = false;
    bool called = false;  // false when the time-out ended the wait
    QVariantMap values;
};

class NetworkLibrary {
  public:
    virtual std::unique_ptr<HttpTransport> http(int timeoutMs) = 0;
    virtual std::unique_ptr<WebSocketTransport> webSocket() = 0;
    // The flow's requests go through `http` (its time-out, and its abort when it goes).
    virtual QCoro::Task<AuthorizationOutcome> authorize(HttpTransport& http,
                                                        AuthorizationRequest request) = 0;
    virtual QCoro::Task<LoopbackCallbackOutcome> awaitLoopbackCallback(
        LoopbackCallbackRequest request) = 0;
    // The system's connection reports and the application's return to the foreground.
    virtual std::unique_ptr<ConnectivitySource> systemConnectivity() = 0;

  protected:
    ~NetworkLibrary() = default;
};

// The library's C entry point; answers nothing for another interface version.
using EntryPoint = NetworkLibrary* (*)(int interfaceVersion);
inline constexpr const char* kEntryPointName = "kordavel_network_library";

// Loads the library on first use (from beside the application library), once. Throws an
// AppException naming the file when it cannot be loaded.
NetworkLibrary& library();
// A program that links the network objects itself (a build that links the application
// statically) hands them here before first use.
void useBuiltIn(EntryPoint entry);

}  // namespace network
}  // namespace kordavel
