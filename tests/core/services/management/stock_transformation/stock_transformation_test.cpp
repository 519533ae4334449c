/*
 * Runs the stock transformation service against a fixture database and checks what it writes by
 * reading the tables directly. Four steps are covered: creation, signing, completion of deferred
 * outputs and recipes, with stock moving at creation, at signature or in two parts depending on
 * the flags. The signed-in user, the rights and the clock are doubles whose fields a test changes
 * between calls, and the service sees the new values at once. Amounts are compared as text or
 * decimals, so the expected values are exact to the last digit kept. Refusals are compared by
 * their English message, often together with a snapshot that shows nothing moved.
 */
#include "core/models/business/unit_of_mesure.h"
#include "core/services/auth/current_user.h"
#include "core/services/localization/localization.h"
#include "core/services/localization/localization_service.h"
#include "core/services/management/stock_transformation/stock_transformation_service_impl.h"
#include "core/services/permissions/permission_service.h"
#include "tests/core/services/management/product/catalogue_fixture.h"
#include "tests/support/test_clock.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

// The user the test says is signed in (none: signed out).
class SignedInAs : public CurrentUser {
  public:
    // Reads the field at every call, so a test can change the user after the service has been
    // built.
    std::optional<QString> currentUserId() const override { return id; }
    // Transformations created without touching this field belong to this default user, which is
    // why the signing tests switch to another one first.
    std::optional<QString> id = QStringLiteral("alice");
};

// The member's rights as the test sets them.
class GrantedRights : public PermissionService {
  public:
    // There is nothing to load: the set below is the whole truth, and a refresh must not overwrite
    // what a test has put there.
    QCoro::Task<void> refresh() override { co_return; }
    bool hasPermission(const QString& key) const override { return granted.contains(key); }
    // The one key the service asks for in these tests. Clearing the set turns creation, signing
    // and completion into refusals.
    QSet<QString> granted{QStringLiteral("manage_stock")};
};

using Line = StockTransformationLineModel;

// Builds an input line. No cost can be given, because the service records the variant's buy price
// itself. Without a unit the quantity counts in the variant's own stock unit: 3 taken from a
// variant held in metres lowers it by 3.
Line consumed(qint64 product, const char* quantity,
              std::optional<UnitOfMesure> unit = std::nullopt) {
    return Line({.productId = product,
                 .quantity = d(quantity),
                 .role = kConsumedRole,
                 .unitOfMesure = unit});
}

// Builds an output line. Without a cost the service works one out from the inputs; with one, that
// cost enters the average instead.
Line produced(qint64 product, const char* quantity, std::optional<Decimal> cost = std::nullopt) {
    return Line(
        {.productId = product, .quantity = d(quantity), .role = kProducedRole, .unitCost = cost});
}

// Holds the service with its doubles, and helpers that prepare variants and read results through
// SQL rather than through the service under test.
class StockTransformationTest : public kordavel::test::CatalogueFixture {
  protected:
    void SetUp() override {
        CatalogueFixture::SetUp();
        // The expected messages are English literals, so the language is fixed for each test
        // whatever was set before.
        Localization::instance().setLanguage(QStringLiteral("en"));
        await(LocalizationService::init());
    }

