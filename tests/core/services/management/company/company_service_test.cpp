/*
 * Checks how the company is stored: one row with ID 1, which links to its logo in the File table
 * and to its default address in the Address table. Tests write through the company service, then
 * look at the result both through getCompany and with plain SQL, which shows nulls and columns
 * directly. Fields missing from a company model leave the stored values alone, whereas missing
 * parts of an address overwrite them. Failed calls are judged by their exact message and by the
 * row counts they leave.
 */
#include "core/services/management/company/company_service_impl.h"
#include "core/services/management/file/file_service_imp.h"
#include "core/services/management/resources/resources_service_imp.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/model_values.h"
#include "tests/support/test_images.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;
using kordavel::test::imageBytes;

namespace {

class CompanyServiceTest : public kordavel::test::DatabaseFixture {
  protected:
    // The table name is placed in the text because SQL cannot bind an identifier as a parameter;
    // callers pass fixed names only.
    qint64 count(const char* table) {
        return await(db().select(QStringLiteral("SELECT count(*) AS n FROM \"%1\"")
                                     .arg(QLatin1String(table))))
            .value(0)["n"]
            .toLongLong();
    }
    SqlRow companyRow() {
        return await(db().select("SELECT * FROM \"Company\" WHERE \"ID\" = 1")).value(0);
    }
    // Returns the message of the exception the call throws, or an empty string if it throws none,
    // so comparing with an expected message also fails when the call wrongly succeeds.
    QString failureOf(const std::function<void()>& call) {
        try {
            call();
        } catch (const std::exception& error) {
            return messageOf(error);
        }
        return {};
    }

    // Declared before the company service because its constructor takes them. Tests also use them
    // directly, to look up a logo file or to set an address's location behind the company
    // service's back.
    FilesServiceImpl files{service};
    ResourcesServiceImpl resources{service};
    CompanyServiceImpl companies{files, service, resources};
};

// A company with its tax and contact fields filled but no id and no address. Without an argument
// it has no logo either, so no file is stored for it.
CompanyModel cevital(std::optional<QByteArray> logo = std::nullopt) {
    return CompanyModel({.nif = QStringLiteral("000016001234567"),
                         .nis = QStringLiteral("0916"),
                         .logo = std::move(logo),
                         .rc = QStringLiteral("16/00-1234567B12"),
                         .art = QStringLiteral("16012345678"),
                         .companyName = QStringLiteral("Cevital"),
                         .phone = QStringLiteral("+213 21 00 00 00"),
                         .email = QStringLiteral("contact@cevital.dz"),
                         .website = QStringLiteral("https://cevital.dz"),
                         .activityCategory = QStringLiteral("store"),
                         .currencySymbol = QStringLiteral("DZD"),
                         .taxRegime = TaxRegime::ifu,
                         .ifuActivity = IfuActivity::goods,
                         .ifuThreshold = d("8000000"),
                         .ifuMinimumTax = d("10000.50")});
}

// No row reads as none; a logo id that names no file reads as a company without a logo.
TEST_F(CompanyServiceTest, ReadsNoneWithoutARowAndNoLogoForAMissingFile) {
    EXPECT_FALSE(await(companies.getCompany()).has_value());
    // Inserted with SQL to get a state that the service would not leave by itself: a logo id with
    // no file behind it.
    await(
        db().execute("INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"LogoId\", \"Code\", "
                     "\"Admin_User\", \"Addresses\") VALUES (1, 'Sonatrach', 'gone', 'C-1', "
                     "'admin', '4,7')"));
    const std::optional<CompanyModel> company = await(companies.getCompany());
    ASSERT_TRUE(company);
    EXPECT_EQ(company->id(), 1);
    EXPECT_EQ(company->companyName(), QStringLiteral("Sonatrach"));
    EXPECT_FALSE(company->logo().has_value());
    EXPECT_FALSE(company->address().has_value());
    EXPECT_EQ(company->code(), QStringLiteral("C-1"));
    EXPECT_EQ(company->adminUser(), QStringLiteral("admin"));
    // The column holds the ids as text separated by commas, so '4,7' is read as 4 and 7. The ids
    // are returned as they stand, although this test creates no such addresses.
    EXPECT_EQ(company->addressesIDs(), QList<qint64>({4, 7}));
}

// Adding on an empty table inserts row 1; adding again updates it; a new logo is stored as one
// file under the type its bytes show and the company's name and replaces the old file, while the
// same bytes keep theirs.
TEST_F(CompanyServiceTest, AddsRowOneThenUpdatesItStoringOneLogoPerCall) {
    const QByteArray png = imageBytes(8, 8, "PNG");
    // The result is the row's ID. It is 1 for this insert and again for the later call that
    // updates.
    EXPECT_EQ(await(companies.addCompany(cevital(png))), 1);
    std::optional<CompanyModel> read = await(companies.getCompany());
    ASSERT_TRUE(read);
    EXPECT_EQ(read->logo(), png);
    EXPECT_EQ(read->nif(), QStringLiteral("000016001234567"));
    EXPECT_EQ(read->taxRegime(), TaxRegime::ifu);
    EXPECT_EQ(read->ifuActivity(), IfuActivity::goods);
    EXPECT_EQ(read->ifuThreshold(), d("8000000"));
    // Written as 10000.50 and compared with 10000.5: decimals are equal by value, whatever their
    // trailing zeros.
    EXPECT_EQ(read->ifuMinimumTax(), d("10000.5"));
    EXPECT_EQ(read->currencySymbol(), QStringLiteral("DZD"));
    EXPECT_EQ(count("File"), 1);
    // Kept to tell later whether the logo was replaced, since the number of files is 1 either way.
    const QString firstLogo = companyRow()["LogoId"].toString();
    const std::optional<FileModel> file = await(files.getFile(firstLogo));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->mime(), QStringLiteral("image/png"));
    EXPECT_EQ(file->title(), QStringLiteral("Cevital"));

