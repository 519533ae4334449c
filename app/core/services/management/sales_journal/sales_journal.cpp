/*
 * Builds the list of sales from the order, invoice, ticket and line tables, with nothing stored in
 * between. readJournal copies the rows of five statements into plain structs inside one unit of
 * work, and journalEntries then joins them in memory through hashes keyed by id. Tickets are
 * placed first, because that decides whether a sale appears as a ticket or as an order; the orders
 * left over follow. load ties the steps together: it reads, asks for delivery progress if wanted,
 * builds the entries, then filters and sorts them.
 */
#include "core/services/management/sales_journal/sales_journal.h"

#include "core/services/database/connection/sql_session.h"
#include "core/services/database/database.h"
#include "core/services/database/db_definition/app_database.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace kordavel {

namespace {

// Instants as epoch milliseconds, computed by SQLite from either stored form (NULL for none or
// an unreadable text), so that bounds and sorting compare instants.
#define JOURNAL_MS(column) \
    "CAST(round((julianday(" column ") - 2440587.5) * 86400000.0) AS INTEGER)"

// readJournal takes these columns by position, so the select list and its indices must change
// together. The left join keeps orders without a customer. Purchases are left out here, so a
// ticket pointing at one finds no order later.
const QString kJournalOrders = QStringLiteral(
    "SELECT o.\"ID\", o.\"Order_ref\", o.\"Partner_ID\", " JOURNAL_MS("o.\"Order_date\"") ", "
    "o.\"Total_amount\", o.\"Payment_mode\", o.\"Order_state\", p.\"ID\", p.\"CompanyName\", "
    "p.\"FirstName\", p.\"LastName\" FROM \"Order\" o LEFT OUTER JOIN \"Partner\" p ON p.\"ID\" "
    "= o.\"Partner_ID\" WHERE o.\"OrderType\" = 'sell' ORDER BY o.\"ID\"");
// Not limited to sales: invoices of other orders are read too, but no journal order ever looks
// them up.
const QString kJournalInvoices = QStringLiteral(
    "SELECT \"ID\", \"Order_ID\", \"Invoice_ref\", \"Kind\", \"Invoice_state\", \"Discount\" FROM "
    "\"Invoice\" WHERE \"Order_ID\" IS NOT NULL ORDER BY \"ID\"");
// One row per line of a credit note; the sum per note is made in readJournal with Decimal, not in
// SQL, as the amounts are read as text.
const QString kJournalCreditLines = QStringLiteral(
    "SELECT l.\"invoice_ID\", l.\"Total_amount\" FROM \"Invoice_line\" l JOIN \"Invoice\" i ON "
    "i.\"ID\" = l.\"invoice_ID\" WHERE i.\"Kind\" = 'creditNote' AND i.\"Order_ID\" IS NOT NULL");
const QString
    kJournalTickets = QStringLiteral("SELECT \"ID\", \"Ticket_ref\", \"Order_ID\", " JOURNAL_MS(
        "\"Ticket_date\"") ", "
                           "\"Payment_mode\", \"Ticket_state\" FROM \"Ticket\" ORDER BY \"ID\"");
const QString kJournalTicketLines = QStringLiteral(
    "SELECT \"ticket_ID\", \"Total_amount\" FROM \"Ticket_line\" WHERE \"ticket_ID\" IS NOT NULL");

#undef JOURNAL_MS

struct JournalOrder {
    // The key by which invoices, tickets and delivery progress find their order.
    qint64 id = 0;
    std::optional<QString> ref;
    std::optional<qint64> partnerId;
    std::optional<qint64> dateMs;
    Decimal total;
    std::optional<PaymentMode> mode;
    std::optional<OrderStatus> state;
    // Set only when the order has a partner id; an id whose partner row is gone gives an empty
    // name, not none.
    std::optional<QString> partnerName;
};

struct JournalInvoice {
    qint64 id = 0;
    qint64 orderId = 0;
    QString ref;
    bool creditNote = false;
    QString state;
    // Taken off the sum of the lines when the document is a credit note; not used for ordinary
    // invoices.
    Decimal discount;
};

struct JournalTicket {
    qint64 id = 0;
    std::optional<QString> ref;
    std::optional<qint64> orderId;
    std::optional<qint64> dateMs;
    std::optional<PaymentMode> mode;
    bool cancelled = false;
};

// journalEntries keeps pointers into these lists, so they must neither change nor go away while it
// runs.
struct JournalRows {
    QList<JournalOrder> orders;
    QList<JournalInvoice> invoices;
    QHash<qint64, Decimal> creditNoteLines;  // per credit note
    QList<JournalTicket> tickets;
    QHash<qint64, Decimal> ticketLines;  // per ticket that has lines
};

// Keeps NULL apart from an empty text; callers that treat both alike test for it themselves.
std::optional<QString> journalText(const SqlStatement& st, int column) {
    if (st.isNull(column)) return std::nullopt;
    return st.text(column);
}

std::optional<qint64> journalInt(const SqlStatement& st, int column) {
    if (st.isNull(column)) return std::nullopt;
    return st.int64(column);
}

// A stored amount; NULL, empty or unreadable text counts 0.
Decimal journalAmount(const SqlStatement& st, int column) {
    if (st.isNull(column)) return Decimal();
    return Decimal::tryParse(st.text(column)).value_or(Decimal());
}

template <typename E>
std::optional<E> journalEnum(const SqlStatement& st, int column) {
    if (st.isNull(column)) return std::nullopt;
    return enumFromName<E>(st.text(column));
}

// Runs the statements in the order that statements() gives. The result holds only plain values, so
// it can be used after the session is done.
JournalRows readJournal(SqlSession& session) {
    JournalRows rows;
    SqlStatement orders = session.prepare(kJournalOrders);
    while (orders.step()) {
        JournalOrder order;
        order.id = orders.int64(0);
        order.ref = journalText(orders, 1);
        order.partnerId = journalInt(orders, 2);
        order.dateMs = journalInt(orders, 3);
        order.total = journalAmount(orders, 4);
        order.mode = journalEnum<PaymentMode>(orders, 5);
        order.state = journalEnum<OrderStatus>(orders, 6);
        if (order.partnerId)
            order.partnerName = SalesJournal::customerName(
                journalText(orders, 8), journalText(orders, 9), journalText(orders, 10));
        rows.orders.append(std::move(order));
    }
    SqlStatement invoices = session.prepare(kJournalInvoices);
    while (invoices.step()) {
        JournalInvoice invoice;
        invoice.id = invoices.int64(0);
        invoice.orderId = invoices.int64(1);
        const std::optional<QString> ref = journalText(invoices, 2);
        // The fallback is settled here, so the invoice's reference is never empty: without one,
        // invoice 17 is listed as "#17".
        invoice.ref =
            ref && !ref->isEmpty() ? *ref : QLatin1Char('#') + QString::number(invoice.id);
        invoice.creditNote = invoices.text(3) == QLatin1String("creditNote");
        invoice.state = invoices.text(4);
        invoice.discount = journalAmount(invoices, 5);
        rows.invoices.append(std::move(invoice));
    }
    SqlStatement creditLines = session.prepare(kJournalCreditLines);
    // The hash starts a note at 0 on its first line. A note without lines gets no key and later
    // reads as 0.
    while (creditLines.step())
        rows.creditNoteLines[creditLines.int64(0)] += journalAmount(creditLines, 1);
    SqlStatement tickets = session.prepare(kJournalTickets);
    while (tickets.step()) {
        JournalTicket ticket;
        ticket.id = tickets.int64(0);
        ticket.ref = journalText(tickets, 1);
        ticket.orderId = journalInt(tickets, 2);
        ticket.dateMs = journalInt(tickets, 3);
        ticket.mode = journalEnum<PaymentMode>(tickets, 4);
        ticket.cancelled = tickets.text(5) == QLatin1String("canceled");
        rows.tickets.append(std::move(ticket));
    }
    SqlStatement ticketLines = session.prepare(kJournalTicketLines);
    // Here a missing key has a meaning of its own: a ticket whose lines add up to 0 has a key, one
    // without lines has none, and journalEntries prices the two differently.
    while (ticketLines.step())
        rows.ticketLines[ticketLines.int64(0)] += journalAmount(ticketLines, 1);
    return rows;
}

// Same "#id" fallback as for invoices, for orders and tickets, whose reference stays optional in
// the rows.
QString referenceOr(const std::optional<QString>& ref, qint64 id) {
    if (ref && !ref->isEmpty()) return *ref;
    return QLatin1Char('#') + QString::number(id);
}

// The result is in UTC; callers that need a calendar day must convert it to local time first.
std::optional<QDateTime> instantOf(std::optional<qint64> ms) {
    if (!ms) return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*ms, Qt::UTC);
}

