#pragma once

#include "core/models/enums/enums.h"
#include "core/models/pagination.h"
#include "core/models/partner/partner_model.h"
#include "core/models/sorting_property.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

class SqlRunner;

// The filters, page and order of a partner listing.
struct PartnerListQuery {
    // Literal fragments (any case for ASCII letters); each one given must match.
    // The first or the last name contains it (never the company name).
    std::optional<QString> firstlastName{};
    // A part of the default address (three lines, city, postal code, country) contains it.
    std::optional<QString> address{};
    std::optional<QString> nif{};
    std::optional<QString> rc{};
    // From 0.
    int page = 0;
    // Only the partners of that type, in the page and in the total.
    std::optional<PartnerType> partnerType{};
    // "firstlastName" and "address", in order; another field fails the listing.
    QList<SortingProperty> sortingList{};
};

// The company's customers, suppliers and carriers, one partner row each with its types, its
// logo in the file store and the ids of addresses stored through the resources service. Every
// write is one transaction (on the runner given: the database, or the caller's transaction).
class PartnerService {
  public:
    virtual ~PartnerService() = default;

    using ListQuery = PartnerListQuery;

    // The fields `listPartners` sorts by: "firstlastName" and "address"; any other fails it.
    static QStringList partnerSortKeys();

    virtual QCoro::Task<Pagination<PartnerModel>> listPartners(int pageSize,
                                                               ListQuery query = {}) = 0;
    // The partner with its logo bytes and addresses, or none.
    virtual QCoro::Task<std::optional<PartnerModel>> getPartner(qint64 id) = 0;
    virtual QCoro::Task<std::optional<PartnerModel>> getPartner(qint64 id, SqlRunner& in) = 0;
    // The new id. The logo given is stored as a file under the company name.
    virtual QCoro::Task<qint64> addPartner(PartnerModel partner) = 0;
    virtual QCoro::Task<qint64> addPartner(PartnerModel partner, SqlRunner& in) = 0;
    // Rewrites the row of the model's id (an absent field clears its column, but ART, RIB and
    // the company flag are written only when given). The same logo bytes keep their file; other
    // bytes replace it and no bytes remove it.
    virtual QCoro::Task<void> updatePartner(PartnerModel partner) = 0;
    virtual QCoro::Task<void> updatePartner(PartnerModel partner, SqlRunner& in) = 0;
    // False while any order, quote, invoice, payment or delivery names the partner.
    virtual QCoro::Task<bool> canDeletePartner(qint64 id) = 0;
    virtual QCoro::Task<bool> canDeletePartner(qint64 id, SqlRunner& in) = 0;
    // Refused while the partner is in use; fires PartnerDeletedEvent once committed. Its
    // addresses and logo file stay.
    virtual QCoro::Task<void> deletePartner(qint64 id) = 0;
    virtual QCoro::Task<void> deletePartner(qint64 id, SqlRunner& in) = 0;
};

}  // namespace kordavel
