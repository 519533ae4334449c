/*
 * Turns orders, payments and refunds into balanced journal entries and hands them to the
 * accounting service. An invoice is built line by line: the discount is spread first, each tax is
 * sent to an account by its name, the net is what remains of the gross, then the stamp duty is
 * added, the lines are mirrored for a reversal and merged per account. Payments and refunds take a
 * shorter path, a two-line transfer between the receivable or payable and the account of the
 * payment mode. Public forms without a runner use the service's own database.
 */
#include "core/services/management/accounting/sale_accounting_moves.h"

#include "core/services/database/database.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/accounting/accounting_service.h"
#include "core/services/management/tax_service/stamp_duty.h"
#include "core/services/management/tax_service/tax_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QHash>

namespace kordavel {

namespace {

// A sale debits the receivable and the customer's payment credits it, so an invoice paid in full
// brings it back to zero; the payable mirrors this for purchases.
const QString kReceivable = QStringLiteral("411");
const QString kPayable = QStringLiteral("401");
const QString kRevenue = QStringLiteral("700");
const QString kPurchases = QStringLiteral("601");
const QString kStampCollected = QStringLiteral("44575");
const QString kStampPaid = QStringLiteral("645");
const QString kRefundSource = QStringLiteral("CREDIT_NOTE_REFUND");

// The account of a tax by its name, the same for sales and purchases but for the VAT.
std::optional<QString> accountOfTaxName(const QString& name) {
    // Built once, on the first call. The match is exact, accents and case included, so a tax
    // renamed in the data no longer finds its account.
    static const QHash<QString, QString> accounts{
        {QStringLiteral("TVA_19"), QStringLiteral("4457")},
        {QStringLiteral("TVA_9"), QStringLiteral("4457")},
        {QStringLiteral("TAP"), QStringLiteral("4471")},
        {QStringLiteral("IBS_26"), QStringLiteral("4449")},
        {QStringLiteral("IBS_23"), QStringLiteral("4449")},
        {QStringLiteral("IBS_19"), QStringLiteral("4449")},
        {QStringLiteral("Impôt_Forfaitaire_12"), QStringLiteral("4449")},
        {QStringLiteral("Impôt_Forfaitaire_5"), QStringLiteral("4449")},
        {QStringLiteral("IRG"), QStringLiteral("4428")},
    };
    const auto found = accounts.constFind(name);
    if (found == accounts.constEnd()) return std::nullopt;
    return *found;
}

// Picks the taxes whose account changes on a purchase. A VAT name added to the table above must be
// added here too, or a purchase would post it to "4457", the account of the sales VAT.
bool isVat(const QString& name) {
    return name == QStringLiteral("TVA_19") || name == QStringLiteral("TVA_9");
}

AccountMoveLineModel debitLine(const QString& account, const Decimal& amount) {
    return AccountMoveLineModel({.account = account, .debit = amount, .credit = Decimal()});
}

AccountMoveLineModel creditLine(const QString& account, const Decimal& amount) {
    return AccountMoveLineModel({.account = account, .debit = Decimal(), .credit = amount});
}

AccountMoveLineModel swapped(const AccountMoveLineModel& line) {
    return AccountMoveLineModel(
        {.account = line.account(), .debit = line.creditIfAny(), .credit = line.debitIfAny()});
}

// The amounts of one order line once its share of the discount is taken off.
struct LineAmounts {
    Decimal gross;
    QList<std::pair<QString, Decimal>> taxes;  // per account, in first appearance
    Decimal taxTotal() const {
        Decimal total;
        for (const auto& tax : taxes) total += tax.second;
        return total;
    }
    // Taxes that share an account are summed: 19.00 and then 9.00 for "4457" leave one pair of
    // 28.00.
    void addTax(const QString& account, const Decimal& amount) {
        for (auto& tax : taxes) {
            if (tax.first == account) {
                tax.second += amount;
                return;
            }
        }
        taxes.append({account, amount});
    }
};

}  // namespace

std::pair<QString, JournalEnum> SaleAccountingMoves::paymentAccount(
    const std::optional<PaymentMode>& mode) {
    if (!mode) return {QStringLiteral("467"), JournalEnum::DIV};
    switch (*mode) {
        case PaymentMode::cash:
            return {QStringLiteral("53"), JournalEnum::ESP};
        case PaymentMode::check:
            return {QStringLiteral("511"), JournalEnum::BAQ};
        case PaymentMode::bank:
        case PaymentMode::virement:
        case PaymentMode::creditCard:
            return {QStringLiteral("512"), JournalEnum::BAQ};
        // Leaves the switch for the final return, so this mode and a missing one end on the same
        // account and journal.
        case PaymentMode::others:
            break;
    }
    return {QStringLiteral("467"), JournalEnum::DIV};
}

Decimal SaleAccountingMoves::amountDue(const OrderModel& order,
                                       const std::optional<PaymentMode>& mode) {
    return order.totalAmount() + StampDuty::forOrder(order, mode);
}

QList<Decimal> SaleAccountingMoves::discountShares(const OrderModel& order) {
    const QList<OrderLineModel> lines = order.orderLines().value_or(QList<OrderLineModel>());
    // One share per line, zero until filled, so the early return below still gives postInvoice a
    // value for each index it reads.
    QList<Decimal> shares(lines.size());
    Decimal total;
    for (const OrderLineModel& line : lines) total += line.totalAmount();
    const Decimal& discount = order.discount();
    // Nothing is spread without lines, without a positive discount or when the totals do not add
    // up to more than zero. This also keeps a zero divisor from the division and an empty list
    // from last().
    if (lines.isEmpty() || discount.sign() <= 0 || total.sign() <= 0) return shares;
    Decimal given;
    // Stops before the last line. With a discount of 10 over three lines of 100, the first two get
    // 10 * 100 / 300 = 3.33 each and the last gets 10 - 6.66 = 3.34; a single line takes the whole
    // discount.
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        shares[i] = (discount * lines[i].totalAmount()).divide(total, 10).round(2);
        given += shares[i];
    }
    shares.last() = discount - given;
    return shares;
}

