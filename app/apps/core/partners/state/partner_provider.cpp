/*
 * Keeps the partner screens' state in one record and fills it from the partner and resources
 * services. Changes to that record go through update(), which copies it, alters the copy, stores
 * it and emits changed(), so listeners never meet a half-written state. The longer operations are
 * coroutines: they await a service first, then check a QPointer before touching members, because
 * the provider may be destroyed while they wait. fetchPertners is the centre of the list side: it
 * registers its own arguments as the reload to replay after a sync, and both delete operations end
 * by calling it.
 */
#include "apps/core/partners/state/partner_provider.h"

#include "core/helpers/async/detached.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/resources/resources_service.h"
#include "core/services/sync_service/refresh_on_sync/refresh_on_sync.h"

#include <QPointer>

namespace kordavel {

namespace {

const QString kContext = QStringLiteral("Partner list");

}  // namespace

PartnerProvider::PartnerProvider(PartnerService& partners, ResourcesService& resources,
                                 BusService& bus, QObject* parent, std::chrono::milliseconds quiet)
    : QObject(parent),
      _partners(partners),
      _resources(resources),
      _refresh(new RefreshOnSync(bus, quiet, this)) {
    // Only the keys are registered here; this class hands over the reload itself in fetchPertners,
    // since there are no arguments to replay before a first request.
    _refresh->refreshOnSync(RefreshOnSync::partnerListKeys());
}

PartnerProvider::~PartnerProvider() {
    // Runs while the members still exist; the object itself is a child and is deleted later, by
    // QObject's destructor.
    _refresh->dispose();
}

QCoro::Task<void> PartnerProvider::fetchPertners(int pageIndex, int pageSize,
                                                 QList<FilteringField> filtredFields,
                                                 std::optional<SortingField> sortingField,
                                                 std::optional<PartnerType> partnerType) {
    QPointer<PartnerProvider> self(this);
    // Set before the request is sent, so a sync arriving during the wait, or after a failure,
    // already replays these arguments and not the previous ones. They are captured by value
    // because the replay runs long after this call's parameters are gone.
    _refresh->setReload([this, pageIndex, pageSize, filtredFields, sortingField, partnerType] {
        startDetached(
            this,
            [this, pageIndex, pageSize, filtredFields, sortingField, partnerType] {
                return fetchPertners(pageIndex, pageSize, filtredFields, sortingField, partnerType);
            },
            kContext);
    });
    // A request for all partners leaves the remembered type as it was, whereas _shownType below
    // takes the empty value too.
    if (partnerType) _type = partnerType;
    PartnerListQuery query;
    // The first filter with the given name wins and a missing one gives nullopt; filters under
    // names other than the four read below do not reach the query.
    const auto text = [&filtredFields](const char* field) -> std::optional<QString> {
        for (const FilteringField& f : filtredFields)
            if (f.field == QLatin1String(field)) return f.value;
        return std::nullopt;
    };
    query.firstlastName = text("firstlastName");
    query.nif = text("nif");
    query.rc = text("rc");
    query.address = text("address");
    query.page = pageIndex;
    query.partnerType = partnerType;
    if (sortingField)
        query.sortingList = {SortingProperty(sortingField->field,
                                             sortingField->direction == SortingDirection::Ascending
                                                 ? SortingMode::Ascending
                                                 : SortingMode::Descending)};
    PartnerService& service = _partners;
    // A failure leaves the coroutine here, before any of the shown page is touched.
    const Pagination<PartnerModel> page = co_await service.listPartners(pageSize, query);
    if (!self) co_return;
    // Must precede update(): that emits changed(), and a listener reading shownType() together
    // with the page would otherwise pair the new rows with the old type.
    _shownType = partnerType;
    update([&](PartnerState& s) {
        s.partnerList = page.items();
        s.partnerListIndex = page.page();
        s.partnerListpageSize = page.pageSize();
        s.partnerListTotalCount = page.total();
    });
}

QCoro::Task<void> PartnerProvider::addPartner(PartnerModel partner,
                                              std::optional<AddressModel> address) {
    PartnerService& partners = _partners;
    ResourcesService& resources = _resources;
    if (address) {
        // The address goes first because the partner needs its id: an address stored as 7 makes
        // the list {7} and the default 7, replacing whatever ids the partner carried. If this step
        // fails, the partner is not stored.
        const qint64 id = co_await resources.addAddress(*address);
        partner = partner.copyWith({.addressesIDs = QList<qint64>{id}, .defaultAddressID = id});
    }
    co_await partners.addPartner(partner);
}

QCoro::Task<QList<CountryModel>> PartnerProvider::getAllCountries() {
    const Pagination<CountryModel> countries = co_await _resources.listCountries();
    co_return countries.items();
}

QCoro::Task<bool> PartnerProvider::canDeletePartner(qint64 id) {
    co_return co_await _partners.canDeletePartner(id);
}

QCoro::Task<void> PartnerProvider::deletePartner(qint64 id) {
    QPointer<PartnerProvider> self(this);
    co_await _partners.deletePartner(id);
    if (!self) co_return;
    // Page, size and type are copied for the detached fetch, which asks without filters or
    // sorting. This task does not wait for it, so the caller resumes before the new page has
    // arrived.
    const int index = _state.partnerListIndex;
    const int size = _state.partnerListpageSize;
    const std::optional<PartnerType> type = _type;
    startDetached(
        this, [this, index, size, type] { return fetchPertners(index, size, {}, {}, type); },
        kContext);
}

QCoro::Task<bool> PartnerProvider::canDeleteSelectedPartners() {
    PartnerService& partners = _partners;
    // A copy, as the ticked list may be replaced during the awaits below.
    const QList<PartnerModel> selected = _state.partnerSelectedList;
    for (const PartnerModel& p : selected) {
        const bool free = co_await partners.canDeletePartner(p.id().value_or(0));
        // One refusal settles the answer and spares the remaining requests; an empty selection
        // gives true.
        if (!free) co_return false;
    }
    co_return true;
}

QCoro::Task<void> PartnerProvider::deleteSelectedPartners() {
    QPointer<PartnerProvider> self(this);
    // The service reference and the list are held by the coroutine itself, so the loop needs no
    // member and runs to its end even if the provider goes away meanwhile.
    PartnerService& partners = _partners;
    const QList<PartnerModel> selected = _state.partnerSelectedList;
    for (const PartnerModel& p : selected) {
        const qint64 id = p.id().value_or(0);
        // Each partner is asked about again just before its deletion, and one that may not go is
        // skipped without an error: with three ticked and the second refused, the first and third
        // are deleted.
        const bool free = co_await partners.canDeletePartner(id);
        if (free) co_await partners.deletePartner(id);
    }
    if (!self) co_return;
    // Awaited, unlike the fetch in deletePartner, so the caller resumes with the new page in
    // place. The ticks are cleared only after it succeeds; a failed fetch leaves them.
    co_await fetchPertners(_state.partnerListIndex, _state.partnerListpageSize, {}, {}, _type);
    if (!self) co_return;
    update([](PartnerState& s) { s.partnerSelectedList = {}; });
}

void PartnerProvider::setPartnerSelectedList(QList<PartnerModel> partners) {
    update([&](PartnerState& s) { s.partnerSelectedList = std::move(partners); });
}

void PartnerProvider::setIsCompany(bool company) {
    update([&](PartnerState& s) { s.isCompany = company; });
}

void PartnerProvider::setPartnerSelected(std::optional<PartnerModel> partner) {
    update([&](PartnerState& s) { s.partnerSelected = std::move(partner); });
}

void PartnerProvider::setPhoneNumber(std::optional<QString> phone) {
    update([&](PartnerState& s) { s.phoneNumber = std::move(phone); });
}

void PartnerProvider::toggleAddressForm() {
    update([](PartnerState& s) { s.showNewAddressForm = !s.showNewAddressForm; });
}

void PartnerProvider::resetPartnerSelected() {
    update([](PartnerState& s) { s.partnerSelected.reset(); });
}

QCoro::Task<std::optional<PartnerModel>> PartnerProvider::getPartner(qint64 id) {
    co_return co_await _partners.getPartner(id);
}

QCoro::Task<void> PartnerProvider::updatePartnerSelected(std::optional<PartnerModel> partner) {
    if (!partner) co_return;
    QPointer<PartnerProvider> self(this);
    PartnerService& partners = _partners;
    ResourcesService& resources = _resources;
    PartnerModel copy = *partner;
    const std::optional<qint64> selectedAddress =
        _state.partnerSelected ? _state.partnerSelected->defaultAddressID() : std::nullopt;
    // The address is looked up only when the default differs from the selected partner's. With no
    // partner selected the comparison is against nullopt, so a partner with a default address
    // triggers the lookup and one without does not.
    if (copy.defaultAddressID() != selectedAddress) {
        const std::optional<AddressModel> address =
            co_await resources.getAddress(copy.defaultAddressID());
        // When no address is found, the copy keeps the address object it came with.
        if (address) copy = copy.copyWith({.defaultAddress = *address});
    }
    co_await partners.updatePartner(copy);
    if (!self) co_return;
    // The state follows only once the service has accepted the update, so a failure leaves the
    // earlier selection.
    update([&](PartnerState& s) { s.partnerSelected = copy; });
}

QCoro::Task<qint64> PartnerProvider::addNewAddressTopartner(AddressModel address) {
    QPointer<PartnerProvider> self(this);
    ResourcesService& resources = _resources;
    const qint64 id = co_await resources.addAddress(address);
    const std::optional<AddressModel> stored = co_await resources.getAddress(id);
    // The address is stored by now, so its id is returned even when there is no state left to
    // update.
    if (!self) co_return id;
    if (_state.partnerSelected) {
        const PartnerModel& selected = *_state.partnerSelected;
        QList<qint64> ids = selected.addressesIDs().value_or(QList<qint64>());
        // With ids {3, 5} and a new address 9, the partner gets {3, 5, 9} and default 9. The id is
        // added even when reading the address back found nothing; the address object is added only
        // when it was found.
        ids.append(id);
        QList<AddressModel> addresses = selected.addresses().value_or(QList<AddressModel>());
        if (stored) addresses.append(*stored);
        PartnerModel::Changes changes{
            .addresses = addresses, .addressesIDs = ids, .defaultAddressID = id};
        if (stored) changes.defaultAddress = *stored;
        // A full copy, needed because `selected` refers into the state that the call below
        // replaces.
        const PartnerModel next = selected.copyWith(changes);
        co_await updatePartnerSelected(next);
        if (!self) co_return id;
    }
    // Reached only after the partner update went through, so a failure there leaves the form open.
    update([](PartnerState& s) { s.showNewAddressForm = false; });
    co_return id;
}

void PartnerProvider::resetState() {
    // Only the record is reset; the remembered type, the shown type and the registered reload
    // stay.
    update([](PartnerState& s) { s = PartnerState(); });
}

}  // namespace kordavel