    // A variant in a catalogue of that unit.
    qint64 variantIn(const char* unit, const char* quantity, const char* buyPrice,
                     const char* description = "item") {
        // The catalogue row is created without a unit argument, so the unit is written by a
        // separate update before the variant is added. Conversions of line quantities go by this
        // unit.
        const qint64 catalog = catalogueRow(QString::fromLatin1(description));
        await(db().update("UPDATE \"ProductCatalog\" SET \"UnitOfMesure\" = ? WHERE \"ID\" = ?",
                          QString::fromLatin1(unit), catalog))
            .ignored();
        return variantRow(catalog, QString::fromLatin1(description), quantity, buyPrice);
    }
    // Gives quantity and buy price as the text stored in the row, so "5" and "5.00" would differ.
    // The product must exist, since the first row is read unchecked.
    std::pair<QString, QString> stock(qint64 product) {
        const SqlRows rows = await(db().select(
            "SELECT \"Quantity\", \"BuyPrice\" FROM \"Product\" WHERE \"ID\" = ?", product));
        return {rows.first().at(0).toString(), rows.first().at(1).toString()};
    }
    // Lists the recorded costs in the order the lines were inserted. A line stored without a cost
    // shows as "-", which keeps it distinct from a cost of zero.
    QStringList unitCosts(qint64 transformation) {
        QStringList costs;
        for (const SqlRow& row :
             await(db().select("SELECT \"UnitCost\" FROM \"StockTransformationLine\" WHERE "
                               "\"Transformation_ID\" = ? ORDER BY \"ID\"",
                               transformation)))
            costs.append(row.at(0).isNull() ? QStringLiteral("-") : row.at(0).toString());
        return costs;
    }
    // Creates a transformation and waits for it; a refusal comes out as an exception. The two
    // flags default to the plain case, where inputs and outputs are both applied at once.
    StockTransformationResult create(QList<Line> lines, bool signature = false,
                                     bool pending = false) {
        return await(transformations.createTransformation(
            StockTransformationModel({.lines = std::move(lines),
                                      .requiresSignature = signature,
                                      .outputsPending = pending})));
    }
    // Relies on ids that grow: the highest one is the latest creation that succeeded. After a
    // refused creation it would still give the previous transformation.
    qint64 lastTransformation() {
        return scalar(QStringLiteral("SELECT max(\"ID\") FROM \"StockTransformation\""));
    }
    // Runs the task to its end and returns the message of its exception, or an empty string when
    // it succeeds. Comparing the result with an expected message therefore also fails if the call
    // wrongly goes through.
    template <typename T>
    QString failureOf(QCoro::Task<T> task) {
        try {
            await(std::move(task));
        } catch (const std::exception& e) {
            return messageOf(e);
        }
        return QString();
    }
    // Sums up the state as text: the row counts of both transformation tables, then quantity@price
    // for each product by id. Equal snapshots mean no row was added and no stock or price moved. A
    // change inside an existing transformation row, such as its signer, does not show here.
    QString snapshot() {
        QStringList parts;
        // A table name cannot be a bound parameter, so it is put into the statement text from this
        // fixed list.
        for (const char* table : {"StockTransformation", "StockTransformationLine"})
            parts.append(QString::number(
                scalar(QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table)))));
        for (const SqlRow& row : await(
                 db().select("SELECT \"Quantity\", \"BuyPrice\" FROM \"Product\" ORDER BY \"ID\"")))
            parts.append(row.at(0).toString() + "@" + row.at(1).toString());
        return parts.join(' ');
    }

    // Members are initialised in the order they are declared, so the doubles must stay above the
    // service that takes them in its initialiser.
    SignedInAs user;
    GrantedRights rights;
    test::ManualClock clock;
    StockTransformationServiceImpl transformations{service, products, user, rights, clock};
};

// The input cost (buy price times consumed quantity) is shared by the produced units, the
// quotient cut after six places; the inputs record the buy price they were consumed at.
TEST_F(StockTransformationTest, CostsOutputsFromTheirInputs) {
    struct Case {
        const char* producedQuantity;
        const char* unitCost;
    };
    // Ten units at 1.5 cost 15: over 4 units that is 3.75, over 3 it is 5, and over 7 it is
    // 2.142857142..., kept to six places.
    const Case cases[] = {{"4", "3.75"}, {"3", "5"}, {"7", "2.142857"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.producedQuantity);
        // New variants on each pass, so the stock and price left by the previous case don't enter
        // the next average.
        const qint64 flour = variantIn("unit", "20", "1.5", "flour");
        const qint64 cake = variantIn("unit", "0", "0", "cake");
        const StockTransformationResult result =
            create({consumed(flour, "10"), produced(cake, c.producedQuantity)});
        EXPECT_TRUE(result.warnings().isEmpty());
        // Consuming lowers the quantity from 20 to 10 but leaves the buy price as it was.
        EXPECT_EQ(stock(flour), std::make_pair(QStringLiteral("10"), QStringLiteral("1.5")));
        // The cake had nothing on hand, so its average is simply the unit cost of what was
        // produced.
        EXPECT_EQ(stock(cake), std::make_pair(QString::fromLatin1(c.producedQuantity),
                                              QString::fromLatin1(c.unitCost)));
        EXPECT_EQ(unitCosts(lastTransformation()),
                  (QStringList{"1.5", QString::fromLatin1(c.unitCost)}));
    }
}

