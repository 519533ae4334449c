#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QProcess>
#include <QString>

namespace kordavel::test {

// A peer of tests/peers/<folder> ("carriers", "tiles") on 127.0.0.1 and a free port, stopped
// when the object goes away; scripted through its "/__control" paths.
class LocalPeer {
  public:
    explicit LocalPeer(QString folder) : _folder(std::move(folder)) {}
    ~LocalPeer();
    LocalPeer(const LocalPeer&) = delete;
    LocalPeer& operator=(const LocalPeer&) = delete;

    bool start();
    QString errorText() const { return _error; }
    QString baseUrl() const;  // no trailing slash

    // Adds one answer rule (see the peer's README).
    void answer(const QJsonObject& rule);
    void answer(const char* json);
    void clearAnswers();
    // Answers given with "hold": how many wait, and sending them all.
    int held();
    void release();
    QJsonArray requests();
    void clearRequests();
    // The paths (with their queries) of the requests received, oldest first.
    QStringList paths();

  private:
    QJsonValue control(const QByteArray& verb, const QString& path, const QByteArray& body = {});

    QString _folder;
    QProcess _process;
    quint16 _port = 0;
    QString _error;
};

}  // namespace kordavel::test
