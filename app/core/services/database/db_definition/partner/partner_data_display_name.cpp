// PartnerDataDisplayName: the name a partner row is shown by, with the rule of PartnerModel.
#include "core/models/partner/partner_model.h"
#include "core/services/database/db_definition/tables/partner.g.h"

namespace kordavel {

QString PartnerData::displayName() const {
    return partnerDisplayName(companyName, firstName, lastName);
}

}  // namespace kordavel
