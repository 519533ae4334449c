/*
 * Runs the resources service against the database the fixture provides, covering categories,
 * addresses, countries and currencies. The cases mostly write through the service and read the
 * result back through it, so that both directions must agree. Rows that need odd contents, such as
 * a loop of parents or a missing label, are inserted with plain SQL instead. Errors are expected
 * as exceptions, whose message is turned into text and checked by its prefix, while a lookup that
 * finds nothing is expected to give an empty optional.
 */
#include "core/services/management/resources/resources_service_imp.h"
#include "tests/core/services/database/database_fixture.h"

#include <cmath>

using namespace kordavel;
using kordavel::test::await;

namespace {

class ResourcesServiceTest : public kordavel::test::DatabaseFixture {
  protected:
    ProductCategoryModel add(const QString& name, std::optional<qint64> parent) {
        const std::optional<ProductCategoryModel> stored =
            await(resources.addCategory(ProductCategoryModel(0, name, QString(), parent)));
        EXPECT_TRUE(stored.has_value()) << name.toStdString();
        return stored.value_or(ProductCategoryModel(0, {}, {}));
    }
    // Takes the first column of the first row, so the query has to yield a row; count(*) does so
    // even on an empty table.
    qint64 scalar(const QString& sql) {
        return await(db().select(sql)).value(0).at(0).toLongLong();
    }
    ResourcesServiceImpl resources{service};
};

// An empty result means that nothing was thrown, so a prefix check on it also proves that the call
// failed. Only exceptions derived from std::exception are caught; others reach the test framework.
QString failureText(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return messageOf(error);
    }
    return {};
}

// The id of the category the tests hang their top levels on. It has to exist beforehand, and its
// own name stays out of the paths: "Boissons" placed under it has the path "Boissons".
constexpr qint64 kRoot = 1;

// Paths name the ancestors below the root from the top down; a level named "all" in any letter
// case is left out, and a category named so is its own path.
TEST_F(ResourcesServiceTest, CategoryPathsNameTheAncestorsBelowTheRoot) {
    // Parents are added before their children, because each child needs the id its parent was
    // given.
    const ProductCategoryModel drinks = add(QStringLiteral("Boissons"), kRoot);
    const ProductCategoryModel juices = add(QStringLiteral("Jus"), drinks.id());
    const ProductCategoryModel all = add(QStringLiteral("ALL"), juices.id());
    const ProductCategoryModel orange = add(QStringLiteral("Orange"), all.id());
    const ProductCategoryModel mixed = add(QStringLiteral("aLl"), kRoot);
    const ProductCategoryModel under = add(QStringLiteral("Divers"), mixed.id());
    const ProductCategoryModel loose = add(QStringLiteral("Sans parent"), std::nullopt);

    struct Case {
        ProductCategoryModel category;
        const char* path;
    };
    // Orange sits under ALL, Jus and Boissons: the walk skips ALL but goes on above it, giving
    // "Boissons > Jus > Orange". ALL itself yields just "ALL", without its ancestors. A category
    // with no parent has an empty path even though it has a name.
    const Case cases[] = {{drinks, "Boissons"}, {juices, "Boissons > Jus"},
                          {all, "ALL"},         {orange, "Boissons > Jus > Orange"},
                          {mixed, "aLl"},       {under, "Divers"},
                          {loose, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The path is checked twice, on the model that the add returned and on the one read back,
        // so the two cannot drift apart.
        EXPECT_EQ(c.category.path(), QString::fromUtf8(c.path));
        const std::optional<ProductCategoryModel> read =
            await(resources.getCategory(c.category.id()));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->path(), QString::fromUtf8(c.path));
        EXPECT_EQ(read->name(), c.category.name());
        EXPECT_EQ(read->parentId(), c.category.parentId());
    }
    EXPECT_EQ(orange.parentId(), all.id());
    EXPECT_FALSE(await(resources.getCategory(9999)).has_value());

    // A category without a name has no path, and a nameless ancestor fails the walk.
    EXPECT_TRUE(failureText([&] {
                    add(QString(), kRoot);
                }).startsWith(QStringLiteral("Failed to add category: ")));
    // Plain SQL is needed here, as the service has just refused a category without a name. The
    // fixed id 500 lets the next call use the row as a parent.
    await(db().execute("INSERT INTO \"ProductCategory\" (\"ID\", \"parent_ID\") VALUES (500, 1)"));
    EXPECT_FALSE(failureText([&] {
                     await(resources.createPathCategory(
                         ProductCategoryModel(0, QStringLiteral("Fils"), {}, 500)));
                 }).isEmpty());
}

