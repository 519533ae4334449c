/*
 * Covers the derived texts and the copy and equality rules of partners, addresses and files.
 * Display names and one-line addresses are assembled from optional parts, and copies made with
 * copyWith keep whatever the caller leaves out. File equality rests on the file id, not on the
 * title.
 */
#include "core/models/file/file_model.h"
#include "core/models/partner/partner_model.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

TEST(PartnerModelsTest, DisplayName) {
    struct Case {
        std::optional<QString> company, first, last;
        const char* expected;
    };
    // A company name that isn't blank wins over the person's names and is trimmed: " Sarl X "
    // gives "Sarl X" even with a first name present. A blank one, "   ", counts as absent, so
    // "Amine" is used. With nothing given the result is empty, not null text.
    const Case cases[] = {
        {QStringLiteral("   "), QStringLiteral("Amine"), std::nullopt, "Amine"},
        {QStringLiteral(" Sarl X "), QStringLiteral("Amine"), QStringLiteral("B"), "Sarl X"},
        {std::nullopt, std::nullopt, QStringLiteral("Benali"), "Benali"},
        {std::nullopt, QStringLiteral("Amine"), QStringLiteral("Benali"), "Amine Benali"},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PartnerModel({.companyName = c.company, .firstName = c.first, .lastName = c.last})
                      .displayName(),
                  QString::fromLatin1(c.expected));
    }
}

TEST(PartnerModelsTest, AddressOnOneLine) {
    const AddressModel address({.address1 = QStringLiteral("12 rue Didouche"),
                                .city = QString(),
                                .countryId = QStringLiteral("DZ"),
                                .postalCode = QStringLiteral("16000")});
    // The empty city is skipped without leaving a double space, and the postal code comes before
    // the country.
    EXPECT_EQ(address.toFormattedString(), QStringLiteral("12 rue Didouche 16000 DZ"));
    EXPECT_EQ(AddressModel().toFormattedString(), QString());
    // Parts are joined as they stand, untrimmed: " a " plus the separator plus "Oran" leaves two
    // spaces in the middle.
    EXPECT_EQ(AddressModel({.address1 = QStringLiteral(" a "), .city = QStringLiteral("Oran")})
                  .toFormattedString(),
              QStringLiteral(" a  Oran"));
}

TEST(PartnerModelsTest, CopyWithReplacesOnlyWhatIsGiven) {
    const PartnerModel partner({.id = 3,
                                .partnerType = QList<PartnerType>{PartnerType::customer},
                                .firstName = QStringLiteral("Amine"),
                                .nif = QStringLiteral("N"),
                                .defaultAddressID = 1,
                                .isCompany = false});
    // Only the address id is given, so the other fields, including the explicit false of
    // isCompany, must come from the source.
    const auto moved = partner.copyWith({.defaultAddressID = 9});
    EXPECT_EQ(moved.defaultAddressID(), 9);
    EXPECT_EQ(moved.id(), 3);
    EXPECT_EQ(moved.firstName(), QStringLiteral("Amine"));
    EXPECT_EQ(moved.nif(), QStringLiteral("N"));
    EXPECT_EQ(moved.partnerType(), partner.partnerType());
    EXPECT_EQ(moved.isCompany(), false);
}

TEST(PartnerModelsTest, FilesCompareByFileId) {
    const FileModel file(QByteArray("png"), QStringLiteral("image/png"), QStringLiteral("Face"), 1,
                         QStringLiteral("5f0c"));
    const auto renamed = file.copyWith(QStringLiteral("Dos"));
    // Equal although the titles differ, because the copy keeps the id "5f0c".
    EXPECT_EQ(renamed, file);
    EXPECT_EQ(renamed.fileId(), QStringLiteral("5f0c"));
    EXPECT_EQ(renamed.titleBuffer().text(), QStringLiteral("Dos"));
    // Each file has its own title buffer object, so the copy doesn't share the one of its source.
    EXPECT_NE(&renamed.titleBuffer(), &file.titleBuffer());
    EXPECT_EQ(renamed.content(), QByteArray("png"));
}

}  // namespace
}  // namespace kordavel
