/*
 * Drives OrderProvider, the state behind the order and quote editor, through new documents, edits,
 * saves, reloads and changes made by another editor. A document begins with resetState or
 * loadData, lines are added or edited, and addOrEditNewOrder stores it as an order or, in quote
 * mode, as a quote. Many checks compare state(), the document as edited, with initialState(), the
 * snapshot taken when it was opened or last saved. Stored results are read back through the
 * services or plain SQL, so the editor's own state is not the only witness. The last test covers
 * TaxProvider instead.
 */
#include "tests/apps/core/sales_editor/editor_fixture.h"

#include "core/services/management/tax_service/stamp_duty.h"

#include <QSignalSpy>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class OrderProviderTest : public EditorFixture {};

// Reads one column as stored, without going through the order model. The column name is put into
// the SQL text because an identifier cannot be a bound parameter; the id is bound.
QString storedText(AppDatabase& db, qint64 order, const char* column) {
    return await(db.select(QStringLiteral("SELECT \"%1\" AS v FROM \"Order\" WHERE \"ID\" = ?")
                               .arg(QLatin1String(column)),
                           order))
        .value(0)
        .value("v")
        .toString();
}

}  // namespace

TEST_F(OrderProviderTest,
       ANewDocumentStartsFromTheCompanyDefaultsAndCopiesTellNotGivenFromCleared) {
    const OrderState none;
    EXPECT_TRUE(none.isButtonEnabled());
    EXPECT_TRUE(none.isLoading());

    // The references come from the company's counters and the date from the test clock. The exact
    // date comparison below holds because the clock gives the same time at both calls.
    const OrderState fresh = OrderState::initial(context(), seams.clock.now());
    EXPECT_EQ(fresh.orderRef(), "CMD/7/2026");
    EXPECT_EQ(fresh.orderDate(), seams.clock.now());
    EXPECT_EQ(fresh.currencySymbol(), "DZD");
    EXPECT_EQ(fresh.paymentMode(), PaymentMode::check);
    EXPECT_EQ(fresh.paymentTerm(), PaymentTerm::immediat);
    EXPECT_TRUE(fresh.isButtonEnabled());
    EXPECT_TRUE(fresh.isLoading());

    const OrderState quoted =
        fresh.copyWith({.quoteRef = Given<QString>(QStringLiteral("DV/1/2026"))});
    // A field left out of copyWith keeps its value, whether the patch is empty or sets something
    // else. Removing a value takes an explicit cleared, since an absent field cannot mean both.
    EXPECT_EQ(quoted.copyWith({}).quoteRef(), "DV/1/2026");
    EXPECT_EQ(quoted.copyWith({.orderListIndex = 2}).quoteRef(), "DV/1/2026");
    EXPECT_FALSE(quoted.copyWith({.quoteRef = cleared<QString>()}).quoteRef().has_value());
    EXPECT_EQ(quoted.copyWith({}), quoted);
    EXPECT_NE(quoted.copyWith({.quoteRef = cleared<QString>()}), quoted);
}

TEST_F(OrderProviderTest, RecordsAreEqualOnlyOverTheSameLineObjects) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19})});
    auto other = makeProvider();
    await(provider->loadData(order));
    await(other->loadData(order));

    const OrderState& a = provider->state();
    EXPECT_EQ(a, a.copyWith({}));
    // Equal states must hash alike, or they would be lost as keys of a hash container.
    EXPECT_EQ(qHash(a), qHash(a.copyWith({})));
    // The same stored values read twice are other line objects.
    EXPECT_NE(a.copyWith({.isLoading = false}), other->state().copyWith({.isLoading = false}));
    // With the line lists borrowed from the first state the two become equal, which shows that the
    // lists alone made them differ. The loading flag is set alike on both sides to keep it out of
    // the comparison.
    EXPECT_EQ(a.copyWith({.isLoading = false}),
              other->state().copyWith({.orderLines = a.orderLines(),
                                       .displayOrderLines = a.displayOrderLines(),
                                       .isLoading = false}));
}

