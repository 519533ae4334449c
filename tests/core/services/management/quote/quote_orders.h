/*
 * Writes an order's header and lines with plain SQL in one transaction, and throws from the other
 * InvoiceService operations it overrides. Both addOrder overloads lead to store(): the one without
 * a runner passes the database's own, the other opens the transaction, and the new row's id
 * travels back to the caller. The reference to the database service is the one piece of state, so
 * whatever is stored can be read back only from that database.
 */
#pragma once

// Stores orders as the order service does, on the real database, for the quote tests; every
// other operation of the order service is outside what quotes reach.
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/management/document_values.h"
#include "core/services/management/invoice/invoice_service.h"

#include <stdexcept>

namespace kordavel::test {

class QuoteOrders : public InvoiceService {
  public:
    explicit QuoteOrders(DatabaseService& database) : _database(database) {}

    // Not a coroutine itself: it returns the other overload's task. The order is moved into that
    // overload's by-value parameter, which its coroutine frame keeps, so nothing in this call has
    // to outlive the return.
    QCoro::Task<qint64> addOrder(OrderModel order) override {
        return addOrder(std::move(order), _database.database());
    }
    QCoro::Task<qint64> addOrder(OrderModel order, SqlRunner& in) override {
        // The reference points at the parameter in this coroutine's frame, which stays suspended
        // at the co_await until the transaction ends. The lambda is a plain function returning
        // store()'s task, so store() holds on to the order itself and not to a capture of the
        // lambda.
        const OrderModel& o = order;
        co_return co_await in.transaction([&o](Transaction& tx) { return store(o, tx); });
    }

    // These overrides are not coroutines, so the exception leaves at the call, before there is a
    // task to await.
    QCoro::Task<void> updateOrder(OrderModel) override { unused(); }
    QCoro::Task<void> updateOrder(OrderModel, SqlRunner&) override { unused(); }
    QCoro::Task<std::optional<OrderModel>> getOrder(qint64) override { unused(); }
    QCoro::Task<std::optional<OrderModel>> getOrder(qint64, SqlRunner&) override { unused(); }
    QCoro::Task<std::optional<OrderLineModel>> getOrderLine(qint64) override { unused(); }
    QCoro::Task<void> confirmOrder(qint64) override { unused(); }
    QCoro::Task<void> confirmOrder(qint64, SqlRunner&) override { unused(); }
    QCoro::Task<void> blockOrder(qint64) override { unused(); }
    QCoro::Task<void> blockOrder(qint64, SqlRunner&) override { unused(); }
    QCoro::Task<bool> canDeleteOrder(qint64) override { unused(); }
    QCoro::Task<void> deleteOrder(qint64) override { unused(); }
    QCoro::Task<void> deleteOrder(qint64, SqlRunner&) override { unused(); }
    QCoro::Task<Pagination<OrderModel>> fetchOrders(QString, QString, int, int, QString,
                                                    QList<SortingProperty>, QString,
                                                    std::optional<OrderType>) override {
        unused();
    }
    QCoro::Task<qint64> addInvoice(InvoiceModel) override { unused(); }
    QCoro::Task<qint64> addInvoice(InvoiceModel, SqlRunner&) override { unused(); }
    QCoro::Task<std::optional<InvoiceModel>> getInvoice(qint64) override { unused(); }
    QCoro::Task<std::optional<InvoiceModel>> getInvoice(qint64, SqlRunner&) override { unused(); }
    QCoro::Task<std::optional<InvoiceModel>> getInvoiceByOrderId(qint64) override { unused(); }
    QCoro::Task<std::optional<InvoiceModel>> getInvoiceByOrderId(qint64, SqlRunner&) override {
        unused();
    }
    QCoro::Task<void> updateInvoiceStatus(qint64, InvoiceStatus) override { unused(); }
    QCoro::Task<void> updateInvoiceStatus(qint64, InvoiceStatus, SqlRunner&) override { unused(); }
    QCoro::Task<void> confirmInvoice(InvoiceModel) override { unused(); }
    QCoro::Task<void> confirmInvoice(InvoiceModel, SqlRunner&) override { unused(); }
    QCoro::Task<bool> canDeleteInvoice(qint64) override { unused(); }
    QCoro::Task<void> deleteInvoice(qint64) override { unused(); }
    QCoro::Task<void> deleteInvoice(qint64, SqlRunner&) override { unused(); }
    QCoro::Task<Pagination<InvoiceModel>> fetchInvoicesList(QString, int, int, QString, QString,
                                                            QList<SortingProperty>) override {
        unused();
    }

  private:
    // Being noreturn, it lets the overrides that promise a task end without a return statement.
    [[noreturn]] static void unused() { throw std::logic_error("not reached by quotes"); }

    // The header goes first because each line row needs its id. Everything runs on the caller's
    // transaction, so header and lines belong together, and a failing insert throws out through
    // the transaction's callback.
    static QCoro::Task<qint64> store(const OrderModel& o, Transaction& tx) {
        // Values are bound by position: fifteen columns, fifteen arguments, with the tax total
        // before the HT total. A column added or moved has to change in both lists. Amounts are
        // bound as text, enums by their names, and an order without a type is stored as sell.
        const qint64 id = co_await tx.insert(
            "INSERT INTO \"Order\" (\"Order_ref\", \"Partner_ID\", \"Order_date\", "
            "\"Invoice_address_ID\", \"Delivery_address_ID\", \"CurrencySymbol\", \"Discount\", "
            "\"Total_amount\", \"Total_tax\", \"Total_HT\", \"Payment_term\", \"Payment_mode\", "
            "\"Order_state\", \"OrderType\", \"No_stamp_duty\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, "
            "?, ?, ?, ?, ?, ?, ?)",
            o.orderRef(), o.partnerID(), o.orderDate(), o.invoiceAddressID(), o.deliveryAddressID(),
            o.currencySymbol(), o.discount().toString(), o.totalAmount().toString(),
            o.totalTax().toString(), o.totalHT().toString(), enumName(o.paymentTerm()),
            enumName(o.paymentMode()), enumName(o.orderState()),
            enumName(o.orderType().value_or(OrderType::sell)), o.noStampDuty());
        // An order without a line list is treated like one with an empty list: the header is
        // stored alone. Lines are inserted one at a time, in list order, again bound by position.
        for (const OrderLineModel& line : o.orderLines().value_or(QList<OrderLineModel>()))
            co_await tx.insert(
                "INSERT INTO \"Order_line\" (\"Order_ID\", \"Product_ID\", \"Description\", "
                "\"Quantity\", \"Discount\", \"Unit_price\", \"Tax_ids\", \"Total_amount\", "
                "\"Total_tax\", \"Total_HT\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                id, line.productId(), line.description(), line.quantity().toString(),
                line.discount().toString(), document_values::text(line.unitPrice()),
                document_values::text(line.taxIds()), line.totalAmount().toString(),
                line.totalTax().toString(), line.totalHT().toString());
        co_return id;
    }

    // Held by reference, not owned: the database service must outlive this object and the tasks it
    // hands out.
    DatabaseService& _database;
};

}  // namespace kordavel::test