// What the invoices table holds for one order, split by journalEntries. The pointers lead into
// JournalRows::invoices.
struct OrderDocuments {
    QList<const JournalInvoice*> invoices;  // not cancelled, not credit notes
    QStringList creditRefs;
    Decimal credited;
};

// The later rule wins over the earlier one, except that a cancelled order ends the matter at once.
// An order with one paid and one unpaid invoice is invoicedPartiallyPaid; add a credit note and it
// becomes partiallyCredited.
SaleStatus orderStatus(const JournalOrder& order, const OrderDocuments& documents) {
    if (order.state == OrderStatus::canceled) return SaleStatus::cancelled;
    SaleStatus status = SaleStatus::order;
    // The test for an empty list is needed: allPaid starts true, so an order without invoices
    // would otherwise count as fully paid.
    if (!documents.invoices.isEmpty()) {
        bool allPaid = true;
        bool anyPaid = false;
        for (const JournalInvoice* invoice : documents.invoices) {
            const bool paid = invoice->state == QLatin1String("paid");
            allPaid = allPaid && paid;
            // A partly paid invoice sets anyPaid but has already cleared allPaid, so a single such
            // invoice gives invoicedPartiallyPaid.
            anyPaid = anyPaid || paid || invoice->state == QLatin1String("partiallyPaid");
        }
        status = allPaid   ? SaleStatus::invoicedPaid
                 : anyPaid ? SaleStatus::invoicedPartiallyPaid
                           : SaleStatus::invoiced;
    }
    if (!documents.creditRefs.isEmpty()) status = SaleStatus::partiallyCredited;
    return status;
}

