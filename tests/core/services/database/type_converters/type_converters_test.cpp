/*
 * Checks how values are turned into column text and back, one converter family per test:
 * enumerations, decimals, comma-joined lists, JSON arrays and nullable columns. Where the stored
 * form matters, toSql() is compared with exact text, often after a round trip through fromSql().
 * The error type tells the kind of bad input: StateError for an unknown enumeration name,
 * FormatError for text that cannot be parsed, TypeError for valid JSON of the wrong shape.
 */
#include "core/services/database/type_converters/type_converters.h"
#include "core/models/errors/model_errors.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

TEST(TypeConvertersTest, EnumerationsStoreTheirNames) {
    EXPECT_EQ(PaymentTermConverter().toSql(PaymentTerm::immediat), QStringLiteral("immediat"));
    EXPECT_EQ(JournalConverter().fromSql(QStringLiteral("BAQ")), JournalEnum::BAQ);
    EXPECT_EQ(UnitOfMesureConverter().fromSql(QStringLiteral("litre")), UnitOfMesure::litre);
    // An invoice status has no default: empty text and the wrongly cased "Paid" both throw,
    // although "paid" is a valid name.
    EXPECT_THROW(InvoiceStatusConverter().fromSql(QString()), StateError);
    EXPECT_THROW(InvoiceStatusConverter().fromSql(QStringLiteral("Paid")), StateError);
    // Invoice kind is lenient instead: the unknown name "refund" reads as invoice, so such a row
    // still loads.
    EXPECT_EQ(InvoiceKindConverter().fromSql(QStringLiteral("refund")), InvoiceKind::invoice);
    EXPECT_EQ(InvoiceKindConverter().fromSql(QStringLiteral("creditNote")),
              InvoiceKind::creditNote);
    EXPECT_EQ(ProductTypeConverter().fromSql(QStringLiteral("service")), ProductType::service);
    // Empty text falls back to storable in the same way.
    EXPECT_EQ(ProductTypeConverter().fromSql(QString()), ProductType::storable);
}

TEST(TypeConvertersTest, Decimals) {
    const DecimalConverter converter;
    // The stored form is normalised: trailing zeros are dropped, so -12.50 becomes "-12.5", and
    // exponents are written out, so 1e3 becomes "1000".
    EXPECT_EQ(converter.toSql(Decimal::parse(u"-12.50")), QStringLiteral("-12.5"));
    EXPECT_EQ(converter.toSql(Decimal::parse(u"1e3")), QStringLiteral("1000"));
    EXPECT_EQ(converter.fromSql(QStringLiteral("1e3")), Decimal(1000));
    // Bad text must throw rather than read as zero. That covers a decimal comma, empty text, a
    // lone sign and an exponent too large to accept.
    for (const char* bad : {"1,5", "", "-", "1e999999999", "abc"})
        EXPECT_THROW(converter.fromSql(QString::fromLatin1(bad)), FormatError) << bad;
}

TEST(TypeConvertersTest, CommaJoinedLists) {
    const ListTagsConverter tags;
    EXPECT_EQ(tags.toSql({"bio", "local"}), QStringLiteral("bio,local"));
    EXPECT_EQ(tags.fromSql(QStringLiteral("a,b")), (QStringList{"a", "b"}));
    // The comma is not escaped, so a tag that contains one does not survive the round trip: the
    // single tag "x,y" comes back as "x" and "y".
    EXPECT_EQ(tags.fromSql(tags.toSql({"x,y"})), (QStringList{"x", "y"}));
    // A list holding one empty tag is stored as empty text, and the next check reads empty text as
    // no tags at all, so the two lists cannot be told apart once stored.
    EXPECT_EQ(tags.toSql({QString()}), QString());
    EXPECT_TRUE(tags.fromSql(QString()).isEmpty());
    // Tags are split without trimming or skipping: the leading space stays, and the double comma
    // yields an empty tag.
    EXPECT_EQ(tags.fromSql(QStringLiteral(" a,,b")), (QStringList{" a", "", "b"}));
    EXPECT_EQ(FileGalleryConverter().fromSql(QStringLiteral("f1,f2")), (QStringList{"f1", "f2"}));

    const ListIDsConverter ids;
    EXPECT_EQ(ids.toSql({3, 14}), QStringLiteral("3,14"));
    EXPECT_EQ(ids.fromSql(QStringLiteral("3,14")), (QList<qint64>{3, 14}));
    EXPECT_TRUE(ids.fromSql(QString()).isEmpty());
    // Ids are strict where tags are not: an empty part, a space after the comma or a fraction
    // fails the whole list. The last value has 20 digits, beyond the qint64 maximum of
    // 9223372036854775807.
    for (const char* bad : {"3,,14", "3,", "a", "3, 4", "1.5", "99999999999999999999"})
        EXPECT_THROW(ids.fromSql(QString::fromLatin1(bad)), FormatError) << bad;

    const PartnerTypeConverter types;
    EXPECT_EQ(types.fromSql(QStringLiteral("customer,transportProvider")),
              (QList<PartnerType>{PartnerType::customer, PartnerType::transportProvider}));
    // The trailing comma leaves an empty second name, which is no partner type.
    EXPECT_THROW(types.fromSql(QStringLiteral("customer,")), StateError);
    EXPECT_EQ(types.toSql({PartnerType::provider, PartnerType::customer}),
              QStringLiteral("provider,customer"));
}

