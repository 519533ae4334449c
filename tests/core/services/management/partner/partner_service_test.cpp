/*
 * Exercises the partner service against a test database: adding, reading, listing, updating and
 * deleting partners, along with the logo files and addresses tied to them. The fixture wires the
 * service to a bus, a file store and an address store, so a test can check a result through the
 * returned model and again through raw SQL on the tables. Failures are caught as message text and
 * compared with the wording a caller receives. Deletion events come in through the Qt event loop
 * and collect in one list, which has to be read after the loop has run.
 */
#include "core/models/enums/enum_support.h"
#include "core/services/bus_service/bus_service_impl.h"
#include "core/services/bus_service/events/partner_deleted_event.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/partner/partner_service_impl.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/test_images.h"

#include <QCoreApplication>
#include <QSet>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::imageBytes;

namespace {

class PartnerServiceTest : public kordavel::test::DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        _deleted = bus.on<PartnerDeletedEvent>(
            [this](const PartnerDeletedEvent& e) { deleted.append(e.partner()); });
    }

    // Gives the first column of the first row, or an invalid QVariant when the query finds no row.
    // Such a value is also null and converts to 0, so a null result can mean either a missing row
    // or an empty column.
    QVariant scalar(const QString& sql, SqlArgs args = {}) {
        const SqlRows rows = await(db().selectArgs(sql, std::move(args)));
        return rows.isEmpty() ? QVariant() : rows.first().at(0);
    }
    qint64 files() { return scalar(QStringLiteral("SELECT count(*) FROM \"File\"")).toLongLong(); }
    // The column name is pasted into the SQL text because SQL can't bind an identifier as a
    // parameter; the id is bound. Reading the column directly shows what was stored, without the
    // conversions made when a model is built.
    QVariant column(qint64 id, const char* name) {
        return scalar(QStringLiteral("SELECT \"%1\" FROM \"Partner\" WHERE \"ID\" = ?")
                          .arg(QLatin1String(name)),
                      {id});
    }
    qint64 address(const char* line1, const char* city = "Alger", const char* postal = "16000",
                   const char* country = "DZ") {
        return await(resources.addAddress(AddressModel({.address1 = QString::fromUtf8(line1),
                                                        .city = QString::fromUtf8(city),
                                                        .countryId = QString::fromUtf8(country),
                                                        .postalCode = QString::fromUtf8(postal)})));
    }
    // Throws when the service refuses the partner, so tests that expect a refusal call it inside
    // failureOf.
    qint64 add(PartnerModel::Fields fields) {
        return await(partners.addPartner(PartnerModel(std::move(fields))));
    }
    // Leaving out the types passes an empty list, which is stored as a null type column, and such
    // a partner turns up in no listing filtered by type.
    qint64 person(const char* first, const char* last, QList<PartnerType> types = {},
                  std::optional<qint64> defaultAddress = std::nullopt) {
        return add({.partnerType = std::move(types),
                    .firstName = QString::fromUtf8(first),
                    .lastName = QString::fromUtf8(last),
                    .defaultAddressID = defaultAddress});
    }
    // Keeps the order of the page, so comparing the result checks sorting as well as content. A
    // partner without an id becomes -1, which matches no stored row and makes the comparison fail.
    QList<qint64> idsOf(const Pagination<PartnerModel>& page) {
        QList<qint64> ids;
        for (const PartnerModel& p : page.items()) ids.append(p.id().value_or(-1));
        return ids;
    }
    // An empty result means the call went through. The await has to sit inside the callable: if it
    // ran before, the exception would be thrown outside this try block. Exceptions not derived
    // from std::exception are not caught here and end the test.
    QString failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return {};
    }
    // Runs the event loop several times, so that work queued during one pass gets its turn in the
    // next. Without this call a test could read the deleted list before the handler has filled it.
    static void deliverEvents() {
        for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
    }

    // Declaration order matters from here on: members are built top to bottom, and partners takes
    // the bus, the file store and the address store, so these must stand above it. They are
    // destroyed in the opposite order, after partners.
    BusServiceImpl bus;
    FilesServiceImpl fileStore{service};
    ResourcesServiceImpl resources{service};
    PartnerServiceImpl partners{bus, service, fileStore, resources};
    QList<PartnerModel> deleted;

  private:
    // Declared last so that it is destroyed first. The handler writes to the deleted list through
    // this, so the subscription has to end while both the list and the bus still exist.
    BusSubscription _deleted;
};

