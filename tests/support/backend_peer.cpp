/*
 * Runs a Node.js back end as a child process for tests, and plays the browser that signs in
 * against it. A start succeeds once the process has printed its port; the addresses are built from
 * that port, so they are of use only until the stop. Plain and control requests block in a local
 * event loop, and a control request that fails leaves its reason as the error text. The browser
 * works in coroutines instead: it follows redirects and submits the provider's forms until it is
 * sent to an address outside the peer or meets a page it cannot pass.
 */
#include "tests/support/backend_peer.h"

#include "tests/support/test_paths.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QNetworkCookieJar>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcessEnvironment>
#include <QRegularExpression>

#include <QCoro/QCoroNetworkReply>

#include <memory>
#include <optional>

namespace kordavel::test {

namespace {

// Applies twice in a start, once to the launch of the process and once to the wait for its port,
// so a failing start can last close to a minute.
constexpr int kStartTimeoutMs = 30000;
// Given to each of the three ways of stopping in turn, so a stop can take about nine seconds at
// worst.
constexpr int kStopTimeoutMs = 3000;
constexpr int kRequestTimeoutMs = 30000;
// One step is one request, be it a redirect followed or a form sent. The limit ends a sign-in that
// would go round for ever.
constexpr int kBrowserSteps = 20;

QString peerFolder() {
    return sourceDir() + QStringLiteral("/tests/peers/backend");
}

// The machine's Node.js, or the one named by KORDAVEL_NODE.
QString nodeProgram() {
    const QString chosen = qEnvironmentVariable("KORDAVEL_NODE");
    return chosen.isEmpty() ? QStringLiteral("node") : chosen;
}

// The ampersand must come last: "&amp;lt;" then gives "&lt;", as it should, while replacing it
// first would go on to make "<" of it.
QString htmlUnescaped(QString text) {
    text.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    text.replace(QStringLiteral("&#39;"), QStringLiteral("'"));
    text.replace(QStringLiteral("&lt;"), QStringLiteral("<"));
    text.replace(QStringLiteral("&gt;"), QStringLiteral(">"));
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return text;
}

// Reads a double-quoted attribute out of a single tag. The name goes into the pattern unescaped,
// so it must hold no special characters. A missing attribute gives an empty string, just as an
// empty one does to a caller that tests isEmpty().
QString attribute(const QString& tag, const QString& name) {
    const QRegularExpression pattern(QStringLiteral("\\b%1\\s*=\\s*\"([^\"]*)\"").arg(name));
    const auto match = pattern.match(tag);
    return match.hasMatch() ? htmlUnescaped(match.captured(1)) : QString();
}

// The one form of a provider page: its action and the fields a browser would submit.
struct PageForm {
    QString action;
    // A list rather than a map, so the page's order and any repeated names are kept.
    QList<QPair<QString, QString>> fields;
    bool isLogin = false;
    QString cancel;  // the login page's cancel link
};

// Reads the page with patterns, not a parser. The action comes from the first form tag, but the
// fields are gathered from the whole page, which is right only while a page has one form. No form
// at all gives nullopt.
std::optional<PageForm> formOf(const QString& html) {
    static const QRegularExpression formTag(QStringLiteral("<form\\b[^>]*>"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression fieldTag(QStringLiteral("<(?:input|button)\\b[^>]*>"),
                                             QRegularExpression::CaseInsensitiveOption);
    const auto form = formTag.match(html);
    if (!form.hasMatch()) return std::nullopt;
    PageForm result;
    result.action = attribute(form.captured(0), QStringLiteral("action"));
    static const QRegularExpression cancelTag(QStringLiteral("<a\\b[^>]*\\bid=\"abort\"[^>]*>"));
    const auto cancel = cancelTag.match(html);
    if (cancel.hasMatch()) result.cancel = attribute(cancel.captured(0), QStringLiteral("href"));
    auto fields = fieldTag.globalMatch(html);
    while (fields.hasNext()) {
        const QString tag = fields.next().captured(0);
        const QString name = attribute(tag, QStringLiteral("name"));
        // A browser does not submit a field without a name.
        if (name.isEmpty()) continue;
        if (name == QLatin1String("login")) result.isLogin = true;
        result.fields.append({name, attribute(tag, QStringLiteral("value"))});
    }
    return result;
}

// Redirects are left to the caller: the browser must see each address to know when it leaves the
// peer, and a test can check a 3xx reply itself. The timeout keeps a silent peer from blocking a
// request for ever.
void prepare(QNetworkRequest& request) {
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    request.setTransferTimeout(kRequestTimeoutMs);
}

}  // namespace

// HTTP header names ignore case. Of several headers with one name the first is given, and an
// absent one gives an empty value.
QByteArray PeerReply::header(const QByteArray& name) const {
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0) return value;
    }
    return {};
}

// An empty or malformed body gives Undefined, not Null, so a failed reading cannot be taken for a
// JSON null.
QJsonValue PeerReply::json() const {
    QJsonParseError error;
    const auto document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) return QJsonValue(QJsonValue::Undefined);
    if (document.isArray()) return document.array();
    if (document.isObject()) return document.object();
    return QJsonValue(QJsonValue::Undefined);
}

