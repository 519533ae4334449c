/*
 * Tests PartnerProvider, the state behind the partner list and the editor's partner, without
 * showing a page. A test inserts partners through the fixture, awaits a call of the provider, then
 * compares provider->state() and, for changes, the database. The provider remembers its last
 * request, and a DataChangedEvent on the bus makes it read that request again after a pause, so
 * the last test first makes a request and only then fires events.
 */
#include "apps/core/partners/state/partner_provider.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/sync_service/refresh_on_sync/refresh_on_sync.h"
#include "tests/apps/core/partners/partner_screens_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

class PartnerStateTest : public PartnerScreensFixture {
  protected:
    void SetUp() override {
        PartnerScreensFixture::SetUp();
        // The last argument is the pause before a reload, cut to 20 ms so that the test of the
        // burst need not wait long.
        provider = std::make_unique<PartnerProvider>(partners(), resources(), services->bus,
                                                     nullptr, std::chrono::milliseconds(20));
    }
    void TearDown() override {
        // The provider works on the services and the bus, so it ends before the base TearDown.
        provider.reset();
        PartnerScreensFixture::TearDown();
    }
    // Keeps the order of the list, so the comparisons check the sorting as well as the content.
    // The ids are dereferenced, which holds for partners read from the database.
    QList<qint64> shownIds() const {
        QList<qint64> ids;
        for (const PartnerModel& p : provider->state().partnerList) ids.append(*p.id());
        return ids;
    }
    std::unique_ptr<PartnerProvider> provider;
};

// A typed list reads full pages of its type and the true total; the filters are bound texts,
// and a direction that is neither way sorts descending.
TEST_F(PartnerStateTest, TypedListsPageFullAndCountTheirType) {
    QList<qint64> customers;
    for (int i = 0; i < 14; ++i) {
        // Customers are P00, P02 and so on to P12, seven of them, with seven suppliers in between.
        // A page cut before the type filter would be short: the first five partners hold only
        // three customers.
        const bool customer = i % 2 == 0;
        const qint64 id =
            person(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("X"),
                   {customer ? PartnerType::customer : PartnerType::provider});
        if (customer) customers.append(id);
    }
    await(provider->fetchPertners(0, 5, {}, std::nullopt, PartnerType::customer));
    EXPECT_EQ(shownIds(), customers.mid(0, 5));
    EXPECT_EQ(provider->state().partnerListTotalCount, 7);
    EXPECT_EQ(provider->state().partnerListpageSize, 5);
    await(provider->fetchPertners(1, 5, {}, std::nullopt, PartnerType::customer));
    // Pages count from 0: page 1 of size 5 starts after five customers and holds the remaining two
    // of seven.
    EXPECT_EQ(shownIds(), customers.mid(5, 2));
    EXPECT_EQ(provider->rememberedType(), PartnerType::customer);

    await(provider->fetchPertners(
        0, 20, {}, SortingField{QStringLiteral("firstlastName"), SortingDirection::None}));
    // P13 is a supplier, so this request without a type lists both types; customers alone would
    // begin with P12. The remembered type stays that of the request before.
    EXPECT_EQ(provider->state().partnerList.first().firstName(), "P13");
    EXPECT_EQ(provider->rememberedType(), PartnerType::customer);

    person(QStringLiteral("Ra%d"), QStringLiteral("Y"));
    // The filter matches inside the name: "a%" stands in the middle of "Ra%d", and none of P00 to
    // P13 contains it.
    await(
        provider->fetchPertners(0, 20, {{QStringLiteral("firstlastName"), QStringLiteral("a%")}}));
    ASSERT_EQ(provider->state().partnerList.size(), 1);
    EXPECT_EQ(provider->state().partnerList.first().firstName(), "Ra%d");

    // A reset empties the list and the page size but keeps the remembered type.
    provider->resetState();
    EXPECT_TRUE(provider->state().partnerList.isEmpty());
    EXPECT_EQ(provider->state().partnerListpageSize, 0);
    EXPECT_EQ(provider->rememberedType(), PartnerType::customer);
}

