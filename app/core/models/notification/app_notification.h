#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace kordavel {

// One notification of the company's feed.
class AppNotification {
  public:
    struct Fields {
        qint64 id = 0;
        qint64 companyId = 0;
        QString type{};
        QString title{};
        QString body{};
        QVariantMap data{};
        std::optional<QDateTime> readAt{};
        std::optional<QDateTime> createdAt{};
    };

    explicit AppNotification(Fields fields) : _f(std::move(fields)) {}
    // "id" and "company_id" are required; throws TypeError otherwise.
    static AppNotification fromJson(const QJsonObject& json);
    // ISO-8601 text to local time; a time without zone is UTC. None when not such a text.
    static std::optional<QDateTime> parseDate(const QJsonValue& value);

    qint64 id() const { return _f.id; }
    qint64 companyId() const { return _f.companyId; }
    const QString& type() const { return _f.type; }
    const QString& title() const { return _f.title; }
    const QString& body() const { return _f.body; }
    const QVariantMap& data() const { return _f.data; }
    const std::optional<QDateTime>& readAt() const { return _f.readAt; }
    const std::optional<QDateTime>& createdAt() const { return _f.createdAt; }

    std::optional<qint64> orderId() const;
    std::optional<qint64> sellerPaymentId() const;
    std::optional<QString> sellerPaymentRef() const;
    bool isAccountantRequest() const { return _f.type == u"accountant_request_received"; }
    AppNotification markedRead() const;

  private:
    std::optional<qint64> integerData(const QString& key) const;
    Fields _f;
};

// One page of the feed.
struct NotificationPage {
    QList<AppNotification> items;
    qint64 total = 0;
    qint64 unread = 0;
};

}  // namespace kordavel