QList<AccountMoveLineModel> SaleAccountingMoves::merge(const QList<AccountMoveLineModel>& lines) {
    QStringList accounts;
    QHash<QString, Decimal> debits;
    QHash<QString, Decimal> credits;
    for (const AccountMoveLineModel& line : lines) {
        // Looking in the debits is enough to spot a new account: the next statement creates its
        // debit total even when the line only has a credit.
        if (!debits.contains(line.account())) accounts.append(line.account());
        debits[line.account()] += line.debit();
        credits[line.account()] += line.credit();
    }
    QList<AccountMoveLineModel> merged;
    // Amounts of the same side add up here: a flat-rate purchase that debits "601" by 100.00 net
    // and 19.00 of VAT leaves one debit of 119.00.
    for (const QString& account : accounts)
        if (!debits.value(account).isZero())
            merged.append(debitLine(account, debits.value(account)));
    for (const QString& account : accounts)
        if (!credits.value(account).isZero())
            merged.append(creditLine(account, credits.value(account)));
    return merged;
}

QCoro::Task<bool> SaleAccountingMoves::underFlatRateRegime(SqlRunner& in) {
    const SqlRows rows =
        co_await in.select("SELECT \"Tax_regime\" FROM \"Company\" WHERE \"ID\" = 1");
    // A company without a row counts as not being under the flat-rate regime, so its taxes are
    // posted the normal way.
    co_return !rows.isEmpty() &&
        rows.first().value(QStringLiteral("Tax_regime")).toString() == enumName(TaxRegime::ifu);
}

QCoro::Task<qint64> SaleAccountingMoves::postInvoiceSell(OrderModel order, QString reference,
                                                         std::optional<QDateTime> date,
                                                         std::optional<PaymentMode> mode,
                                                         qint64 sourceId, QString sourceType,
                                                         InvoicePostingOptions options) {
    co_return co_await postInvoice(Side::Sell, std::move(order), std::move(reference), date, mode,
                                   sourceId, std::move(sourceType), std::move(options),
                                   _database.database());
}

QCoro::Task<qint64> SaleAccountingMoves::postInvoiceSell(OrderModel order, QString reference,
                                                         std::optional<QDateTime> date,
                                                         std::optional<PaymentMode> mode,
                                                         qint64 sourceId, QString sourceType,
                                                         InvoicePostingOptions options,
                                                         SqlRunner& in) {
    // The regime, the taxes and the entry all go through the caller's runner, so when that is a
    // transaction the posting is kept or undone with it.
    co_return co_await postInvoice(Side::Sell, std::move(order), std::move(reference), date, mode,
                                   sourceId, std::move(sourceType), std::move(options), in);
}

QCoro::Task<qint64> SaleAccountingMoves::postInvoiceBuy(OrderModel order, QString reference,
                                                        std::optional<QDateTime> date,
                                                        std::optional<PaymentMode> mode,
                                                        qint64 sourceId, QString sourceType,
                                                        InvoicePostingOptions options) {
    co_return co_await postInvoice(Side::Buy, std::move(order), std::move(reference), date, mode,
                                   sourceId, std::move(sourceType), std::move(options),
                                   _database.database());
}

QCoro::Task<qint64> SaleAccountingMoves::postInvoiceBuy(OrderModel order, QString reference,
                                                        std::optional<QDateTime> date,
                                                        std::optional<PaymentMode> mode,
                                                        qint64 sourceId, QString sourceType,
                                                        InvoicePostingOptions options,
                                                        SqlRunner& in) {
    co_return co_await postInvoice(Side::Buy, std::move(order), std::move(reference), date, mode,
                                   sourceId, std::move(sourceType), std::move(options), in);
}

