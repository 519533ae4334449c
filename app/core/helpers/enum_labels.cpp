/*
 * Turns enumeration values, taxes and quantities into the texts a user reads. An enumeration's
 * label usually comes from joining a fixed key prefix with the value's name and passing that key
 * to translateLabel, so the text follows the translator installed at the moment of the call. Taxes
 * take a longer path: the stored code is split into a family and a rate, and the family picks the
 * key. Quantities are formatted first, then followed by their unit.
 */
#include "core/helpers/enum_labels.h"

#include "core/models/business/business_tax.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/models/labels/label_translator.h"

#include <QHash>

namespace kordavel {

namespace {

// The key ends in whatever enumName gives for the value, so renaming a value there also needs its
// translation keys renamed.
template <typename E>
QString prefixed(const char* prefix, E value) {
    return translateLabel(QLatin1String(prefix) + enumName(value));
}

// For callers that hand over the value's name as text, such as stockAdjustmentReasonLabel; the
// name goes into the key as it is.
QString prefixed(const char* prefix, QStringView name) {
    return translateLabel(QLatin1String(prefix) + name.toString());
}

}  // namespace

QString label(DeliveryStatus value) {
    return prefixed("enum.delivery_status.", value);
}
QString label(DeliveryMethod value) {
    return prefixed("enum.delivery_method.", value);
}
QString label(InvoiceStatus value) {
    return prefixed("enum.invoice_status.", value);
}
QString label(OrderStatus value) {
    return prefixed("enum.order_status.", value);
}
QString label(TicketStatus value) {
    return prefixed("enum.ticket_status.", value);
}
QString label(PaymentState value) {
    return prefixed("enum.payment_state.", value);
}
QString label(PaymentMode value) {
    return prefixed("enum.payment_mode.", value);
}
QString label(PartnerType value) {
    return prefixed("enum.partner_type.", value);
}
QString label(ProductType value) {
    return prefixed("enum.product_type.", value);
}

namespace {

// The tax's family name (its abbreviation when `abbreviated`) with its rate; the stored code for
// a tax of no known family.
QString taxLabel(const TaxModel& tax, bool abbreviated) {
    // A tax without a name gives an empty code, which matches no family below, so its label is
    // empty.
    const QString code = tax.name().value_or(QString());
    // The code is the family and, after the last underscore, the rate: "Impôt_Forfaitaire_12".
    QString family = code;
    std::optional<Decimal> rate = tax.tax() ? tax.tax()->fixedRate() : std::nullopt;
    // Above 0 rules out both a code without an underscore (-1) and one that starts with its last
    // underscore. "TVA_19" is cut at 3 into "TVA" and 19; "Impôt_Forfaitaire" has an underscore at
    // 5, but "Forfaitaire" is no number, so the whole code stays the family.
    if (const qsizetype cut = code.lastIndexOf(u'_'); cut > 0) {
        bool number = false;
        const int written = code.mid(cut + 1).toInt(&number);
        if (number) {
            family = code.left(cut);
            // The tax's own fixed rate wins; the number in the code serves when the model gives
            // none.
            if (!rate) rate = Decimal(written);
        }
    }
    static const QHash<QString, QString> families{
        {QStringLiteral("TVA"), QStringLiteral("tax.vat")},
        {QStringLiteral("TAP"), QStringLiteral("tax.tap")},
        {QStringLiteral("IBS"), QStringLiteral("tax.ibs")},
        {QStringLiteral("IRG"), QStringLiteral("tax.irg")},
        {QStringLiteral("Impôt_Forfaitaire"), QStringLiteral("tax.flat")},
    };
    const auto known = families.constFind(family);
    // The whole code is returned, not the cut family, so an unknown "ABC_5" keeps its number.
    if (known == families.constEnd()) return code;
    const QString name = translateLabel(abbreviated ? *known + QStringLiteral("_short") : *known);
    if (!rate) return name;
    return translateLabel(
        QStringLiteral("tax.with_rate"),
        {{QStringLiteral("name"), name}, {QStringLiteral("rate"), rate->toString()}});
}

}  // namespace

QString label(const TaxModel& tax) {
    return taxLabel(tax, false);
}

QString shortLabel(const TaxModel& tax) {
    return taxLabel(tax, true);
}

QString label(IfuActivity value) {
    switch (value) {
        case IfuActivity::goods:
            return translateLabel(QStringLiteral("ifu.goods"));
        case IfuActivity::services:
            return translateLabel(QStringLiteral("ifu.services"));
        // Shares the return after the switch, which also answers a value outside the enumeration,
        // so no path ends without a text.
        case IfuActivity::autoEntrepreneur:
            break;
    }
    return translateLabel(QStringLiteral("ifu.auto_entrepreneur"));
}

QString stockAdjustmentReasonLabel(QStringView reasonName) {
    return prefixed("enum.stock_adjustment_reason.", reasonName);
}

QString capitalMovementKindLabel(QStringView kindName) {
    return prefixed("enum.capital_movement.", kindName);
}

QString orderProgressLabel(QStringView progressName, std::optional<OrderType> orderType) {
    const bool purchase = orderType == OrderType::buy;
    return translateLabel(QStringLiteral("enum.order_progress.") +
                          (purchase ? QStringLiteral("buy.") : QStringLiteral("sell.")) +
                          progressName.toString());
}

QString businessProfileTitle(BusinessProfile profile) {
    return prefixed("profile_kind.", profile);
}

QString businessProfileDescription(BusinessProfile profile) {
    return translateLabel(QStringLiteral("profile_kind.") + enumName(profile) +
                          QStringLiteral("_desc"));
}

QStringList businessProfileHighlights(BusinessProfile profile) {
    QStringList keys;
    // The order of the keys is the order of the returned texts; a value without a case here gives
    // an empty list.
    switch (profile) {
        case BusinessProfile::service:
            keys = {QStringLiteral("h_quotes"), QStringLiteral("h_customers"),
                    QStringLiteral("h_services")};
            break;
        case BusinessProfile::store:
            keys = {QStringLiteral("h_variant_stock"), QStringLiteral("h_receipts"),
                    QStringLiteral("h_tamsira")};
            break;
        case BusinessProfile::transformation:
            keys = {QStringLiteral("h_recipes"), QStringLiteral("h_transformations"),
                    QStringLiteral("h_material_stock")};
            break;
    }
    QStringList texts;
    for (const QString& key : keys)
        texts.append(translateLabel(QStringLiteral("profile_kind.") + key));
    return texts;
}

QString quantityLabel(const Decimal& quantity, std::optional<UnitOfMesure> unit) {
    const QString text = formatQuantity(quantity);
    if (!unit || *unit == UnitOfMesure::unit) return text;
    return text + u' ' + label(*unit);
}

}  // namespace kordavel
