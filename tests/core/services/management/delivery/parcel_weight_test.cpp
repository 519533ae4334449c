/*
 * Checks the weight computed for a parcel from its delivery lines, and what is proposed or said
 * when that weight is incomplete. Each order line gets a catalogue of its own with a chosen type,
 * unit and weight, so a case is just a list of lines with quantities. The result pairs a total in
 * kilograms with a count of lines lacking a usable weight; the last two tests build that result
 * directly, without reading any rows.
 */
#include "core/services/management/delivery/parcel_weight.h"
#include "core/services/localization/localization.h"
#include "core/services/localization/localization_service.h"
#include "tests/core/services/management/delivery/delivery_fixture.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

class ParcelWeightTest : public kordavel::test::DeliveryFixture {
  protected:
    // An order line of a variant of a new catalogue (none: NULL).
    qint64 lineOfCatalogue(std::optional<const char*> type, std::optional<const char*> unit,
                           std::optional<const char*> weight, const char* quantity = "1") {
        // An absent argument becomes NULL in the catalogue, which is not the same as an empty
        // text.
        const auto text = [](std::optional<const char*> v) -> std::optional<QString> {
            return v ? std::optional(QString::fromLatin1(*v)) : std::nullopt;
        };
        return orderLine(order, variant(catalogue(text(type), text(unit), text(weight))), quantity);
    }
    ParcelWeight weigh(const QList<DeliveryLineModel>& lines) {
        return await(ParcelWeight::of(lines, db()));
    }

    // Runs while the test object is built, before SetUp, so it can rely only on what the base
    // class constructor has prepared.
    qint64 order = storedOrder();
};

TEST_F(ParcelWeightTest, WeighsEachOrderLineOnceFromItsCatalogue) {
    const qint64 piece = lineOfCatalogue("storable", "unit", "0.75");
    const qint64 grams = lineOfCatalogue(std::nullopt, "g", std::nullopt);
    // The unit is itself a weight here, so the catalogue's 9 must be ignored: half a quintal is 50
    // kg.
    const qint64 quintals = lineOfCatalogue("storable", "qx", "9");
    const qint64 kilos = lineOfCatalogue("storable", "kg", std::nullopt);
    const qint64 service = lineOfCatalogue("service", "unit", "5");
    const qint64 unweighed = lineOfCatalogue("storable", "unit", std::nullopt);
    const qint64 zeroWeight = lineOfCatalogue("storable", "litre", "0");
    const qint64 unreadable = lineOfCatalogue("storable", "unit", "heavy");
    const qint64 thirds = lineOfCatalogue("storable", "unit", "0.3333");
    // A line whose product is gone, as rows pulled from another device can be.
    await(db().execute("PRAGMA foreign_keys = OFF"));
    // Product 424242 does not exist, so the insert needs the foreign key check switched off; it is
    // switched on again right after.
    const qint64 noProduct = await(db().insert(
        "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", \"Discount\", "
        "\"Total_amount\", \"Total_tax\", \"Total_HT\") VALUES (?, 424242, 'gone', '0', '0', '0', "
        "'0')",
        order));
    await(db().execute("PRAGMA foreign_keys = ON"));
    const qint64 noCatalogue = orderLine(order, variant(std::nullopt));
    using Lines = QList<DeliveryLineModel>;
    struct Case {
        const char* name;
        Lines lines;
        const char* weight;
        int withoutWeight;
    };
    // By the piece, 2 × 0.75 + 1.5 kg gives 3. Two lines of one order line add up to 4 pieces,
    // also 3. For the rounding, 1.5 × 0.3333 = 0.49995 becomes 0.5. In the last case 0.9999 +
    // 0.0015 = 1.0014 becomes 1.001, whereas rounding each line first would give 1.002.
    const QList<Case> cases = {
        {"nothing to weigh", {}, "0", 0},
        {"no order line or no positive quantity",
         {line(std::nullopt, "4"), line(piece, "0"), line(piece, "-2")},
         "0",
         0},
        {"by the piece and in grams", {line(piece, "2"), line(grams, "1500")}, "3", 0},
        {"quintals and kilograms", {line(quintals, "0.5"), line(kilos, "2.5")}, "52.5", 0},
        {"two lines of one order line", {line(piece, "1"), line(piece, "3")}, "3", 0},
        {"a service neither weighs nor counts", {line(service, "10"), line(kilos, "1")}, "1", 0},
        {"lines without a usable weight are counted, the rest adds up",
         {line(unweighed, "2"), line(zeroWeight, "1"), line(unreadable, "1"), line(kilos, "4")},
         "4",
         3},
        {"a line without product or catalogue counts nowhere",
         {line(noProduct, "1"), line(noCatalogue, "1")},
         "0",
         0},
        {"rounded half away from zero to 3 places", {line(thirds, "1.5")}, "0.5", 0},
        {"exact below the last place", {line(thirds, "3"), line(grams, "1.5")}, "1.001", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ParcelWeight weight = weigh(c.lines);
        EXPECT_EQ(weight.weight(), d(c.weight));
        EXPECT_EQ(weight.linesWithoutWeight(), c.withoutWeight);
    }
}

TEST_F(ParcelWeightTest, NothingToWeighReadsNothing) {
    const qint64 existing = anyOrderLine(order);
    // Cleared after the order line is stored, so that the log speaks of the weighing alone.
    log.clear();
    EXPECT_EQ(weigh({line(std::nullopt, "3"), line(existing, "0")}), ParcelWeight(Decimal(), 0));
    EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
}

TEST_F(ParcelWeightTest, AStoredWeightWinsOverTheComputedOne) {
    struct Case {
        std::optional<const char*> stored;
        const char* computed;
        std::optional<const char*> proposed;
    };
    // A computed 0 means nothing could be weighed, so without a stored weight it proposes no value
    // at all instead of 0.
    const Case cases[] = {{"2.5", "7", "2.5"},
                          {"2.5", "0", "2.5"},
                          {std::nullopt, "1.2", "1.2"},
                          {std::nullopt, "0", std::nullopt}};
    for (const Case& c : cases) {
        const std::optional<Decimal> stored = c.stored ? std::optional(d(*c.stored)) : std::nullopt;
        const std::optional<Decimal> expected =
            c.proposed ? std::optional(d(*c.proposed)) : std::nullopt;
        EXPECT_EQ(ParcelWeight(d(c.computed), 0).proposed(stored), expected) << c.computed;
    }
}

TEST_F(ParcelWeightTest, TheMissingWeightTextNamesTheCount) {
    const struct {
        const char* language;
        const char* text;
    } cases[] = {{"en", "2 product(s) without a weight: enter the parcel weight."},
                 {"fr", "2 produit(s) sans poids : saisissez le poids du colis."}};
    for (const auto& c : cases) {
        // The language is chosen before init, so that the texts are set up for it.
        Localization::instance().setLanguage(QString::fromLatin1(c.language));
        await(LocalizationService::init());
        EXPECT_EQ(ParcelWeight(d("1"), 2).missingWeightText(), QString::fromUtf8(c.text));
    }
}

}  // namespace