// Everything a partner carries comes back as it was given; its logo is one file stored under the
// company name with the type its bytes show, and its listed addresses come in stored order.
TEST_F(PartnerServiceTest, AddsAndReadsBackEveryFieldWithItsLogoAndAddresses) {
    const qint64 home = address("1 rue Didouche");
    const qint64 depot = address("Zone industrielle", "Oran", "31000");
    // The logo is passed as bare bytes with neither a type nor a title, so the image/png and
    // Cevital found on the stored file below must have been worked out by the service.
    const QByteArray png = imageBytes(6, 6, "PNG");
    const qint64 id =
        add({.partnerType = QList<PartnerType>{PartnerType::customer, PartnerType::provider},
             .companyName = QStringLiteral("Cevital"),
             .firstName = QStringLiteral("Issad"),
             .lastName = QStringLiteral("Rebrab"),
             .logo = png,
             .sectorOfActivity = QStringLiteral("agro"),
             .rib = QStringLiteral("00799999000123456789"),
             .art = QStringLiteral("16012345678"),
             .nif = QStringLiteral("000016001234567"),
             .nis = QStringLiteral("0916"),
             .rc = QStringLiteral("16/00-1234567B12"),
             .email = QStringLiteral("contact@cevital.dz"),
             .phoneNumber = QStringLiteral("021 00 00 00"),
             .activityCategory = QStringLiteral("store"),
             .defaultAddressID = home,
             .addressesIDs = QList<qint64>{depot, 999, home},
             .companyLegal = CompanyLegal::spa,
             .isCompany = true});
    const std::optional<PartnerModel> read = await(partners.getPartner(id));
    ASSERT_TRUE(read);
    EXPECT_EQ(read->partnerType(),
              (QList<PartnerType>{PartnerType::customer, PartnerType::provider}));
    EXPECT_EQ(read->companyName(), QStringLiteral("Cevital"));
    EXPECT_EQ(read->firstName(), QStringLiteral("Issad"));
    EXPECT_EQ(read->lastName(), QStringLiteral("Rebrab"));
    EXPECT_EQ(read->logo(), png);
    EXPECT_EQ(read->sectorOfActivity(), QStringLiteral("agro"));
    EXPECT_EQ(read->rib(), QStringLiteral("00799999000123456789"));
    EXPECT_EQ(read->art(), QStringLiteral("16012345678"));
    EXPECT_EQ(read->nif(), QStringLiteral("000016001234567"));
    EXPECT_EQ(read->nis(), QStringLiteral("0916"));
    EXPECT_EQ(read->rc(), QStringLiteral("16/00-1234567B12"));
    EXPECT_EQ(read->email(), QStringLiteral("contact@cevital.dz"));
    EXPECT_EQ(read->phoneNumber(), QStringLiteral("021 00 00 00"));
    EXPECT_EQ(read->activityCategory(), QStringLiteral("store"));
    EXPECT_EQ(read->companyLegal(), CompanyLegal::spa);
    EXPECT_EQ(read->isCompany(), true);
    EXPECT_EQ(read->defaultAddressID(), home);
    ASSERT_TRUE(read->defaultAddress());
    EXPECT_EQ(read->defaultAddress()->address1(), QStringLiteral("1 rue Didouche"));
    // The id list is kept whole and in the given order, 999 included, while the resolved addresses
    // skip it. Positions in the two lists therefore differ: home is at index 2 among the ids and
    // at index 1 among the addresses.
    EXPECT_EQ(read->addressesIDs(), (QList<qint64>{depot, 999, home}));
    ASSERT_TRUE(read->addresses());
    ASSERT_EQ(read->addresses()->size(), 2);  // 999 names no address
    EXPECT_EQ(read->addresses()->at(0).city(), QStringLiteral("Oran"));
    EXPECT_EQ(read->addresses()->at(1).id(), home);

    // The model carries the logo's bytes and the row carries the id of a file, so the id is taken
    // from the column to look the file up.
    const std::optional<FileModel> logo = await(fileStore.getFile(column(id, "LogoId").toString()));
    ASSERT_TRUE(logo);
    EXPECT_EQ(logo->mime(), QStringLiteral("image/png"));
    EXPECT_EQ(logo->title(), QStringLiteral("Cevital"));
    // Neither flag was among the fields given, so these are the values a new partner starts with.
    EXPECT_TRUE(column(id, "Active").toBool());
    EXPECT_FALSE(column(id, "Archived").toBool());

    // No types and no image leave both columns empty; no row reads as none.
    const qint64 bare =
        add({.partnerType = QList<PartnerType>{}, .firstName = QStringLiteral("A")});
    EXPECT_TRUE(column(bare, "PartnerType").isNull());
    EXPECT_TRUE(column(bare, "LogoId").isNull());
    const std::optional<PartnerModel> bareRead = await(partners.getPartner(bare));
    ASSERT_TRUE(bareRead);
    // The null type column and the address list that was not given both come back as empty lists,
    // whereas a missing logo comes back as no value.
    EXPECT_EQ(bareRead->partnerType(), QList<PartnerType>());
    EXPECT_EQ(bareRead->addressesIDs(), QList<qint64>());
    EXPECT_FALSE(bareRead->logo());
    EXPECT_FALSE(await(partners.getPartner(4242)).has_value());
}