// Each order line gives a balanced group: gross on one side, net and taxes on the other. For a
// sale of 100.00 before tax with 19.00 of TVA_19, total 119.00 and discount 11.90, the gross is
// 107.10, the ratio 0.9, the VAT 17.10 and the net 90.00: "411" is debited by 107.10, "700"
// credited by 90.00 and "4457" by 17.10.
QCoro::Task<qint64> SaleAccountingMoves::postInvoice(Side side, OrderModel order, QString reference,
                                                     std::optional<QDateTime> date,
                                                     std::optional<PaymentMode> mode,
                                                     qint64 sourceId, QString sourceType,
                                                     InvoicePostingOptions options, SqlRunner& in) {
    const bool flatRate = co_await underFlatRateRegime(in);
    const QList<OrderLineModel> orderLines = order.orderLines().value_or(QList<OrderLineModel>());
    const QList<Decimal> shares = discountShares(order);

    // Each tax is read once per posting; a missing or unreadable one stops the posting.
    QHash<qint64, std::shared_ptr<const TaxModel>> taxes;
    QList<AccountMoveLineModel> lines;
    for (qsizetype i = 0; i < orderLines.size(); ++i) {
        const OrderLineModel& line = orderLines[i];
        LineAmounts amounts{.gross = line.totalAmount() - shares[i], .taxes = {}};
        // The part of the line left after the discount, used to scale each tax. A line of zero
        // cannot be divided by, so its taxes stay unscaled.
        const Decimal ratio =
            line.totalAmount().isZero() ? Decimal(1) : amounts.gross.divide(line.totalAmount(), 10);
        for (const qint64 taxId : line.taxIds().value_or(QList<qint64>())) {
            // The read comes before the regime is looked at, so even a flat-rate sale needs its
            // taxes to be readable.
            if (!taxes.contains(taxId)) {
                TaxModel read = co_await _taxes.getTax(taxId, in);
                taxes.insert(taxId, std::make_shared<const TaxModel>(std::move(read)));
            }
            // value() returns a temporary copy of the shared pointer; the reference outlives it
            // because the hash keeps its own owner until the posting ends.
            const TaxModel& tax = *taxes.value(taxId);
            if (!tax.tax()) continue;
            // A sale under the flat-rate regime carries no tax at all.
            if (side == Side::Sell && flatRate) continue;
            const QString name = tax.name().value_or(QString());
            std::optional<QString> account = accountOfTaxName(name);
            // An unmapped or unnamed tax does not stop the posting. Its amount is not taken off
            // the gross, so it stays in the net and the entry still balances.
            if (!account) {
                Logger::warning(QStringLiteral("The tax %1 (id %2) of %3 maps to no account: it is "
                                               "not posted")
                                    .arg(name)
                                    .arg(tax.id())
                                    .arg(reference));
                continue;
            }
            // A purchase replaces the account found by name: "4456" normally, the purchases
            // account under the flat-rate regime, where the VAT adds to the cost.
            if (side == Side::Buy && isVat(name))
                account = flatRate ? kPurchases : QStringLiteral("4456");
            // The tax is computed on the undiscounted amount before tax and then scaled by the
            // ratio. Rounding is done per tax and per line; moving it after the merge could change
            // the totals by a cent.
            const Decimal posted = (tax.tax()->apply(line.totalHT()) * ratio).round(2);
            if (posted.isZero()) continue;
            amounts.addTax(*account, posted);
        }
        // Obtained by subtraction, not from the line's own total before tax: rounding differences
        // land here, and net plus taxes equals the gross to the cent.
        const Decimal net = amounts.gross - amounts.taxTotal();
        if (side == Side::Sell) {
            lines.append(debitLine(kReceivable, amounts.gross));
            lines.append(creditLine(kRevenue, net));
            for (const auto& [account, amount] : amounts.taxes)
                lines.append(creditLine(account, amount));
        } else {
            lines.append(creditLine(kPayable, amounts.gross));
            lines.append(debitLine(kPurchases, net));
            for (const auto& [account, amount] : amounts.taxes)
                lines.append(debitLine(account, amount));
        }
    }

    // A stamp given in the options wins even when it is zero; only an absent one is computed from
    // the order and the mode.
    const Decimal stamp = options.stamp ? *options.stamp : StampDuty::forOrder(order, mode);
    // The duty comes on top of the line amounts as its own balanced pair; the merge then adds its
    // receivable or payable part to that of the lines.
    if (!stamp.isZero()) {
        if (side == Side::Sell) {
            lines.append(debitLine(kReceivable, stamp));
            lines.append(creditLine(kStampCollected, stamp));
        } else {
            lines.append(debitLine(kStampPaid, stamp));
            lines.append(creditLine(kPayable, stamp));
        }
    }
    // Mirrored before the merge, so a credit note also lists its debits first: a reversed sale
    // debits revenue and taxes and credits the receivable.
    if (options.reverse)
        for (AccountMoveLineModel& line : lines) line = swapped(line);

    // The reference is moved only here because the warning in the loop still reads it. The journal
    // follows the side, reversed or not, and a missing date is passed on as a null QDateTime.
    AccountMoveModel move({.reference = std::move(reference),
                           .journal = side == Side::Sell ? JournalEnum::VTE : JournalEnum::ACH,
                           .createdAt = date.value_or(QDateTime()),
                           .lines = merge(lines),
                           .sourceType = std::move(sourceType),
                           .sourceId = sourceId});
    co_return co_await _accounting.addAccountMove(std::move(move), in);
}

