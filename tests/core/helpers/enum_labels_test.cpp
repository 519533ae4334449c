/*
 * Checks the texts shown for enumerations, quantities and taxes in French, English and Arabic. The
 * label functions look a key up through a translator set for the whole program, which
 * ScopedLabelLanguage switches for the length of a scope, so the scope must exist before a label
 * is asked for. A key with no translator behind it comes back as itself, and the tests use this to
 * find labels that have no text. Taxes are further tested for where the rate in the label comes
 * from.
 */
#include "core/helpers/enum_labels.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/labels/label_translator.h"
#include "core/services/management/tax_service/taxes/fixed_tax.h"
#include "tests/support/label_translations.h"

#include <QJsonObject>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

TEST(EnumLabelsTest, EveryLanguageHoldsTheSameKeys) {
    const QJsonObject fr = test::loadModelTexts(QStringLiteral("fr"));
    // Guards the comparison below: if no texts could be loaded, empty key lists would match each
    // other and the test would pass without checking anything.
    ASSERT_FALSE(fr.isEmpty());
    for (const char* language : {"en", "ar"}) {
        // QJsonObject returns its keys sorted, so the order of the texts in the files does not
        // matter, only which keys there are.
        EXPECT_EQ(test::loadModelTexts(QString::fromLatin1(language)).keys(), fr.keys())
            << language;
    }
}

TEST(EnumLabelsTest, LabelledEnumerationsHaveTextsInEveryLanguage) {
    for (const char* language : {"fr", "en", "ar"}) {
        // Made anew in each round, so the labels gathered below are all in this round's language.
        test::ScopedLabelLanguage scope{QString::fromLatin1(language)};
        QStringList labels;
        // enumValues walks the values of the enumeration, so a value added there without a text is
        // caught with no change here. A new enumeration, however, needs its own line.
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
        // A profile has three kinds of text, and the highlights are a list of which each entry is
        // checked.
        for (auto v : enumValues<BusinessProfile>()) {
            labels << businessProfileTitle(v) << businessProfileDescription(v)
                   << businessProfileHighlights(v);
        }
        for (const QString& text : labels) {
            // A label that still starts with a key prefix was not translated. Keys with a new
            // prefix have to be added here, or they would pass unnoticed.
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
    // The same progress code reads differently by order type: goods bought are awaited, goods sold
    // are being delivered. Without a type the sale's wording is used.
    EXPECT_EQ(orderProgressLabel(u"toDeliver", OrderType::buy), QStringLiteral("Awaiting receipt"));
    EXPECT_EQ(orderProgressLabel(u"toDeliver", OrderType::sell), QStringLiteral("Being delivered"));
    EXPECT_EQ(orderProgressLabel(u"toDeliver", std::nullopt), QStringLiteral("Being delivered"));
    EXPECT_EQ(stockAdjustmentReasonLabel(u"damaged"), QStringLiteral("Broken / damaged"));
    EXPECT_EQ(capitalMovementKindLabel(u"injection"), QStringLiteral("Injection"));
    // Plain units show the number alone, as does a quantity without a unit; others add their
    // symbol, as in "2.5 kg".
    EXPECT_EQ(quantityLabel(Decimal(3), UnitOfMesure::unit), QStringLiteral("3"));
    EXPECT_EQ(quantityLabel(Decimal(3), std::nullopt), QStringLiteral("3"));
    EXPECT_EQ(quantityLabel(Decimal::parse(u"2.5"), UnitOfMesure::kg), QStringLiteral("2.5 kg"));

    // This scope opens while the English one is still alive, and the newer one decides the
    // language.
    test::ScopedLabelLanguage french{QStringLiteral("fr")};
    EXPECT_EQ(label(PaymentMode::cash), QStringLiteral("Espèces"));
    EXPECT_EQ(label(IfuActivity::goods), QStringLiteral("Production et vente de biens (5 %)"));
}

// A tax reads as its family's translated name and its rate, never as its stored code; on a chip
// as the family's abbreviation with the rate.
TEST(EnumLabelsTest, ATaxShowsItsTranslatedNameAndRate) {
    // An empty fixedRate leaves the tax without a rule object, so the rate can only come from the
    // end of the code: "IBS_26" gives 26%, while "IRG" has none to give and shows just its name.
    struct Case {
        const char* code;
        std::optional<int> fixedRate;
        const char* language;
        const char* shown;
        const char* onAChip;
    };
    const Case cases[] = {
        {"TVA_19", 19, "fr", "TVA 19 %", "TVA 19 %"},
        {"TVA_9", 9, "en", "VAT 9%", "VAT 9%"},
        {"TVA_19", 19, "ar", "الرسم على القيمة المضافة 19 %", "ر.ق.م 19 %"},
        // The rule's rate wins over the one the code was written with.
        {"TVA_19", 21, "fr", "TVA 21 %", "TVA 21 %"},
        // A progressive rule has no one rate: the code's stands.
        {"Impôt_Forfaitaire_12", std::nullopt, "fr", "Impôt forfaitaire 12 %", "IFU 12 %"},
        {"IBS_26", std::nullopt, "en", "Corporate income tax 26%", "IBS 26%"},
        {"IBS_19", 19, "ar", "الضريبة على أرباح الشركات 19 %", "ض.أ.ش 19 %"},
        {"TAP", 2, "fr", "TAP 2 %", "TAP 2 %"},
        {"IRG", std::nullopt, "en", "Income tax", "IRG"},
        // A tax of no known family keeps the name it was given.
        {"TS", 1, "en", "TS", "TS"},
        {"Taxe_locale_3", 3, "fr", "Taxe_locale_3", "Taxe_locale_3"},
    };
    for (const Case& c : cases) {
        test::ScopedLabelLanguage scope{QString::fromLatin1(c.language)};
        std::shared_ptr<const BusinessTax> rule;
        // With a rule, its rate is the one shown, even against the code: "TVA_19" with a rule of
        // 21 reads "TVA 21 %".
        if (c.fixedRate) rule = std::make_shared<FixedTax>(Decimal(*c.fixedRate));
        // The name is read as UTF-8 because codes may hold accents, as "Impôt_Forfaitaire_12"
        // does. A wrong decoding would keep the family from being recognised.
        const TaxModel tax({.id = 1, .name = QString::fromUtf8(c.code), .tax = rule});
        EXPECT_EQ(label(tax), QString::fromUtf8(c.shown)) << c.code << " " << c.language;
        EXPECT_EQ(shortLabel(tax), QString::fromUtf8(c.onAChip)) << c.code << " " << c.language;
    }
}

TEST(EnumLabelsTest, WithoutTranslatorAKeyShowsAsItselfWithArguments) {
    // An empty function takes the translator away, so label can only return the key it would have
    // looked up.
    setLabelTranslator({});
    EXPECT_EQ(label(UnitOfMesure::kg), QStringLiteral("enum.unit.kg"));
    // Each occurrence of a known placeholder is replaced, and one without an argument, here {b},
    // stays as written.
    EXPECT_EQ(fillArguments(QStringLiteral("{a} and {b} and {a}"), {{"a", "1"}}),
              QStringLiteral("1 and {b} and 1"));
}

}  // namespace
}  // namespace kordavel
