#include "core/helpers/enum_labels.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/labels/label_translator.h"
#include "tests/support/label_translations.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

TEST(EnumLabelsTest, EveryLanguageHoldsTheSameKeys) {
    const QJsonObject fr = test::loadModelTexts(QStringLiteral("fr"));
    ASSERT_FALSE(fr.isEmpty());
    for (const char* language : {"en", "ar"}) {
        EXPECT_EQ(test::loadModelTexts(QString::fromLatin1(language)).keys(), fr.keys())
            << language;
    }
}

TEST(EnumLabelsTest, LabelledEnumerationsHaveTextsInEveryLanguage) {
    for (const char* language : {"fr", "en", "ar"}) {
        test::ScopedLabelLanguage scope{QString::fromLatin1(language)};
        QStringList labels;
        for (auto v : enumValues<DeliveryStatus>()) labels << label(v);
        for (auto v : enumValues<DeliveryMethod>()) labels << label(v);
        for (auto v : enumValues<InvoiceStatus>()) labels << label(v);
        for (auto v : enumValues<OrderStatus>()) labels << label(v);
        for (auto v : enumValues<TicketStatus>()) labels << label(v);
        for (auto v : enumValues<PaymentState>()) labels << label(v);
        for (auto v : enumValues<PaymentMode>()) labels << label(v);
        for (auto v : enumValues<PartnerType>()) labels << label(v);
        for (auto v : enumValues<ProductType>()) labels << label(v);
        for (auto v : enumValues<UnitOfMesure>()) labels << label(v);
        for (auto v : enumValues<IfuActivity>()) labels << label(v);
        for (auto v : enumValues<BusinessProfile>()) {
            labels << businessProfileTitle(v) << businessProfileDescription(v)
                   << businessProfileHighlights(v);
        }
        for (const QString& text : labels) {
            EXPECT_FALSE(text.startsWith(u"enum.") || text.startsWith(u"ifu.") ||
                         text.startsWith(u"profile_kind."))
                << language << ": " << text.toStdString();
        }
    }
}

TEST(EnumLabelsTest, QuotedTexts) {
    test::ScopedLabelLanguage english{QStringLiteral("en")};
    EXPECT_EQ(label(PaymentMode::virement), QStringLiteral("Bank transfer"));
    EXPECT_EQ(label(OrderStatus::blocked), QStringLiteral("Being delivered"));
    EXPECT_EQ(label(IfuActivity::autoEntrepreneur), QStringLiteral("Self-employed (0.5%)"));
    EXPECT_EQ(
        businessProfileHighlights(BusinessProfile::store),
        (QStringList{"Stock per variant", "Receipts and shipments", "Online sales on Tamsira"}));
    EXPECT_EQ(orderProgressLabel(u"toDeliver", OrderType::buy), QStringLiteral("Awaiting receipt"));
    EXPECT_EQ(orderProgressLabel(u"toDeliver", OrderType::sell), QStringLiteral("Being delivered"));
    EXPECT_EQ(orderProgressLabel(u"toDeliver", std::nullopt), QStringLiteral("Being delivered"));
    EXPECT_EQ(stockAdjustmentReasonLabel(u"damaged"), QStringLiteral("Broken / damaged"));
    EXPECT_EQ(capitalMovementKindLabel(u"injection"), QStringLiteral("Injection"));
    EXPECT_EQ(quantityLabel(Decimal(3), UnitOfMesure::unit), QStringLiteral("3"));
    EXPECT_EQ(quantityLabel(Decimal(3), std::nullopt), QStringLiteral("3"));
    EXPECT_EQ(quantityLabel(Decimal::parse(u"2.5"), UnitOfMesure::kg), QStringLiteral("2.5 kg"));

    test::ScopedLabelLanguage french{QStringLiteral("fr")};
    EXPECT_EQ(label(PaymentMode::cash), QStringLiteral("Espèces"));
    EXPECT_EQ(label(IfuActivity::goods), QStringLiteral("Production et vente de biens (5 %)"));
}

TEST(EnumLabelsTest, WithoutTranslatorAKeyShowsAsItselfWithArguments) {
    setLabelTranslator({});
    EXPECT_EQ(label(UnitOfMesure::kg), QStringLiteral("enum.unit.kg"));
    EXPECT_EQ(fillArguments(QStringLiteral("{a} and {b} and {a}"), {{"a", "1"}}),
              QStringLiteral("1 and {b} and 1"));
}

}  // namespace
}  // namespace kordavel