TEST_F(OrderProviderTest, LoadingAnOrderBringsItsLinesRowsAndFingerprintInEditMode) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19}),
                                      line(seed.shirtRedXl, "1", "1200", {seed.tva19})});
    provider->resetState();
    await(provider->loadData(order));

    const OrderState& s = provider->state();
    EXPECT_TRUE(s.isEditMode());
    EXPECT_EQ(s.id(), order);
    EXPECT_EQ(s.orderState(), OrderStatus::draft);
    ASSERT_EQ(s.orderLines().size(), 2);
    ASSERT_EQ(s.displayOrderLines().size(), 2);
    const OrderLineDisplayDto& coffee = *s.displayOrderLines()[0];
    EXPECT_EQ(coffee.quantity(), dec("2"));
    // 2 x 250 is 500, and 19 % tax makes it 595. The shirt adds 1200 x 1.19 = 1428, which gives
    // the document total of 2023 checked below.
    EXPECT_EQ(coffee.amount(), dec("595"));
    ASSERT_EQ(coffee.taxSelected().size(), 1);
    EXPECT_EQ(coffee.taxSelected()[0].name(), "TVA_19");
    EXPECT_EQ(coffee.productCatalog()->name(), "Café moulu");
    EXPECT_EQ(s.totalAmount(), dec("2023"));
    EXPECT_FALSE(s.quoteRef().has_value());
    EXPECT_FALSE(s.isButtonEnabled());
    EXPECT_FALSE(provider->hasUnsavedChanges());
    // The order is read again here, so its line objects are new. The fingerprint still matches
    // because it depends on the stored values, unlike the equality of two states.
    EXPECT_EQ(provider->openFingerprint(),
              OrderProvider::fingerprint(*await(services->invoices.getOrder(order))));
    EXPECT_EQ(provider->initialState().orderLines(), s.orderLines());
    EXPECT_FALSE(provider->isLocked());
}

TEST_F(OrderProviderTest, AMissingOrderLeavesANewDocumentAndSaysItIsMissing) {
    provider->resetState();
    // An unknown id does not throw: the load completes and reports the absence through
    // documentMissing.
    await(provider->loadData(9999));
    EXPECT_TRUE(provider->documentMissing());
    EXPECT_FALSE(provider->state().isEditMode());
    EXPECT_TRUE(provider->state().orderLines().isEmpty());
}

TEST_F(OrderProviderTest, AMarketplaceOrderIsLockedUntilTheNextReset) {
    const qint64 order =
        storedOrder({line(seed.coffee, "1", "250")}, OrderType::sell, QStringLiteral("tamsira"));
    // The lock comes from the order's origin, given as the last argument above, and not from its
    // status. It has to be lifted by the reset, or the next new document in the same editor would
    // be locked too.
    await(provider->loadData(order));
    EXPECT_TRUE(provider->isLocked());
    provider->resetState();
    EXPECT_FALSE(provider->isLocked());
}

TEST_F(OrderProviderTest, QuoteModeStartsAnOpenSaleQuoteValidThirtyDays) {
    provider->setQuoteMode(true, this->provider.get());
    // Quote mode is set before the reset because the reset reads it. It also overrides the type
    // asked for: a buy document is requested and a sell one results.
    provider->resetState(OrderType::buy);
    const OrderState& s = provider->state();
    EXPECT_EQ(s.type(), OrderType::sell);
    EXPECT_TRUE(s.isQuote());
    EXPECT_EQ(s.quoteRef(), "DV/3/2026");
    EXPECT_EQ(s.validUntil(), seams.clock.now().addDays(30));
    EXPECT_EQ(s.quoteStatus(), QuoteStatus::open);
    // A quote has no date until it is saved; the validity is already counted from the opening
    // time.
    EXPECT_FALSE(s.quoteDate().has_value());
}

