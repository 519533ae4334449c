/*
 * Carries the data of one business partner, each item optional, and derives a display name from
 * it. The fields are set once through the constructor and then read through getters. A change goes
 * through copyWith, which lays a small set of new values over a copy and returns a new partner.
 */
#pragma once

#include "core/models/enums/enums.h"
#include "core/models/partner/address_model.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// The company name when it is not blank, otherwise "<first> <last>" trimmed. The partner table's
// row displays itself by the same rule.
QString partnerDisplayName(const std::optional<QString>& companyName,
                           const std::optional<QString>& firstName,
                           const std::optional<QString>& lastName);

// A customer, supplier or carrier.
class PartnerModel {
  public:
    // An empty optional means that the value is not known, so an empty address list and a missing
    // one are different states. Related fields, such as the default address and its id, are stored
    // side by side and nothing here keeps them in step.
    struct Fields {
        std::optional<qint64> id{};
        std::optional<QList<PartnerType>> partnerType{};
        std::optional<QString> companyName{};
        std::optional<QString> firstName{};
        std::optional<QString> lastName{};
        std::optional<QByteArray> logo{};
        std::optional<QString> sectorOfActivity{};
        std::optional<QString> rib{};
        std::optional<QString> art{};
        std::optional<QString> nif{};
        std::optional<QString> nis{};
        std::optional<QString> rc{};
        std::optional<QString> email{};
        std::optional<QString> phoneNumber{};
        std::optional<QString> activityCategory{};
        std::optional<qint64> defaultAddressID{};
        std::optional<AddressModel> defaultAddress{};
        std::optional<QList<AddressModel>> addresses{};
        std::optional<QList<qint64>> addressesIDs{};
        std::optional<CompanyLegal> companyLegal{};
        std::optional<bool> isCompany{};
    };

    // The subset of fields that copyWith can replace. An empty optional means "leave as it is", so
    // this type cannot express clearing a field back to unknown. A field added here also needs its
    // line in copyWith, or it is ignored.
    struct Changes {
        std::optional<QList<AddressModel>> addresses{};
        std::optional<QList<qint64>> addressesIDs{};
        std::optional<QString> companyName{};
        std::optional<AddressModel> defaultAddress{};
        std::optional<qint64> defaultAddressID{};
        std::optional<QString> phoneNumber{};
    };

    PartnerModel() = default;
    // Stores the fields without checking them. Being explicit, it keeps a bare Fields from turning
    // into a partner unnoticed.
    explicit PartnerModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<QList<PartnerType>>& partnerType() const { return _f.partnerType; }
    const std::optional<QString>& companyName() const { return _f.companyName; }
    const std::optional<QString>& firstName() const { return _f.firstName; }
    const std::optional<QString>& lastName() const { return _f.lastName; }
    const std::optional<QByteArray>& logo() const { return _f.logo; }
    const std::optional<QString>& sectorOfActivity() const { return _f.sectorOfActivity; }
    const std::optional<QString>& rib() const { return _f.rib; }
    const std::optional<QString>& art() const { return _f.art; }
    const std::optional<QString>& nif() const { return _f.nif; }
    const std::optional<QString>& nis() const { return _f.nis; }
    const std::optional<QString>& rc() const { return _f.rc; }
    const std::optional<QString>& email() const { return _f.email; }
    const std::optional<QString>& phoneNumber() const { return _f.phoneNumber; }
    const std::optional<QString>& activityCategory() const { return _f.activityCategory; }
    const std::optional<qint64>& defaultAddressID() const { return _f.defaultAddressID; }
    const std::optional<AddressModel>& defaultAddress() const { return _f.defaultAddress; }
    const std::optional<QList<AddressModel>>& addresses() const { return _f.addresses; }
    const std::optional<QList<qint64>>& addressesIDs() const { return _f.addressesIDs; }
    const std::optional<CompanyLegal>& companyLegal() const { return _f.companyLegal; }
    const std::optional<bool>& isCompany() const { return _f.isCompany; }

    // Computed on each call, so it follows the names in the fields. isCompany plays no part: a
    // non-blank company name wins whatever the flag says.
    QString displayName() const {
        return partnerDisplayName(_f.companyName, _f.firstName, _f.lastName);
    }

    // Starts from a full copy, so fields that Changes does not name, such as the id or email,
    // carry over. An empty text is still a given value: a company name of "" replaces the old one,
    // and displayName then uses the personal name.
    PartnerModel copyWith(const Changes& c) const {
        Fields f = _f;
        // Lists are replaced whole, not merged, so the caller passes the complete new list.
        if (c.addresses) f.addresses = c.addresses;
        if (c.addressesIDs) f.addressesIDs = c.addressesIDs;
        if (c.companyName) f.companyName = c.companyName;
        // The address and its id are applied independently. A caller that changes the default
        // address passes both, or the copy keeps the old id beside the new address.
        if (c.defaultAddress) f.defaultAddress = c.defaultAddress;
        if (c.defaultAddressID) f.defaultAddressID = c.defaultAddressID;
        if (c.phoneNumber) f.phoneNumber = c.phoneNumber;
        return PartnerModel(std::move(f));
    }

  private:
    Fields _f;
};

}  // namespace kordavel
