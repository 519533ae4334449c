#pragma once

#include "apps/core/partners/address/address_point_field.h"
#include "core/models/enums/enums.h"
#include "core/models/partner/partner_model.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kordavel {

class PartnerService;
class ResourcesService;
struct ScreenServices;

// The values of the quick customer form, as the user edits them.
struct CustomerForm {
    bool isCompany = false;
    QString companyName;
    QString firstName;
    QString lastName;
    QString phone;
    QString email;
    QString address;
    QString city;
    QString state;
    QString postalCode;
    QString nif;
    QString nis;
    QString rc;
    QString art;
    std::optional<double> latitude;
    std::optional<double> longitude;

    // The values of a stored partner (its default address among them), or of a new one whose
    // first name is `initialName`.
    static CustomerForm of(const std::optional<PartnerModel>& partner,
                           const QString& initialName = {});
    // None when the values may be saved, else the translation key of the first problem.
    std::optional<QString> validate() const;
    // A text over its field's bound or holding a character no field takes, in the user's
    // language with its field's caption; checked before validate().
    std::optional<QString> boundProblem() const;
    // Whether any address value is filled.
    bool hasAddress() const;
    // The address to store (country "DZ"), none when every address value is empty.
    std::optional<AddressModel> addressModel() const;
    // Whether the stored address has the form's line, city, state and postal code.
    bool sameAddress(const std::optional<AddressModel>& stored) const;
    // The address line, city and state trimmed, the non-empty ones joined by ", ".
    QString pointLabel() const;
};

// Stores the form: a moved point on the same address is written into that address row; another
// address (or the same one whose point was removed) becomes a new default address; then the
// partner is added or updated. The stored partner with its picture and addresses.
QCoro::Task<PartnerModel> saveCustomer(PartnerService& partners, ResourcesService& resources,
                                       CustomerForm form, std::optional<PartnerModel> partner,
                                       PartnerType type);

// The quick form for one customer or supplier, over the partner and resources services.
class CustomerFormDialog {
  public:
    struct Options {
        QString initialName{};
        // The partner to edit; none creates one.
        std::optional<PartnerModel> partner{};
        // The type of a new partner, and of a stored one that has none.
        PartnerType type = PartnerType::customer;
        // The map of the address point; the application's when none is given.
        std::optional<AddressMap> map{};
    };

    // The saved partner, or none when the dialog was cancelled.
    static QCoro::Task<std::optional<PartnerModel>> show(QWidget* context, ScreenServices& services,
                                                         Options options);
};

}  // namespace kordavel
