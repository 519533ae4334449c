#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/models/json/ordered_json.h"
#include "core/models/partner/address_model.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// The company the device works for. Every field is optional: an empty model is the start of a
// company being created.
class CompanyModel {
  public:
    struct Fields {
        std::optional<qint64> id{};
        std::optional<QString> nif{};
        std::optional<QString> nis{};
        std::optional<QByteArray> logo{};
        std::optional<QString> rc{};
        std::optional<QString> art{};
        std::optional<QString> adminUser{};
        std::optional<QString> companyName{};
        std::optional<AddressModel> address{};
        std::optional<QString> phone{};
        std::optional<QString> email{};
        std::optional<QString> website{};
        std::optional<QString> code{};
        // The name of the chosen business profile.
        std::optional<QString> activityCategory{};
        std::optional<QString> currencySymbol{};
        std::optional<qint64> defaultAddressID{};
        std::optional<QList<qint64>> addressesIDs{};
        std::optional<TaxRegime> taxRegime{};
        std::optional<IfuActivity> ifuActivity{};
        std::optional<Decimal> ifuThreshold{};
        std::optional<Decimal> ifuMinimumTax{};
    };

    // The fields copyWith can replace; the others are always carried over.
    struct Changes {
        std::optional<QString> activityCategory{};
        std::optional<AddressModel> address{};
        std::optional<QString> art{};
        std::optional<QString> companyName{};
        std::optional<QString> currencySymbol{};
        std::optional<QString> email{};
        std::optional<qint64> id{};
        std::optional<IfuActivity> ifuActivity{};
        std::optional<Decimal> ifuMinimumTax{};
        std::optional<Decimal> ifuThreshold{};
        std::optional<QByteArray> logo{};
        std::optional<QString> nif{};
        std::optional<QString> nis{};
        std::optional<QString> phone{};
        std::optional<QString> rc{};
        std::optional<TaxRegime> taxRegime{};
        std::optional<QString> website{};
    };

    CompanyModel() = default;
    explicit CompanyModel(Fields fields) : _f(std::move(fields)) {}

    // The back end's company object; a member of the wrong type throws TypeError.
    static CompanyModel fromRemoteJson(const QJsonObject& json);
    // Only the fields holding a value; never null members.
    OrderedJson toRemoteJson() const;
    CompanyModel copyWith(const Changes& changes) const;

    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<QString>& nif() const { return _f.nif; }
    const std::optional<QString>& nis() const { return _f.nis; }
    const std::optional<QByteArray>& logo() const { return _f.logo; }
    const std::optional<QString>& rc() const { return _f.rc; }
    const std::optional<QString>& art() const { return _f.art; }
    const std::optional<QString>& adminUser() const { return _f.adminUser; }
    const std::optional<QString>& companyName() const { return _f.companyName; }
    const std::optional<AddressModel>& address() const { return _f.address; }
    const std::optional<QString>& phone() const { return _f.phone; }
    const std::optional<QString>& email() const { return _f.email; }
    const std::optional<QString>& website() const { return _f.website; }
    const std::optional<QString>& code() const { return _f.code; }
    const std::optional<QString>& activityCategory() const { return _f.activityCategory; }
    const std::optional<QString>& currencySymbol() const { return _f.currencySymbol; }
    const std::optional<qint64>& defaultAddressID() const { return _f.defaultAddressID; }
    const std::optional<QList<qint64>>& addressesIDs() const { return _f.addressesIDs; }
    const std::optional<TaxRegime>& taxRegime() const { return _f.taxRegime; }
    const std::optional<IfuActivity>& ifuActivity() const { return _f.ifuActivity; }
    const std::optional<Decimal>& ifuThreshold() const { return _f.ifuThreshold; }
    const std::optional<Decimal>& ifuMinimumTax() const { return _f.ifuMinimumTax; }

    std::optional<BusinessProfile> businessProfile() const {
        return businessProfileFromName(_f.activityCategory);
    }
    // The company's own threshold, else the legal one of its activity, else none.
    std::optional<Decimal> effectiveIfuThreshold() const;
    // The company's own minimum tax, else the legal one.
    Decimal effectiveIfuMinimumTax() const;

  private:
    Fields _f;
};

}  // namespace kordavel
