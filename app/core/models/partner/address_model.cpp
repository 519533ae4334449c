/*
 * Puts the filled-in parts of an address on one line, in the order in which the list names them.
 */
#include "core/models/partner/address_model.h"

#include <QStringList>

namespace kordavel {

QString AddressModel::toFormattedString() const {
    QStringList parts;
    for (const auto* part : {&_f.address1, &_f.address2, &_f.address3, &_f.city, &_f.state,
                             &_f.postalCode, &_f.countryId}) {
        // The list holds pointers to optionals, so one star reaches the optional and the second
        // its text.
        if (*part && !(*part)->isEmpty()) parts.append(**part);
    }
    return parts.join(u' ');
}

}  // namespace kordavel