PeerAccount BackendPeer::alice() {
    return {QStringLiteral("alice"), QStringLiteral("alice-password"),
            QStringLiteral("user-alice")};
}

PeerAccount BackendPeer::bob() {
    return {QStringLiteral("bob"), QStringLiteral("bob-password"), QStringLiteral("user-bob")};
}

PeerAccount BackendPeer::carol() {
    return {QStringLiteral("carol"), QStringLiteral("carol-password"),
            QStringLiteral("user-carol")};
}

BackendPeer::BackendPeer(QStringList arguments) : _arguments(std::move(arguments)) {}

BackendPeer::~BackendPeer() {
    stop();
}

bool BackendPeer::start() {
    // Port 0 leaves the choice to the peer; the one it took is read from its output.
    return startOn(0);
}

// Comes back on the port of the last run, so that addresses already handed to clients still lead
// to the peer.
bool BackendPeer::restart() {
    stop();
    return startOn(_lastPort);
}

bool BackendPeer::startOn(quint16 port) {
    // Must come before the clearing, because stop() adds what the old process left on its standard
    // error.
    stop();
    _error.clear();
    _stderr.clear();
    const QString script = peerFolder() + QStringLiteral("/server.js");
    // Checked first so that a missing installation is named as such, instead of showing up as a
    // script that dies at once.
    if (!QFileInfo::exists(peerFolder() + QStringLiteral("/node_modules/oidc-provider"))) {
        _error = QStringLiteral("the back-end peer's packages are missing: run scripts/setup");
        return false;
    }
    _process.setWorkingDirectory(peerFolder());
    _process.setProcessChannelMode(QProcess::SeparateChannels);
    _process.start(
        nodeProgram(),
        QStringList{script, QStringLiteral("--port"), QString::number(port)} + _arguments);
    if (!_process.waitForStarted(kStartTimeoutMs)) {
        _error = QStringLiteral("cannot start %1: %2").arg(nodeProgram(), _process.errorString());
        return false;
    }
    // The peer prints "LISTENING <port>" once it accepts connections.
    const QDeadlineTimer deadline(kStartTimeoutMs);
    QByteArray output;
    while (!deadline.hasExpired()) {
        // Lines already buffered are looked for first, since waitForReadyRead() waits for new data
        // only. It fails on the deadline and also when the process ends, and both end the wait.
        if (!_process.canReadLine() &&
            !_process.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) {
            break;
        }
        while (_process.canReadLine()) {
            const QByteArray line = _process.readLine().trimmed();
            // Whatever else the peer prints is kept for the error message of a failed start.
            output += line + '\n';
            if (line.startsWith("LISTENING ")) {
                bool ok = false;
                // The prefix is ten characters long: "LISTENING 41873" gives 41873. The range is
                // checked before the value is narrowed to 16 bits, which would otherwise turn
                // 65537 into 1.
                const uint port = line.mid(10).toUInt(&ok);
                if (ok && port > 0 && port <= 65535) {
                    _port = static_cast<quint16>(port);
                    return true;
                }
            }
        }
        if (_process.state() != QProcess::Running) break;
    }
    _error = QStringLiteral("the back-end peer did not come up: %1%2")
                 .arg(QString::fromUtf8(output), QString::fromUtf8(standardError()));
    stop();
    return false;
}

