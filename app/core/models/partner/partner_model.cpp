/*
 * Picks the name to show for a partner, with the company name going before the personal one.
 */
#include "core/models/partner/partner_model.h"

namespace kordavel {

QString partnerDisplayName(const std::optional<QString>& companyName,
                           const std::optional<QString>& firstName,
                           const std::optional<QString>& lastName) {
    if (companyName) {
        const QString company = companyName->trimmed();
        if (!company.isEmpty()) return company;
    }
    // Trimming after joining removes the space left by a missing name: "Ann" without a last name
    // gives "Ann " and then "Ann". With neither name the result is empty.
    return (firstName.value_or(QString()) + u' ' + lastName.value_or(QString())).trimmed();
}

}  // namespace kordavel
