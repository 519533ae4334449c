#include "core/services/localization/codegen_loader.h"
#include "tests/support/test_paths.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

const QStringList kTableLanguages = {"ar", "en", "fr"};

// The system's vocabulary: every key a table must hold, one a line, in the table's order.
QStringList catalogue() {
    QFile file(kordavel::test::sourceDir() +
               QStringLiteral("/tests/core/services/localization/catalogue.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    QStringList keys;
    for (const QByteArray& line : file.readAll().split('\n'))
        if (!line.trimmed().isEmpty()) keys << QString::fromUtf8(line.trimmed());
    return keys;
}

// Keys that the code asks for beyond the catalogue: messages of its own checks (the database
// repair, the stock and cash guards, the numbering series, the import of pictures), the parts of
// the list and date-picker controls, the router's error page, and the editor's discount and
// missing-document errors, the till's menu and erase keys and the till mode's "no register yet",
// the onboarding's company choice and binding warning, the product screens' own actions, field
// names and field errors, and the document lists' confirmations, bulk actions and the refusal of
// a till ticket's credit outside the till, and the account settings' questions, numbering series
// and masked fields, the refusal of numbers and registration numbers beyond what is stored, and of
// a sale by a cashier no longer at the till. Each is looked up by the code written beside it; a
// key added to a table without a place here or in the catalogue is a fault.
const QSet<QString> kKeysOfTheCode = {
    "cash.settings.no_register",
    "tax.vat",
    "tax.tap",
    "tax.ibs",
    "tax.irg",
    "tax.flat",
    "tax.vat_short",
    "tax.tap_short",
    "tax.ibs_short",
    "tax.irg_short",
    "tax.flat_short",
    "tax.with_rate",
    "fin.class.1",
    "fin.class.2",
    "fin.class.3",
    "fin.class.4",
    "fin.class.5",
    "fin.class.6",
    "fin.class.7",
    "Are_you_sure_you_want_to_delete_all_selected_partners?",
    "Are_you_sure_you_want_to_delete_this_partner?",
    "deliveryp.cod_not_recorded",
    "dlv.booking_not_saved",
    "fin.err.unbalanced",
    "fin.err.unbalanced_undated",
    "dlv.cancel_many_body_kept",
    "feedback.error",
    "feedback.warning",
    "yal.cod_whole",
    "Are_you_sure_you_want_to_delete_this_invoice?",
    "Are_you_sure_you_want_to_delete_this_order?",
    "Canceling_this_order_will_lead_to_the_cancellation_of_the_associated_delivery_invoice_and_"
    "payment!!",
    "ac.clear",
    "cash.err.amount_too_large",
    "cash.filter.period",
    "cash.frame.menu",
    "cash.pin.erase",
    "cash.settings.no_register",
    "checkout.already_invoiced",
    "checkout.already_ticketed",
    "cmdlist.start_delivery",
    "col.variants",
    "common.open",
    "kyc.delete_confirm",
    "spay.form_refused",
    "common.refresh",
    "common.retry",
    "coupon.no_permission",
    "customer.address_line_required",
    "customer.art_invalid",
    "customer.rc_invalid",
    "cash.err.till_signed_out",
    "database.rebuilt",
    "database.repaired",
    "database.repaired_partly",
    "database.repaired_incomplete",
    "delivery.weight_missing",
    "dlv.lines_changed_elsewhere",
    "dlv.receive_return",
    "doc.discount_exceeds",
    "doc.discount_invalid",
    "doc.discount_not_number",
    "doc.no_company_context",
    "doc.not_found",
    "product.category_all",
    "home.detail_description",
    "home.detail_name",
    "home.detail_type",
    "home.search_hint",
    "home.welcome",
    "home.welcome_hint",
    "doclist.bulk_none_done",
    "doclist.bulk_stopped",
    "doclist.delete_or_cancel",
    "doclist.invoices_bulk",
    "doclist.invoices_bulk_confirm",
    "doclist.orders_bulk",
    "doclist.orders_bulk_confirm",
    "error.unexpected",
    "error.number_too_large",
    "error.number_too_precise",
    "fin.err.account_required",
    "fin.err.forbidden",
    "image.unreadable",
    "image_picker.filter",
    "image_picker.remove",
    "list.first_page",
    "list.items",
    "list.last_page",
    "list.page_of",
    "list.page_of_more",
    "list.page_short_more",
    "list.range_more",
    "list.remove_filter",
    "list.select_all_page",
    "list.select_item",
    "onboarding.bind_confirm",
    "onboarding.choose_company",
    "onboarding.local_data_title",
    "onboarding.local_data_warning",
    "onboarding.use_company",
    "page.not_allowed",
    "partner.no_permission",
    "pdf.stamp_duty_label",
    "picker.date_picker_day",
    "picker.date_picker_end",
    "picker.date_picker_start",
    "plist.cart",
    "plist.confirm_delete_one",
    "plist.confirm_delete_selected",
    "plist.delete",
    "plist.edit",
    "plist.no_permission",
    "plist.publish_toggle",
    "plist.stock_cell",
    "popt.add_option",
    "popt.remove_option",
    "popt.remove_value",
    "popt.option_kind",
    "product.new_category",
    "product.confirm_delete_variant",
    "product.held_cannot_delete",
    "product.held_by.Order_line",
    "product.held_by.Quote_line",
    "product.held_by.Invoice_line",
    "product.held_by.Ticket_line",
    "product.held_by.StockMoveLine",
    "product.held_by.StockRecipeLine",
    "product.held_by.StockTransformationLine",
    "product.held_by.StockAdjustment",
    "product.held_by.Coupon",
    "product.err.not_loaded",
    "product.load_failed",
    "product.pick_image",
    "product.price_invalid",
    "product.quantity_invalid",
    "product.remove_image",
    "product.remove_variant",
    "quantity.unit",
    "router.error",
    "stock.err.adjust_forbidden",
    "stock.err.changed_meanwhile",
    "stock.err.manage_stock",
    "stock.err.sign_unknown_creator",
    "stock.err.signature_and_pending",
    "stock.warn.not_enough_available",
    "stock.warn.not_enough_incoming",
    "stock.warn.not_enough_reserved",
    "stock.warn.product_missing",
    "stock.warn.shipped_beyond_stock",
    "sync.error.company_refused",
    "sync.series.invalid",
    "sync.series.taken",
    "sync.skipped_changes",
    "wc.err.forbidden",
    "ticket.refund_at_till",
    "account.change_action",
    "account.change_body",
    "account.change_title",
    "account.create_company_action",
    "account.create_company_body",
    "account.create_company_title",
    "account.insecure_backend",
    "account.series_hint",
    "account.series_none",
    "account.series_plain",
    "account.series_set",
    "account.series_title",
    "account.unsent_body",
    "account.unsent_title",
    "auth.account_change_refused",
    "roles.delete_body",
    "roles.delete_title",
    "settings.no_permission",
    "settings.secret.hide",
    "settings.secret.show",
};

// Each file of a language folder as it is embedded, by file name.
QHash<QString, QJsonObject> filesOf(const QString& language) {
    QHash<QString, QJsonObject> files;
    const QDir folder(QStringLiteral(":/i18n/") + language);
    for (const QString& name : folder.entryList({QStringLiteral("*.json")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (!file.open(QIODevice::ReadOnly)) continue;
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError)
            << language.toStdString() << "/" << name.toStdString() << ": "
            << error.errorString().toStdString();
        files.insert(name, document.object());
    }
    return files;
}

QStringList placeholders(const QString& text) {
    static const QRegularExpression named(QStringLiteral(R"(\{[A-Za-z_][A-Za-z0-9_]*\})"));
    QStringList found;
    auto matches = named.globalMatch(text);
    while (matches.hasNext()) found << matches.next().captured();
    found.sort();
    found.removeDuplicates();
    return found;
}

TEST(TranslationCatalogue, HoldsTheSystemsVocabulary) {
    const QStringList keys = catalogue();
    ASSERT_EQ(keys.size(), 3042);
    EXPECT_EQ(QSet<QString>(keys.begin(), keys.end()).size(), keys.size()) << "a key listed twice";
    qsizetype dotted = 0;
    QSet<QString> families;
    for (const QString& key : keys)
        if (key.contains(QLatin1Char('.'))) {
            ++dotted;
            families.insert(key.section(QLatin1Char('.'), 0, 0));
        }
    EXPECT_EQ(dotted, 2997);
    EXPECT_EQ(families.size(), 88);
    EXPECT_EQ(CodegenLoader::languages(), kTableLanguages);
}

// A key missing in a language would show the French text or the key itself: every key has its
// own non-empty text in every language.
TEST(TranslationCatalogue, EveryKeyHasATextInEveryLanguage) {
    const QStringList keys = catalogue();
    for (const QString& language : kTableLanguages) {
        const TranslationMap table =
            CodegenLoader::load(QString(), language).value_or(TranslationMap{});
        QStringList missing;
        for (const QString& key : keys)
            if (table.value(key).trimmed().isEmpty()) missing << key;
        EXPECT_TRUE(missing.isEmpty())
            << language.toStdString() << ": " << missing.size() << " keys without a text, first "
            << missing.mid(0, 20).join(QStringLiteral(", ")).toStdString();
    }
}

TEST(TranslationCatalogue, TablesHoldNoKeyOutsideTheCatalogueNorAKeyTwice) {
    const QStringList keys = catalogue();
    const QSet<QString> known(keys.begin(), keys.end());
    for (const QString& language : kTableLanguages) {
        QHash<QString, QString> fileOfKey;
        const QHash<QString, QJsonObject> files = filesOf(language);
        for (auto file = files.cbegin(); file != files.cend(); ++file)
            for (auto it = file->begin(); it != file->end(); ++it) {
                const QString& key = it.key();
                EXPECT_TRUE(known.contains(key) || kKeysOfTheCode.contains(key))
                    << language.toStdString() << "/" << file.key().toStdString() << ": "
                    << key.toStdString() << " is not in the catalogue";
                EXPECT_TRUE(it.value().isString())
                    << language.toStdString() << ": " << key.toStdString() << " is not a text";
                const auto earlier = fileOfKey.constFind(key);
                EXPECT_TRUE(earlier == fileOfKey.cend())
                    << language.toStdString() << ": " << key.toStdString() << " is in "
                    << earlier->toStdString() << " and " << file.key().toStdString();
                fileOfKey.insert(key, file.key());
            }
    }
}

// A placeholder lost or misspelt in a translation would show "{name}" to the user or drop the
// value: every language keeps the French text's placeholders, no more, no fewer.
TEST(TranslationCatalogue, EveryTextKeepsTheFrenchPlaceholders) {
    const TranslationMap french =
        CodegenLoader::load(QString(), QStringLiteral("fr")).value_or(TranslationMap{});
    ASSERT_FALSE(french.isEmpty());
    for (const QString& language : {QStringLiteral("en"), QStringLiteral("ar")}) {
        const TranslationMap table =
            CodegenLoader::load(QString(), language).value_or(TranslationMap{});
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            const auto frenchText = french.constFind(it.key());
            if (frenchText == french.cend()) {
                ADD_FAILURE() << language.toStdString() << ": " << it.key().toStdString()
                              << " has no French text";
                continue;
            }
            EXPECT_EQ(placeholders(it.value()), placeholders(*frenchText))
                << language.toStdString() << ": " << it.key().toStdString();
        }
    }
}

}  // namespace