// May be called at any time and more than once: without a running process it only collects the
// remaining error output and clears the port.
void BackendPeer::stop() {
    if (_process.state() != QProcess::NotRunning) {
        // Closing its input is the peer's signal to exit; SIGTERM and then a kill back it up.
        _process.closeWriteChannel();
        if (!_process.waitForFinished(kStopTimeoutMs)) {
            _process.terminate();
            if (!_process.waitForFinished(kStopTimeoutMs)) {
                _process.kill();
                _process.waitForFinished(kStopTimeoutMs);
            }
        }
    }
    _stderr += _process.readAllStandardError();
    // A second stop finds the port at 0 and must not overwrite the remembered one, which restart()
    // needs after its own stop and the one in startOn().
    if (_port != 0) _lastPort = _port;
    _port = 0;
}

bool BackendPeer::isRunning() const {
    // The process alone is not enough: until it has announced its port, it cannot be reached.
    return _process.state() == QProcess::Running && _port != 0;
}

// Each read empties the process's buffer, so the pieces are added up here and the caller gets
// everything since the start.
QByteArray BackendPeer::standardError() {
    _stderr += _process.readAllStandardError();
    return _stderr;
}

QUrl BackendPeer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_port));
}

QUrl BackendPeer::issuer() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1/realms/kordavel").arg(_port));
}

QUrl BackendPeer::url(const QString& pathAndQuery) const {
    // Plain joining, so the path must begin with a slash; it may bring its own query.
    return QUrl(baseUrl().toString() + pathAndQuery);
}

PeerReply BackendPeer::request(const QByteArray& verb, const QUrl& url, const QByteArray& body,
                               const QList<QPair<QByteArray, QByteArray>>& headers) {
    QNetworkRequest request(url);
    prepare(request);
    for (const auto& [name, value] : headers) request.setRawHeader(name, value);
    std::unique_ptr<QNetworkReply> reply(_network.sendCustomRequest(request, verb, body));
    // Waiting for the signal of a reply that has already finished would never end.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    PeerReply result;
    // With no HTTP answer the attribute is missing and the status is 0. Only then is the error
    // filled in: a 404 comes back as status 404 with an empty error.
    result.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    result.body = reply->readAll();
    result.headers = reply->rawHeaderPairs();
    if (result.status == 0) result.error = reply->errorString();
    return result;
}

// Sends an object or an array as JSON and any other value as an empty body. The answer is filled
// in even when the call fails, and only a status from 200 to 299 counts as success.
bool BackendPeer::control(const QByteArray& verb, const QString& path, const QJsonValue& body,
                          QJsonValue* answer) {
    QByteArray payload;
    if (body.isObject()) payload = QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    if (body.isArray()) payload = QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    const PeerReply reply = request(verb, url(QStringLiteral("/__control") + path), payload,
                                    {{"Content-Type", "application/json"}});
    if (answer) *answer = reply.json();
    if (reply.status < 200 || reply.status > 299) {
        _error = QStringLiteral("control %1 %2 answered %3: %4")
                     .arg(QString::fromLatin1(verb), path)
                     .arg(reply.status)
                     .arg(reply.error.isEmpty() ? QString::fromUtf8(reply.body) : reply.error);
        return false;
    }
    return true;
}

bool BackendPeer::addFailure(const QJsonObject& failure) {
    return control("POST", QStringLiteral("/failures"), failure);
}

bool BackendPeer::clearFailures() {
    return control("DELETE", QStringLiteral("/failures"), {});
}

QJsonArray BackendPeer::requests() {
    QJsonValue answer;
    // A failed call looks like an empty list here; the error text tells them apart.
    if (!control("GET", QStringLiteral("/requests"), {}, &answer)) return {};
    return answer.toArray();
}

bool BackendPeer::clearRequests() {
    return control("DELETE", QStringLiteral("/requests"), {});
}

QJsonObject BackendPeer::state() {
    QJsonValue answer;
    if (!control("GET", QStringLiteral("/state"), {}, &answer)) return {};
    return answer.toObject();
}

bool BackendPeer::setState(const QJsonObject& state) {
    return control("PUT", QStringLiteral("/state"), state);
}

bool BackendPeer::addNotification(const QJsonObject& notification) {
    return control("POST", QStringLiteral("/notifications"), notification);
}

