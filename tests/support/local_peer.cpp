/*
 * Runs a Node server as a child process and talks to it over HTTP on 127.0.0.1. start() has to
 * succeed first, since it reads from the child's output the port that every later URL is built on.
 * The scripting and query methods all go through control(), which blocks the caller until the
 * reply ends.
 */
#include "tests/support/local_peer.h"

#include "tests/support/test_paths.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kordavel::test {

// Closing the write channel gives the peer end of input and 3 seconds to exit by itself before it
// is killed. The second wait lets the killed process end before QProcess is destroyed.
LocalPeer::~LocalPeer() {
    if (_process.state() == QProcess::NotRunning) return;
    _process.closeWriteChannel();
    if (!_process.waitForFinished(3000)) {
        _process.kill();
        _process.waitForFinished(3000);
    }
}

bool LocalPeer::start() {
    const QString node = qEnvironmentVariable("KORDAVEL_NODE", QStringLiteral("node"));
    _process.setWorkingDirectory(sourceDir() + QStringLiteral("/tests/peers/") + _folder);
    _process.start(node,
                   {QStringLiteral("server.js"), QStringLiteral("--port"), QStringLiteral("0")});
    if (!_process.waitForStarted(10000)) {
        _error = QStringLiteral("cannot start %1: %2").arg(node, _process.errorString());
        return false;
    }
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // A line already buffered is read before waiting, because waitForReadyRead reports only
        // new data and would sit out the deadline.
        if (!_process.canReadLine() &&
            !_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        const QByteArray line = _process.readLine().trimmed();
        // The prefix is 10 characters long, so "LISTENING 40123" gives port 40123. Other lines are
        // skipped, and a number that does not parse gives 0, which counts as failure.
        if (line.startsWith("LISTENING ")) {
            _port = static_cast<quint16>(line.mid(10).toUInt());
            return _port != 0;
        }
    }
    _error = QStringLiteral("the %1 peer did not come up: %2")
                 .arg(_folder, QString::fromUtf8(_process.readAllStandardError()));
    return false;
}

QString LocalPeer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

// A reply that is not JSON, or none within the timeout, comes back as an empty object, so held()
// then reads 0 and requests() an empty array.
QJsonValue LocalPeer::control(const QByteArray& verb, const QString& path, const QByteArray& body) {
    // A manager of its own each time: the test's event loop may run between two calls.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setTransferTimeout(10000);
    QNetworkReply* reply = network.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    delete reply;
    if (document.isArray()) return document.array();
    return document.object();
}

void LocalPeer::answer(const QJsonObject& rule) {
    control("POST", QStringLiteral("/__control/answers"), QJsonDocument(rule).toJson());
}

void LocalPeer::answer(const char* json) {
    control("POST", QStringLiteral("/__control/answers"), QByteArray(json));
}

int LocalPeer::held() {
    return control("GET", QStringLiteral("/__control/held"))
        .toObject()[QStringLiteral("held")]
        .toInt();
}

void LocalPeer::release() {
    control("POST", QStringLiteral("/__control/release"));
}

void LocalPeer::clearAnswers() {
    control("DELETE", QStringLiteral("/__control/answers"));
}

QJsonArray LocalPeer::requests() {
    return control("GET", QStringLiteral("/__control/requests")).toArray();
}

void LocalPeer::clearRequests() {
    control("DELETE", QStringLiteral("/__control/requests"));
}

QStringList LocalPeer::paths() {
    QStringList result;
    for (const QJsonValue& request : requests())
        result << request[QStringLiteral("path")].toString();
    return result;
}

}  // namespace kordavel::test