// A logo that is not an image fails the whole addition: no partner row, no file.
TEST_F(PartnerServiceTest, ARefusedLogoLeavesNeitherPartnerNorFile) {
    // The service puts its own prefix in front of the cause. Just the prefix is compared, because
    // the rest depends on how the image was rejected.
    const QString failure = failureOf([&] {
        add({.companyName = QStringLiteral("Broken"), .logo = QByteArray("not an image")});
    });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Failed to add partner: ")))
        << failure.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM \"Partner\"")).toLongLong(), 0);
    EXPECT_EQ(files(), 0);
}

// Each filter matches literally, in any letter case, and all given filters apply together.
TEST_F(PartnerServiceTest, FiltersMatchLiterallyAndCombine) {
    const qint64 didouche = address("1 rue Didouche", "Alger", "16000", "DZ");
    const qint64 oran = address("Front de mer", "Oran", "31000", "DZ");
    const qint64 percent = address("Lot 50% Sud", "Blida", "09000", "DZ");
    const qint64 ali = person("Ali", "Haddad", {PartnerType::customer}, didouche);
    const qint64 benali = person("Karim", "BENALI", {PartnerType::provider}, oran);
    // Its company name contains "ali", yet it must not appear in the name filter cases, which look
    // at first and last names.
    const qint64 company = add({.companyName = QStringLiteral("Alimentation Sarl")});
    const qint64 underscore = add({.firstName = QStringLiteral("a_b"),
                                   .nif = QStringLiteral("NIF_01"),
                                   .rc = QStringLiteral("RC'16"),
                                   .defaultAddressID = percent});
    // A near twin of the row above. In an SQL LIKE pattern a bare underscore stands for one
    // character of any kind, so a_b would also find axb, and F_0 would also find the Fx0 in
    // NIFx01. If the escaping were lost, this row would show up in both cases.
    const qint64 plain = add({.firstName = QStringLiteral("axb"), .nif = QStringLiteral("NIFx01")});
    (void)company;

    struct Case {
        const char* name;
        PartnerService::ListQuery query;
        QList<qint64> expected;
    };
    // Far longer than any stored name, so the right answer is an empty page and not an error.
    const QString longText(5000, QLatin1Char('a'));
    // Expected ids are in creation order, as no sorting is requested. The combined case shows that
    // filters narrow each other: "ali" alone finds Haddad and BENALI, and "oran" then leaves
    // BENALI. The address filter looks at several address columns, and partners without an address
    // drop out of it, which is why "dz" returns three of the five.
    const Case cases[] = {
        {"first or last name, any case", {.firstlastName = QStringLiteral("ALI")}, {ali, benali}},
        {"company name is not a name", {.firstlastName = QStringLiteral("aliment")}, {}},
        {"address line", {.address = QStringLiteral("didouche")}, {ali}},
        {"address city", {.address = QStringLiteral("oran")}, {benali}},
        {"address postal code", {.address = QStringLiteral("0900")}, {underscore}},
        {"address country matches every partner with an address",
         {.address = QStringLiteral("dz")},
         {ali, benali, underscore}},
        {"a typed percent is a percent", {.address = QStringLiteral("50%")}, {underscore}},
        {"a typed underscore is an underscore",
         {.firstlastName = QStringLiteral("a_b")},
         {underscore}},
        {"nif with underscore", {.nif = QStringLiteral("F_0")}, {underscore}},
        {"rc with a quote", {.rc = QStringLiteral("c'1")}, {underscore}},
        {"a backslash is a backslash", {.firstlastName = QStringLiteral("\\")}, {}},
        {"very long text", {.firstlastName = longText}, {}},
        {"filters combine",
         {.firstlastName = QStringLiteral("ali"), .address = QStringLiteral("oran")},
         {benali}},
        {"nothing given lists all", {}, {ali, benali, company, underscore, plain}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pagination<PartnerModel> page = await(partners.listPartners(10, c.query));
        EXPECT_EQ(idsOf(page), c.expected);
        // The total can be compared with the size of the expected list because no case has more
        // rows than the page size of 10.
        EXPECT_EQ(page.total(), c.expected.size());
    }
}

// Pages count from 0; the type is a condition of the query, so a typed page is full and its
// total counts that type alone (a partner of two types is in both lists, and a type's name is
// never matched as a part of another's).
TEST_F(PartnerServiceTest, PagesFromZeroAndFiltersTypesInTheQuery) {
    QList<qint64> ids, customers, providers;
    for (int i = 0; i < 35; ++i) {
        // Mixes the types along the ids: 0 to 5 are customers, 6 to 9 providers, and so on. Over
        // 35 partners that makes 23 customers and 12 providers. Were the type applied after a page
        // was cut, the first page of ten would hold six customers instead of ten.
        const bool customer = i % 10 < 6;
        const QList<PartnerType> types = customer ? QList<PartnerType>{PartnerType::customer}
                                                  : QList<PartnerType>{PartnerType::provider};
        // Padding the number to two digits gives P00 to P34. The pointer from qPrintable belongs
        // to a temporary that lives until the end of this full expression, and person copies the
        // text before then.
        ids.append(
            person(qPrintable(QStringLiteral("P%1").arg(i, 2, 10, QLatin1Char('0'))), "X", types));
        (customer ? customers : providers).append(ids.last());
    }
    const qint64 both = person("Zed", "Both", {PartnerType::customer, PartnerType::provider});
    const qint64 carrier = person("Zoe", "Carrier", {PartnerType::transportProvider});
    // The partner with two types goes into both lists, bringing them to 24 and 13. It was created
    // after the others, so adding it at the end keeps both lists in id order.
    customers.append(both);
    providers.append(both);

    // Page 2 at ten per page skips 20 rows and returns the ids at positions 20 to 29. The total
    // counts the whole listing, 35 partners from the loop plus the two added after it, and not
    // just this page.
    const Pagination<PartnerModel> third = await(partners.listPartners(10, {.page = 2}));
    EXPECT_EQ(idsOf(third), ids.mid(20, 10));
    EXPECT_EQ(third.page(), 2);
    EXPECT_EQ(third.pageSize(), 10);
    EXPECT_EQ(third.total(), 37);

    struct Case {
        PartnerType type;
        int page;
        QList<qint64> expected;
        int total;
    };
    // The last pages are partly filled: customers on page 2 are the 4 left of 24, and providers on
    // page 1 are the 3 left of 13. The expected lists get the same cut, since mid stops at the end
    // of the list.
    const QList<Case> cases{
        {PartnerType::customer, 0, customers.mid(0, 10), int(customers.size())},
        {PartnerType::customer, 2, customers.mid(20, 10), int(customers.size())},
        {PartnerType::provider, 1, providers.mid(10, 10), int(providers.size())},
        {PartnerType::transportProvider, 0, {carrier}, 1},
    };
    for (const Case& c : cases) {
        const Pagination<PartnerModel> page =
            await(partners.listPartners(10, {.page = c.page, .partnerType = c.type}));
        EXPECT_EQ(idsOf(page), c.expected) << enumName(c.type).toStdString() << " " << c.page;
        EXPECT_EQ(page.total(), c.total) << enumName(c.type).toStdString();
    }
    // The type combines with the text filters, in the page and in the count.
    const Pagination<PartnerModel> named = await(partners.listPartners(
        10, {.firstlastName = QStringLiteral("Both"), .partnerType = PartnerType::provider}));
    EXPECT_EQ(idsOf(named), QList<qint64>{both});
    EXPECT_EQ(named.total(), 1);
}

// Sorting follows the list of keys; partners without an address come first ascending and last
// descending; an unknown key fails the listing.
TEST_F(PartnerServiceTest, SortsByNameAndAddressAndRefusesOtherKeys) {
    const qint64 b = person("Bachir", "A", {}, address("Beta"));
    const qint64 none = person("Amine", "B");
    const qint64 a = person("Chafia", "C", {}, address("Alpha"));
    const qint64 a2 = person("Amine", "D", {}, address("Alpha"));
    struct Case {
        const char* name;
        QList<SortingProperty> sorting;
        QList<qint64> expected;
    };
    // Ties stay in ascending id order even when the sort is descending: the two Amines remain
    // none, a2, and the two Alpha addresses remain a, a2. With two keys the first decides and the
    // second settles its ties, so among the Alpha addresses Amine (a2) comes before Chafia (a),
    // although a has the lower id.
    const Case cases[] = {
        {"no sorting: by id", {}, {b, none, a, a2}},
        {"name ascending, id breaks ties",
         {SortingProperty(QStringLiteral("firstlastName"), SortingMode::Ascending)},
         {none, a2, b, a}},
        {"name descending",
         {SortingProperty(QStringLiteral("firstlastName"), SortingMode::Descending)},
         {a, b, none, a2}},
        {"address ascending: none first",
         {SortingProperty(QStringLiteral("address"), SortingMode::Ascending)},
         {none, a, a2, b}},
        {"address descending: none last",
         {SortingProperty(QStringLiteral("address"), SortingMode::Descending)},
         {b, a, a2, none}},
        {"address then name",
         {SortingProperty(QStringLiteral("address"), SortingMode::Ascending),
          SortingProperty(QStringLiteral("firstlastName"), SortingMode::Ascending)},
         {none, a2, a, b}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(idsOf(await(partners.listPartners(10, {.sortingList = c.sorting}))), c.expected);
    }
    // This key would be live SQL if it were pasted into an ORDER BY. The listing has to fail, and
    // the count of 4 that follows shows that the table and its rows are untouched.
    const QString failure = failureOf([&] {
        await(partners.listPartners(
            10, {.sortingList = {SortingProperty(QStringLiteral("\"ID\"; DROP TABLE Partner"),
                                                 SortingMode::Ascending)}}));
    });
    EXPECT_TRUE(failure.startsWith(QStringLiteral("Failed to list partners: Exception: ")))
        << failure.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM \"Partner\"")).toLongLong(), 4);
}

