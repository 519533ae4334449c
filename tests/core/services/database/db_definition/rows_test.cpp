/*
 * Checks that table rows survive the trip from typed row to companion to SQL and back, and that
 * bad input is refused at the right layer. One helper inserts a full row, reads it back twice and
 * compares values, hashes and JSON keys. The other tests cover the checks made before SQL runs,
 * the constraints SQLite enforces itself, column defaults, texts the converters cannot read, and
 * deletes held back by foreign keys. Many inserts rely on ids created by earlier ones in the same
 * test, so the order of statements matters. The final test needs no database and covers the
 * conversion of marketplace attribute values to and from column text.
 */
#include "core/services/database/db_definition/product/tamsira_attribute_values.h"
#include "tests/core/services/database/db_definition/tables_fixture.h"

#include <QJsonArray>

#include <functional>
#include <memory>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::fieldNames;

namespace {

// Fixed and in UTC, because it must equal the literal '2024-03-01T09:30:00.000Z' that the raw lot
// insert below stores and reads back.
const QDateTime kAt = QDateTime(QDate(2024, 3, 1), QTime(9, 30), Qt::UTC);

// Takes text rather than a double, so that fractions such as 0.05 or 33.333333 reach the parser as
// written.
Decimal dec(const char* text) {
    return Decimal::parse(QString::fromLatin1(text));
}

// Adds the round trip helper to the shared fixture; the tests below reach the database through the
// inherited db().
class TablesRowsTest : public kordavel::test::TablesFixture {
  protected:
    // Writes a complete row through its companion and reads it back unchanged.
    template <typename Table>
    void roundTrip(const Table& table, const typename Table::Row& row) {
        // Every table goes through the same assertions, so the trace is what tells which table a
        // failure belongs to.
        SCOPED_TRACE(table.actualTableName().toStdString());
        // The returned row has passed through the converters in both directions, so a column
        // dropped from the companion or misread on return shows up as a difference from the input.
        const typename Table::Row stored = await(db().insertReturning(table, row.toCompanion()));
        EXPECT_EQ(stored, row) << stored.toString().toStdString();
        // Equal rows have to hash equally, or they could not be used together in a QHash or QSet.
        EXPECT_EQ(qHash(stored), qHash(row));
        // A separate select checks the ordinary read path as well as the returning insert. It
        // needs a table with an "ID" column and a row type with an id field.
        const QList<typename Table::Row> all =
            await(db().selectFrom(table, "WHERE \"ID\" = ?", {row.id}));
        // Guards the index below. A failed ASSERT returns from this helper only, so the calling
        // test carries on with the next table.
        ASSERT_EQ(all.size(), 1);
        EXPECT_EQ(all[0], row);
        // Every column once, keyed by SQL name, in column order.
        QStringList columns;
        // The names are collected in declaration order and compared as a list, so a missing,
        // repeated or misplaced JSON key fails just as a wrong name does.
        for (const ColumnInfo& column : table.columns()) columns.append(column.name);
        EXPECT_EQ(stored.toJson().keys(), columns);
    }
};

// Each row is written with most of its optional fields filled, since a column lost on the way is
// noticed only when it held a value. The calls run from parents to children: nearly every row
// takes id 1, and later rows name that id as their order, product, invoice or delivery. Moving a
// call above the rows it refers to can make its insert fail on a foreign key.
TEST_F(TablesRowsTest, EveryTableKeepsEveryColumnThroughRowAndCompanion) {
    AppDatabase& d = db();
    // The orders, quotes, invoices and payments below name partner 1. Only its id matters here, so
    // raw SQL is enough.
    await(d.execute("INSERT INTO Partner (ID) VALUES (1)"));
    // The top category covers the null parent; the next one covers a parent that is set, and so
    // has to follow it.
    roundTrip(d.productCategory(),
              {.id = 1, .name = "Boissons", .path = "Boissons", .parentID = std::nullopt});
    roundTrip(d.productCategory(),
              {.id = 2, .name = "Jus", .path = "Boissons > Jus", .parentID = 1});
    // The options are shared pointers and the read builds new objects, so the comparison in
    // roundTrip passes only if rows compare what the pointers hold, not the addresses. The default
    // product 1 is named here although it is inserted only by the next call, so this column
    // accepts an id that has no row yet. Marketplace category 12 is never added in this test
    // either.
    roundTrip(d.productCatalog(),
              {.id = 1,
               .remoteID = "900",
               .name = "Jus d'orange",
               .tags = QStringList{"a", "b c"},
               .withoutOptions = false,
               .description = "Frais",
               .productType = ProductType::storable,
               .unitOfMesure = UnitOfMesure::litre,
               .options = QList<ProductOptionPtr>{std::make_shared<TextProductOption>(
                   "Taille", QStringList{"S", "M"})},
               .taxIds = QList<qint64>{1, 2},
               .imageId = "img-1",
               .gallery = QStringList{"f1", "f2"},
               .productCategoryID = 2,
               .defaultProductID = 1,
               .active = true,
               .archived = false,
               .publishedOnTamsira = true,
               .tamsiraCategoryID = 12,
               .tamsiraCategoryLocked = true,
               .featuredInTill = true,
               .perishable = true,
               .weight = dec("0.25"),
               .tamsiraAttributes = "{\"3\":\"bio\"}"});
    // Covers an accented extension name, a fractional quantity and a negative preview quantity of
    // -1, which has to keep its sign.
    roundTrip(d.product(), {.id = 1,
                            .remoteID = "901",
                            .description = "Jus 1L",
                            .imageId = "img-2",
                            .buyPrice = dec("80.5"),
                            .sellPrice = dec("120"),
                            .sku = "JUS-1",
                            .optionsValues = QList<ProductOptionValue>{{"Taille", "M"}},
                            .extensions = QList<ProductExtension>{{"Glaçons", dec("10")}},
                            .gallery = QStringList{"f3"},
                            .quantity = dec("12.5"),
                            .reservedQuantity = dec("2"),
                            .previewQuantity = dec("-1"),
                            .productCatalogID = 1,
                            .tamsiraAttributes = "{}"});
    // The flags and the scope differ from what the columns take by default: allowReuse and
    // automatic are true, active is false, and the scope is "products" rather than "all". A value
    // lost between row and column would come back as the default and fail the comparison.
    roundTrip(d.coupon(), {.id = 1,
                           .remoteID = "5",
                           .code = "ETE",
                           .name = "Été",
                           .description = "Soldes",
                           .percent = dec("12.5"),
                           .scope = "products",
                           .productCatalogIDs = QList<qint64>{1},
                           .usageLimit = 10,
                           .startsAt = kAt,
                           .expiresAt = kAt.addDays(30),
                           .allowReuse = true,
                           .active = false,
                           .automatic = true,
                           .minAmount = dec("1000"),
                           .createdAt = kAt,
                           .createdByUserId = "sub-1"});
    // The coupon and the order are named by remote ids held as text, not by local row ids. The
    // amounts agree with each other, 12.5 percent of the eligible 1500 being 187.5, but the round
    // trip only checks that they are kept.
    roundTrip(d.couponRedemption(), {.id = 1,
                                     .remoteID = "7",
                                     .couponRemoteID = "5",
                                     .orderRemoteID = "77",
                                     .code = "ETE",
                                     .percent = dec("12.5"),
                                     .buyerKey = "b1",
                                     .buyerLabel = "Amel",
                                     .checkoutReference = "CK-1",
                                     .storeOrderRef = "SO-1",
                                     .storeSubtotal = dec("2000"),
                                     .eligibleSubtotal = dec("1500"),
                                     .discountAmount = dec("187.5"),
                                     .lines = "[]",
                                     .status = "redeemed",
                                     .reason = "paid",
                                     .history = "[]",
                                     .createdAt = kAt,
                                     .redeemedAt = kAt,
                                     .updatedAt = kAt});
    roundTrip(d.stockAdjustment(), {.id = 1,
                                    .remoteID = "8",
                                    .productID = 1,
                                    .adjustmentDate = kAt,
                                    .quantityBefore = dec("12.5"),
                                    .quantityAfter = dec("10"),
                                    .reason = "loss",
                                    .note = "cassé",
                                    .createdByUserId = "sub-1"});
    // The total is 1000 before tax plus 190 of tax, 1190 in all. Addresses 4 and 5 are not added
    // in this test, and the insert still has to succeed. noStampDuty is true because its default
    // is false.
    roundTrip(d.order(), {.id = 1,
                          .remoteID = "30",
                          .orderRef = "CMD/1/2024",
                          .partnerID = 1,
                          .orderDate = kAt,
                          .invoiceAddressID = 4,
                          .deliveryAddressID = 5,
                          .currencySymbol = "DA",
                          .discount = dec("10"),
                          .totalAmount = dec("1190"),
                          .totalTax = dec("190"),
                          .totalHT = dec("1000"),
                          .paymentTerm = PaymentTerm::delayed,
                          .paymentMode = PaymentMode::virement,
                          .orderState = OrderStatus::confirmed,
                          .orderType = OrderType::buy,
                          .origin = "tamsira",
                          .foreignCurrency = "EUR",
                          .exchangeRate = dec("245.7"),
                          .noStampDuty = true});
    // The amount follows from the line: 3 times 120 is 360, less 5 percent gives 342. The tax list
    // is present but empty, and it has to come back as an empty list rather than as a missing one.
    roundTrip(d.orderLine(), {.id = 1,
                              .remoteID = "31",
                              .orderID = 1,
                              .productID = 1,
                              .description = "Jus",
                              .quantity = dec("3"),
                              .discount = dec("5"),
                              .unitOfMesure = UnitOfMesure::ml,
                              .unitPrice = dec("120"),
                              .taxIds = QList<qint64>{},
                              .totalAmount = dec("342"),
                              .totalTax = dec("0"),
                              .totalHT = dec("342"),
                              .delivredQuantity = dec("1"),
                              .invoicedQuantity = dec("2"),
                              .cancelledQuantity = dec("0.5")});
    // Names order 1, so it has to come after the order's round trip.
    roundTrip(d.quote(), {.id = 1,
                          .remoteID = "40",
                          .quoteRef = "DV/1",
                          .partnerID = 1,
                          .quoteDate = kAt,
                          .validUntil = kAt.addDays(15),
                          .invoiceAddressID = 4,
                          .deliveryAddressID = 5,
                          .currencySymbol = "DA",
                          .discount = dec("0"),
                          .totalAmount = dec("100"),
                          .totalTax = dec("0"),
                          .totalHT = dec("100"),
                          .paymentTerm = PaymentTerm::immediat,
                          .paymentMode = PaymentMode::check,
                          .quoteState = QuoteStatus::accepted,
                          .orderID = 1,
                          .note = "merci"});
    // A list with a single tax id, next to the empty list of the order line and the two ids of the
    // catalogue article.
    roundTrip(d.quoteLine(), {.id = 1,
                              .remoteID = "41",
                              .quoteID = 1,
                              .productID = 1,
                              .description = "Jus",
                              .quantity = dec("1"),
                              .discount = dec("0"),
                              .unitOfMesure = UnitOfMesure::unit,
                              .unitPrice = dec("100"),
                              .taxIds = QList<qint64>{3},
                              .totalAmount = dec("100"),
                              .totalTax = dec("0"),
                              .totalHT = dec("100")});
    // Precedes the invoice, which names ticket 1 as its origin, and the ticket line, which belongs
    // to it.
    roundTrip(d.ticket(), {.id = 1,
                           .remoteID = "50",
                           .ticketRef = "TCK/1/2024",
                           .orderID = 1,
                           .ticketDate = kAt,
                           .currencySymbol = "DA",
                           .accountMoveIDs = QList<qint64>{8, 9},
                           .paymentMode = PaymentMode::cash,
                           .ticketState = TicketStatus::canceled});
    // The origin invoice is the row's own id 1, which saves adding a second invoice just to be
    // pointed at. The kind is a credit note because a plain invoice is what the column takes by
    // default.
    roundTrip(d.invoice(), {.id = 1,
                            .remoteID = "60",
                            .invoiceRef = "AV/1/2024",
                            .partnerID = 1,
                            .orderID = 1,
                            .invoiceDate = kAt,
                            .currencySymbol = "DA",
                            .discount = dec("0"),
                            .accountMoveIDs = QList<qint64>{10},
                            .paymentTerm = PaymentTerm::immediat,
                            .paymentMode = PaymentMode::creditCard,
                            .invoiceState = InvoiceStatus::partiallyPaid,
                            .tamsiraCommission = dec("12.34"),
                            .tamsiraCommissionRate = dec("0.05"),
                            .kind = InvoiceKind::creditNote,
                            .originInvoiceID = 1,
                            .originTicketID = 1});
    roundTrip(d.invoiceLine(), {.id = 1,
                                .remoteID = "61",
                                .description = "Jus",
                                .quantity = dec("1"),
                                .discount = dec("0"),
                                .totalAmount = dec("120"),
                                .unitOfMesure = UnitOfMesure::kg,
                                .unitPrice = dec("120"),
                                .taxIds = QList<qint64>{1},
                                .orderLineID = 1,
                                .invoiceID = 1,
                                .productID = 1});
    roundTrip(d.ticketLine(), {.id = 1,
                               .remoteID = "51",
                               .description = "Jus",
                               .quantity = dec("2"),
                               .discount = dec("0"),
                               .totalAmount = dec("240"),
                               .unitOfMesure = UnitOfMesure::g,
                               .unitPrice = dec("120"),
                               .taxIds = QList<qint64>{1},
                               .orderLineID = 1,
                               .ticketID = 1,
                               .productID = 1});
    // No address 99 is added in this test, so the column has to accept an id without a matching
    // row here. The delivery is needed by the stock move and the delivery line that follow.
    roundTrip(d.delivery(), {.id = 1,
                             .remoteID = "70",
                             .deliveryRef = "DEL/1/2024",
                             .deliveryType = DeliveryType::outgoing,
                             .deliveryDate = kAt,
                             .deliveryAddressID = 99,
                             .orderID = 1,
                             .state = DeliveryStatus::partiallyReturned,
                             .deliveryMethod = DeliveryMethod::externalTransport,
                             .transportProviderID = 1,
                             .transportCost = dec("400"),
                             .weight = dec("1.5"),
                             .trackingRef = "YAL-1",
                             .driverName = "Karim",
                             .driverPhone = "0550"});
    roundTrip(d.stockMove(), {.id = 1,
                              .direction = StockMoveDirection::directionOut,
                              .orderId = 1,
                              .deliveryID = 1,
                              .moveDate = kAt});
    // Written by raw SQL and compared as a whole list, which also shows that the table held
    // nothing else. SQLite assigns id 1 to this first row, and the stock move line below relies on
    // it.
    await(d.execute("INSERT INTO Warehouse (Name, Delivery_address_ID) VALUES ('Dépôt', 3)"));
    EXPECT_EQ(await(d.selectFrom(d.warehouse())),
              QList<WarehouseData>({{.id = 1, .name = "Dépôt", .deliveryAddressID = 3}}));
    // Joins product 1, stock move 1 and warehouse 1, so it can run only after all three exist. The
    // lot further down hangs on this line in turn.
    roundTrip(d.stockMoveLine(),
              {.id = 1, .quantity = dec("2"), .productID = 1, .stockMoveID = 1, .warehouseID = 1});
    // Inactive on purpose: the column defaults to active, so a dropped value would be noticed.
    roundTrip(d.stockRecipe(),
              {.id = 1, .remoteID = "80", .name = "Jus", .notes = "n", .active = false});
    roundTrip(d.stockRecipeLine(), {.id = 1,
                                    .remoteID = "81",
                                    .recipeID = 1,
                                    .productID = 1,
                                    .quantity = dec("0.5"),
                                    .role = StockMoveDirection::directionIn,
                                    .unitOfMesure = UnitOfMesure::cm});
    // Both flags are true against defaults of false, and the signature and completion fields are
    // filled so that each column carries a value.
    roundTrip(d.stockTransformation(), {.id = 1,
                                        .remoteID = "90",
                                        .reference = "TRF/1",
                                        .recipeID = 1,
                                        .transformationDate = kAt,
                                        .notes = "n",
                                        .createdByUserId = "sub-1",
                                        .requiresSignature = true,
                                        .signedByUserId = "sub-2",
                                        .signedAt = kAt,
                                        .recipeName = "Jus",
                                        .outputsPending = true,
                                        .completedAt = kAt});
    // The unit cost has six decimals, all of which must survive the column.
    roundTrip(d.stockTransformationLine(), {.id = 1,
                                            .remoteID = "91",
                                            .transformationID = 1,
                                            .productID = 1,
                                            .quantity = dec("4"),
                                            .role = StockMoveDirection::directionOut,
                                            .unitCost = dec("33.333333"),
                                            .unitOfMesure = UnitOfMesure::qx});
    // The date is given as stored text and must be read as kAt. The expiration date is left out of
    // the insert and must come back as no value.
    await(
        d.execute("INSERT INTO lot (Reference, ManufacturingDate, StockMoveLine_ID) VALUES "
                  "('L1', '2024-03-01T09:30:00.000Z', 1)"));
    EXPECT_EQ(await(d.selectFrom(d.lot())), QList<LotData>({{.id = 1,
                                                             .reference = "L1",
                                                             .manufacturingDate = kAt,
                                                             .expirationDate = std::nullopt,
                                                             .stockMoveLineID = 1}}));
    roundTrip(d.deliveryLine(), {.id = 1,
                                 .remoteID = "71",
                                 .delivredQuantity = dec("1"),
                                 .quantityToDeliver = dec("2"),
                                 .quantityToReturned = dec("1"),
                                 .returned = true,
                                 .deliveryId = 1,
                                 .orderLineID = 1,
                                 .state = DeliveryStatus::returned});
    // Ids here come from outside, so the row keeps 1200 instead of starting at 1. Parent 1100 is
    // not added in this test, and the row is accepted without it. The Arabic name checks text
    // beyond Latin letters.
    roundTrip(d.tamsiraCategory(), {.id = 1200,
                                    .parentID = 1100,
                                    .slug = "jus",
                                    .nameFr = "Jus",
                                    .nameEn = "Juice",
                                    .nameAr = "عصير",
                                    .position = 3,
                                    .attributes = "[]"});
    // Comes last among the rows that need partner 1 and invoice 1.
    roundTrip(d.payment(), {.id = 1,
                            .remoteID = "100",
                            .amountPayment = dec("500"),
                            .transactionRef = "COD YAL-1",
                            .state = PaymentState::confirmed,
                            .partnerID = 1,
                            .invoiceID = 1,
                            .paymentDate = kAt,
                            .paymentMode = PaymentMode::bank});
}

// Empty companions are checked against each table with the insert flag set, and the result is the
// list of fields that would be reported. An empty list does not mean that the table accepts an
// empty row: orders and products report nothing here, yet SQLite refuses them in the next test,
// because columns that go through a converter are left to the database.
TEST_F(TablesRowsTest, IntegrityCheckNamesTheMissingUnconvertedColumnsOnInsertOnly) {
    AppDatabase& d = db();
    const std::pair<VerificationResult, QStringList> cases[] = {
        {d.productCategory().validateIntegrity(ProductCategoryCompanion{}, true), {}},
        {d.productCatalog().validateIntegrity(ProductCatalogCompanion{}, true), {}},
        {d.product().validateIntegrity(ProductCompanion{}, true), {}},
        {d.coupon().validateIntegrity(CouponCompanion{}, true), {"name", "createdAt"}},
        {d.couponRedemption().validateIntegrity(CouponRedemptionCompanion{}, true), {"status"}},
        {d.stockAdjustment().validateIntegrity(StockAdjustmentCompanion{}, true),
         {"productID", "adjustmentDate", "reason"}},
        {d.order().validateIntegrity(OrderCompanion{}, true), {}},
        {d.orderLine().validateIntegrity(OrderLineCompanion{}, true), {"productID", "description"}},
        {d.quote().validateIntegrity(QuoteCompanion{}, true), {}},
        {d.quoteLine().validateIntegrity(QuoteLineCompanion{}, true), {"productID", "description"}},
        {d.ticket().validateIntegrity(TicketCompanion{}, true), {}},
        {d.invoice().validateIntegrity(InvoiceCompanion{}, true), {}},
        {d.invoiceLine().validateIntegrity(InvoiceLineCompanion{}, true),
         {"description", "productID"}},
        {d.ticketLine().validateIntegrity(TicketLineCompanion{}, true),
         {"description", "productID"}},
        {d.delivery().validateIntegrity(DeliveryCompanion{}, true), {}},
        {d.stockMove().validateIntegrity(StockMoveCompanion{}, true), {"orderId"}},
        {d.stockMoveLine().validateIntegrity(StockMoveLineCompanion{}, true),
         {"productID", "stockMoveID"}},
        {d.stockRecipe().validateIntegrity(StockRecipeCompanion{}, true), {}},
        {d.stockRecipeLine().validateIntegrity(StockRecipeLineCompanion{}, true),
         {"recipeID", "productID"}},
        {d.stockTransformation().validateIntegrity(StockTransformationCompanion{}, true), {}},
        {d.stockTransformationLine().validateIntegrity(StockTransformationLineCompanion{}, true),
         {"transformationID", "productID"}},
        {d.deliveryLine().validateIntegrity(DeliveryLineCompanion{}, true), {}},
        {d.tamsiraCategory().validateIntegrity(TamsiraCategoryCompanion{}, true),
         {"slug", "nameFr"}},
        {d.payment().validateIntegrity(PaymentCompanion{}, true), {"paymentDate"}},
    };
    // The lists are compared in order, which follows each table's columns: order lines report
    // productID before description, invoice lines the other way round.
    for (const auto& [failures, expected] : cases) EXPECT_EQ(fieldNames(failures), expected);

    // The same companions pass as updates; a NOT NULL column given NULL never does.
    EXPECT_TRUE(d.coupon().validateIntegrity(CouponCompanion{}, false).isEmpty());
    EXPECT_EQ(fieldNames(d.coupon().validateIntegrity(
                  CouponCompanion{.name = QString(), .scope = QString()}, false)),
              QStringList());
    // The note is present and holds null, which differs from leaving it out; a nullable column
    // accepts it without a report.
    EXPECT_EQ(fieldNames(d.stockAdjustment().validateIntegrity(
                  StockAdjustmentCompanion{.note = std::optional<QString>()}, false)),
              QStringList());

    // Refused before any SQL runs, with the standard message.
    try {
        // Percent and creation date are supplied, so the name is the only field left to complain
        // about and the message can be matched to its end.
        await(d.insertInto(d.coupon(), CouponCompanion{.percent = dec("10"), .createdAt = kAt}));
        // Without this line an insert that wrongly succeeded would skip the catch block and go
        // unnoticed.
        FAIL() << "inserted";
    } catch (const InvalidDataException& error) {
        // The message quotes the rejected companion in its text form, so a change to that form
        // also shows up here.
        EXPECT_TRUE(error.message().contains("Sorry, CouponCompanion("));
        EXPECT_TRUE(
            error.message().endsWith("• name: This value was required, but isn't present\n"));
    }
    // The log has to be empty for the whole test, so the integrity checks above may not send any
    // SQL either.
    EXPECT_TRUE(log.isEmpty());
}

// The counterpart of the integrity test: these companions lack a converted NOT NULL column, which
// the check before the insert does not report, so the refusal has to come from SQLite. Fields that
// the earlier check does require are supplied, otherwise it would stop the insert first and the
// error would be a different one.
TEST_F(TablesRowsTest, SqliteRefusesNotNullConvertedColumnsLeftAbsent) {
    AppDatabase& d = db();
    using kordavel::test::kNotNullRefused;
    // The buying price is what is missing; the selling price alone is not enough.
    EXPECT_EQ(refusedInsert(d.product(), {.sellPrice = dec("1")}), kNotNullRefused);
    // Name and creation date satisfy the integrity check, which leaves the absent percent for the
    // database to refuse.
    EXPECT_EQ(refusedInsert(d.coupon(), {.name = QString("c"), .createdAt = kAt}), kNotNullRefused);
    // An order needs its state: the defaults test below inserts one with nothing else set.
    EXPECT_EQ(refusedInsert(d.order(), {}), kNotNullRefused);
    EXPECT_EQ(refusedInsert(d.quote(), {}), kNotNullRefused);
    // The payment mode is there, the ticket state is not.
    EXPECT_EQ(refusedInsert(d.ticket(), {.paymentMode = PaymentMode::cash}), kNotNullRefused);
    EXPECT_EQ(refusedInsert(d.delivery(), {}), kNotNullRefused);
    EXPECT_EQ(refusedInsert(d.deliveryLine(), {}), kNotNullRefused);
    // Only the discount is missing. The defaults test below adds a discount of 0 to these same
    // three fields, and the insert goes through.
    EXPECT_EQ(refusedInsert(d.invoice(), {.paymentTerm = PaymentTerm::immediat,
                                          .paymentMode = PaymentMode::cash,
                                          .invoiceState = InvoiceStatus::draft}),
              kNotNullRefused);
    // The payment date is supplied because the integrity check asks for it, so the refusal comes
    // from the database.
    EXPECT_EQ(refusedInsert(d.payment(), {.paymentDate = kAt, .paymentMode = PaymentMode::cash}),
              kNotNullRefused);
    // Neither product 1 nor stock move 1 exists in this test, yet the expected refusal is the NOT
    // NULL one, for the quantity left out.
    EXPECT_EQ(refusedInsert(d.stockMoveLine(), {.productID = 1, .stockMoveID = 1}),
              kNotNullRefused);
    // All three fields the integrity check demands are present; the quantities before and after
    // are not.
    EXPECT_EQ(refusedInsert(d.stockAdjustment(),
                            {.productID = 1, .adjustmentDate = kAt, .reason = QString("loss")}),
              kNotNullRefused);
    // The refused product insert at the top must not have left a row behind.
    EXPECT_TRUE(await(d.selectFrom(d.product())).isEmpty());
}

// Inserts rows with as few fields as each table allows and reads back what the database filled in.
// The returning insert matters here, since the companion itself never holds the defaults.
TEST_F(TablesRowsTest, AbsentColumnsTakeTheirDeclaredDefaults) {
    AppDatabase& d = db();
    // An empty companion is a valid catalogue article, as nothing in that table has to be
    // supplied.
    const ProductCatalogData article = await(d.insertReturning(d.productCatalog(), {}));
    EXPECT_EQ(article.withoutOptions, true);
    EXPECT_EQ(article.active, true);
    EXPECT_EQ(article.archived, false);
    EXPECT_EQ(article.publishedOnTamsira, false);
    EXPECT_EQ(article.tamsiraCategoryLocked, false);
    EXPECT_EQ(article.featuredInTill, false);
    EXPECT_FALSE(article.perishable);
    // A column without a default stays null rather than turning into some placeholder text.
    EXPECT_FALSE(article.name.has_value());

    // The insert factory takes the fields a coupon cannot do without as plain arguments. Percent
    // is one of them, even though the integrity check does not report it.
    const CouponData coupon =
        await(d.insertReturning(d.coupon(), CouponCompanion::insert("c", dec("5"), kAt)));
    // Comparing the whole row checks two things at once: the four defaults, and that the columns
    // not listed here come back null. Id 1 holds because this is the first coupon in the table.
    EXPECT_EQ(coupon, (CouponData{.id = 1,
                                  .name = "c",
                                  .percent = dec("5"),
                                  .scope = "all",
                                  .allowReuse = false,
                                  .active = true,
                                  .automatic = false,
                                  .createdAt = kAt}));

    // The state is the one field an order must be given.
    const OrderData order = await(d.insertReturning(d.order(), {.orderState = OrderStatus::draft}));
    EXPECT_FALSE(order.noStampDuty);
    const InvoiceData invoice =
        await(d.insertReturning(d.invoice(), {.discount = dec("0"),
                                              .paymentTerm = PaymentTerm::immediat,
                                              .paymentMode = PaymentMode::cash,
                                              .invoiceState = InvoiceStatus::draft}));
    // The kind was left out of the companion above, so this value comes from the column.
    EXPECT_EQ(invoice.kind, InvoiceKind::invoice);

    const StockRecipeData recipe = await(d.insertReturning(d.stockRecipe(), {}));
    EXPECT_EQ(recipe.active, true);
    // A transformation can be recorded with no field at all, even without a reference.
    const StockTransformationData transformation =
        await(d.insertReturning(d.stockTransformation(), {}));
    EXPECT_EQ(transformation.requiresSignature, false);
    EXPECT_EQ(transformation.outputsPending, false);
    EXPECT_FALSE(transformation.reference.has_value());

    // Absent takes the default; present and null stays null.
    const DeliveryLineData absent =
        await(d.insertReturning(d.deliveryLine(), {.state = DeliveryStatus::pending}));
    // The field is an optional bool, so it is compared with false; a bare truth test would ask
    // whether a value is present, not what it is.
    EXPECT_EQ(absent.returned, false);
    // The companion field wraps an optional, which gives it three states: left out, set to a
    // value, and set to null. Setting it to an empty optional selects the last, and the column
    // default must then not step in.
    const DeliveryLineData nulled = await(d.insertReturning(
        d.deliveryLine(), {.returned = std::optional<bool>(), .state = DeliveryStatus::pending}));
    EXPECT_FALSE(nulled.returned.has_value());

    // A marketplace category keeps the marketplace's id, or takes the next row id without one.
    const TamsiraCategoryData top = await(d.insertReturning(
        d.tamsiraCategory(), TamsiraCategoryCompanion::insert("a", "A", {.id = 40})));
    EXPECT_EQ(top.id, 40);
    EXPECT_EQ(top.position, 0);
    // Only id 40 is taken, so SQLite assigns one more than the largest id, 41. The insert returns
    // the id it used.
    EXPECT_EQ(await(d.insertInto(d.tamsiraCategory(), TamsiraCategoryCompanion::insert("b", "B"))),
              41);
    // A given id is never replaced by a free one: taking 40 a second time is refused by the
    // primary key.
    EXPECT_EQ(
        refusedInsert(d.tamsiraCategory(), TamsiraCategoryCompanion::insert("c", "C", {.id = 40})),
        kordavel::test::kPrimaryKeyRefused);
}

// Raw SQL stores texts that typed companions could not produce. The first half reads values that
// the converters accept or replace; the second half spoils one column at a time and expects the
// read to throw. Each table holds one row, which is why the reads can take index 0 and the updates
// need no WHERE.
TEST_F(TablesRowsTest, StoredTextsThatNameNoValueFailTheReadUnlessTheConverterFallsBack) {
    AppDatabase& d = db();
    await(d.execute("INSERT INTO Partner (ID) VALUES (1)"));
    // This first order gets id 1, which the stock move inserted further down refers to.
    await(d.execute("INSERT INTO \"Order\" (Order_state) VALUES ('draft')"));
    await(d.execute("INSERT INTO Product (BuyPrice, SellPrice) VALUES ('1', '2')"));
    // No product type is called 'kit'; the read below falls back to storable.
    await(d.execute("INSERT INTO ProductCatalog (Product_type) VALUES ('kit')"));
    // Valid except for the kind: 'avoir' is not a known name and is read as a plain invoice
    // instead of failing.
    await(
        d.execute("INSERT INTO Invoice (Discount, Payment_term, Payment_mode, Invoice_state, Kind)"
                  " VALUES ('0', 'immediat', 'cash', 'draft', 'avoir')"));
    await(
        d.execute("INSERT INTO Coupon (Name, Percent, CreatedAt, ProductCatalog_IDs) VALUES "
                  "('c', '5', '2024-03-01T09:30:00.000Z', '')"));
    await(d.execute("INSERT INTO StockMove (Order_id) VALUES (1)"));
    await(
        d.execute("INSERT INTO Ticket (Payment_mode, Ticket_state, AccountMove_IDs) VALUES "
                  "('cash', 'confirmed', '')"));

    // Lenient converters and empty lists.
    EXPECT_EQ(await(d.selectFrom(d.productCatalog()))[0].productType, ProductType::storable);
    EXPECT_EQ(await(d.selectFrom(d.invoice()))[0].kind, InvoiceKind::invoice);
    EXPECT_EQ(await(d.selectFrom(d.coupon()))[0].productCatalogIDs, QList<qint64>());
    EXPECT_EQ(await(d.selectFrom(d.ticket()))[0].accountMoveIDs, QList<qint64>());
    // The direction was never set. A null column is read as no value and does not reach the error
    // that an unknown text causes.
    EXPECT_FALSE(await(d.selectFrom(d.stockMove()))[0].direction.has_value());
    EXPECT_FALSE(await(d.selectFrom(d.order()))[0].paymentTerm.has_value());

    // Pairs a statement that spoils a stored value with the read that has to notice it.
    struct Broken {
        // Doubles as the trace label, so a failure shows the statement that led to it.
        const char* update;
        // Type-erased because each case selects from a different table with its own row type.
        std::function<void()> read;
    };
    // The second coupon case restores Percent to '5', so that the bad id list '1,a' is the only
    // thing left to fail. The invoice case stores 'Cash', which differs from the accepted 'cash'
    // only in its capital, so the match is case-sensitive.
    const Broken cases[] = {
        {"UPDATE \"Order\" SET Order_state = 'open'", [&] { await(d.selectFrom(d.order())); }},
        {"UPDATE Product SET BuyPrice = 'abc'", [&] { await(d.selectFrom(d.product())); }},
        {"UPDATE Coupon SET Percent = 'x'", [&] { await(d.selectFrom(d.coupon())); }},
        {"UPDATE Coupon SET Percent = '5', ProductCatalog_IDs = '1,a'",
         [&] { await(d.selectFrom(d.coupon())); }},
        {"UPDATE StockMove SET Direction = 'up'", [&] { await(d.selectFrom(d.stockMove())); }},
        {"UPDATE Ticket SET Ticket_state = 'open'", [&] { await(d.selectFrom(d.ticket())); }},
        {"UPDATE Invoice SET Payment_mode = 'Cash'", [&] { await(d.selectFrom(d.invoice())); }},
    };
    for (const Broken& broken : cases) {
        SCOPED_TRACE(broken.update);
        // Runs outside the throw check, because the update itself has to succeed: SQLite takes
        // these texts, and only the conversion on reading rejects them. The damage stays in place
        // for later cases, which does no harm since they read other tables or repair the coupon
        // first.
        await(d.execute(broken.update));
        EXPECT_THROW(broken.read(), AppException);
    }
}

// Looks at one article in four forms: as a row, as JSON, as printed text and as raw column text.
// Lists and decimals look different in each, and the expected values fix those differences.
TEST_F(TablesRowsTest, RowsWithEqualListsAreEqualAndTheirFormsShowTheModelValues) {
    AppDatabase& d = db();
    // The weight is written "1.50" to show that the trailing zero is gone afterwards, both in the
    // JSON and in the column.
    const ProductCatalogCompanion article{
        .tags = QStringList{"a"},
        .options = QList<ProductOptionPtr>{std::make_shared<ColorProductOption>(
            "Couleur", QStringList{"#fff"})},
        .taxIds = QList<qint64>{1, 2},
        .weight = dec("1.50")};
    await(d.insertInto(d.productCatalog(), article));
    // The same row is read twice on purpose. Each read builds its own option objects, so equality
    // and hash have to work from their contents.
    const ProductCatalogData first = await(d.selectFrom(d.productCatalog()))[0];
    const ProductCatalogData second = await(d.selectFrom(d.productCatalog()))[0];
    EXPECT_EQ(first, second);
    EXPECT_EQ(qHash(first), qHash(second));

    const OrderedJson json = first.toJson();
    EXPECT_EQ(json.value("Weight").toString(), "1.5");
    // JSON shows the ids as an array of numbers, while the column checked below holds them as the
    // text "1,2".
    EXPECT_EQ(json.value("Tax_ids").toArray(), QJsonArray({1, 2}));
    EXPECT_EQ(json.value("Tags").toArray(), QJsonArray({"a"}));
    EXPECT_EQ(json.value("Options").toArray()[0].toObject().value("type").toString(), "color");
    // The fallback is true, so a missing or non-boolean entry would give true and fail; only a
    // real false passes.
    EXPECT_EQ(json.value("Perishable").toBool(true), false);
    // A null column keeps its key with a JSON null. An absent key would be undefined, for which
    // isNull is false.
    EXPECT_TRUE(json.value("Name").isNull());
    EXPECT_TRUE(
        first.toString().startsWith("ProductCatalogData(id: 1, remoteID: null, name: "
                                    "null, tags: [a], withoutOptions: true,"));
    // Selecting by plain SQL skips the row type, so these are the texts actually stored.
    const SqlRows stored =
        await(d.select("SELECT Tags, Tax_ids, Options, Weight FROM ProductCatalog"));
    EXPECT_EQ(stored[0].value("Tax_ids").toString(), "1,2");
    EXPECT_EQ(stored[0].value("Weight").toString(), "1.5");
    // The exact text is compared, so the order of the keys inside an option counts too.
    EXPECT_EQ(stored[0].value("Options").toString(),
              "[{\"name\":\"Couleur\",\"type\":\"color\",\"values\":[\"#fff\"]}]");
}

// Builds three small chains and then tries to delete from their upper ends: article and variant,
// partner with a sold order and its ticket, and an order with its quote. Two separate orders are
// needed, because one has to be held by a ticket while the other is named by nothing but a quote.
TEST_F(TablesRowsTest, ForeignKeysRefuseDeletesOfNamedRowsExceptAQuotesOrder) {
    AppDatabase& d = db();
    using kordavel::test::kForeignKeyRefused;
    await(d.execute("INSERT INTO Partner (ID) VALUES (1)"));
    const qint64 article = await(d.insertInto(d.productCatalog(), {}));
    const qint64 variant = await(d.insertInto(
        d.product(), {.buyPrice = dec("1"), .sellPrice = dec("2"), .productCatalogID = article}));
    // Holds partner 1 in place, and is itself held by the ticket added below.
    const qint64 sold = await(
        d.insertInto(d.order(), {.partnerID = qint64(1), .orderState = OrderStatus::confirmed}));
    // Must stay free of tickets, otherwise its deletion further down would be refused.
    const qint64 quoted = await(d.insertInto(d.order(), {.orderState = OrderStatus::draft}));
    await(d.insertInto(d.ticket(), {.orderID = sold,
                                    .paymentMode = PaymentMode::cash,
                                    .ticketState = TicketStatus::confirmed}));
    const qint64 quote = await(d.insertInto(
        d.quote(),
        {.quoteRef = QString("DV/1"), .quoteState = QuoteStatus::accepted, .orderID = quoted}));
    // The redemption is stored before any coupon with remote id 5 exists, which a real foreign key
    // would not allow.
    await(d.insertInto(d.couponRedemption(), CouponRedemptionCompanion::insert(
                                                 "redeemed", {.couponRemoteID = QString("5")})));
    await(d.insertInto(d.coupon(),
                       CouponCompanion::insert("c", dec("5"), kAt, {.remoteID = QString("5")})));

    // The variant still names the article, so the catalogue cannot be emptied.
    EXPECT_EQ(refusedCode("DELETE FROM ProductCatalog"), kForeignKeyRefused);
    EXPECT_EQ(refusedCode("DELETE FROM Partner"), kForeignKeyRefused);
    // Refused because of the ticket. The id is put into the statement so that the quoted order is
    // not touched.
    EXPECT_EQ(refusedCode(QStringLiteral("DELETE FROM \"Order\" WHERE ID = %1").arg(sold)),
              kForeignKeyRefused);
    // Code 0 means that the delete went through: nothing in this test names the variant.
    EXPECT_EQ(refusedCode(QStringLiteral("DELETE FROM Product WHERE ID = %1").arg(variant)), 0);

    // The one SET NULL key: the quote stays, without its order.
    EXPECT_EQ(await(d.deleteWhere(d.order(), "\"ID\" = ?", {quoted})), 1);
    const QuoteData kept = await(d.selectFrom(d.quote()))[0];
    EXPECT_EQ(kept.id, quote);
    // Checked together with the id and the reference, so that losing the order is the only change
    // to the quote.
    EXPECT_FALSE(kept.orderID.has_value());
    EXPECT_EQ(kept.quoteRef, "DV/1");

    // Redemptions hold server ids without a key: they outlive their coupon.
    EXPECT_EQ(await(d.deleteWhere(d.coupon(), "1")), 1);
    EXPECT_EQ(await(d.selectFrom(d.couponRedemption())).size(), 1);
}

// Plain functions, so no fixture is involved.
TEST(TamsiraAttributeValues, DropEmptyValuesAndReadAnyTextLeniently) {
    // One entry of each sort: a text that is kept, a null, a blank text and a number. Keys 4 and 5
    // are dropped, while 12 stays a number and is not turned into text.
    const QJsonObject values{{"3", "bio"}, {"4", QJsonValue()}, {"5", "  "}, {"6", 12}};
    EXPECT_EQ(tamsiraAttributeValuesToColumn(values), QString("{\"3\":\"bio\",\"6\":12}"));
    // With its only entry dropped nothing is left, and the result is no value at all rather than
    // an empty JSON object.
    EXPECT_EQ(tamsiraAttributeValuesToColumn({{"4", QJsonValue()}}), std::nullopt);
    // Nulls are dropped on reading too, so a text stored with them gives the same object as one
    // written by the function above.
    EXPECT_EQ(tamsiraAttributeValuesFromColumn(QString("{\"3\":\"bio\",\"4\":null}")),
              (QJsonObject{{"3", "bio"}}));
    // Absent text, broken JSON and JSON that is an array instead of an object all give an empty
    // object, and none of them throws.
    for (const std::optional<QString>& text :
         {std::optional<QString>(), std::optional<QString>(""), std::optional<QString>("{bad"),
          std::optional<QString>("[1]")})
        EXPECT_TRUE(tamsiraAttributeValuesFromColumn(text).isEmpty());
}

}  // namespace
