/*
 * Reports the kind of network connection and the application's return to the foreground, both
 * taken from Qt's signals. A single call to listen() connects everything: it sends a first
 * connection report at once, and from then on each signal leads to a fresh reading of the state.
 * The two sources are independent, so one still works where the other is not available.
 */
#include "network/qt_network_library.h"

#include "core/services/sync_service/triggers/connectivity_source.h"

#include <QGuiApplication>
#include <QNetworkInformation>
#include <QObject>

namespace kordavel::network {

namespace {

QStringList connectionKinds(const QNetworkInformation& info) {
    // Checked before the medium, so that a disconnected machine gives "none" whatever medium is
    // still named.
    if (info.reachability() == QNetworkInformation::Reachability::Disconnected)
        return {QStringLiteral("none")};
    switch (info.transportMedium()) {
        case QNetworkInformation::TransportMedium::Ethernet:
            return {QStringLiteral("ethernet")};
        case QNetworkInformation::TransportMedium::Cellular:
            return {QStringLiteral("mobile")};
        case QNetworkInformation::TransportMedium::WiFi:
            return {QStringLiteral("wifi")};
        case QNetworkInformation::TransportMedium::Bluetooth:
            return {QStringLiteral("bluetooth")};
        // No default label, so the compiler can warn when a medium is not handled; an unknown one
        // is reported as "other".
        case QNetworkInformation::TransportMedium::Unknown:
            break;
    }
    return {QStringLiteral("other")};
}

// QNetworkInformation for the connection (its default back end, loaded here) and the
// application state for the resume: back to active from any other state (on a desktop, the
// window taking the focus again).
class QtSystemConnectivity final : public ConnectivitySource {
  public:
    void listen(Report onReport, Resume onResume) override {
        // Only the first call counts: the callbacks of a later one are dropped, not added.
        if (_listening) return;
        _listening = true;
        QObject* context = &_context;

        if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
        // Still null when no back end could be loaded; no connection reports are then made, not
        // even the first.
        if (QNetworkInformation* info = QNetworkInformation::instance()) {
            auto tell = [info, onReport] { onReport(connectionKinds(*info)); };
            // A switch from cable to WiFi may raise both signals, so the same kinds can be
            // reported twice in a row.
            QObject::connect(info, &QNetworkInformation::reachabilityChanged, context, tell);
            QObject::connect(info, &QNetworkInformation::transportMediumChanged, context, tell);
            // The state at the start: the baseline the next reports are compared with.
            tell();
        }

        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
            _lastState = app->applicationState();
            QObject::connect(
                app, &QGuiApplication::applicationStateChanged, context,
                [this, onResume](Qt::ApplicationState state) {
                    const Qt::ApplicationState before = _lastState;
                    _lastState = state;
                    // Going from inactive to active calls onResume; going from active to inactive
                    // only updates _lastState, ready for the next change.
                    if (state == Qt::ApplicationActive && before != Qt::ApplicationActive)
                        onResume();
                });
        }
    }

  private:
    bool _listening = false;
    // The receiver of every connection made in listen(). It is destroyed with this object, which
    // ends them before a handler could use a dangling this.
    QObject _context;
    Qt::ApplicationState _lastState = Qt::ApplicationActive;
};

}  // namespace

std::unique_ptr<ConnectivitySource> QtNetworkLibrary::systemConnectivity() {
    return std::make_unique<QtSystemConnectivity>();
}

}  // namespace kordavel::network