    const QByteArray jpeg = imageBytes(8, 8, "JPEG");
    // Changes the logo and the name in one call, to show that both reach the existing row.
    const CompanyModel renamed =
        cevital(jpeg).copyWith({.companyName = QStringLiteral("Cevital Spa")});
    EXPECT_EQ(await(companies.addCompany(renamed)), 1);
    EXPECT_EQ(count("Company"), 1);
    EXPECT_EQ(count("File"), 1);
    const QString secondLogo = companyRow()["LogoId"].toString();
    // A changed logo gets a new file id instead of new bytes under the old one, and the old id
    // then finds nothing.
    EXPECT_NE(secondLogo, firstLogo);
    EXPECT_FALSE(await(files.getFile(firstLogo)).has_value());
    read = await(companies.getCompany());
    EXPECT_EQ(read->logo(), jpeg);
    EXPECT_EQ(read->companyName(), QStringLiteral("Cevital Spa"));

    // Without a logo the stored one stays; saved again unchanged, it keeps its file.
    await(companies.addCompany(CompanyModel({.phone = QStringLiteral("021")})));
    // The call above gave only a phone number, so a missing logo means leave it alone, not remove
    // it.
    EXPECT_EQ(count("File"), 1);
    EXPECT_EQ(await(companies.getCompany())->logo(), jpeg);
    // Saves back exactly what was read, logo bytes included, so the service meets the same image a
    // second time.
    await(companies.updateCompany(*await(companies.getCompany())));
    EXPECT_EQ(count("File"), 1);
    // The unchanged id proves that the file was kept; deleting it and storing it again would also
    // give a count of 1.
    EXPECT_EQ(companyRow()["LogoId"].toString(), secondLogo);
}