TEST_F(OrderProviderTest, SavingANewOrderTakesTheNumberWhenStoredAndKeepsEveryLineWithAProduct) {
    provider->resetState(OrderType::sell);
    provider->setPartnerID(seed.customer);
    addLine(*provider, seed.coffee, "2", "250", {seed.tva19});
    // A free item is a real line with stock to reserve.
    addLine(*provider, seed.shirtRedXl, "1", "0", {seed.tva19});
    // A row without a product is dropped.
    provider->addOrderLine(OrderLineModel({.unitOfMesure = UnitOfMesure::unit}));
    // Order lines and display rows are two parallel lists, so the empty row goes into both to keep
    // their indexes aligned.
    provider->addDisplayOrderLines(OrderLineDisplayDto::empty());
    EXPECT_EQ(provider->state().orderRef(), "CMD/7/2026");

    // Moves the clock between opening and saving, so the stored date checked below can only be the
    // time of the save.
    seams.clock.advanceSeconds(60);
    await(provider->addOrEditNewOrder());

    const OrderState& s = provider->state();
    ASSERT_TRUE(s.id().has_value());
    EXPECT_TRUE(s.isEditMode());
    EXPECT_EQ(s.orderState(), OrderStatus::draft);
    EXPECT_EQ(s.orderRef(), "CMD/7/2026");
    // The counter moves on when the order is stored. Opening the document only showed the number
    // without taking it.
    EXPECT_EQ(context().context()->counter(DocumentCounter::order), "CMD/8/2026");
    EXPECT_EQ(s.orderLines().size(), 2);
    EXPECT_EQ(s.displayOrderLines().size(), 2);
    EXPECT_FALSE(s.isButtonEnabled());
    EXPECT_EQ(provider->initialState().orderLines(), s.orderLines());
    // The provider must not take its own save for a change made by somebody else.
    EXPECT_EQ(provider->elsewhere(), ElsewhereChange::none);

    const OrderModel stored = *await(services->invoices.getOrder(*s.id()));
    EXPECT_EQ(stored.orderRef(), "CMD/7/2026");
    EXPECT_EQ(stored.orderDate(), seams.clock.now());
    EXPECT_EQ(stored.currencySymbol(), "DZD");
    EXPECT_EQ(stored.paymentMode(), PaymentMode::check);
    EXPECT_EQ(stored.orderType(), OrderType::sell);
    EXPECT_EQ(stored.totalAmount(), dec("595"));
    ASSERT_EQ(stored.orderLines()->size(), 2);
    // The free shirt keeps its place as second line and its total of 0, so the order total stays
    // at 2 x 250 x 1.19 = 595.
    EXPECT_EQ((*stored.orderLines())[1].productId(), seed.shirtRedXl);
    EXPECT_EQ((*stored.orderLines())[1].totalAmount(), dec("0"));

    // The next save rewrites the same order.
    provider->updatequantityLine(0, dec("3"));
    priceLine(*provider, 0, "250");
    EXPECT_TRUE(provider->state().isButtonEnabled());
    await(provider->addOrEditNewOrder());
    EXPECT_EQ(rows("Order"), 1);
    // 3 x 250 x 1.19 = 892.5, held in the single row that the second save updated.
    EXPECT_EQ(storedText(db(), *s.id(), "Total_amount"), "892.5");
}

TEST_F(OrderProviderTest, TwoEditorsOpenAtOnceNeverStoreOneNumberTwice) {
    auto second = makeProvider();
    // Both editors open before either saves, so both show the same next number.
    for (OrderProvider* p : {provider.get(), second.get()}) {
        p->resetState(OrderType::sell);
        addLine(*p, seed.coffee, "1", "250");
        EXPECT_EQ(p->state().orderRef(), "CMD/7/2026");
    }
    await(provider->addOrEditNewOrder());
    await(second->addOrEditNewOrder());
    EXPECT_EQ(provider->state().orderRef(), "CMD/7/2026");
    // The first save took number 7, so the second is given 8 at storing time, and its editor shows
    // the new number in place of the one it opened with.
    EXPECT_EQ(second->state().orderRef(), "CMD/8/2026");
    EXPECT_EQ(storedText(db(), *second->state().id(), "Order_ref"), "CMD/8/2026");
}

TEST_F(OrderProviderTest, AFailedSaveKeepsTheSnapshotAndConsumesNoNumber) {
    provider->resetState(OrderType::sell);
    addLine(*provider, seed.coffee, "1", "250");
    // Kept as a copy, not a reference, so that the comparison after the failed save is made
    // against the earlier value.
    const OrderState snapshot = provider->initialState();
    await(
        db().execute("CREATE TRIGGER refuse_orders BEFORE INSERT ON \"Order\" BEGIN SELECT "
                     "RAISE(ABORT, 'disk full'); END"));
    EXPECT_THROW(await(provider->addOrEditNewOrder()), std::exception);
    // The saving flag has to be dropped on the exception path as well, or the editor would go on
    // looking busy after the error.
    EXPECT_FALSE(provider->saving());
    EXPECT_FALSE(provider->state().isEditMode());
    EXPECT_EQ(provider->initialState(), snapshot);
    // The number is still free after the failure, so the next successful save can use it and the
    // sequence has no gap.
    EXPECT_EQ(context().context()->counter(DocumentCounter::order), "CMD/7/2026");
    EXPECT_EQ(rows("Order"), 0);
}