// An update rewrites the row: absent fields clear their columns, except ART, RIB and the company
// flag; an id without a row fails.
TEST_F(PartnerServiceTest, UpdatesRewriteTheRowAndKeepArtRibAndCompanyFlag) {
    const qint64 id = add({.partnerType = QList<PartnerType>{PartnerType::customer},
                           .companyName = QStringLiteral("Old"),
                           .rib = QStringLiteral("RIB-1"),
                           .art = QStringLiteral("ART-1"),
                           .nif = QStringLiteral("NIF-1"),
                           .email = QStringLiteral("old@x.dz"),
                           .isCompany = true});
    // Both values are written straight to the table so that the checks below can show an update
    // leaves these two columns alone as well.
    await(
        db().execute("UPDATE \"Partner\" SET \"Remote_ID\" = 'r-9', \"Archived\" = 1 WHERE "
                     "\"ID\" = ?",
                     id));
    // Names just two fields besides the id. A caller who wants to change one value must send the
    // other values too, usually by starting from a partner that was read: here the company name,
    // NIF, email and types are lost because they were left out.
    await(partners.updatePartner(
        PartnerModel({.id = id, .firstName = QStringLiteral("New"), .nis = QStringLiteral("9")})));
    EXPECT_TRUE(column(id, "CompanyName").isNull());
    EXPECT_TRUE(column(id, "NIF").isNull());
    EXPECT_TRUE(column(id, "Email").isNull());
    EXPECT_TRUE(column(id, "PartnerType").isNull());
    EXPECT_EQ(column(id, "FirstName").toString(), QStringLiteral("New"));
    EXPECT_EQ(column(id, "NIS").toString(), QStringLiteral("9"));
    EXPECT_EQ(column(id, "RIB").toString(), QStringLiteral("RIB-1"));
    EXPECT_EQ(column(id, "ART").toString(), QStringLiteral("ART-1"));
    EXPECT_TRUE(column(id, "IsCompany").toBool());
    EXPECT_EQ(column(id, "Remote_ID").toString(), QStringLiteral("r-9"));
    EXPECT_TRUE(column(id, "Archived").toBool());

    EXPECT_EQ(
        failureOf([&] { await(partners.updatePartner(PartnerModel({.id = 777}))); }),
        QStringLiteral("Failed to update partner: Exception: Partner with ID 777 not found."));
    // A model without any id fails as well, instead of being added as a new partner.
    EXPECT_TRUE(failureOf([&] {
                    await(partners.updatePartner(PartnerModel(PartnerModel::Fields{})));
                }).startsWith(QStringLiteral("Failed to update partner: ")));
}

