#include "core/services/sync_service/triggers/connectivity_source.h"

#include <QGuiApplication>
#include <QNetworkInformation>
#include <QObject>

namespace kordavel {

namespace {

QStringList connectionKinds(const QNetworkInformation& info) {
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
        case QNetworkInformation::TransportMedium::Unknown:
            break;
    }
    return {QStringLiteral("other")};
}

}  // namespace

struct SystemConnectivity::Listeners {
    QObject context;
    Qt::ApplicationState lastState = Qt::ApplicationActive;
};

SystemConnectivity::SystemConnectivity() = default;
SystemConnectivity::~SystemConnectivity() = default;

void SystemConnectivity::listen(Report onReport, Resume onResume) {
    if (_listeners) return;
    _listeners = std::make_unique<Listeners>();
    QObject* context = &_listeners->context;

    if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
    if (QNetworkInformation* info = QNetworkInformation::instance()) {
        auto tell = [info, onReport] { onReport(connectionKinds(*info)); };
        QObject::connect(info, &QNetworkInformation::reachabilityChanged, context, tell);
        QObject::connect(info, &QNetworkInformation::transportMediumChanged, context, tell);
        // The state at the start: the baseline the next reports are compared with.
        tell();
    }

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        Listeners* listeners = _listeners.get();
        listeners->lastState = app->applicationState();
        QObject::connect(app, &QGuiApplication::applicationStateChanged, context,
                         [listeners, onResume](Qt::ApplicationState state) {
                             const Qt::ApplicationState before = listeners->lastState;
                             listeners->lastState = state;
                             if (state == Qt::ApplicationActive && before != Qt::ApplicationActive)
                                 onResume();
                         });
    }
}

}  // namespace kordavel
