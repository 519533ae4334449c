#pragma once

#include "core/models/business/account_move_model.h"
#include "core/models/business/order_model.h"
#include "core/models/enums/enums.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace kordavel {

class AccountingService;
class DatabaseService;
class SqlRunner;
class TaxService;

// How an invoice entry is built: `reverse` mirrors it (a credit note); `stamp`, when given, is
// the stamp duty posted instead of the order's own (zero: none).
struct InvoicePostingOptions {
    bool reverse = false;
    std::optional<Decimal> stamp{};
};

// The posting rules: each sale, purchase, payment and refund becomes one balanced entry of the
// journal, stored once per source. Every posting gives the entry's id and has a form that joins
// the caller's transaction (the invoice confirmation posts inside its own). Keeps no state.
class SaleAccountingMoves {
  public:
    SaleAccountingMoves(AccountingService& accounting, TaxService& taxes, DatabaseService& database)
        : _accounting(accounting), _taxes(taxes), _database(database) {}

    // Journal "VTE": receivable "411" against revenue "700", the tax accounts and the stamp duty
    // "44575". Under the flat-rate regime no tax is posted.
    QCoro::Task<qint64> postInvoiceSell(OrderModel order, QString reference,
                                        std::optional<QDateTime> date,
                                        std::optional<PaymentMode> mode, qint64 sourceId,
                                        QString sourceType, InvoicePostingOptions options = {});
    QCoro::Task<qint64> postInvoiceSell(OrderModel order, QString reference,
                                        std::optional<QDateTime> date,
                                        std::optional<PaymentMode> mode, qint64 sourceId,
                                        QString sourceType, InvoicePostingOptions options,
                                        SqlRunner& in);
    // Journal "ACH": payable "401" against purchases "601", the deductible taxes and the stamp
    // duty "645". Under the flat-rate regime the VAT is part of the purchase.
    QCoro::Task<qint64> postInvoiceBuy(OrderModel order, QString reference,
                                       std::optional<QDateTime> date,
                                       std::optional<PaymentMode> mode, qint64 sourceId,
                                       QString sourceType, InvoicePostingOptions options = {});
    QCoro::Task<qint64> postInvoiceBuy(OrderModel order, QString reference,
                                       std::optional<QDateTime> date,
                                       std::optional<PaymentMode> mode, qint64 sourceId,
                                       QString sourceType, InvoicePostingOptions options,
                                       SqlRunner& in);

    // A customer's payment: the mode's account against "411", in the mode's journal.
    QCoro::Task<qint64> postPaymentSell(QString reference, Decimal amount,
                                        std::optional<QDateTime> date,
                                        std::optional<PaymentMode> mode, qint64 sourceId,
                                        QString sourceType);
    QCoro::Task<qint64> postPaymentSell(QString reference, Decimal amount,
                                        std::optional<QDateTime> date,
                                        std::optional<PaymentMode> mode, qint64 sourceId,
                                        QString sourceType, SqlRunner& in);
    // A payment to a supplier: "401" against the mode's account.
    QCoro::Task<qint64> postPaymentBuy(QString reference, Decimal amount,
                                       std::optional<QDateTime> date,
                                       std::optional<PaymentMode> mode, qint64 sourceId,
                                       QString sourceType);
    QCoro::Task<qint64> postPaymentBuy(QString reference, Decimal amount,
                                       std::optional<QDateTime> date,
                                       std::optional<PaymentMode> mode, qint64 sourceId,
                                       QString sourceType, SqlRunner& in);
    // The refund of a credit note, source "CREDIT_NOTE_REFUND".
    QCoro::Task<qint64> postRefund(OrderType orderType, QString reference, Decimal amount,
                                   std::optional<QDateTime> date, std::optional<PaymentMode> mode,
                                   qint64 sourceId);
    QCoro::Task<qint64> postRefund(OrderType orderType, QString reference, Decimal amount,
                                   std::optional<QDateTime> date, std::optional<PaymentMode> mode,
                                   qint64 sourceId, SqlRunner& in);

    // The account and journal of a payment mode ("467" and "DIV" for none).
    static std::pair<QString, JournalEnum> paymentAccount(const std::optional<PaymentMode>& mode);
    // The order's total and its stamp duty for that mode.
    static Decimal amountDue(const OrderModel& order, const std::optional<PaymentMode>& mode);

    // The order's discount spread over its lines in proportion to their totals; the last line
    // takes the rest, so the shares add up to the discount exactly.
    static QList<Decimal> discountShares(const OrderModel& order);
    // One debit line per account, then one credit line per account, in the order the accounts
    // first appear; zero totals give no line, and debits and credits are never netted.
    static QList<AccountMoveLineModel> merge(const QList<AccountMoveLineModel>& lines);

  private:
    enum class Side { Sell, Buy };
    QCoro::Task<qint64> postInvoice(Side side, OrderModel order, QString reference,
                                    std::optional<QDateTime> date, std::optional<PaymentMode> mode,
                                    qint64 sourceId, QString sourceType,
                                    InvoicePostingOptions options, SqlRunner& in);
    QCoro::Task<qint64> postTransfer(QString reference, Decimal amount,
                                     std::optional<QDateTime> date, JournalEnum journal,
                                     QString debit, QString credit, qint64 sourceId,
                                     QString sourceType, SqlRunner& in);
    QCoro::Task<bool> underFlatRateRegime(SqlRunner& in);

    AccountingService& _accounting;
    TaxService& _taxes;
    DatabaseService& _database;
};

}  // namespace kordavel