// The same logo bytes keep their file; other bytes replace it and remove the old one; no bytes
// clear the logo and remove its file; a refused logo leaves the row and its logo as they were.
TEST_F(PartnerServiceTest, SavingALogoReusesReplacesOrRemovesItsFile) {
    // Same size and format but another colour, so the two logos differ in their bytes alone.
    const QByteArray red = imageBytes(4, 4, "PNG", Qt::red);
    const QByteArray blue = imageBytes(4, 4, "PNG", Qt::blue);
    const qint64 id = add({.companyName = QStringLiteral("Logo"), .logo = red});
    const QString first = column(id, "LogoId").toString();

    // The partner read back contains the logo's bytes, so saving it unchanged offers the same
    // image again. The file id has to stay the same and the file count at 1, otherwise plain edits
    // of a partner would pile up copies.
    PartnerModel read = *await(partners.getPartner(id));
    await(partners.updatePartner(read));
    EXPECT_EQ(column(id, "LogoId").toString(), first);
    EXPECT_EQ(files(), 1);

    await(partners.updatePartner(
        PartnerModel({.id = id, .companyName = QStringLiteral("Logo"), .logo = blue})));
    const QString second = column(id, "LogoId").toString();
    EXPECT_NE(second, first);
    // Still one file: the blue one was stored and the red one removed, which the next check
    // confirms by its old id.
    EXPECT_EQ(files(), 1);
    EXPECT_FALSE(await(fileStore.getFile(first)).has_value());
    EXPECT_EQ(await(partners.getPartner(id))->logo(), blue);

    // The company name changes in the same call as the bad logo, to show that the update succeeds
    // or fails as a whole. The name must still be Logo afterwards, not X.
    EXPECT_FALSE(
        failureOf([&] {
            await(partners.updatePartner(PartnerModel(
                {.id = id, .companyName = QStringLiteral("X"), .logo = QByteArray("bad")})));
        }).isEmpty());
    EXPECT_EQ(column(id, "LogoId").toString(), second);
    EXPECT_EQ(column(id, "CompanyName").toString(), QStringLiteral("Logo"));
    EXPECT_EQ(files(), 1);

    // Leaving the logo out counts as removing it, so an update meant for another field must pass
    // the current bytes along to keep the image.
    await(partners.updatePartner(PartnerModel({.id = id, .companyName = QStringLiteral("Logo")})));
    EXPECT_TRUE(column(id, "LogoId").isNull());
    EXPECT_EQ(files(), 0);
}