TEST_F(OrderProviderTest, AQuoteIsInsertedOnceThenRewrittenAndItsMovesShowInTheEditor) {
    provider->setQuoteMode(true, this->provider.get());
    provider->resetState();
    provider->setPartnerID(seed.customer);
    addLine(*provider, seed.coffee, "2", "250", {seed.tva19});
    await(provider->addOrEditNewOrder());
    const qint64 quote = *provider->state().id();
    EXPECT_EQ(provider->state().quoteRef(), "DV/3/2026");
    EXPECT_EQ(provider->state().quoteStatus(), QuoteStatus::open);
    EXPECT_TRUE(provider->state().quoteDate().has_value());
    provider->updatequantityLine(0, dec("4"));
    priceLine(*provider, 0, "250");
    await(provider->addOrEditNewOrder());
    EXPECT_EQ(provider->state().id(), quote);
    EXPECT_EQ(rows("Quote"), 1);
    EXPECT_EQ(rows("Order"), 0);

    // A status change of the quote is mapped to an order status for the editor: declined shows as
    // blocked, and open as draft again. It goes into the initial snapshot too, so the move does
    // not count as an edit of the user.
    provider->quoteMoved(QuoteStatus::declined);
    EXPECT_EQ(provider->state().orderState(), OrderStatus::blocked);
    EXPECT_EQ(provider->initialState().quoteStatus(), QuoteStatus::declined);
    provider->quoteMoved(QuoteStatus::open);
    EXPECT_EQ(provider->state().orderState(), OrderStatus::draft);

    // Another device declined it: the save is refused and the quote stays as stored.
    await(services->quotes.decline(quote));
    provider->updatequantityLine(0, dec("5"));
    priceLine(*provider, 0, "250");
    // The exception's key has to be checked, which EXPECT_THROW cannot do. The explicit failure
    // covers the case where nothing is thrown.
    try {
        await(provider->addOrEditNewOrder());
        ADD_FAILURE() << "saved a declined quote";
    } catch (const AppException& error) {
        EXPECT_EQ(error.key(), "quote.not_open");
    }
    // The stored quantity is the 4 of the last accepted save, not the refused 5.
    EXPECT_EQ(await(services->quotes.get(quote))->quoteLines()[0].quantity(), dec("4"));
}

TEST_F(OrderProviderTest, AnOrderMadeFromAQuoteNamesTheQuoteAndAQuoteReadsAsAnOrder) {
    provider->setQuoteMode(true, this->provider.get());
    provider->resetState();
    provider->setPartnerID(seed.customer);
    addLine(*provider, seed.coffee, "1", "250");
    await(provider->addOrEditNewOrder());
    const qint64 quote = *provider->state().id();
    const qint64 order = await(services->quotes.createOrder(quote));

    // The quote was accepted by the service behind the editor's back, so it is loaded again to
    // bring in the new status and the link to its order.
    await(provider->loadData(quote));
    EXPECT_EQ(provider->state().orderState(), OrderStatus::blocked);
    EXPECT_EQ(provider->state().quoteStatus(), QuoteStatus::accepted);
    EXPECT_EQ(provider->state().quoteOrderId(), order);
    EXPECT_EQ(provider->state().quoteOrderRef(), "CMD/7/2026");
    EXPECT_TRUE(provider->state().deliveries().isEmpty());
    // The editor's lines are built from the quote's lines and keep their ids, so an edited line
    // can be traced to its stored one.
    EXPECT_EQ(provider->state().orderLines()[0]->id(),
              provider->loadedQuote()->quoteLines()[0].id());

    // The mode decides whether loadData takes an id as a quote or as an order, so it is switched
    // off before the order is loaded.
    provider->setQuoteMode(false, nullptr);
    await(provider->loadData(order));
    EXPECT_EQ(provider->state().quoteRef(), "DV/3/2026");
}