// Rows written elsewhere may chain back on themselves: the walk ends instead of looping.
TEST_F(ResourcesServiceTest, APathOverALoopOfParentsEnds) {
    // One statement writes both rows, since each names the other as its parent and neither could
    // come first with its parent already there.
    await(
        db().execute("INSERT INTO \"ProductCategory\" (\"ID\", \"Name\", \"parent_ID\") VALUES "
                     "(700, 'Haut', 701), (701, 'Bas', 700)"));
    const QString path = await(
        resources.createPathCategory(ProductCategoryModel(0, QStringLiteral("Ici"), {}, 700)));
    // From Ici the walk goes to 700 (Haut), then 701 (Bas), then meets 700 again and stops. Each
    // name appears once, topmost first.
    EXPECT_EQ(path, QStringLiteral("Bas > Haut > Ici"));
}

// The filter matches the text inside paths, letter case aside, and takes "%" and "_" literally.
TEST_F(ResourcesServiceTest, ListsCategoriesWhosePathContainsTheText) {
    const ProductCategoryModel food = add(QStringLiteral("Alimentation"), kRoot);
    const ProductCategoryModel dairy = add(QStringLiteral("Laitages"), food.id());
    const ProductCategoryModel cheese = add(QStringLiteral("Fromages"), dairy.id());
    const ProductCategoryModel other = add(QStringLiteral("Hors alimentation"), kRoot);
    const ProductCategoryModel sale = add(QStringLiteral("Remise 50%"), kRoot);
    const ProductCategoryModel fifty = add(QStringLiteral("Remise 500"), kRoot);
    const ProductCategoryModel underscore = add(QStringLiteral("a_b"), kRoot);
    const ProductCategoryModel axb = add(QStringLiteral("axb"), kRoot);

    // Keeps the order of the listing, so the comparisons below check order as well as content.
    const auto ids = [&](std::optional<QString> filter) {
        QList<qint64> found;
        for (const ProductCategoryModel& c : await(resources.listCategories(filter)))
            found.append(c.id());
        return found;
    };
    struct Case {
        std::optional<QString> filter;
        QList<qint64> expected;
    };
    // "Alimentation" also finds Laitages and Fromages, whose paths start with it. "laitages >"
    // finds only Fromages, because the path of Laitages ends at its name. Read as wildcards, "50%"
    // would also take "Remise 500" and "a_b" would take "axb".
    const Case cases[] = {
        {QStringLiteral("Alimentation"), {food.id(), dairy.id(), cheese.id(), other.id()}},
        {QStringLiteral("laitages >"), {cheese.id()}},
        {QStringLiteral("50%"), {sale.id()}},
        {QStringLiteral("a_b"), {underscore.id()}},
        {QStringLiteral("nothing"), {}},
    };
    for (const Case& c : cases) {
        // Dereferences the filter, so each case must set one; the listing without a filter is
        // checked after the loop.
        SCOPED_TRACE(c.filter->toStdString());
        EXPECT_EQ(ids(c.filter), c.expected);
    }
    // Eight categories added above plus the root make 9; another seeded category would change this
    // count.
    EXPECT_EQ(ids(std::nullopt).size(), 9);  // the root too
    // Shows that "Remise 500" can be found at all, so its absence under "50%" is due to the
    // filter.
    EXPECT_TRUE(ids(QStringLiteral("Remise")).contains(fifty.id()));
    EXPECT_FALSE(ids(QStringLiteral("a_b")).contains(axb.id()));
}