// Every record that names a partner keeps it from being deleted, whichever table it is in; once
// nothing names it, the deletion goes through and is announced with the id, types and names.
TEST_F(PartnerServiceTest, ARecordNamingThePartnerPreventsItsDeletion) {
    const qint64 id = add({.partnerType = QList<PartnerType>{PartnerType::transportProvider},
                           .companyName = QStringLiteral("Yalidine"),
                           .firstName = QStringLiteral("Sami"),
                           .lastName = QStringLiteral("Kaci"),
                           .email = QStringLiteral("s@y.dz")});
    // One round per table and column pair, with a single referring row present at a time, so a
    // pair the check fails to look at shows up under its table's name in the trace.
    for (const auto& [table, partnerColumn] : PartnerServiceImpl::referencingColumns()) {
        SCOPED_TRACE(table.toStdString());
        // A row holding the partner's id, its other required columns filled with something.
        QStringList columns{QStringLiteral("\"%1\"").arg(partnerColumn)};
        QStringList marks{QStringLiteral("?")};
        // Asks SQLite which columns an INSERT has to supply itself: those that are NOT NULL, have
        // no default and are not in the primary key. Reading them from the schema lets the test
        // follow tables as they gain required columns.
        for (const SqlRow& info :
             await(db().select(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE "
                                              "\"notnull\" = 1 AND dflt_value IS NULL AND pk = 0"),
                               table))) {
            columns.append(QStringLiteral("\"%1\"").arg(info.at(0).toString()));
            // The text '0' suits columns of different types, since SQLite turns it into a number
            // where the column has a numeric affinity.
            marks.append(QStringLiteral("'0'"));
        }
        // For a table T with partner column P and one required column A, this builds INSERT INTO
        // "T" ("P","A") VALUES (?,'0'), with the partner's id bound to the mark. The returned row
        // id is used to remove the row again at the end of the round.
        const qint64 row = await(db().insert(QStringLiteral("INSERT INTO \"%1\" (%2) VALUES (%3)")
                                                 .arg(table, columns.join(u','), marks.join(u',')),
                                             id));
        // The question and the deletion itself are both tested, because deletePartner must refuse
        // on its own even if the caller did not ask first.
        EXPECT_FALSE(await(partners.canDeletePartner(id)));
        EXPECT_EQ(failureOf([&] { await(partners.deletePartner(id)); }),
                  QStringLiteral("Failed to delete partner: Exception: Can't delete partner with "
                                 "ID: %1")
                      .arg(id));
        // Without this the row would go on blocking the deletion, and later rounds would pass
        // whatever their own table did.
        await(db().execute(QStringLiteral("DELETE FROM \"%1\" WHERE \"ID\" = ?").arg(table), row));
    }
    EXPECT_TRUE(await(partners.canDeletePartner(id)));
    await(partners.deletePartner(id));
    EXPECT_FALSE(await(partners.getPartner(id)).has_value());
    deliverEvents();
    // Exactly one event, although deletion was attempted and refused in the rounds above: refused
    // attempts announce nothing.
    ASSERT_EQ(deleted.size(), 1);
    EXPECT_EQ(deleted.first().id(), id);
    EXPECT_EQ(deleted.first().partnerType(), QList<PartnerType>{PartnerType::transportProvider});
    EXPECT_EQ(deleted.first().firstName(), QStringLiteral("Sami"));
    EXPECT_EQ(deleted.first().lastName(), QStringLiteral("Kaci"));
    // The announced partner is a reduced copy. The company name and email were stored but are not
    // in it, so a subscriber can't rely on them.
    EXPECT_FALSE(deleted.first().companyName().has_value());
    EXPECT_FALSE(deleted.first().email().has_value());

    EXPECT_EQ(failureOf([&] { await(partners.deletePartner(id)); }),
              QStringLiteral("Failed to delete partner: Exception: Partner with ID %1 not found.")
                  .arg(id));
    // The loop runs again before the count is compared, so that an event wrongly sent by the
    // failed second deletion would have time to arrive.
    deliverEvents();
    EXPECT_EQ(deleted.size(), 1);
}