// The produced variant's buy price is re-averaged over what it had and what it receives; at
// zero on hand afterwards it keeps its price; a cost given on the line is the one used.
TEST_F(StockTransformationTest, ReaveragesTheBuyPriceOfProducedVariants) {
    struct Case {
        const char* label;
        const char* onHand;
        const char* buyPrice;
        std::optional<Decimal> givenCost;
        std::pair<QString, QString> after;
    };
    // With 10 on hand at 2 and 5 arriving at 5, the average is (20 + 25) / 15 = 3; a given cost of
    // 8 makes it (20 + 40) / 15 = 4. From -5 the stock ends at 0, where there is nothing to divide
    // by, so the price stays 2. The last case is 27 / 7 = 3.8571428..., which rounding would turn
    // into 3.857143: it shows that the quotient is cut.
    const Case cases[] = {
        {"average", "10", "2", std::nullopt, {"15", "3"}},
        {"back to zero", "-5", "2", std::nullopt, {"0", "2"}},
        {"given cost", "10", "2", d("8"), {"15", "4"}},
        {"cut after six places", "2", "1", std::nullopt, {"7", "3.857142"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // 5 inputs at 5 cost 25: a computed unit cost of 5 for the 5 produced units.
        const qint64 input = variantIn("unit", "100", "5", "input");
        const qint64 output = variantIn("unit", c.onHand, c.buyPrice, "output");
        create({consumed(input, "5"), produced(output, "5", c.givenCost)});
        EXPECT_EQ(stock(output), c.after);
    }
}

// Line quantities are converted into the variant's stock unit; going below zero is allowed and
// reported; units of another kind fail the whole transformation.
TEST_F(StockTransformationTest, ConvertsUnitsAndWarnsOfNegativeStock) {
    const qint64 sugar = variantIn("kg", "2", "1", "sugar");
    const qint64 syrup = variantIn("litre", "0", "0", "syrup");
    // Both sugar lines draw on the same variant in turn: 250 g is 0.25 kg and leaves 1.75, then 2
    // kg leaves -0.25.
    const StockTransformationResult result =
        create({consumed(sugar, "250", UnitOfMesure::g), consumed(sugar, "2", UnitOfMesure::kg),
                produced(syrup, "1")});
    EXPECT_EQ(stock(sugar).first, QStringLiteral("-0.25"));
    // One warning, not two: the first line still left stock on hand. The message gives what was
    // there just before the second line, so 1.75 and not the initial 2.
    ASSERT_EQ(result.warnings().size(), 1);
    EXPECT_EQ(result.warnings().first(),
              QStringLiteral("“sugar” went negative: consumed 2 kg with only 1.75 on hand (now "
                             "-0.25)."));
    // The input cost is computed on converted quantities: (0.25 + 2) kg at 1 is 2.25, all carried
    // by the single litre.
    EXPECT_EQ(stock(syrup), std::make_pair(QStringLiteral("1"), QStringLiteral("2.25")));

    const QString before = snapshot();
    // Litres cannot become kilograms. The valid output line must not be applied either, and no
    // transformation row may remain, hence the comparison of snapshots.
    EXPECT_THROW(create({consumed(sugar, "1", UnitOfMesure::litre), produced(syrup, "1")}),
                 IncompatibleUnitsException);
    EXPECT_EQ(snapshot(), before);
}

// Malformed transformations are refused before anything is written.
TEST_F(StockTransformationTest, RefusesIncompleteOrContradictoryTransformations) {
    const qint64 a = variantIn("unit", "5", "1");
    const qint64 b = variantIn("unit", "5", "1");
    struct Case {
        const char* label;
        QList<Line> lines;
        bool signature;
        bool pending;
        QString message;
    };
    // The first two messages differ because pending outputs lift the demand for a produced line
    // but not the one for a consumed line. A product id of 0 counts as no product, and a quantity
    // of 0 is refused like a missing one.
    const Case cases[] = {
        {"no output",
         {consumed(a, "1")},
         false,
         false,
         "A transformation needs at least one consumed and one produced line."},
        {"no input, pending",
         {produced(b, "1")},
         false,
         true,
         "A transformation needs at least one consumed line."},
        {"zero quantity",
         {consumed(a, "0"), produced(b, "1")},
         false,
         false,
         "Every line needs a product and a positive quantity."},
        {"no product",
         {consumed(0, "1"), produced(b, "1")},
         false,
         false,
         "Every line needs a product and a positive quantity."},
        {"both flags",
         {consumed(a, "1"), produced(b, "1")},
         true,
         true,
         "A transformation can't both wait for a signature and record its outputs later."},
    };
    const QString before = snapshot();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(failureOf(transformations.createTransformation(
                      StockTransformationModel({.lines = c.lines,
                                                .requiresSignature = c.signature,
                                                .outputsPending = c.pending}))),
                  c.message);
    }
    // Pending outputs may leave an output line incomplete: it is not stored.
    create({consumed(a, "1"), produced(b, "0")}, false, true);
    // One cost only: the input at its buy price of 1. The produced line of quantity 0, refused in
    // a plain transformation, was dropped here.
    EXPECT_EQ(unitCosts(lastTransformation()), QStringList{"1"});
    // The accepted creation adds a transformation and a line and takes one unit from stock, so the
    // snapshot has to differ.
    EXPECT_NE(snapshot(), before);
}

// Nothing moves until a second person signs; the checks come in order and move nothing.
TEST_F(StockTransformationTest, SignsOnlyBySomeoneElseOnce) {
    const qint64 input = variantIn("unit", "10", "2");
    const qint64 output = variantIn("unit", "0", "0");
    create({consumed(input, "4"), produced(output, "2")}, true);
    const qint64 id = lastTransformation();
    // Read while the table holds a single row, so the first row is the one just created. The
    // reference is built from its id.
    EXPECT_EQ(await(db().select("SELECT \"Reference\" FROM \"StockTransformation\""))
                  .first()
                  .at(0)
                  .toString(),
              QStringLiteral("TRF/%1").arg(id));
    EXPECT_EQ(stock(input).first, QStringLiteral("10"));

    // A plain transformation is applied at once: the input drops to 9 and the output becomes 1 at
    // 2. It serves the "not required" case and also sets the price that the later signature
    // averages with.
    create({consumed(input, "1"), produced(output, "1")});
    const qint64 posted = lastTransformation();
    // Created with nobody signed in, this transformation has no creator to compare a signer with,
    // so it can't be shown that a second person signs.
    user.id = std::nullopt;
    create({consumed(input, "1"), produced(output, "1")}, true);
    const qint64 anonymous = lastTransformation();
    // Taken after all three creations, so the refusals below are compared with the state they
    // start from.
    const QString before = snapshot();

    struct Case {
        const char* label;
        qint64 id;
        std::optional<QString> signer;
        QString message;
    };
    // Each case fails for one reason. The signed-out and creator cases use the transformation that
    // does await a signature, so that the earlier checks pass and the one on the signer is
    // reached.
    const Case cases[] = {
        {"unknown", 999, QStringLiteral("bob"), "Transformation 999 not found."},
        {"not required", posted, QStringLiteral("bob"),
         "This transformation doesn't require a signature."},
        {"signed out", id, std::nullopt, "You must be logged in to sign a transformation."},
        {"creator", id, QStringLiteral("alice"),
         "A transformation must be signed by someone other than whoever created it."},
        {"no creator", anonymous, QStringLiteral("bob"),
         "This transformation was created while nobody was signed in: no second person can sign "
         "it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        user.id = c.signer;
        EXPECT_EQ(failureOf(transformations.signTransformation(c.id)), c.message);
        EXPECT_EQ(snapshot(), before);
    }

    user.id = QStringLiteral("bob");
    // A fixed time makes the recorded signature date predictable; it is compared in UTC so that
    // the zone it is read back in doesn't matter.
    clock.set(QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC));
    EXPECT_TRUE(await(transformations.signTransformation(id)).isEmpty());
    // 10, less 1 for the plain transformation and 4 for this one. The anonymous one is still
    // unsigned and has taken nothing.
    EXPECT_EQ(stock(input).first, QStringLiteral("5"));
    // One unit at 2 was there; two come at 8 / 2.
    EXPECT_EQ(stock(output), std::make_pair(QStringLiteral("3"), QStringLiteral("3.333333")));
    const std::optional<StockTransformationModel> signedOne =
        await(transformations.getTransformation(id));
    EXPECT_EQ(signedOne->signedByUserId(), QStringLiteral("bob"));
    EXPECT_EQ(signedOne->signedAt()->toUTC(), QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::UTC));
    // A second attempt by the same valid signer is refused for being late, and the input stays at
    // 5 instead of dropping to 1.
    EXPECT_EQ(failureOf(transformations.signTransformation(id)),
              QStringLiteral("This transformation has already been signed."));
    EXPECT_EQ(stock(input).first, QStringLiteral("5"));
}

