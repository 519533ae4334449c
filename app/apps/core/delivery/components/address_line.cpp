/*
 * Builds the text of an address from its optional fields and, in a second function, hands that
 * text to the localization service for display. Missing or empty fields leave no gap, since only
 * the kept parts are joined with a space.
 */
#include "apps/core/delivery/components/address_line.h"

#include "core/models/partner/address_model.h"
#include "core/services/localization/localization.h"

#include <QStringList>

namespace kordavel {

QString deliveryAddressText(const AddressModel& address) {
    QStringList parts;
    for (const std::optional<QString>& part :
         {address.address1(), address.address2(), address.address3(), address.city()})
        if (part && !part->isEmpty()) parts.append(*part);
    // The city is compared trimmed and without regard to case, so a state of "ALGER " after a city
    // of "Alger" is dropped. A state that differs is added as it was stored, untrimmed.
    const QString city = address.city().value_or(QString()).trimmed();
    if (const QString state = address.state().value_or(QString());
        !state.isEmpty() && state.trimmed().compare(city, Qt::CaseInsensitive) != 0)
        parts.append(state);
    for (const std::optional<QString>& part : {address.postalCode(), address.countryId()})
        if (part && !part->isEmpty()) parts.append(*part);
    return parts.join(u' ');
}

QString deliveryAddressLine(const AddressModel& address) {
    return Localization::instance().isolated(deliveryAddressText(address));
}

}  // namespace kordavel