PeerBrowser::PeerBrowser(const BackendPeer& peer) : _peer(peer) {}

PeerBrowser::~PeerBrowser() {
    // A reply deleted with the network manager never finishes, and its waiting coroutines would
    // stay suspended for ever; aborted, it finishes now and they end.
    _closing = true;
    // Iterates over a copy, because an aborted reply finishes at once and resumes send(), which
    // removes it from the list.
    const QList<QNetworkReply*> loading = _loading;
    for (QNetworkReply* reply : loading) reply->abort();
}

void PeerBrowser::clearCookies() {
    // The manager owns the jar and deletes the one it replaces. With the cookies gone, the next
    // sign-in starts without the provider's earlier session.
    _network.setCookieJar(new QNetworkCookieJar);
}

QCoro::Task<QNetworkReply*> PeerBrowser::send(const QByteArray& verb, const QUrl& url,
                                              const QByteArray& form) {
    QNetworkRequest request(url);
    prepare(request);
    QNetworkReply* reply = nullptr;
    if (verb == "POST") {
        request.setHeader(QNetworkRequest::ContentTypeHeader,
                          QByteArrayLiteral("application/x-www-form-urlencoded"));
        reply = _network.post(request, form);
    } else {
        reply = _network.get(request);
    }
    // Listed before the wait, so that the destructor can find and abort it.
    _loading.append(reply);
    co_await reply;
    _loading.removeOne(reply);
    // The network manager deletes the replies it still has once the browser is gone; one that
    // finished by its abort is not deleted here, inside its own signal.
    if (_closing) co_return nullptr;
    co_return reply;
}

// The address is taken by value because the coroutine outlives the call that started it, and a
// reference could dangle after the first suspension.
QCoro::Task<PeerBrowser::Outcome> PeerBrowser::open(QUrl address) {
    Outcome outcome;
    QByteArray verb = "GET";
    QByteArray form;
    int loginForms = 0;
    const QUrl peerBase = _peer.baseUrl();
    for (int step = 0; step < kBrowserSteps; ++step) {
        std::unique_ptr<QNetworkReply> reply(co_await send(verb, address, form));
        // Null means that the browser is being destroyed, so it returns without touching its
        // members again.
        if (!reply) co_return outcome;
        const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (status >= 300 && status < 400) {
            // The location may be relative, so it is resolved against the page that sent it.
            const QUrl next = address.resolved(QUrl::fromEncoded(reply->rawHeader("Location")));
            if (next.host() != peerBase.host() || next.port() != peerBase.port()) {
                outcome.redirect = next;
                // Calls the callback as a real browser would and drops its answer. Otherwise the
                // test only gets the address.
                if (_deliver) {
                    std::unique_ptr<QNetworkReply> delivered(co_await send("GET", next, {}));
                }
                co_return outcome;
            }
            address = next;
            // After a submitted form the redirect is followed with a GET and no body, as browsers
            // do.
            verb = "GET";
            form.clear();
            continue;
        }
        outcome.status = status;
        outcome.page = QString::fromUtf8(reply->readAll());
        const auto page = formOf(outcome.page);
        // No form, or the login form again after a sign-in attempt: a page for a person.
        if (!page || (page->isLogin && ++loginForms > 1)) co_return outcome;
        // Follows the cancel link in place of sending the form. A page without such a link is
        // filled in as usual.
        if (page->isLogin && _cancel && !page->cancel.isEmpty()) {
            address = address.resolved(QUrl(page->cancel));
            verb = "GET";
            form.clear();
            continue;
        }
        QByteArrayList fields;
        for (const auto& [name, value] : page->fields) {
            // Hidden fields go back with the value the page gave them; only the login and the
            // password are replaced by the account's.
            QString filled = value;
            if (name == QLatin1String("login")) filled = _account.login;
            if (name == QLatin1String("password")) filled = _account.password;
            // Encoding both sides keeps the separators unambiguous: a value "a&b" is sent as
            // "a%26b".
            fields.append(QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(filled));
        }
        address = address.resolved(QUrl(page->action));
        verb = "POST";
        form = fields.join('&');
    }
    // Reached only when the steps run out. The outcome then holds the last page seen, if there was
    // one, and no redirect.
    co_return outcome;
}

}  // namespace kordavel::test
