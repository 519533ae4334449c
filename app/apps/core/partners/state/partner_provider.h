#pragma once

#include "core/components/list/list_definitions.h"
#include "core/models/enums/enums.h"
#include "core/models/partner/partner_model.h"
#include "core/models/resources/country_model.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

#include <chrono>
#include <functional>
#include <optional>

namespace kordavel {

class BusService;
class PartnerService;
class RefreshOnSync;
class ResourcesService;

// The partner screens' record, replaced whole on every change: the page of partners on show,
// the ticked ones, the partner chosen in a document or delivery editor with the phone typed for
// it, and the add-partner form's company choice.
struct PartnerState {
    QList<PartnerModel> partnerList;
    QList<PartnerModel> partnerSelectedList;
    int partnerListIndex = 0;
    int partnerListpageSize = 0;
    int partnerListTotalCount = 0;
    std::optional<PartnerModel> partnerSelected;
    std::optional<QString> phoneNumber;
    bool showNewAddressForm = false;
    bool isCompany = false;
};

// The one state holder of the partner screens, kept for the application's life. It reads and
// writes through the partner and resources services and replays its last list request 400 ms
// after the last data change of partners or addresses. Failures reach the caller unchanged and
// leave the state as it was.
class PartnerProvider : public QObject {
    Q_OBJECT
  public:
    PartnerProvider(PartnerService& partners, ResourcesService& resources, BusService& bus,
                    QObject* parent = nullptr,
                    std::chrono::milliseconds quiet = std::chrono::milliseconds(400));
    ~PartnerProvider() override;

    const PartnerState& state() const { return _state; }
    PartnerService& partners() const { return _partners; }
    // The type of the last typed list asked for (never cleared).
    std::optional<PartnerType> rememberedType() const { return _type; }
    RefreshOnSync& refresh() const { return *_refresh; }
    // The type of the latest list request (none: all partners), whose page the state shows.
    std::optional<PartnerType> shownType() const { return _shownType; }

    // List operations.
    QCoro::Task<void> fetchPertners(int pageIndex = 0, int pageSize = 10,
                                    QList<FilteringField> filtredFields = {},
                                    std::optional<SortingField> sortingField = std::nullopt,
                                    std::optional<PartnerType> partnerType = std::nullopt);
    // Stores the partner, with its first address when one is given (the address first).
    QCoro::Task<void> addPartner(PartnerModel partner,
                                 std::optional<AddressModel> address = std::nullopt);
    QCoro::Task<QList<CountryModel>> getAllCountries();
    QCoro::Task<bool> canDeletePartner(qint64 id);
    QCoro::Task<void> deletePartner(qint64 id);
    QCoro::Task<bool> canDeleteSelectedPartners();
    QCoro::Task<void> deleteSelectedPartners();
    void setPartnerSelectedList(QList<PartnerModel> partners);
    bool isCompany() const { return _state.isCompany; }
    void setIsCompany(bool company);

    // Editor operations.
    void setPartnerSelected(std::optional<PartnerModel> partner);
    void setPhoneNumber(std::optional<QString> phone);
    void toggleAddressForm();
    void resetPartnerSelected();
    QCoro::Task<std::optional<PartnerModel>> getPartner(qint64 id);
    QCoro::Task<void> updatePartnerSelected(std::optional<PartnerModel> partner);
    // The new address's id; it becomes the selected partner's default address.
    QCoro::Task<qint64> addNewAddressTopartner(AddressModel address);
    void resetState();

  signals:
    void changed();

  private:
    template <typename F>
    void update(F change) {
        PartnerState next = _state;
        change(next);
        _state = std::move(next);
        emit changed();
    }

    PartnerService& _partners;
    ResourcesService& _resources;
    PartnerState _state;
    std::optional<PartnerType> _type;
    std::optional<PartnerType> _shownType;
    RefreshOnSync* _refresh;
};

}  // namespace kordavel
