/*
 * Holds the accountant and marketplace answers as read-only values. Each model wraps a Fields
 * struct that its constructor takes by value and moves in, and offers getters but no setters, so a
 * change means building a new model. fromJson is the checked way in; the public constructors
 * accept whatever Fields they are given. Statuses stay plain text, so one this code does not know
 * is kept as received instead of failing the read.
 */
#pragma once

#include "core/models/decimal/decimal.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// What the back end answers about accountant links, identity files and seller payments. The
// readers are strict (TypeError on a member missing or of the wrong kind, kept or not); dates
// never fail: an unreadable one is no date.

class AccountantCard {
  public:
    // All six members have the same type, so name them when filling the struct; by position, two
    // could be swapped without a compile error.
    struct Fields {
        std::optional<QString> name{};
        std::optional<QString> email{};
        std::optional<QString> firmName{};
        std::optional<QString> approvalNumber{};
        std::optional<QString> phone{};
        std::optional<QString> address{};
    };

    // Explicit, so a Fields does not turn into a card unnoticed. Nothing is validated here.
    explicit AccountantCard(Fields fields) : _f(std::move(fields)) {}
    static AccountantCard fromJson(const QJsonObject& json);

    // The getters return references into the card, valid only while the card lives; copy the value
    // to keep it longer.
    const std::optional<QString>& name() const { return _f.name; }
    const std::optional<QString>& email() const { return _f.email; }
    const std::optional<QString>& firmName() const { return _f.firmName; }
    const std::optional<QString>& approvalNumber() const { return _f.approvalNumber; }
    const std::optional<QString>& phone() const { return _f.phone; }
    const std::optional<QString>& address() const { return _f.address; }
    // The firm name, else the name, else the e-mail address, else "".
    QString title() const;

  private:
    Fields _f;
};

// Keeps the rule for active statuses in one place, usable on a bare status text as well as through
// AccountantLink::isActive.
class LinkStatus {
  public:
    // "awaiting_owner", "pending" and "approved" are active; every other status is not.
    static bool isActive(const QString& status);
};

// The link between the company and one accountant. The company's own id, name and code are checked
// on reading but have no field here.
class AccountantLink {
  public:
    struct Fields {
        qint64 id = 0;
        QString status{};
        std::optional<QDateTime> requestedAt{};
        std::optional<QString> decisionNote{};
        std::optional<QString> endNote{};
        // AccountantCard has no default constructor, so the default must be spelled out: a card
        // with no member present.
        AccountantCard accountant{AccountantCard::Fields{}};
    };

    explicit AccountantLink(Fields fields) : _f(std::move(fields)) {}
    static AccountantLink fromJson(const QJsonObject& json);

    qint64 id() const { return _f.id; }
    const QString& status() const { return _f.status; }
    const std::optional<QDateTime>& requestedAt() const { return _f.requestedAt; }
    const std::optional<QString>& decisionNote() const { return _f.decisionNote; }
    const std::optional<QString>& endNote() const { return _f.endNote; }
    const AccountantCard& accountant() const { return _f.accountant; }
    // Worked out from the status at each call, so it cannot disagree with status().
    bool isActive() const { return LinkStatus::isActive(_f.status); }

  private:
    Fields _f;
};

// An accountant's link code of eight characters shown as "ABCD-EFGH"; others unchanged.
QString displayCode(const QString& code);

// Describes one document of the identity file: its id, kind, name and type, not its content.
class KycDocument {
  public:
    struct Fields {
        qint64 id = 0;
        QString kind{};
        QString fileName{};
        // Absent when the answer gives no type, so callers need a fallback.
        std::optional<QString> mime{};
    };

    explicit KycDocument(Fields fields) : _f(std::move(fields)) {}
    static KycDocument fromJson(const QJsonObject& json);

    qint64 id() const { return _f.id; }
    const QString& kind() const { return _f.kind; }
    const QString& fileName() const { return _f.fileName; }
    const std::optional<QString>& mime() const { return _f.mime; }

  private:
    Fields _f;
};

// The company's identity file.
class Kyc {
  public:
    struct Fields {
        QString status{};
        std::optional<QString> note{};
        QString companyName{};
        std::optional<QString> nif{};
        std::optional<QString> nis{};
        std::optional<QString> rc{};
        std::optional<QString> art{};
        // Kept in the order received; empty when the answer lists none.
        QList<KycDocument> documents{};
    };

    explicit Kyc(Fields fields) : _f(std::move(fields)) {}
    // Also called by AccountantLink::fromJson merely to check an identity file, so making it
    // stricter makes links fail as well.
    static Kyc fromJson(const QJsonObject& json);

    const QString& status() const { return _f.status; }
    const std::optional<QString>& note() const { return _f.note; }
    const QString& companyName() const { return _f.companyName; }
    const std::optional<QString>& nif() const { return _f.nif; }
    const std::optional<QString>& nis() const { return _f.nis; }
    const std::optional<QString>& rc() const { return _f.rc; }
    const std::optional<QString>& art() const { return _f.art; }
    const QList<KycDocument>& documents() const { return _f.documents; }

  private:
    Fields _f;
};

// A payment request of the marketplace to the company.
class SellerPayment {
  public:
    struct Fields {
        qint64 id = 0;
        QString purpose{};
        QString label{};
        // Held as a Decimal, so the sum to pay is not rounded to binary fractions.
        Decimal amount{};
        // Kept as raw JSON; its members are not checked on reading.
        QJsonObject details{};
        QString status{};
        std::optional<QDateTime> expiresAt{};
        std::optional<QDateTime> createdAt{};
        std::optional<QDateTime> paidAt{};
        // Zero when the answer does not give it.
        int attempts = 0;
        std::optional<QString> gatewayMessage{};
    };

    explicit SellerPayment(Fields fields) : _f(std::move(fields)) {}
    // Times without an offset are UTC; an unreadable amount throws FormatError.
    static SellerPayment fromJson(const QJsonObject& json);

    qint64 id() const { return _f.id; }
    const QString& purpose() const { return _f.purpose; }
    const QString& label() const { return _f.label; }
    const Decimal& amount() const { return _f.amount; }
    const QJsonObject& details() const { return _f.details; }
    const QString& status() const { return _f.status; }
    const std::optional<QDateTime>& expiresAt() const { return _f.expiresAt; }
    const std::optional<QDateTime>& createdAt() const { return _f.createdAt; }
    const std::optional<QDateTime>& paidAt() const { return _f.paidAt; }
    int attempts() const { return _f.attempts; }
    const std::optional<QString>& gatewayMessage() const { return _f.gatewayMessage; }
    // Judged by the status alone: expiresAt and paidAt are not consulted, so a caller that cares
    // about expiry must compare the time itself.
    bool payable() const { return _f.status == u"pending"; }

  private:
    Fields _f;
};

}  // namespace kordavel
