#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// One debit or credit line of an entry. An amount may be absent: it counts as zero and is stored
// empty. `sold` is carried from stored lines and written only when given.
class AccountMoveLineModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        QString account{};
        std::optional<Decimal> debit{};
        std::optional<qint64> accountMoveId{};
        std::optional<Decimal> credit{};
        std::optional<Decimal> sold{};
    };

    explicit AccountMoveLineModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const QString& account() const { return _f.account; }
    // Zero when absent.
    Decimal debit() const { return _f.debit.value_or(Decimal()); }
    Decimal credit() const { return _f.credit.value_or(Decimal()); }
    const std::optional<Decimal>& debitIfAny() const { return _f.debit; }
    const std::optional<Decimal>& creditIfAny() const { return _f.credit; }
    const std::optional<Decimal>& sold() const { return _f.sold; }
    const std::optional<qint64>& accountMoveId() const { return _f.accountMoveId; }

  private:
    Fields _f;
};

// One accounting entry; `sourceType` names the kind of document it was posted for
// ("INVOICE_SALE", "CREDIT_NOTE", ...), empty with no `sourceId` for a manual entry. An invalid
// `createdAt` is no creation time.
class AccountMoveModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        QString reference{};
        JournalEnum journal = JournalEnum::DIV;
        QDateTime createdAt{};
        QList<AccountMoveLineModel> lines{};
        QString sourceType{};
        std::optional<qint64> sourceId{};
    };

    explicit AccountMoveModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const QString& reference() const { return _f.reference; }
    JournalEnum journal() const { return _f.journal; }
    const QDateTime& createdAt() const { return _f.createdAt; }
    const QList<AccountMoveLineModel>& lines() const { return _f.lines; }
    const QString& sourceType() const { return _f.sourceType; }
    const std::optional<qint64>& sourceId() const { return _f.sourceId; }

  private:
    Fields _f;
};

// An account of the chart; sub-accounts listed under an account have id 0.
class AccountingRecordModel {
  public:
    AccountingRecordModel(qint64 id, QString number, QString label)
        : _id(id), _number(std::move(number)), _label(std::move(label)) {}
    qint64 id() const { return _id; }
    const QString& number() const { return _number; }
    const QString& label() const { return _label; }

  private:
    qint64 _id;
    QString _number;
    QString _label;
};

}  // namespace kordavel