// Two signatures sent together: one signs and moves the stock, the other finds it signed.
TEST_F(StockTransformationTest, SignsOnceWhenTwoSignaturesRace) {
    const qint64 input = variantIn("unit", "10", "2");
    const qint64 output = variantIn("unit", "0", "0");
    create({consumed(input, "4"), produced(output, "2")}, true);
    const qint64 id = lastTransformation();
    // The signer must differ from the creator, otherwise both attempts would be refused before
    // they could compete.
    user.id = QStringLiteral("bob");
    QStringList outcomes;
    // The coroutine reaches the test's locals through the lambda object, so the lambda and those
    // locals must outlive both tasks. Exceptions are caught inside: a refusal becomes an outcome,
    // and awaiting the first task can't throw and leave the second running.
    auto sign = [&]() -> QCoro::Task<void> {
        try {
            co_await transformations.signTransformation(id);
            outcomes.append(QStringLiteral("signed"));
        } catch (const AppException& e) {
            outcomes.append(e.message());
        }
    };
    // QCoro tasks start when called, so both signatures are under way before either is awaited.
    // Awaiting the first before calling the second would remove the race.
    QCoro::Task<void> first = sign();
    QCoro::Task<void> second = sign();
    await(std::move(first));
    await(std::move(second));
    // Either task may win. Sorting makes the comparison independent of that, with the capital T
    // ahead of the lower-case s.
    outcomes.sort();
    EXPECT_EQ(outcomes, (QStringList{"This transformation has already been signed.", "signed"}));
    // Four units left once: 10 - 4 = 6. Two applied signatures would give 2.
    EXPECT_EQ(stock(input).first, QStringLiteral("6"));
    EXPECT_EQ(stock(output).first, QStringLiteral("2"));
}

