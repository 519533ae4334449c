/*
 * Pins how enum values convert to and from their text names. The generic templates (enumName,
 * enumIndex, enumValues, enumNames, enumByName) are strict: spelling and declaration order count,
 * and an unmatched name throws. The dedicated readers for some enumerations return a fallback or
 * nothing instead.
 */
#include "core/models/enums/enums.h"
#include "core/models/errors/model_errors.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

TEST(EnumsTest, StoredNamesAreSpelledAsDeclared) {
    EXPECT_EQ(enumName(PaymentTerm::immediat), QStringLiteral("immediat"));
    EXPECT_EQ(enumName(JournalEnum::VTE), QStringLiteral("VTE"));
    EXPECT_EQ(enumName(UnitOfMesure::qx), QStringLiteral("qx"));
    EXPECT_EQ(enumName(UnitOfMesure::litre), QStringLiteral("litre"));
    // The two spellings differ on purpose here: InvoiceStatus has one l and ActivityStatus two, so
    // unifying them would change the names.
    EXPECT_EQ(enumName(InvoiceStatus::canceled), QStringLiteral("canceled"));
    EXPECT_EQ(enumName(ActivityStatus::cancelled), QStringLiteral("cancelled"));
    EXPECT_EQ(enumName(PaymentMode::creditCard), QStringLiteral("creditCard"));
    EXPECT_EQ(enumName(ActivityStatus::withdrawal), QStringLiteral("withdrawal"));
}

TEST(EnumsTest, IndexesAndValuesFollowDeclarationOrder) {
    // Inserting a value before one of these shifts its index and breaks the numbers.
    EXPECT_EQ(enumIndex(ActivityStatus::creditNote), 5);
    EXPECT_EQ(enumIndex(DeliveryStatus::canceled), 6);
    EXPECT_EQ(
        enumValues<StockStatus>(),
        (QList<StockStatus>{StockStatus::outOfStock, StockStatus::lowStock, StockStatus::inStock}));
    EXPECT_EQ(enumNames<JournalEnum>(), (QStringList{"ACH", "VTE", "TAX", "ESP", "BAQ", "DIV"}));
    EXPECT_EQ(enumValues<PaymentMode>().size(), 6);
    EXPECT_EQ(enumValues<ActivityStatus>().size(), 8);
}

TEST(EnumsTest, ReadingIsExactAndCaseSensitive) {
    EXPECT_EQ(enumByName<InvoiceStatus>(u"partiallyPaid"), InvoiceStatus::partiallyPaid);
    // Case, a leading space and an empty text each prevent a match, since nothing is trimmed or
    // folded first.
    for (const char* text : {"Paid", " paid", "", "PAID"}) {
        EXPECT_THROW(enumByName<InvoiceStatus>(QString::fromLatin1(text)), StateError) << text;
    }
    try {
        enumByName<OrderStatus>(u"x");
    } catch (const StateError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("No element"));
    }
}

TEST(EnumsTest, FallbacksOfTheLenientEnumerations) {
    // Matching stays case-sensitive, so the capital C makes this an unknown name, which reads as
    // invoice.
    EXPECT_EQ(invoiceKindFromName(u"CreditNote"), InvoiceKind::invoice);
    EXPECT_EQ(invoiceKindFromName(u"creditNote"), InvoiceKind::creditNote);
    EXPECT_EQ(parseProductType(u"service"), ProductType::service);
    EXPECT_EQ(parseProductType(u"Service"), ProductType::storable);
    EXPECT_EQ(parseProductType(u""), ProductType::storable);
    EXPECT_EQ(tamsiraAttributeKindFromName(u"color"), TamsiraAttributeKind::text);
    EXPECT_EQ(tamsiraAttributeKindFromName(u"choice"), TamsiraAttributeKind::choice);
    // Absent, null and unknown names all give nullopt, with no default profile.
    EXPECT_EQ(businessProfileFromName(std::nullopt), std::nullopt);
    EXPECT_EQ(businessProfileFromName(QString()), std::nullopt);
    EXPECT_EQ(businessProfileFromName(QStringLiteral("shop")), std::nullopt);
    EXPECT_EQ(businessProfileFromName(QStringLiteral("store")), BusinessProfile::store);
}

}  // namespace
}  // namespace kordavel