TEST_F(OrderProviderTest, TheSaveControlFollowsRealChangesAddressesIncluded) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19})});
    await(provider->loadData(order));
    EXPECT_FALSE(provider->state().isButtonEnabled());

    provider->setDeliveryAddressID(seed.shopAddress);
    EXPECT_TRUE(provider->state().isButtonEnabled());
    EXPECT_TRUE(provider->hasUnsavedChanges());
    // Going back to the loaded value turns the control off again: it depends on the difference
    // from the opened document, not on an edit having happened.
    provider->setDeliveryAddressID(std::nullopt);
    EXPECT_FALSE(provider->state().isButtonEnabled());

    // The currency code is trimmed and put in upper case before it is kept.
    provider->setForeignCurrency(QStringLiteral(" eur "), dec("145.5"));
    EXPECT_EQ(provider->state().foreignCurrency(), "EUR");
    EXPECT_TRUE(provider->state().isButtonEnabled());
    // A rate means nothing without a currency, so the 145.5 passed here is discarded and the
    // document equals the loaded one again.
    provider->setForeignCurrency(std::nullopt, dec("145.5"));
    EXPECT_FALSE(provider->state().exchangeRate().has_value());
    EXPECT_FALSE(provider->state().isButtonEnabled());

    // An empty row changes nothing to save; an edit of a kept line does.
    provider->addOrderLine(OrderLineModel({.unitOfMesure = UnitOfMesure::unit}));
    provider->addDisplayOrderLines(OrderLineDisplayDto::empty());
    EXPECT_FALSE(provider->state().isButtonEnabled());
    // The line already has quantity 2, and setting the same value still turns the control on.
    provider->updatequantityLine(0, dec("2"));
    EXPECT_TRUE(provider->state().isButtonEnabled());
}

TEST_F(OrderProviderTest, ChangesElsewhereReloadShowTheBannerOrTakeTheStatusInPlace) {
    const qint64 order = storedOrder({line(seed.coffee, "2", "250", {seed.tva19})});
    // Plays the other user: a second provider loads the same order, changes its quantity and saves
    // it, while the first provider keeps what it had loaded.
    const auto changeElsewhere = [&](const char* quantity) {
        auto other = makeProvider();
        await(other->loadData(order));
        other->updatequantityLine(0, dec(quantity));
        priceLine(*other, 0, "250");
        await(other->addOrEditNewOrder());
    };

    // A never saved document is never refreshed.
    provider->resetState();
    EXPECT_FALSE(await(provider->refreshOpenOrder()));

    await(provider->loadData(order));
    EXPECT_FALSE(await(provider->refreshOpenOrder()));
    changeElsewhere("3");
    // With no unsaved edits the newer order is simply loaded in place, and true reports that
    // reload. The other outcomes in this test return false.
    EXPECT_TRUE(await(provider->refreshOpenOrder()));
    EXPECT_EQ(provider->elsewhere(), ElsewhereChange::none);

    await(provider->loadData(order));
    // The edit is made before the change elsewhere, so a reload would lose it. The refresh
    // therefore only raises the notice, and the address is still there afterwards.
    provider->setInvoiceAddressID(seed.shopAddress);
    changeElsewhere("4");
    QSignalSpy notices(provider.get(), &OrderProvider::elsewhereChanged);
    EXPECT_FALSE(await(provider->refreshOpenOrder()));
    EXPECT_EQ(provider->elsewhere(), ElsewhereChange::changed);
    EXPECT_EQ(notices.count(), 1);
    EXPECT_EQ(provider->state().invoiceAddressID(), seed.shopAddress);

    await(provider->loadData(order));
    EXPECT_EQ(provider->elsewhere(), ElsewhereChange::none);
    // Only the status differs this time. It is taken into both the current state and the initial
    // snapshot, so neither the notice nor the save control comes on.
    await(services->invoices.confirmOrder(order));
    EXPECT_FALSE(await(provider->refreshOpenOrder()));
    EXPECT_EQ(provider->state().orderState(), OrderStatus::confirmed);
    EXPECT_EQ(provider->initialState().orderState(), OrderStatus::confirmed);
    EXPECT_FALSE(provider->state().isButtonEnabled());
    EXPECT_EQ(provider->elsewhere(), ElsewhereChange::none);

    const qint64 gone = storedOrder({line(seed.coffee, "1", "250")});
    await(provider->loadData(gone));
    await(services->invoices.deleteOrder(gone));
    EXPECT_FALSE(await(provider->refreshOpenOrder()));
    EXPECT_EQ(provider->elsewhere(), ElsewhereChange::deleted);
}