QCoro::Task<qint64> SaleAccountingMoves::postTransfer(QString reference, Decimal amount,
                                                      std::optional<QDateTime> date,
                                                      JournalEnum journal, QString debit,
                                                      QString credit, qint64 sourceId,
                                                      QString sourceType, SqlRunner& in) {
    // The same amount on both lines makes the entry balance by construction. The lines do not go
    // through merge, so a zero amount keeps both of them here.
    AccountMoveModel move({.reference = std::move(reference),
                           .journal = journal,
                           .createdAt = date.value_or(QDateTime()),
                           .lines = {debitLine(debit, amount), creditLine(credit, amount)},
                           .sourceType = std::move(sourceType),
                           .sourceId = sourceId});
    co_return co_await _accounting.addAccountMove(std::move(move), in);
}

QCoro::Task<qint64> SaleAccountingMoves::postPaymentSell(QString reference, Decimal amount,
                                                         std::optional<QDateTime> date,
                                                         std::optional<PaymentMode> mode,
                                                         qint64 sourceId, QString sourceType) {
    co_return co_await postPaymentSell(std::move(reference), std::move(amount), date, mode,
                                       sourceId, std::move(sourceType), _database.database());
}

QCoro::Task<qint64> SaleAccountingMoves::postPaymentSell(QString reference, Decimal amount,
                                                         std::optional<QDateTime> date,
                                                         std::optional<PaymentMode> mode,
                                                         qint64 sourceId, QString sourceType,
                                                         SqlRunner& in) {
    // Money comes in: 500 in cash debits "53" and credits "411" in journal ESP, which lowers what
    // the customer owes.
    const auto [account, journal] = paymentAccount(mode);
    co_return co_await postTransfer(std::move(reference), std::move(amount), date, journal, account,
                                    kReceivable, sourceId, std::move(sourceType), in);
}

QCoro::Task<qint64> SaleAccountingMoves::postPaymentBuy(QString reference, Decimal amount,
                                                        std::optional<QDateTime> date,
                                                        std::optional<PaymentMode> mode,
                                                        qint64 sourceId, QString sourceType) {
    co_return co_await postPaymentBuy(std::move(reference), std::move(amount), date, mode, sourceId,
                                      std::move(sourceType), _database.database());
}

QCoro::Task<qint64> SaleAccountingMoves::postPaymentBuy(QString reference, Decimal amount,
                                                        std::optional<QDateTime> date,
                                                        std::optional<PaymentMode> mode,
                                                        qint64 sourceId, QString sourceType,
                                                        SqlRunner& in) {
    const auto [account, journal] = paymentAccount(mode);
    co_return co_await postTransfer(std::move(reference), std::move(amount), date, journal,
                                    kPayable, account, sourceId, std::move(sourceType), in);
}

QCoro::Task<qint64> SaleAccountingMoves::postRefund(OrderType orderType, QString reference,
                                                    Decimal amount, std::optional<QDateTime> date,
                                                    std::optional<PaymentMode> mode,
                                                    qint64 sourceId) {
    co_return co_await postRefund(orderType, std::move(reference), std::move(amount), date, mode,
                                  sourceId, _database.database());
}

QCoro::Task<qint64> SaleAccountingMoves::postRefund(OrderType orderType, QString reference,
                                                    Decimal amount, std::optional<QDateTime> date,
                                                    std::optional<PaymentMode> mode,
                                                    qint64 sourceId, SqlRunner& in) {
    const auto [account, journal] = paymentAccount(mode);
    const bool purchase = orderType == OrderType::buy;
    // The accounts stand opposite to those of the payments. A cash refund of 50 debits "411" and
    // credits "53" for a sale; for a purchase it debits "53" and credits "401". Any order type but
    // buy is treated as a sale.
    co_return co_await postTransfer(std::move(reference), std::move(amount), date, journal,
                                    purchase ? account : kReceivable, purchase ? kPayable : account,
                                    sourceId, kRefundSource, in);
}

}  // namespace kordavel
