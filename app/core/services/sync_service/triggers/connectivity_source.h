#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace kordavel {

// Where the connectivity watcher hears from the platform: reports of the connection kinds in
// use ("wifi", "ethernet", "mobile", "bluetooth", "vpn", "other"; "none" alone when offline) and
// the application's return to the foreground. Tests drive a scripted one.
class ConnectivitySource {
  public:
    using Report = std::function<void(const QStringList& kinds)>;
    using Resume = std::function<void()>;

    virtual ~ConnectivitySource() = default;
    // Called once; the callbacks run on the user-interface thread for the life of the source.
    virtual void listen(Report onReport, Resume onResume) = 0;
};

// The system's: QNetworkInformation for the connection (its default back end) and the
// application state for the resume: back to active from any other state (on a desktop, the window
// taking the focus again). Both are read in the network library, loaded by the first listen().
class SystemConnectivity : public ConnectivitySource {
  public:
    SystemConnectivity();
    ~SystemConnectivity() override;
    void listen(Report onReport, Resume onResume) override;

  private:
    std::unique_ptr<ConnectivitySource> _source;
};

}  // namespace kordavel
