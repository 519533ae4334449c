#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QProcess>
#include <QString>
#include <QUrl>

namespace kordavel::test {

// The carrier, platform and route stand-in of tests/peers/carriers on 127.0.0.1 and a free
// port; stopped when the object goes away. Answers are scripted with answer(), requests read
// back with requests().
class CarrierPeer {
  public:
    CarrierPeer() = default;
    ~CarrierPeer();
    CarrierPeer(const CarrierPeer&) = delete;
    CarrierPeer& operator=(const CarrierPeer&) = delete;

    bool start();
    QString errorText() const { return _error; }
    QString baseUrl() const;  // no trailing slash

    // Adds one answer rule (see the peer's README).
    void answer(const QJsonObject& rule);
    void clearAnswers();
    QJsonArray requests();
    void clearRequests();

  private:
    QJsonValue control(const QByteArray& verb, const QString& path, const QByteArray& body = {});

    QProcess _process;
    QNetworkAccessManager _network;
    quint16 _port = 0;
    QString _error;
};

}  // namespace kordavel::test