TEST_F(OrderProviderTest, LineOperationsKeepBothListsInStepAndIgnoreIndexesOutside) {
    provider->resetState();
    addLine(*provider, seed.coffee, "1", "250", {seed.tva19});
    const TaxModel tva9 = await(services->products.getTaxsByIds({seed.tva9}))[0];

    provider->addTaxToDisplayLine(0, tva9);
    provider->addTaxToDisplayLine(0, tva9);
    EXPECT_EQ(*provider->state().orderLines()[0]->taxIds(),
              (QList<qint64>{seed.tva19, seed.tva9, seed.tva9}));
    // The same tax can be present twice, and a removal takes out one occurrence, not both.
    provider->removeTaxFromDisplayLine(0, tva9);
    EXPECT_EQ(*provider->state().orderLines()[0]->taxIds(), (QList<qint64>{seed.tva19, seed.tva9}));
    EXPECT_EQ(provider->state().displayOrderLines()[0]->taxSelected().size(), 2);

    // An empty list is a given value and removes the taxes; leaving taxOptions out would keep
    // them.
    provider->updateOrderLine(0, {.taxOptions = QList<TaxModel>()});
    EXPECT_TRUE(provider->state().orderLines()[0]->taxIds()->isEmpty());
    EXPECT_TRUE(provider->state().displayOrderLines()[0]->taxSelected().isEmpty());

    // Valid for the stored lines only: the stored line changes, the rule does not run.
    provider->addOrderLine(OrderLineModel({.productId = seed.service, .totalAmount = dec("10")}));
    // Read after the line was added, so that only the effect of the update below is compared.
    const bool enabled = provider->state().isButtonEnabled();
    provider->updateOrderLine(1, {.quantity = dec("7")});
    EXPECT_EQ(provider->state().orderLines()[1]->quantity(), dec("7"));
    EXPECT_EQ(provider->state().isButtonEnabled(), enabled);
    const OrderState before = provider->state();
    // There are now two order lines but one display row. Index 1 was accepted by updateOrderLine,
    // yet removal ignores it because it has no display row; -1 and 5 are outside both lists.
    provider->removeLineAt(1);
    provider->removeLineAt(-1);
    provider->updatequantityLine(5, dec("1"));
    EXPECT_EQ(provider->state(), before);

    // A catalogue with options waits for its variant.
    const ProductCatalogModel shirt =
        *await(services->products.getProductCatalog(seed.shirtCatalog));
    provider->updateOrderLine(0, {.quantity = dec("3"), .unitPrice = dec("250")});
    provider->selectCatalogForLine(0, shirt);
    // Product 0 stands for no variant chosen yet. The order line keeps its quantity of 3, while
    // the display row goes back to quantity 1 and price 0.
    EXPECT_EQ(provider->state().orderLines()[0]->productId(), 0);
    EXPECT_EQ(provider->state().orderLines()[0]->quantity(), dec("3"));
    EXPECT_EQ(provider->state().orderLines()[0]->description(), "T-shirt");
    EXPECT_EQ(provider->state().displayOrderLines()[0]->quantity(), dec("1"));
    EXPECT_EQ(provider->state().displayOrderLines()[0]->unitPrice(), dec("0"));

    provider->clearDisplayLineControllers(0);
    EXPECT_TRUE(provider->state().displayOrderLines()[0]->quantityController().text().isEmpty());
    // Clearing empties the text of the input only; the quantity behind it stays at 1.
    EXPECT_EQ(provider->state().displayOrderLines()[0]->quantity(), dec("1"));
}

