/*
 * Checks how the carriers' status words turn into a progress step, a failure mark and the order
 * status changes that follow. Tables list a word with the changes expected from a pending and from
 * a sent order, and the two carriers have separate tables because they treat odd words
 * differently. Further tests cover which references a carrier may drive and which carrier takes
 * perishable goods. The last of them works on database rows, where the perishable flag is two
 * links away from the order line.
 */
#include "core/services/carriers/shipment_status.h"
#include "tests/core/services/database/database_fixture.h"

#include <gtest/gtest.h>

namespace kordavel::test {
namespace {

using S = DeliveryStatus;

TEST(ShipmentStatus, PlatformWordsGiveTheirStepAndMoves) {
    struct Case {
        const char* word;
        int step;
        bool failed;
        // The changes in the order they are to be applied: a delivered parcel takes a pending
        // order through sent to done, not straight to done.
        QList<S> fromPending;
        QList<S> fromSent;
    };
    // The words are matched in their exact case, so "delivered" counts as an unknown word: step 0,
    // no failure, no change. A failure doesn't undo progress either: DELIVERY_FAILED stays at step
    // 2 and still moves a pending order to sent, since the goods have left.
    const QList<Case> cases = {
        {"SEARCHING_FOR_DRIVER", 0, false, {}, {}},
        {"", 0, false, {}, {}},
        {"ASSIGNED", 1, false, {}, {}},
        {"ARRIVED_AT_PICKUP", 1, false, {}, {}},
        {"REASSIGNMENT_REQUIRED", 1, false, {}, {}},
        {"PICKUP_FAILED", 1, true, {}, {}},
        {"PICKED_UP", 2, false, {S::sent}, {}},
        {"IN_TRANSIT", 2, false, {S::sent}, {}},
        {"DELIVERY_FAILED", 2, true, {S::sent}, {}},
        {"RETURN_IN_PROGRESS", 2, true, {S::sent}, {}},
        {"RETURNED", 2, true, {}, {}},
        {"DELIVERED", 3, false, {S::sent, S::done}, {S::done}},
        {"delivered", 0, false, {}, {}},
        {"CANCELLED", 0, true, {}, {}},
        {"NO_DRIVER_AVAILABLE", 0, true, {}, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DeliveryShipmentStatus::progress(c.word), (ShipmentProgress{c.step, c.failed}))
            << c.word;
        EXPECT_EQ(DeliveryShipmentStatus::steps(c.word, S::pending), c.fromPending) << c.word;
        EXPECT_EQ(DeliveryShipmentStatus::steps(c.word, S::sent), c.fromSent) << c.word;
        // A carrier's word must not move an order that is still a draft or already closed.
        for (const S other : {S::draft, S::done, S::canceled, S::returned})
            EXPECT_TRUE(DeliveryShipmentStatus::steps(c.word, other).isEmpty()) << c.word;
    }
}

TEST(ShipmentStatus, YalidineWordsGiveTheirStepAndMoves) {
    struct Case {
        // Empty when the carrier has given no status yet, which reads like a blank one.
        std::optional<QString> word;
        int step;
        bool failed;
        QList<S> fromPending;
        QList<S> fromSent;
    };
    // Words are trimmed but keep their case: "  Livré " is the final step 2, while "livré" is
    // taken as a parcel on its way, just like "Centre". Here a word that isn't recognised gives
    // step 1 and moves a pending order to sent, unlike the platform's table. The failures are
    // found with either spelling of the accents and leave the order where it is.
    const QList<Case> cases = {
        {std::nullopt, 0, false, {}, {}},
        {QString("   "), 0, false, {}, {}},
        {QString::fromUtf8("En préparation"), 0, false, {}, {}},
        {QString::fromUtf8(" Prêt à expédier "), 0, false, {}, {}},
        {QString::fromUtf8("A vérifier"), 0, false, {}, {}},
        {QString::fromUtf8("  Livré "), 2, false, {S::sent, S::done}, {S::done}},
        {QString::fromUtf8("Retour vers vendeur"), 1, true, {}, {}},
        {QString::fromUtf8("Échec de livraison"), 1, true, {}, {}},
        {QString::fromUtf8("Echèc livraison"), 1, true, {}, {}},
        {QString::fromUtf8("Centre"), 1, false, {S::sent}, {}},
        {QString::fromUtf8("livré"), 1, false, {S::sent}, {}},
    };
    for (const Case& c : cases) {
        const std::string name = c.word.value_or("null").toStdString();
        EXPECT_EQ(YalidineStatus::progress(c.word), (ShipmentProgress{c.step, c.failed})) << name;
        EXPECT_EQ(YalidineStatus::steps(c.word, S::pending), c.fromPending) << name;
        EXPECT_EQ(YalidineStatus::steps(c.word, S::sent), c.fromSent) << name;
        EXPECT_TRUE(YalidineStatus::steps(c.word, S::done).isEmpty()) << name;
    }
}

TEST(ShipmentStatus, ACarrierDrivesOnlyTheReferencesItFollows) {
    struct Case {
        std::optional<QString> reference;
        bool platform;
        bool yalidine;
        bool drives;
    };
    // Blanks around a reference don't matter. The platform's prefix has to be in capitals, so
    // "dl123" is driven by nobody even with both carriers on, while Yalidine's matches in both
    // cases. The matching carrier must also be on: "DL123" with Yalidine alone gives false.
    const QList<Case> cases = {
        {QString("  DL123 "), true, false, true}, {QString("dl123"), true, true, false},
        {QString("DL123"), false, false, false},  {QString("DL123"), false, true, false},
        {QString(" YAL-77 "), false, true, true}, {QString("yal-77"), true, false, false},
        {std::nullopt, true, true, false},        {QString("LIV/1"), true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(carrierDrives(c.reference, c.platform, c.yalidine), c.drives)
            << c.reference.value_or("null").toStdString() << c.platform << c.yalidine;
}

TEST(ShipmentStatus, OnlyYalidineRefusesPerishableGoods) {
    // The name is compared whole, after trimming and without regard to case. That is why "Yalidine
    // Express" is accepted below, as is an order with no carrier.
    EXPECT_FALSE(CarrierRules::acceptsPerishable(QString("  YALIDINE ")));
    EXPECT_TRUE(CarrierRules::acceptsPerishable(std::nullopt));
    EXPECT_TRUE(CarrierRules::acceptsPerishable(QString("Velkar")));
    EXPECT_TRUE(CarrierRules::acceptsPerishable(QString("Yalidine Express")));
}

class PerishableTest : public DatabaseFixture {
  protected:
    // Builds the chain from catalogue entry to product to order line and returns the line's ID.
    // The parents go in first because the child row needs the ID of the row above it, and the
    // perishable flag sits on the catalogue entry alone.
    qint64 line(bool perishable) {
        const qint64 catalog = await(
            db().insert("INSERT INTO \"ProductCatalog\" (\"Name\", \"Perishable\") VALUES ('C', ?)",
                        perishable ? 1 : 0));
        const qint64 product = await(db().insert(
            "INSERT INTO \"Product\" (\"BuyPrice\", \"SellPrice\", \"ProductCatalog_ID\") VALUES "
            "('1', '2', ?)",
            catalog));
        return await(db().insert(
            "INSERT INTO \"Order_line\" (\"Product_ID\", \"Description\", \"Quantity\", "
            "\"Discount\", \"Unit_price\", \"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES "
            "(?, 'L', '1', '0', '2', '2', '0', '2')",
            product));
    }
    CarrierRules rules{service};
};

TEST_F(PerishableTest, AnOrderHoldsPerishableGoodsWhenOneOfItsLinesSellsThem) {
    const qint64 fresh = line(true);
    const qint64 dry = line(false);
    // One perishable line is enough, wherever it stands in the list. A missing ID or one with no
    // row, such as 9999, counts as not perishable.
    EXPECT_TRUE(await(rules.holdsPerishable({dry, fresh})));
    EXPECT_FALSE(await(rules.holdsPerishable({dry, dry, std::nullopt})));
    EXPECT_FALSE(await(rules.holdsPerishable({9999})));
    // Emptied so that the next two calls can be shown to run no statement at all when there is no
    // ID to look up.
    log.clear();
    EXPECT_FALSE(await(rules.holdsPerishable({})));
    EXPECT_FALSE(await(rules.holdsPerishable({std::nullopt, std::nullopt})));
    EXPECT_TRUE(log.isEmpty()) << log.join("\n").toStdString();
    EXPECT_TRUE(await(rules.holdsPerishable({fresh, fresh, fresh})));
    // The same line given three times must be read by one statement with one placeholder, so
    // repeated IDs are dropped before the query is built.
    const QStringList reads = log.filter(QStringLiteral("Order_line"));
    ASSERT_EQ(reads.size(), 1) << log.join("\n").toStdString();
    EXPECT_EQ(reads.first().count(QStringLiteral("?")), 1) << reads.first().toStdString();
}

}  // namespace
}  // namespace kordavel::test
