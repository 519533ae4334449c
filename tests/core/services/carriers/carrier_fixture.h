#pragma once

// The carrier peer, started once for the folder's client tests, and the helpers that read back
// what the clients sent.
#include "core/errors/app_exception.h"
#include "core/services/api/http_client.h"
#include "core/services/config/config.h"
#include "core/services/config/dot_env.h"
#include "tests/core/services/carriers/carrier_peer.h"
#include "tests/support/async.h"
#include "tests/support/test_paths.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace kordavel::test {

class CarrierPeerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        _peer = std::make_unique<CarrierPeer>();
        if (!_peer->start()) {
            const QString error = _peer->errorText();
            _peer.reset();
            FAIL() << error.toStdString();
        }
    }
    static void TearDownTestSuite() { _peer.reset(); }
    void SetUp() override {
        ASSERT_TRUE(_peer) << "the carrier peer is not running";
        _peer->clearAnswers();
        _peer->clearRequests();
        DotEnv::loadFromText(
            QStringLiteral("velkarWeb=https://track.example/\n"
                           "yalidineWeb=https://yal.example/suivi\n"));
        Config::forget();
    }
    void TearDown() override {
        test::settleDetached();
        Config::forget();
    }

    CarrierPeer& peer() { return *_peer; }
    void answer(const char* json) {
        peer().answer(QJsonDocument::fromJson(QByteArray(json)).object());
    }

    // Each request as the test compares it: method, path with query, the named headers, and
    // the body as JSON (or as text when it is not JSON). An idempotency key is checked to be a
    // fresh UUID and shown as "<uuid>".
    QJsonArray sent(const QStringList& headers) {
        QJsonArray result;
        QStringList keys;
        for (const QJsonValue& value : peer().requests()) {
            const QJsonObject request = value.toObject();
            QJsonObject shown{{"method", request["method"]}, {"path", request["path"]}};
            const QJsonObject received = request["headers"].toObject();
            QJsonObject kept;
            for (const QString& name : headers)
                if (received.contains(name)) kept.insert(name, received[name]);
            if (received.contains("idempotency-key")) {
                const QString key = received["idempotency-key"].toString();
                EXPECT_FALSE(QUuid::fromString(key).isNull()) << key.toStdString();
                EXPECT_EQ(key.size(), 36);
                EXPECT_FALSE(keys.contains(key)) << "an idempotency key was used twice";
                keys.append(key);
                kept.insert("idempotency-key", "<uuid>");
            }
            shown.insert("headers", kept);
            const QByteArray body = request["body"].toString().toUtf8();
            if (!body.isEmpty()) {
                QJsonParseError error;
                const QJsonDocument document = QJsonDocument::fromJson(body, &error);
                if (error.error == QJsonParseError::NoError)
                    shown.insert("body", document.isArray() ? QJsonValue(document.array())
                                                            : QJsonValue(document.object()));
                else
                    shown.insert("body", QString::fromUtf8(body));
            }
            result.append(shown);
        }
        return result;
    }
    // The JSON of a file under expected/.
    static QJsonArray expected(const char* name) {
        QFile file(sourceDir() + QStringLiteral("/tests/core/services/carriers/expected/") +
                   QString::fromLatin1(name));
        if (!file.open(QIODevice::ReadOnly)) return {};
        return QJsonDocument::fromJson(file.readAll()).array();
    }
    static std::string pretty(const QJsonArray& json) {
        return QJsonDocument(json).toJson().toStdString();
    }
    // The message of the task's failure, empty when it succeeds.
    template <typename T>
    static QString failureOf(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return {};
    }

    HttpClient client{3000};

  private:
    static inline std::unique_ptr<CarrierPeer> _peer;
};

}  // namespace kordavel::test