// Lower case throughout, to match the lowered needle in load. The spaces keep the end of one field
// and the start of the next from forming a false match.
QString searchTextOf(const SaleEntry& entry) {
    return (entry.reference + QLatin1Char(' ') + entry.ticketRef.value_or(QString()) +
            QLatin1Char(' ') + entry.refs.join(QLatin1Char(' ')) + QLatin1Char(' ') +
            entry.partnerName.value_or(QString()))
        .toLower();
}

// Two passes that must stay in this order: the ticket pass fills `attached` and `yielded`, and the
// order pass reads both. Tickets come first in the result, then orders, each by id.
QList<SaleEntry> journalEntries(const JournalRows& rows,
                                const QHash<qint64, OrderProgress>& progress) {
    QHash<qint64, const JournalOrder*> orders;
    orders.reserve(rows.orders.size());
    for (const JournalOrder& order : rows.orders) orders.insert(order.id, &order);

    QHash<qint64, OrderDocuments> documents;
    for (const JournalInvoice& invoice : rows.invoices) {
        if (invoice.creditNote) {
            OrderDocuments& own = documents[invoice.orderId];
            own.creditRefs.append(invoice.ref);
            // The credited amount is the note's lines less its discount: lines of 30 and 20 with a
            // discount of 5 add 45. Several notes of one order add up.
            own.credited += rows.creditNoteLines.value(invoice.id) - invoice.discount;
        } else if (invoice.state != QLatin1String("canceled")) {
            documents[invoice.orderId].invoices.append(&invoice);
        }
    }
    // Stands in for orders without documents, so that the lookup can return a reference without
    // inserting into the hash. It has to outlive the references handed out below.
    const OrderDocuments none;
    const auto documentsOf = [&](qint64 orderId) -> const OrderDocuments& {
        const auto found = documents.constFind(orderId);
        return found == documents.constEnd() ? none : *found;
    };

    QList<SaleEntry> entries;
    entries.reserve(rows.orders.size() + rows.tickets.size());
    QHash<qint64, const JournalTicket*> attached;
    QSet<qint64> yielded;
    for (const JournalTicket& ticket : rows.tickets) {
        // Null when the ticket names no order, or one that was not read as a sale; the ticket is
        // then listed on its own.
        const JournalOrder* order = ticket.orderId ? orders.value(*ticket.orderId) : nullptr;
        const OrderDocuments& own = order ? documentsOf(order->id) : none;
        // A customer or an invoice that is not cancelled makes the order the sale, and the ticket
        // is only noted on it. An order whose invoices are all cancelled and that has no customer
        // leaves the sale to the ticket.
        if (order && (order->partnerId || !own.invoices.isEmpty())) {
            attached.insert(order->id, &ticket);
            continue;
        }
        // The order pass skips these; otherwise the same sale would be listed, and summed, twice.
        if (order) yielded.insert(order->id);
        SaleEntry entry;
        entry.kind = SaleKind::ticket;
        entry.orderId = order ? std::optional<qint64>(order->id) : std::nullopt;
        entry.ticketId = ticket.id;
        // The ticket's own date comes first, then the order's; with neither, the entry is undated
        // and fails any date bound.
        entry.date =
            instantOf(ticket.dateMs ? ticket.dateMs : (order ? order->dateMs : std::nullopt));
        entry.reference = referenceOr(ticket.ref, ticket.id);
        entry.refs = own.creditRefs;
        entry.paymentMode = ticket.mode;
        const auto lines = rows.ticketLines.constFind(ticket.id);
        // The ticket's lines decide the amount, even when they add up to 0. Without lines the
        // order's total is used, and without an order 0.
        const Decimal sold = lines != rows.ticketLines.constEnd() ? *lines
                             : order                              ? order->total
                                                                  : Decimal();
        // A ticket without an order has nothing credited. Lines of 80 with 30 credited on the
        // order give 50.
        entry.amount = sold - own.credited;
        entry.status = ticket.cancelled            ? SaleStatus::cancelled
                       : !own.creditRefs.isEmpty() ? SaleStatus::partiallyCredited
                                                   : SaleStatus::cashed;
        entry.cancelled = ticket.cancelled;
        entries.append(std::move(entry));
    }

    for (const JournalOrder& order : rows.orders) {
        if (yielded.contains(order.id)) continue;
        const OrderDocuments& own = documentsOf(order.id);
        SaleEntry entry;
        entry.kind = SaleKind::order;
        entry.orderId = order.id;
        // A plain lookup gives null for an order without a ticket, so the order then keeps both
        // ticket fields empty.
        if (const JournalTicket* ticket = attached.value(order.id)) {
            entry.ticketId = ticket->id;
            entry.ticketRef = ticket->ref;
        }
        entry.date = instantOf(order.dateMs);
        entry.reference = referenceOr(order.ref, order.id);
        for (const JournalInvoice* invoice : own.invoices) entry.refs.append(invoice->ref);
        entry.refs += own.creditRefs;
        entry.partnerName = order.partnerName;
        entry.partnerId = order.partnerId;
        entry.paymentMode = order.mode;
        // A cancelled order keeps its amount here; it stays out of totals because load drops
        // cancelled entries by default.
        entry.amount = order.total - own.credited;
        entry.status = orderStatus(order, own);
        entry.orderState = order.state;
        // The hash is empty when no progress was asked for, which leaves the field unset rather
        // than at some zero progress.
        const auto found = progress.constFind(order.id);
        if (found != progress.constEnd()) entry.progress = *found;
        entry.cancelled = order.state == OrderStatus::canceled;
        entries.append(std::move(entry));
    }
    return entries;
}

}  // namespace

