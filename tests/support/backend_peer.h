#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

namespace kordavel::test {

// One test account of the local back end's identity provider.
struct PeerAccount {
    QString login;
    QString password;
    QString subject;  // the "sub" claim
};

// A whole HTTP answer, read synchronously by the test helpers.
struct PeerReply {
    int status = 0;  // 0 when no answer came (connection refused, reset)
    QByteArray body;
    QList<QPair<QByteArray, QByteArray>> headers;
    QString error;  // transport error text, empty when an answer came

    QByteArray header(const QByteArray& name) const;
    QJsonValue json() const;  // undefined when the body is not JSON
};

// The local back end (tests/peers/backend) run as a child process on 127.0.0.1 and a free port:
// the identity provider under issuer(), the REST paths under baseUrl(), the test control paths
// under baseUrl() + "/__control". Stopped when the object goes away.
class BackendPeer {
  public:
    static PeerAccount alice();  // owner of company 1
    static PeerAccount bob();    // member of company 1 with role 1 "Cashier"
    static PeerAccount carol();  // no company, no "name" claim
    static QString clientId() { return QStringLiteral("kordavel-app"); }

    // Extra command-line options of the peer, e.g. {"--access-token-ttl", "2"}.
    explicit BackendPeer(QStringList arguments = {});
    ~BackendPeer();
    BackendPeer(const BackendPeer&) = delete;
    BackendPeer& operator=(const BackendPeer&) = delete;

    // Starts the peer and waits for its port line; false with errorText() when it did not come up.
    bool start();
    void stop();
    // Starts the peer again (stopping it first) on the port it had (the devices keep its address);
    // with
    // {"--data-file", path} among the arguments it comes back with its data, keys and tokens.
    bool restart();
    bool isRunning() const;
    QString errorText() const { return _error; }
    QByteArray standardError();  // what the peer wrote to its error output so far

    quint16 port() const { return _port; }
    QUrl baseUrl() const;  // the back end's base ("backendWeb"), no trailing slash
    QUrl issuer() const;   // the identity provider's issuer ("oidcIssuer")
    QUrl url(const QString& pathAndQuery) const;  // baseUrl() + path

    // Plain synchronous HTTP against any address, for set-up and checks in tests.
    PeerReply request(const QByteArray& verb, const QUrl& url, const QByteArray& body = {},
                      const QList<QPair<QByteArray, QByteArray>>& headers = {});

    // Control paths: failure switches, the request log and the in-memory data.
    // A failure switch, e.g. {"path": "/companies", "status": 401} or
    // {"method": "DELETE", "path": "/companies/1/roles/1", "status": 409,
    //  "json": {"message": "ROLE_IN_USE"}}; see the peer's README for every member.
    bool addFailure(const QJsonObject& failure);
    bool clearFailures();
    QJsonArray requests();  // every request received, oldest first
    bool clearRequests();
    QJsonObject state();
    bool setState(const QJsonObject& state);
    bool addNotification(const QJsonObject& notification);

  private:
    bool startOn(quint16 port);
    bool control(const QByteArray& verb, const QString& path, const QJsonValue& body,
                 QJsonValue* answer = nullptr);

    QStringList _arguments;
    QProcess _process;
    QNetworkAccessManager _network;
    quint16 _port = 0;
    quint16 _lastPort = 0;
    QString _error;
    QByteArray _stderr;
};

// Stand-in for the system browser: opens an authorization or end-session address of the peer's
// provider, signs in on its login form with the given account, submits its other forms (the
// sign-out confirmation) and follows redirects until one leaves the peer (the loopback redirect
// of the application). Keeps its cookies between calls, as a browser keeps its session.
class PeerBrowser {
  public:
    struct Outcome {
        QUrl redirect;   // the address outside the peer that the provider sent the browser to
        int status = 0;  // status of the last page when no such redirect came
        QString page;    // that page's text (e.g. the login form after a refused password)
        bool redirected() const { return redirect.isValid(); }
    };

    // The peer may be started later; it must outlive the browser.
    explicit PeerBrowser(const BackendPeer& peer);
    // Pages still loading are abandoned: their open() ends, as a closed browser's would.
    ~PeerBrowser();
    PeerBrowser(const PeerBrowser&) = delete;
    PeerBrowser& operator=(const PeerBrowser&) = delete;

    void setAccount(const PeerAccount& account) { _account = account; }
    // Cancels on the login form (as a user closing the sign-in does): the provider then redirects
    // with "error=access_denied".
    void setCancelAtLogin(bool cancel) { _cancel = cancel; }
    // Whether the final redirect is fetched (so that the application's loopback server receives
    // it).
    void setDeliverRedirect(bool deliver) { _deliver = deliver; }
    void clearCookies();

    QCoro::Task<Outcome> open(QUrl address);

  private:
    QCoro::Task<QNetworkReply*> send(const QByteArray& verb, const QUrl& url,
                                     const QByteArray& form);

    const BackendPeer& _peer;
    PeerAccount _account;
    bool _deliver = true;
    bool _cancel = false;
    bool _closing = false;
    QList<QNetworkReply*> _loading;
    QNetworkAccessManager _network;
};

}  // namespace kordavel::test