TEST_F(OrderProviderTest, TheSummaryAddsEveryTaxToTheCentAndTheStampDutyStaysOutOfTheTotal) {
    provider->resetState();
    addLine(*provider, seed.coffee, "3", "250", {seed.tva19});
    provider->updateDiscountDisplayLine(0, dec("10"));
    priceLine(*provider, 0, "250");
    addLine(*provider, seed.service, "1", "3000", {seed.progressive});
    addLine(*provider, seed.shirtRedXl, "1", "1200", {seed.tva19, seed.tva9});

    const OrderState& s = provider->state();
    // 675 + 3000 + 1200 before tax; TVA 19 % on 675 and 1200; 10 % of 3000; 9 % of 1200.
    EXPECT_EQ(s.totalHT(), dec("4875"));
    // TVA_19 gives 128.25 on 675 and 228 on 1200, so 356.25. With 300 for TS and 108 for TVA_9 the
    // sum is 764.25.
    EXPECT_EQ(s.totalTax(), dec("764.25"));
    EXPECT_EQ(s.totalAmount(), dec("5639.25"));
    // One entry for the total before tax and one for each distinct tax, in the order the lines
    // first bring them. TVA_19 is on two lines but appears once, with both amounts added.
    ASSERT_EQ(s.itemsInfoCard().size(), 4);
    EXPECT_EQ(s.itemsInfoCard()[0].value("name"), translate("table.total_ht"));
    EXPECT_EQ(s.itemsInfoCard()[1].value("name"), "TVA_19");
    EXPECT_DOUBLE_EQ(s.itemsInfoCard()[1].value("price").toDouble(), 356.25);
    EXPECT_EQ(s.itemsInfoCard()[2].value("name"), "TS");
    EXPECT_DOUBLE_EQ(s.itemsInfoCard()[2].value("price").toDouble(), 300);
    EXPECT_EQ(s.itemsInfoCard()[3].value("id").toLongLong(), seed.tva9);
    EXPECT_DOUBLE_EQ(s.itemsInfoCard()[3].value("price").toDouble(), 108);

    provider->setOrderDetail(*s.orderDate(), *s.orderRef(), PaymentMode::cash);
    // The card is rebuilt after the switch to cash so that it takes in the stamp duty as a fifth
    // entry.
    provider->initializeInfoCard();
    const Decimal duty = StampDuty::forMode(dec("5639.25"), PaymentMode::cash, s.orderDate());
    // A duty of zero would leave the checks below with nothing to prove.
    ASSERT_GT(duty, Decimal());
    ASSERT_EQ(provider->state().itemsInfoCard().size(), 5);
    EXPECT_EQ(provider->state().itemsInfoCard()[4].value("name"), translate("table.stamp_duty"));
    EXPECT_DOUBLE_EQ(provider->state().itemsInfoCard()[4].value("price").toDouble(),
                     duty.toDouble());
    EXPECT_EQ(provider->state().totalAmount(), dec("5639.25"));
}

TEST_F(OrderProviderTest, ADocumentDiscountAboveTheLinesIsRefusedAndNoTotalGoesBelowZero) {
    provider->resetState();
    addLine(*provider, seed.coffee, "2", "250", {seed.tva19});
    EXPECT_EQ(provider->setDiscount(dec("12.5")), std::nullopt);
    EXPECT_EQ(provider->state().totalAmount(), dec("582.5"));
    // Recomputing from the lines gives 595 - 12.5 = 582.5 again, so the discount is not taken off
    // twice.
    provider->initializeInfoCard();
    EXPECT_EQ(provider->state().totalAmount(), dec("582.5"));

    // The limit is the total of the lines, 595: one cent more is refused, while exactly 595 is
    // accepted below and brings the total to 0. A refusal returns its message key and leaves the
    // earlier discount in place.
    EXPECT_EQ(provider->setDiscount(dec("595.01")), "doc.discount_exceeds");
    EXPECT_EQ(provider->setDiscount(dec("-1")), "doc.discount_invalid");
    EXPECT_EQ(provider->state().discount(), dec("12.5"));
    EXPECT_EQ(provider->setDiscount(dec("595")), std::nullopt);
    EXPECT_EQ(provider->state().totalAmount(), dec("0"));

    // Lines removed under a discount: both paths floor at zero.
    provider->updateOrderLine(0, {.totalAmount = dec("100")});
    // 100 less the 595 discount would be -495, so the floor applies. The next call reaches the
    // same result by a full recomputation.
    EXPECT_EQ(provider->state().totalAmount(), dec("0"));
    provider->initializeInfoCard();
    EXPECT_EQ(provider->state().totalAmount(), dec("0"));
}

TEST_F(OrderProviderTest, TheTaxesOfferedFollowTheRegimeAndTheKindOfDocument) {
    TaxProvider taxes(services->companies, services->taxes);
    await(taxes.listTaxes(true));
    EXPECT_FALSE(taxes.isIfuRegime());
    QStringList names;
    for (const TaxModel& tax : taxes.taxes()) names << tax.name().value_or(QString());
    EXPECT_EQ(names, (QStringList{"TVA_19", "TVA_9", "TS"}));

    // The regime is changed directly in the table, so the taxes are listed again to pick it up.
    await(db().execute("UPDATE \"Company\" SET \"Tax_regime\" = 'ifu'"));
    await(taxes.listTaxes(true));
    EXPECT_TRUE(taxes.isIfuRegime());
    EXPECT_TRUE(taxes.taxes().isEmpty());
    // With false the regime no longer empties the list, and all three taxes are offered to the
    // same company.
    await(taxes.listTaxes(false));
    EXPECT_EQ(taxes.taxes().size(), 3);
}
