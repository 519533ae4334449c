/*
 * Holds the details of a bank account as five strings that are set together at construction and
 * then only read, with a JSON form for storing and loading.
 */
#pragma once

#include "core/models/json/ordered_json.h"

#include <QJsonObject>
#include <QString>

namespace kordavel {

// One bank account of the company or a partner; all five members are required in JSON.
class BankInfo {
  public:
    // Checks no format: any text, even an empty one, is kept as given.
    BankInfo(QString bankName, QString holderName, QString rib, QString bic, QString iban)
        : _bankName(std::move(bankName)),
          _holderName(std::move(holderName)),
          _rib(std::move(rib)),
          _bic(std::move(bic)),
          _iban(std::move(iban)) {}

    static BankInfo fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    const QString& bankName() const { return _bankName; }
    const QString& holderName() const { return _holderName; }
    const QString& rib() const { return _rib; }
    const QString& bic() const { return _bic; }
    const QString& iban() const { return _iban; }
    // Compares the five strings exactly, so a difference in case or spacing makes two accounts
    // unequal.
    bool operator==(const BankInfo& other) const = default;

  private:
    QString _bankName;
    QString _holderName;
    QString _rib;
    QString _bic;
    QString _iban;
};

}  // namespace kordavel