// The list of referencing columns covers every foreign key of the schema that points at a
// partner and every column named after one.
TEST_F(PartnerServiceTest, TheUseCheckCoversEveryColumnThatNamesAPartner) {
    QSet<QString> known;
    // Pairs are joined as table.column, the same form that is built from the query's rows below.
    for (const auto& [table, partnerColumn] : PartnerServiceImpl::referencingColumns())
        known.insert(table + u'.' + partnerColumn);
    // The first half finds declared foreign keys that point at Partner. The second finds columns
    // whose name has partner, provider, customer or supplier followed later by id, which also
    // catches references without a declared key. LIKE ignores the case of ASCII letters in SQLite,
    // so CustomerId matches '%customer%id%'. UNION merges columns found by both halves.
    const SqlRows found = await(db().select(
        "SELECT m.name AS t, f.\"from\" AS c FROM sqlite_master m, pragma_foreign_key_list(m.name) "
        "f WHERE m.type = 'table' AND f.\"table\" = 'Partner' UNION SELECT m.name, i.name FROM "
        "sqlite_master m, pragma_table_info(m.name) i WHERE m.type = 'table' AND m.name <> "
        "'Partner' AND (i.name LIKE '%partner%id%' OR i.name LIKE '%provider%id%' OR i.name LIKE "
        "'%customer%id%' OR i.name LIKE '%supplier%id%')"));
    // Stops the test when the query finds nothing, since the loop below would then pass without
    // checking a single column.
    ASSERT_FALSE(found.isEmpty());
    // Works in one direction: what the schema has must be in the list. A new column that refers to
    // a partner, or whose name merely fits the patterns, fails here until it is added to
    // referencingColumns, and from then on the deletion test above covers it too.
    for (const SqlRow& row : found) {
        const QString name = row.at(0).toString() + u'.' + row.at(1).toString();
        EXPECT_TRUE(known.contains(name)) << name.toStdString();
    }
}

}  // namespace