// Two produced lines of one variant are applied one after the other.
TEST_F(StockTransformationTest, AppliesTwoOutputsOfOneVariantInTurn) {
    const qint64 input = variantIn("unit", "10", "3");
    const qint64 output = variantIn("unit", "2", "1");
    create({consumed(input, "2"), produced(output, "1", d("4")), produced(output, "1")});
    // 6 of input cost, 2 produced: 3 a unit for the line without a cost; (2*1 + 4) / 3 = 2,
    // then (3*2 + 3) / 4 = 2.25.
    EXPECT_EQ(stock(output), std::make_pair(QStringLiteral("4"), QStringLiteral("2.25")));
    // The input line comes first at 3, then the given 4, then the computed 3. The computed cost
    // spreads the full 6 over both produced units; the given 4 is not taken off first, which would
    // have left 2.
    EXPECT_EQ(unitCosts(lastTransformation()), (QStringList{"3", "4", "3"}));
}

// Deferred outputs: the inputs go at creation, the outputs when completed, once, at the cost
// the inputs were consumed at.
TEST_F(StockTransformationTest, CompletesDeferredOutputsOnce) {
    const qint64 fabric = variantIn("m", "10", "4", "fabric");
    const qint64 shirt = variantIn("unit", "0", "0", "shirt");
    create({consumed(fabric, "3")}, false, true);
    const qint64 id = lastTransformation();
    EXPECT_EQ(stock(fabric).first, QStringLiteral("7"));
    EXPECT_EQ(unitCosts(id), QStringList{"4"});
    // The price is raised between the two steps so that the outcome shows which one is used: the 4
    // recorded on the line, not the current 100.
    await(db().update("UPDATE \"Product\" SET \"BuyPrice\" = '100' WHERE \"ID\" = ?", fabric))
        .ignored();

    // These refusals must leave the transformation awaiting its outputs, since the completion
    // further down still has to succeed on it.
    EXPECT_EQ(failureOf(transformations.completeTransformation({}, id)),
              QStringLiteral("Enter at least one produced line."));
    EXPECT_EQ(failureOf(transformations.completeTransformation({produced(shirt, "-1")}, id)),
              QStringLiteral("Every line needs a product and a positive quantity."));
    EXPECT_EQ(failureOf(transformations.completeTransformation({produced(shirt, "1")}, 999)),
              QStringLiteral("Transformation 999 not found."));
    // Any role given is recorded as produced.
    await(transformations.completeTransformation({consumed(shirt, "2")}, id));
    // Three metres at the recorded 4 cost 12, so 6 for each of 2 shirts. At the new price it would
    // have been 150.
    EXPECT_EQ(stock(shirt), std::make_pair(QStringLiteral("2"), QStringLiteral("6")));
    const QString notAwaiting = QStringLiteral(
        "This transformation isn't awaiting outputs: it doesn't use the complete-later flow, or "
        "it's already completed.");
    EXPECT_EQ(failureOf(transformations.completeTransformation({produced(shirt, "1")}, id)),
              notAwaiting);
    // A transformation that never deferred its outputs gets the same refusal as one already
    // completed.
    create({consumed(fabric, "1"), produced(shirt, "1")});
    EXPECT_EQ(failureOf(transformations.completeTransformation({produced(shirt, "1")},
                                                               lastTransformation())),
              notAwaiting);
    // Two from the completion and one from the plain transformation; the refused completions added
    // nothing.
    EXPECT_EQ(stock(shirt).first, QStringLiteral("3"));
}

