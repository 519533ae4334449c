/*
 * Runs a Node server as a child process and talks to it over HTTP on the loopback address. start()
 * has to succeed first, because it reads from the child's output the port that baseUrl() and the
 * control requests use. The scripting and read-back methods go through control(), which waits in a
 * local event loop, so callers see a plain synchronous call.
 */
#include "tests/core/services/carriers/carrier_peer.h"

#include "tests/support/test_paths.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kordavel::test {

CarrierPeer::~CarrierPeer() {
    if (_process.state() == QProcess::NotRunning) return;
    // Closing the input gives the child 3 seconds to end by itself; only then is it killed, and
    // waited for again.
    _process.closeWriteChannel();
    if (!_process.waitForFinished(3000)) {
        _process.kill();
        _process.waitForFinished(3000);
    }
}

bool CarrierPeer::start() {
    const QString node = qEnvironmentVariable("KORDAVEL_NODE", QStringLiteral("node"));
    _process.setWorkingDirectory(sourceDir() + QStringLiteral("/tests/peers/carriers"));
    _process.start(node,
                   {QStringLiteral("server.js"), QStringLiteral("--port"), QStringLiteral("0")});
    if (!_process.waitForStarted(10000)) {
        _error = QStringLiteral("cannot start %1: %2").arg(node, _process.errorString());
        return false;
    }
    const QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        // A line already buffered brings no new readyRead, so the buffer is checked before
        // waiting.
        if (!_process.canReadLine() &&
            !_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        const QByteArray line = _process.readLine().trimmed();
        if (line.startsWith("LISTENING ")) {
            // The prefix is 10 characters long: "LISTENING 40123" gives 40123, and an unreadable
            // number gives 0, which counts as a failed start.
            _port = static_cast<quint16>(line.mid(10).toUInt());
            return _port != 0;
        }
    }
    _error = QStringLiteral("the carrier peer did not come up: %1")
                 .arg(QString::fromUtf8(_process.readAllStandardError()));
    return false;
}

QString CarrierPeer::baseUrl() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_port);
}

QJsonValue CarrierPeer::control(const QByteArray& verb, const QString& path,
                                const QByteArray& body) {
    QNetworkRequest request(QUrl(baseUrl() + path));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setTransferTimeout(10000);
    QNetworkReply* reply = _network.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    reply->deleteLater();
    // An empty or non-JSON answer ends as an empty object, which requests() turns into an empty
    // array.
    if (document.isArray()) return document.array();
    return document.object();
}

void CarrierPeer::answer(const QJsonObject& rule) {
    control("POST", QStringLiteral("/__control/answers"), QJsonDocument(rule).toJson());
}

void CarrierPeer::clearAnswers() {
    control("DELETE", QStringLiteral("/__control/answers"));
}

QJsonArray CarrierPeer::requests() {
    return control("GET", QStringLiteral("/__control/requests")).toArray();
}

void CarrierPeer::clearRequests() {
    control("DELETE", QStringLiteral("/__control/requests"));
}

}  // namespace kordavel::test