// An update writes the fields that hold a value, leaves the others, and clears the
// administrator every time.
TEST_F(CompanyServiceTest, UpdatesTheGivenFieldsAndAlwaysClearsTheAdministrator) {
    await(companies.addCompany(cevital()));
    // Both columns are filled by SQL so that a change can be seen: the administrator must be
    // cleared, while the '{}' must survive.
    await(db().execute("UPDATE \"Company\" SET \"Admin_User\" = 'someone', \"Stamp_duty\" = '{}'"));
    // One update and the single column to look at afterwards, with the value it must hold.
    struct Case {
        const char* name;
        CompanyModel model;
        const char* column;
        QVariant expected;
    };
    // The cases run in turn on the same row, so each starts from what the previous ones left. NIF
    // still has its first value because none of the models sets it. Models without an id show that
    // row 1 is the default target.
    const Case cases[] = {
        {"a null nif keeps NIF", CompanyModel({.id = 1, .companyName = QStringLiteral("B")}), "NIF",
         QStringLiteral("000016001234567")},
        {"a given name is written", CompanyModel({.id = 1, .companyName = QStringLiteral("C")}),
         "CompanyName", QStringLiteral("C")},
        {"a model without id updates row one", CompanyModel({.nis = QStringLiteral("77")}), "NIS",
         QStringLiteral("77")},
        {"the regime is written by name", CompanyModel({.taxRegime = TaxRegime::real}),
         "Tax_regime", QStringLiteral("real")},
        {"the stamp duty is never written", CompanyModel({.email = QStringLiteral("x@y.dz")}),
         "Stamp_duty", QStringLiteral("{}")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled again before each case, because the previous update cleared it and the null check
        // below would otherwise prove nothing.
        await(db().execute("UPDATE \"Company\" SET \"Admin_User\" = 'someone'"));
        await(companies.updateCompany(c.model));
        const SqlRow row = companyRow();
        EXPECT_EQ(row[QString::fromLatin1(c.column)], c.expected);
        EXPECT_TRUE(row["Admin_User"].isNull());
    }
}

// A missing row fails under the operation's prefix, and what the operation stored on the way (a
// logo file) goes with it; so does everything when the logo is no image.
TEST_F(CompanyServiceTest, AFailedWriteLeavesNothingBehind) {
    // There is no company row yet, so the update has nothing to change, while the logo gives it a
    // file that must not remain.
    EXPECT_EQ(failureOf([&] {
                  await(companies.updateCompany(CompanyModel({.id = 1, .logo = imageBytes()})));
              }),
              QStringLiteral("Failed to update company: Exception: Company with ID 1 not found."));
    // The message repeats the id the model holds, hence null, even though a model without an id is
    // aimed at row 1.
    EXPECT_EQ(
        failureOf([&] { await(companies.updateCompany(CompanyModel())); }),
        QStringLiteral("Failed to update company: Exception: Company with ID null not found."));
    EXPECT_EQ(count("File"), 0);

    // The bytes begin like a GIF but hold no picture, so resembling an image is not enough. The
    // nested prefixes show that the error arises in storing the file and is passed on by
    // addCompany.
    const QString refused =
        failureOf([&] { await(companies.addCompany(cevital(QByteArray("GIF90a not really")))); });
    EXPECT_TRUE(refused.startsWith(QStringLiteral(
        "Failed to add company: Failed to insert file: Exception: The file is not an image")))
        << refused.toStdString();
    EXPECT_EQ(count("Company"), 0);
    EXPECT_EQ(count("File"), 0);

    // Inside a caller's transaction that rolls back, the company goes too.
    EXPECT_THROW(await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                     // Passing tx makes the company and its logo part of the caller's transaction.
                     // The call itself succeeds, so only the exception thrown after it can undo
                     // them.
                     co_await companies.addCompany(cevital(imageBytes()), tx);
                     throw AppException(QStringLiteral("the onboarding failed"));
                 })),
                 AppException);
    EXPECT_EQ(count("Company"), 0);
    EXPECT_EQ(count("File"), 0);
}

