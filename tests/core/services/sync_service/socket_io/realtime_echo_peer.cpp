/*
 * Runs a Node script as a child process and learns from its standard output which port it listens
 * on. start() ends an earlier run, checks that the script's packages are installed, launches it
 * and reads lines until one announces the port. baseUrl() is built from that port, so it is of use
 * only after start() has returned true; after a false return errorText() holds the cause. stop()
 * ends the process and clears the port, and the destructor calls it too.
 */
#include "tests/core/services/sync_service/socket_io/realtime_echo_peer.h"

#include "tests/support/test_paths.h"

#include <QDeadlineTimer>
#include <QFileInfo>

namespace kordavel::test {

namespace {

constexpr int kEchoStartTimeoutMs = 20000;
constexpr int kEchoStopTimeoutMs = 3000;

QString echoPeerFolder() {
    return sourceDir() + QStringLiteral("/tests/peers/backend");
}

}  // namespace

RealtimeEchoPeer::RealtimeEchoPeer(QStringList arguments) : _arguments(std::move(arguments)) {}

RealtimeEchoPeer::~RealtimeEchoPeer() {
    stop();
}

bool RealtimeEchoPeer::start() {
    stop();
    if (!QFileInfo::exists(echoPeerFolder() + QStringLiteral("/node_modules/socket.io"))) {
        _error = QStringLiteral("the peer's packages are missing: run scripts/setup");
        return false;
    }
    const QString node = qEnvironmentVariable("KORDAVEL_NODE", QStringLiteral("node"));
    _process.setWorkingDirectory(echoPeerFolder());
    _process.start(node, QStringList{QStringLiteral("realtime_echo.js"), QStringLiteral("--port"),
                                     QStringLiteral("0")} +
                             _arguments);
    if (!_process.waitForStarted(kEchoStartTimeoutMs)) {
        _error = QStringLiteral("cannot start %1: %2").arg(node, _process.errorString());
        return false;
    }
    // This deadline covers the wait for the port and comes on top of the equally long one for the
    // launch.
    const QDeadlineTimer deadline(kEchoStartTimeoutMs);
    while (!deadline.hasExpired() && _process.state() == QProcess::Running) {
        // Lines already buffered are looked at first, since waitForReadyRead() waits for new data
        // and would sit out the deadline.
        if (!_process.canReadLine() &&
            !_process.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        while (_process.canReadLine()) {
            const QByteArray line = _process.readLine().trimmed();
            if (line.startsWith("LISTENING ")) {
                // The prefix is 10 characters long, so "LISTENING 40123" gives 40123. Text that is
                // not a port number gives 0, and reading goes on.
                _port = static_cast<quint16>(line.mid(10).toUInt());
                if (_port != 0) return true;
            }
        }
    }
    _error = QStringLiteral("the Socket.IO peer did not come up: %1")
                 .arg(QString::fromUtf8(_process.readAllStandardError()));
    stop();
    return false;
}

void RealtimeEchoPeer::stop() {
    if (_process.state() != QProcess::NotRunning) {
        // The end of its input is the child's cue to leave; if it has not done so after 3 seconds
        // it is killed and waited for again.
        _process.closeWriteChannel();
        if (!_process.waitForFinished(kEchoStopTimeoutMs)) {
            _process.kill();
            _process.waitForFinished(kEchoStopTimeoutMs);
        }
    }
    _port = 0;
}

QUrl RealtimeEchoPeer::baseUrl() const {
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(_port));
}

}  // namespace kordavel::test