TEST(TypeConvertersTest, BankAccounts) {
    const BankInfoConverter converter;
    // The field order matters, because toSql() must give back this exact text. QJsonObject keeps
    // its keys sorted, which would put bic before holderName.
    const QString stored = QStringLiteral(
        R"([{"bankName":"BNA","holderName":"Sarl X","rib":"001","bic":"BNAL","iban":"DZ1"}])");
    const auto accounts = converter.fromSql(stored);
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_EQ(accounts.first().holderName(), QStringLiteral("Sarl X"));
    EXPECT_EQ(converter.toSql(accounts), stored);
    EXPECT_TRUE(converter.fromSql(QStringLiteral("[]")).isEmpty());
    // The iban is missing here, and an account without it is rejected rather than filled with a
    // blank.
    EXPECT_THROW(converter.fromSql(QStringLiteral(
                     R"([{"bankName":"BNA","holderName":"X","rib":"1","bic":"B"}])")),
                 TypeError);
    // Empty text is not JSON, hence FormatError; "{}" and "[1]" below do parse but are not an
    // array of objects, hence TypeError.
    EXPECT_THROW(converter.fromSql(QString()), FormatError);
    EXPECT_THROW(converter.fromSql(QStringLiteral("{}")), TypeError);
    EXPECT_THROW(converter.fromSql(QStringLiteral("[1]")), TypeError);
}

TEST(TypeConvertersTest, ProductOptionsAndExtras) {
    const ProductOptionConverter converter;
    const auto noType =
        converter.fromSql(QStringLiteral(R"([{"name":"Taille","values":["S","M"]}])"));
    ASSERT_EQ(noType.size(), 1);
    EXPECT_EQ(noType.first()->type(), ProductOptionType::text);
    EXPECT_EQ(noType.first()->name(), QStringLiteral("Taille"));
    EXPECT_EQ(noType.first()->getValues(), (QStringList{"S", "M"}));
    // An unknown type name is read as text, just like a missing one.
    const auto otherType =
        converter.fromSql(QStringLiteral(R"([{"name":"T","type":"size","values":["S"]}])"));
    EXPECT_EQ(otherType.first()->type(), ProductOptionType::text);
    // The type decides the shape of the values: an image option needs objects with text and
    // fileId, so the plain string "x" is refused.
    EXPECT_THROW(
        converter.fromSql(QStringLiteral(R"([{"name":"P","type":"image","values":["x"]}])")),
        TypeError);

    // Both value shapes in one column: each option is read and written by its own type, and the
    // list order is kept.
    const QString mixed = QStringLiteral(
        R"([{"name":"Photo","type":"image","values":[{"text":"Face","fileId":"f1"}]},)"
        R"({"name":"Couleur","type":"color","values":["red"]}])");
    const auto options = converter.fromSql(mixed);
    ASSERT_EQ(options.size(), 2);
    EXPECT_EQ(options[0]->type(), ProductOptionType::image);
    EXPECT_EQ(options[1]->type(), ProductOptionType::color);
    EXPECT_EQ(converter.toSql(options), mixed);

    const ProductExtensionConverter extras;
    // The added cost is stored as a JSON string, not a number, and must be written back that way.
    const QString stored = QStringLiteral(R"([{"description":"Gift","addedCost":"2.5"}])");
    EXPECT_EQ(extras.toSql(extras.fromSql(stored)), stored);
    EXPECT_THROW(extras.fromSql(QStringLiteral(R"([{"description":"Gift"}])")), TypeError);

    const ProductOptionValuesConverter values;
    const QString chosen = QStringLiteral(R"([{"name":"Taille","value":"M"}])");
    EXPECT_EQ(values.toSql(values.fromSql(chosen)), chosen);
}

TEST(TypeConvertersTest, NullableColumnsSkipTheConverter) {
    const Nullable<InvoiceStatusConverter> status;
    EXPECT_EQ(status.fromSql(std::nullopt), std::nullopt);
    EXPECT_EQ(status.toSql(std::nullopt), std::nullopt);
    EXPECT_EQ(status.toSql(InvoiceStatus::paid), QStringLiteral("paid"));
    // Empty text is not NULL: it still reaches the wrapped converter, which throws for a status.
    EXPECT_THROW(status.fromSql(QString()), StateError);
    EXPECT_EQ(Nullable<DecimalConverter>().fromSql(QStringLiteral("2.50")), Decimal::parse(u"2.5"));
}

}  // namespace
}  // namespace kordavel