// The first address is created and linked, the next call rewrites that same row (its position
// kept), absent parts become empty texts, and a company id without a row changes nothing.
TEST_F(CompanyServiceTest, SetsTheDefaultAddressOnceThenRewritesIt) {
    // No company exists yet. The call returns without an error and must not leave an address that
    // nothing links to.
    await(companies.setAddress(1, AddressModel({.address1 = QStringLiteral("Nowhere")})));
    EXPECT_EQ(count("Address"), 0);

    await(companies.addCompany(cevital()));
    await(companies.setAddress(1, AddressModel({.address1 = QStringLiteral("Zone industrielle"),
                                                .city = QStringLiteral("Béjaïa"),
                                                .countryId = QStringLiteral("DZ")})));
    // The link is kept to prove later that the same row is rewritten; 0 would mean that none was
    // set.
    const qint64 linked = companyRow()["Default_Address_ID"].toLongLong();
    ASSERT_GT(linked, 0);
    EXPECT_EQ(count("Address"), 1);
    // The position is set through the resources service because the next setAddress call does not
    // carry it and must not erase it.
    EXPECT_TRUE(await(resources.setAddressLocation(linked, 36.75, 5.06)));

    // City and country are left out on purpose: the stored city must become an empty text and the
    // country null, not keep their old values.
    await(companies.setAddress(1, AddressModel({.address1 = QStringLiteral("Route de Sétif"),
                                                .postalCode = QStringLiteral("06000")})));
    EXPECT_EQ(count("Address"), 1);
    EXPECT_EQ(companyRow()["Default_Address_ID"].toLongLong(), linked);
    const SqlRow address =
        await(db().select("SELECT * FROM \"Address\" WHERE \"ID\" = ?", linked)).value(0);
    EXPECT_EQ(address["Address1"].toString(), QStringLiteral("Route de Sétif"));
    EXPECT_EQ(address["City"], QVariant(QStringLiteral("")));
    // Checked separately because Qt treats a null string and an empty one as equal, so the
    // comparison above could not tell them apart.
    EXPECT_FALSE(address["City"].isNull());
    // An empty text would name no country row.
    EXPECT_TRUE(address["Country_ID"].isNull());
    EXPECT_EQ(address["PostalCode"].toString(), QStringLiteral("06000"));
    EXPECT_DOUBLE_EQ(address["Latitude"].toDouble(), 36.75);

    const CompanyModel company = *await(companies.getCompany());
    ASSERT_TRUE(company.address());
    EXPECT_EQ(company.address()->address1(), QStringLiteral("Route de Sétif"));
    EXPECT_EQ(company.defaultAddressID(), linked);

    // A link to an address row that is gone is a failure, not a silent success.
    await(db().execute("PRAGMA foreign_keys = OFF"));
    // With foreign keys off, the delete leaves Default_Address_ID pointing at a row that no longer
    // exists.
    await(db().execute("DELETE FROM \"Address\""));
    // The prefix speaks of getting the company, not of setting the address: the failure comes from
    // reading the company with its broken link.
    EXPECT_EQ(failureOf([&] {
                  await(companies.setAddress(1, AddressModel({.address1 = QStringLiteral("x")})));
              }),
              QStringLiteral("Failed to get company: Exception: Address with ID %1 not found.")
                  .arg(linked));
}

// The list is the one row (page 1 of 10); deleting a missing id fails, deleting row 1 keeps its
// logo file and address.
TEST_F(CompanyServiceTest, ListsAndDeletesTheCompanyKeepingItsLogoAndAddress) {
    // An empty table gives an empty page with a total of 0, not an error.
    Pagination<CompanyModel> page = await(companies.listCompanies());
    EXPECT_EQ(page.total(), 0);
    EXPECT_TRUE(page.items().isEmpty());

    await(companies.addCompany(cevital(imageBytes())));
    await(companies.setAddress(1, AddressModel({.address1 = QStringLiteral("Alger")})));
    page = await(companies.listCompanies());
    // Page 1 and size 10 are what a call without arguments uses.
    EXPECT_EQ(page.page(), 1);
    EXPECT_EQ(page.pageSize(), 10);
    EXPECT_EQ(page.total(), 1);
    // Stops the test if the list is empty, since first() must not be called on an empty list.
    ASSERT_EQ(page.items().size(), 1);
    EXPECT_TRUE(page.items().first().logo().has_value());
    EXPECT_EQ(page.items().first().address()->address1(), QStringLiteral("Alger"));

    // Only row 1 exists, so id 5 is refused by name and the company is still there for the delete
    // that follows.
    EXPECT_EQ(failureOf([&] { await(companies.deleteCompany(5)); }),
              QStringLiteral("Failed to delete company: Exception: Company with ID 5 not found."));
    await(companies.deleteCompany(1));
    EXPECT_EQ(count("Company"), 0);
    // Deleting the company does not cascade: the logo and the address remain as rows of their own.
    EXPECT_EQ(count("File"), 1);
    EXPECT_EQ(count("Address"), 1);
}

}  // namespace