// Without the right to manage stock nothing is created, signed or completed.
TEST_F(StockTransformationTest, NeedsTheRightToManageStock) {
    const qint64 input = variantIn("unit", "10", "2");
    const qint64 output = variantIn("unit", "0", "0");
    // One transformation awaiting a signature and one awaiting outputs are prepared while the
    // right is still held, so the later calls have something valid to act on.
    create({consumed(input, "1"), produced(output, "1")}, true);
    create({consumed(input, "1")}, false, true);
    rights.granted.clear();
    const QString before = snapshot();
    const QString refused = QStringLiteral("You are not allowed to manage stock.");
    // Someone other than the creator, so that signing could only be refused for the missing right.
    user.id = QStringLiteral("bob");
    EXPECT_EQ(failureOf(transformations.createTransformation(StockTransformationModel(
                  {.lines = {consumed(input, "1"), produced(output, "1")}}))),
              refused);
    // The transformation to sign was created just before the last one, so its id is taken as one
    // less.
    EXPECT_EQ(failureOf(transformations.signTransformation(lastTransformation() - 1)), refused);
    EXPECT_EQ(failureOf(transformations.completeTransformation({produced(output, "1")},
                                                               lastTransformation())),
              refused);
    EXPECT_EQ(snapshot(), before);
}