// Keep this in step with readJournal, which prepares the same constants itself instead of going
// through this list.
QStringList SalesJournal::statements() {
    return {kJournalOrders, kJournalInvoices, kJournalCreditLines, kJournalTickets,
            kJournalTicketLines};
}

QString SalesJournal::customerName(const std::optional<QString>& companyName,
                                   const std::optional<QString>& firstName,
                                   const std::optional<QString>& lastName) {
    // An empty company name counts as none, so a private customer is listed by first and last
    // name.
    if (companyName && !companyName->isEmpty()) return *companyName;
    // Trimming takes off the joining space when one of the two names is missing, and leaves an
    // empty text when both are.
    return (firstName.value_or(QString()) + QLatin1Char(' ') + lastName.value_or(QString()))
        .trimmed();
}

QCoro::Task<QList<SaleEntry>> SalesJournal::load(AppDatabase& db, std::optional<QDateTime> from,
                                                 std::optional<QDateTime> to) {
    // Default options leave out cancelled sales, take both kinds, and set no search and no
    // progress.
    co_return co_await load(db, std::move(from), std::move(to), Options());
}

QCoro::Task<QList<SaleEntry>> SalesJournal::load(AppDatabase& db, std::optional<QDateTime> from,
                                                 std::optional<QDateTime> to, Options options) {
    // The whole journal is read whatever the bounds: an entry's date, kind and amount are known
    // only once tickets and orders are joined, for a ticket may take its order's date.
    const JournalRows rows = co_await db.unitOfWork(readJournal);
    QHash<qint64, OrderProgress> progress;
    // Asked for all orders read, before filtering, including those that end up as ticket entries,
    // which carry no progress.
    if (options.progress && !rows.orders.isEmpty()) {
        QList<qint64> ids;
        ids.reserve(rows.orders.size());
        for (const JournalOrder& order : rows.orders) ids.append(order.id);
        progress = co_await options.progress->of(std::move(ids));
    }
    QList<SaleEntry> entries = journalEntries(rows, progress);

    const std::optional<qint64> fromMs =
        from ? std::optional<qint64>(from->toMSecsSinceEpoch()) : std::nullopt;
    const std::optional<qint64> toMs =
        to ? std::optional<qint64>(to->toMSecsSinceEpoch()) : std::nullopt;
    // A search of blanks only becomes empty here and so filters nothing.
    const QString needle = options.search.value_or(QString()).trimmed().toLower();
    const auto keep = [&](const SaleEntry& entry) {
        if (entry.cancelled && !options.includeCancelled) return false;
        if (options.kind && entry.kind != *options.kind) return false;
        if (fromMs && (!entry.date || entry.date->toMSecsSinceEpoch() < *fromMs)) return false;
        // The upper bound is exclusive, so a sale at the very instant where two periods meet
        // belongs to the later one only.
        if (toMs && (!entry.date || entry.date->toMSecsSinceEpoch() >= *toMs)) return false;
        if (!needle.isEmpty() && !searchTextOf(entry).contains(needle)) return false;
        return true;
    };
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const SaleEntry& entry) { return !keep(entry); }),
                  entries.end());
    // A dated entry goes before an undated one, and two undated ones compare equal, as the sort
    // requires of its ordering. Being stable, it leaves entries of the same instant as
    // journalEntries built them, tickets before orders.
    std::stable_sort(entries.begin(), entries.end(), [](const SaleEntry& a, const SaleEntry& b) {
        if (!a.date || !b.date) return a.date.has_value() && !b.date.has_value();
        return a.date->toMSecsSinceEpoch() > b.date->toMSecsSinceEpoch();
    });
    co_return entries;
}

QCoro::Task<QList<TicketLineData>> SalesJournal::ticketLines(AppDatabase& db, qint64 ticketId) {
    // The order by id is stated because SQLite promises no row order without it.
    co_return co_await db.selectFrom(db.ticketLine(),
                                     QStringLiteral("WHERE \"ticket_ID\" = ? ORDER BY \"ID\""),
                                     SqlRunner::makeArgs(ticketId));
}

}  // namespace kordavel