// The parts set are stored; a position needs both coordinates; the first line is required.
TEST_F(ResourcesServiceTest, AddsAddressesWithTheirPartsAndAWholePositionOnly) {
    struct Case {
        const char* name;
        std::optional<double> latitude;
        std::optional<double> longitude;
        bool positioned;
    };
    const Case cases[] = {{"both", 36.75, 3.06, true},
                          {"latitude only", 36.75, std::nullopt, false},
                          {"longitude only", std::nullopt, 3.06, false},
                          {"none", std::nullopt, std::nullopt, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const qint64 id = await(
            resources.addAddress(AddressModel({.address1 = QStringLiteral("12 rue Didouche Mourad"),
                                               .city = QStringLiteral("Alger"),
                                               .countryId = QStringLiteral("DZ"),
                                               .postalCode = QStringLiteral("16000"),
                                               .latitude = c.latitude,
                                               .longitude = c.longitude})));
        const std::optional<AddressModel> read = await(resources.getAddress(id));
        ASSERT_TRUE(read);
        EXPECT_EQ(read->id(), id);
        EXPECT_EQ(read->address1(), QStringLiteral("12 rue Didouche Mourad"));
        // A part that was not given reads back as absent, not as an empty string.
        EXPECT_FALSE(read->address2().has_value());
        EXPECT_EQ(read->city(), QStringLiteral("Alger"));
        EXPECT_EQ(read->countryId(), QStringLiteral("DZ"));
        EXPECT_EQ(read->postalCode(), QStringLiteral("16000"));
        // Both coordinates are held to the same flag: with latitude 36.75 alone the address is
        // still stored, but neither coordinate comes back.
        EXPECT_EQ(read->latitude().has_value(), c.positioned);
        EXPECT_EQ(read->longitude().has_value(), c.positioned);
    }
    // Counted before the refused add, so that the same count afterwards proves no partial row was
    // left behind.
    const qint64 before = scalar(QStringLiteral("SELECT count(*) FROM \"Address\""));
    const QString failure = failureText(
        [&] { await(resources.addAddress(AddressModel({.city = QStringLiteral("Oran")}))); });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Failed to add address: ")))
        << failure.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM \"Address\"")), before);

    EXPECT_FALSE(await(resources.getAddress(std::nullopt)).has_value());
    EXPECT_FALSE(await(resources.getAddress(qint64(424242))).has_value());
}

// A position set on an address that is not there says so instead of passing for done.
TEST_F(ResourcesServiceTest, SettingAPositionTellsWhetherTheAddressWasThere) {
    const qint64 id =
        await(resources.addAddress(AddressModel({.address1 = QStringLiteral("Cité 5 juillet")})));
    EXPECT_TRUE(await(resources.setAddressLocation(id, 35.69, -0.63)));
    const AddressModel read = *await(resources.getAddress(id));
    EXPECT_DOUBLE_EQ(*read.latitude(), 35.69);
    EXPECT_DOUBLE_EQ(*read.longitude(), -0.63);
    // The id lies past the one just given out, so no address has it and the call must answer
    // false.
    EXPECT_FALSE(await(resources.setAddressLocation(id + 100, 1.0, 2.0)));
}

// Every country is listed (the forms offer them all), Algeria first as seeded; currencies come a
// page at a time with the count of all; a row without its label fails the list.
TEST_F(ResourcesServiceTest, ListsEveryCountryAndAPageOfCurrencies) {
    const qint64 countries = scalar(QStringLiteral("SELECT count(*) FROM \"Country\""));
    // Stops here on a nearly empty table, where first() below could have no item and a list cut
    // short could go unnoticed.
    ASSERT_GT(countries, 10);
    const Pagination<CountryModel> listed = await(resources.listCountries());
    EXPECT_EQ(listed.total(), countries);
    EXPECT_EQ(listed.items().size(), countries);
    EXPECT_EQ(listed.page(), 1);
    EXPECT_EQ(listed.items().first(),
              CountryModel(QStringLiteral("DZ"), QStringLiteral("Algérie")));

    const qint64 currencies = scalar(QStringLiteral("SELECT count(*) FROM \"Currency\""));
    // The total must not depend on the page size. With 160 currencies, for example, the pages
    // would hold 5 and 160 items, both with a total of 160.
    for (const int size : {5, 300}) {
        SCOPED_TRACE(size);
        const Pagination<CurrencyModel> page = await(resources.listCurrencies(size));
        EXPECT_EQ(page.total(), currencies);
        EXPECT_EQ(page.items().size(), std::min<qint64>(size, currencies));
        EXPECT_EQ(page.page(), 1);
        EXPECT_EQ(page.pageSize(), size);
    }

    // Comes last because the row without a label stays in the table and makes later country
    // listings fail.
    await(db().execute("INSERT INTO \"Country\" (\"ID\") VALUES ('XX')"));
    EXPECT_TRUE(failureText([&] {
                    await(resources.listCountries());
                }).startsWith(QStringLiteral("Failed to list countries: ")));
}

}  // namespace