// Reading back: newest date first, each with its lines; the recipe's name is kept.
TEST_F(StockTransformationTest, ListsTransformationsNewestFirst) {
    const qint64 input = variantIn("unit", "10", "2");
    const qint64 output = variantIn("unit", "0", "0");
    // Saved without lines: the list needs only its name, which is read back through the recipe id
    // given on each transformation.
    const qint64 recipe = await(transformations.saveRecipe(
        StockRecipeModel({.name = QStringLiteral("Bread"), .lines = {}})));
    const QDateTime older(QDate(2025, 1, 1), QTime(8, 0), Qt::UTC);
    // 9:30 at one hour ahead of UTC is 8:30 UTC, half an hour after the older date.
    const QDateTime newer(QDate(2025, 1, 1), QTime(9, 30), Qt::OffsetFromUTC, 3600);
    // Created out of date order on purpose: sorting by id, up or down, would not put the newest
    // date first and the 8:00 one second.
    for (const QDateTime& when : {newer.addDays(-1), newer, older}) {
        await(transformations.createTransformation(
            StockTransformationModel({.recipeId = recipe,
                                      .transformationDate = when,
                                      .notes = QStringLiteral("batch"),
                                      .lines = {consumed(input, "1"), produced(output, "1")}})));
    }
    const QList<StockTransformationModel> list = await(transformations.listTransformations());
    ASSERT_EQ(list.size(), 3);
    EXPECT_EQ(list[0].transformationDate().toUTC(), newer.toUTC());
    EXPECT_EQ(list[1].transformationDate().toUTC(), older.toUTC());
    EXPECT_EQ(list[0].recipeName(), QStringLiteral("Bread"));
    EXPECT_EQ(list[0].createdByUserId(), QStringLiteral("alice"));
    ASSERT_EQ(list[0].lines().size(), 2);
    EXPECT_TRUE(list[0].lines()[0].isConsumed());
    EXPECT_TRUE(list[0].lines()[1].isProduced());
    // One unit consumed at 2 for one unit produced.
    EXPECT_EQ(list[0].lines()[1].unitCost(), d("2"));
    // Reading an unknown id gives no value, whereas signing or completing one is a failure.
    EXPECT_EQ(await(transformations.getTransformation(4242)), std::nullopt);
}

// Saving a recipe with an id replaces its lines; lines without a product or quantity are
// left out.
TEST_F(StockTransformationTest, SavesRecipesWithTheirLines) {
    const qint64 flour = variantIn("kg", "0", "1");
    const qint64 bread = variantIn("unit", "0", "1");
    using RecipeLine = StockRecipeLineModel;
    // The third line has no quantity and is not a usable recipe line. The id returned here is what
    // makes the next save an update.
    const qint64 id = await(transformations.saveRecipe(StockRecipeModel(
        {.name = QStringLiteral("Bread"),
         .notes = QStringLiteral("v1"),
         .lines = {RecipeLine({.productId = flour,
                               .quantity = d("0.5"),
                               .role = kConsumedRole,
                               .unitOfMesure = UnitOfMesure::kg}),
                   RecipeLine({.productId = bread, .quantity = d("1"), .role = kProducedRole}),
                   RecipeLine({.productId = bread, .role = kProducedRole})}})));
    // Name and notes are not given, so they must keep their stored values, while the lines given
    // replace the former ones as a whole. The line without a product is dropped.
    await(transformations.saveRecipe(
        StockRecipeModel({.id = id,
                          .active = false,
                          .lines = {RecipeLine({.productId = flour,
                                                .quantity = d("600"),
                                                .role = kConsumedRole,
                                                .unitOfMesure = UnitOfMesure::g}),
                                    RecipeLine({.quantity = d("1")})}})));
    const QList<StockRecipeModel> recipes = await(transformations.listRecipes());
    // Still a single recipe: the second save updated it, and being inactive doesn't take it off
    // the list.
    ASSERT_EQ(recipes.size(), 1);
    EXPECT_EQ(recipes[0].name(), QStringLiteral("Bread"));
    EXPECT_EQ(recipes[0].notes(), QStringLiteral("v1"));
    EXPECT_EQ(recipes[0].active(), false);
    ASSERT_EQ(recipes[0].lines().size(), 1);
    // The quantity stays as entered, 600 g, although flour is held in kilograms. No conversion to
    // the stock unit is made in a recipe.
    EXPECT_EQ(recipes[0].lines()[0].quantity(), d("600"));
    EXPECT_EQ(recipes[0].lines()[0].unitOfMesure(), UnitOfMesure::g);
    EXPECT_TRUE(recipes[0].lines()[0].isConsumed());
    // An unknown id is refused instead of creating a recipe under that number.
    EXPECT_EQ(failureOf(transformations.saveRecipe(StockRecipeModel({.id = 77}))),
              QStringLiteral("Recipe 77 not found."));
}

}  // namespace
