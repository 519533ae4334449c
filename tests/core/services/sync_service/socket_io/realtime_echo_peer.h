#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace kordavel::test {

// The bare Socket.IO server of tests/peers/backend/realtime_echo.js as a child process on
// 127.0.0.1 and a free port; stopped when the object goes away.
class RealtimeEchoPeer {
  public:
    static QString acceptedToken() { return QStringLiteral("good-token"); }

    explicit RealtimeEchoPeer(QStringList arguments = {});
    ~RealtimeEchoPeer();
    RealtimeEchoPeer(const RealtimeEchoPeer&) = delete;
    RealtimeEchoPeer& operator=(const RealtimeEchoPeer&) = delete;

    bool start();
    void stop();
    QString errorText() const { return _error; }
    QUrl baseUrl() const;

  private:
    QStringList _arguments;
    QProcess _process;
    quint16 _port = 0;
    QString _error;
};

}  // namespace kordavel::test