// Deleting the selection deletes what may go, skips what is in use, reads the list again and
// empties the selection; an empty selection may always be deleted.
TEST_F(PartnerStateTest, DeletesTheDeletableSelection) {
    EXPECT_TRUE(await(provider->canDeleteSelectedPartners()));
    const qint64 free =
        person(QStringLiteral("Free"), QStringLiteral("A"), {PartnerType::customer});
    const qint64 used =
        person(QStringLiteral("Used"), QStringLiteral("B"), {PartnerType::customer});
    // The payment is what keeps "Used" from being deleted.
    await(db().execute(
        QStringLiteral("INSERT INTO \"Payment\" (\"Partner_ID\", \"State\", \"Payment_date\", "
                       "\"Payment_mode\") VALUES (?, 'draft', '2026-06-01T10:00:00.000Z', 'cash')"),
        used));
    await(provider->fetchPertners(0, 10, {}, std::nullopt, PartnerType::customer));
    provider->setPartnerSelectedList(provider->state().partnerList);
    // One partner in use among the two selected is enough for a no. The deletion below still goes
    // ahead and takes the free one.
    EXPECT_FALSE(await(provider->canDeleteSelectedPartners()));
    await(provider->deleteSelectedPartners());
    EXPECT_TRUE(provider->state().partnerSelectedList.isEmpty());
    EXPECT_EQ(shownIds(), QList<qint64>{used});
    // Asked of the service and not of the list, so the partner is gone from the database and not
    // only from view.
    EXPECT_FALSE(await(partners().getPartner(free)));
}

// The editor's side: a new address becomes the selected partner's default, stored; the same
// default address id is stored without reading the address again.
TEST_F(PartnerStateTest, KeepsTheEditorsPartnerAndItsNewAddress) {
    const qint64 id = person(QStringLiteral("Amel"), QStringLiteral("B"));
    provider->setPartnerSelected(read(id));
    provider->toggleAddressForm();
    EXPECT_TRUE(provider->state().showNewAddressForm);
    // This one call stores the address, makes its id both the default and an entry of the
    // partner's addresses, and closes the form opened above.
    const qint64 added = await(provider->addNewAddressTopartner(
        AddressModel({.address1 = QStringLiteral("Cité 5 Juillet")})));
    const PartnerState& s = provider->state();
    EXPECT_FALSE(s.showNewAddressForm);
    ASSERT_TRUE(s.partnerSelected);
    EXPECT_EQ(s.partnerSelected->defaultAddressID(), added);
    EXPECT_EQ(s.partnerSelected->addressesIDs(), QList<qint64>{added});
    EXPECT_EQ(s.partnerSelected->addresses()->size(), 1);
    // Read again from the database, because the state alone would not show that the partner was
    // stored with its new address.
    EXPECT_EQ(read(id).defaultAddress()->address1(), "Cité 5 Juillet");

    // Only the phone number changes; the copy keeps the default address id.
    const PartnerModel phoned =
        s.partnerSelected->copyWith({.phoneNumber = QStringLiteral("0661 00 00 00")});
    await(provider->updatePartnerSelected(phoned));
    EXPECT_EQ(read(id).phoneNumber(), "0661 00 00 00");
    provider->resetPartnerSelected();
    EXPECT_FALSE(provider->state().partnerSelected);
}

// A burst of changes of partners or addresses replays the last request once, after the pause.
TEST_F(PartnerStateTest, ReplaysTheLastRequestOnceAfterABurstOfChanges) {
    // The table is still empty, so the list is too; the call is made to give the provider a
    // request to repeat.
    await(provider->fetchPertners(0, 10, {}, std::nullopt, PartnerType::customer));
    EXPECT_TRUE(provider->state().partnerList.isEmpty());
    person(QStringLiteral("Later"), QStringLiteral("A"), {PartnerType::customer});
    // A supplier, which the repeated request must leave out: the list below reaches one partner
    // and not two.
    person(QStringLiteral("Other"), QStringLiteral("B"), {PartnerType::provider});
    int changes = 0;
    // Connected after the first request, so that its own change is not counted.
    QObject::connect(provider.get(), &PartnerProvider::changed, [&] { ++changes; });
    for (int i = 0; i < 3; ++i)
        services->bus.fireEvent(DataChangedEvent(QSet<QString>{QStringLiteral("address")}));
    ASSERT_TRUE(until([&] { return provider->state().partnerList.size() == 1; }));
    // until() returns at the first reload. The 500 ms are 25 times the pause, so a second reload
    // would have come by now and raised the count to 2.
    settleDetached(500);
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(provider->state().partnerList.first().firstName(), "Later");
}

}  // namespace
