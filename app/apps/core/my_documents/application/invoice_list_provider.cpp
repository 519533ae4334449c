/*
 * Supplies a paged invoice table with its columns, page loader and row actions, and deletes or
 * cancels one invoice or all the ticked ones. The loader turns the list's query into a call on the
 * invoice service; the data change listener reloads the list, and a page change invalidates the
 * commission figures, whose change signal refreshes one column. Ticks go from the model into
 * _ticked, so the bulk methods also reach rows of other pages. planSelected counts beforehand what
 * deleteAndCancelSelected would do, by the same test.
 */
#include "apps/core/my_documents/application/invoice_list_provider.h"

#include "apps/core/my_documents/componenets/tamsira_fees_widgets.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/errors/error_text.h"
#include "core/errors/app_exception.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cancellation/cancellation_service.h"
#include "core/services/management/invoice/invoice_service.h"

#include <QPointer>

#include <exception>

namespace kordavel {

namespace {

using Column = ListColumn<InvoiceModel>;

bool isCreditNote(const InvoiceModel& i) {
    return i.kind() == InvoiceKind::creditNote;
}

// Drafts, canceled invoices and credit notes themselves cannot be credited.
bool creditable(const InvoiceModel& i) {
    return !isCreditNote(i) && (i.invoiceStatus() == InvoiceStatus::confirmed ||
                                i.invoiceStatus() == InvoiceStatus::partiallyPaid ||
                                i.invoiceStatus() == InvoiceStatus::paid);
}

// An invoice without a reference is named by its id: 42 gives "#42", and a missing id gives "#0".
QString referenceOf(const InvoiceModel& i) {
    return i.invoiceRef().isEmpty() ? QStringLiteral("#%1").arg(i.id().value_or(0))
                                    : i.invoiceRef();
}

// Runs while the holder's base class is still being constructed, so the holder pointer may be
// stored here but not used. The cell and action functions keep both raw pointers, which must stay
// valid as long as the columns are in use.
QList<Column> invoiceColumns(InvoiceListProvider* holder, TamsiraFeesProvider* fees) {
    Column ref;
    ref.definition = FieldDefinition{.field = QStringLiteral("invoiceRef"),
                                     .label = QStringLiteral("col.ref"),
                                     .flex = 2,
                                     .searchable = true,
                                     .sortable = true,
                                     .cardRole = CardRole::title};
    ref.value = [](const InvoiceModel& i, int role) -> QVariant {
        if (isCreditNote(i) && (role == Qt::DisplayRole || role == Qt::ToolTipRole))
            // The reference with its credit-note mark.
            return i.invoiceRef() + QStringLiteral("  ·  ") +
                   translate(QStringLiteral("doc.credit_note"));
        // Only the text and the colour differ for a credit note; the font role falls through to
        // documentCell, so its reference is bold like the others.
        if (isCreditNote(i) && role == Qt::ForegroundRole)
            return statusToneText(StatusTone::danger);
        return documentCell(role, i.invoiceRef(), true);
    };
    Column partner;
    partner.definition = FieldDefinition{.field = QStringLiteral("partnerName"),
                                         .label = QStringLiteral("col.partner"),
                                         .flex = 1,
                                         .searchable = true,
                                         .sortable = true,
                                         .cardRole = CardRole::subtitle};
    partner.value = [](const InvoiceModel& i, int role) {
        // Partner data may be absent; the null pointer then gives an empty cell.
        return documentCell(role, documentListPartner(i.partnerData().get()));
    };
    Column date;
    date.definition = FieldDefinition{.field = QStringLiteral("date"),
                                      .label = QStringLiteral("col.date"),
                                      .flex = 1,
                                      .sortable = true,
                                      .cardRole = CardRole::subtitle};
    date.value = [](const InvoiceModel& i, int role) {
        return documentCell(role, documentListDate(i.invoiceDate()));
    };
    Column status;
    status.definition = FieldDefinition{.field = QStringLiteral("invoiceStatus"),
                                        .label = QStringLiteral("col.state"),
                                        .flex = 1,
                                        .cardRole = CardRole::badge};
    status.value = [](const InvoiceModel& i, int role) {
        // A credit note shows its kind in place of its status, so even a paid one has the danger
        // tone here.
        if (isCreditNote(i))
            return documentCell(role, translate(QStringLiteral("doc.credit_note")), true,
                                StatusTone::danger);
        return documentCell(role, label(i.invoiceStatus()), true,
                            invoiceStatusTone(i.invoiceStatus()));
    };
    Column payment;
    payment.definition = FieldDefinition{.field = QStringLiteral("paymentMode"),
                                         .label = QStringLiteral("col.payment_mode"),
                                         .flex = 1,
                                         .searchable = true,
                                         .sortable = true,
                                         .cardRole = CardRole::subtitle};
    payment.value = [](const InvoiceModel& i, int role) {
        return documentCell(role, label(i.paymentMode()));
    };
    Column commission;
    commission.definition = FieldDefinition{.field = QStringLiteral("tamsiraCommission"),
                                            .label = QStringLiteral("col.commission"),
                                            .flex = 1,
                                            .cardRole = CardRole::hidden};
    commission.alignment = Qt::AlignTrailing | Qt::AlignVCenter;
    commission.value = [fees](const InvoiceModel& i, int role) -> QVariant {
        // Looked up at each call instead of being stored in the row, so new figures need only a
        // repaint of this column, not a reload of the page.
        const TamsiraCellText cell = tamsiraInvoiceFeesCell(fees->byInvoice(), i.id().value_or(0));
        if (role == Qt::DisplayRole) return cell.text;
        if (role == Qt::ToolTipRole) return cell.tooltip.isEmpty() ? QVariant() : cell.tooltip;
        if (role == Qt::ForegroundRole)
            return cell.known ? AppColors::primary() : AppColors::textMuted();
        // A known figure is bold in the primary colour; one that is not known keeps the plain font
        // and the muted colour.
        if (role == Qt::FontRole && cell.known) {
            QFont bold;
            bold.setBold(true);
            return bold;
        }
        return {};
    };
    Column action;
    action.definition = FieldDefinition{
        .field = QStringLiteral("action"), .label = QStringLiteral("col.action"), .flex = 1};
    // Makes the handler of one action. It only emits rowAction with the action's id and the row,
    // so the work is done by whoever is connected; the id must match the one in the action's
    // definition.
    auto emitting = [holder](const char* id) {
        const QString name = QString::fromLatin1(id);
        return [holder, name](const InvoiceModel& i) { emit holder->rowAction(name, i); };
    };
    // The third member decides how the action appears on a row: delete disappears on credit notes
    // and credit on whatever is not creditable, while open stays visible but disabled without an
    // order. Print gives no such function and so sets no condition of its own.
    action.actions = {
        {{QStringLiteral("delete"), QStringLiteral("doclist.delete_or_cancel"),
          QStringLiteral("edit-delete")},
         emitting("delete"),
         [](const InvoiceModel& i) { return RowActionState{.shown = !isCreditNote(i)}; }},
        {{QStringLiteral("credit"), QStringLiteral("credit.action"), QStringLiteral("edit-undo")},
         emitting("credit"),
         [](const InvoiceModel& i) { return RowActionState{.shown = creditable(i)}; }},
        {{QStringLiteral("open"), QStringLiteral("common.open"), QStringLiteral("document-edit")},
         emitting("open"),
         [](const InvoiceModel& i) { return RowActionState{.enabled = i.orderID().has_value()}; }},
        {{QStringLiteral("print"), QStringLiteral("common.print"),
          QStringLiteral("document-print")},
         emitting("print")},
    };
    return {ref, partner, date, status, payment, commission, action};
}

}  // namespace

// The page loader captures the invoice service and not the holder, so the service must outlive the
// loads. The model and _ticked must derive the same key from a row, here the id or 0, because
// mirrorSelection compares the keys of one with the rows of the other.
InvoiceListProvider::InvoiceListProvider(ScreenServices& services, TamsiraFeesProvider& fees,
                                         QObject* parent, std::chrono::milliseconds quiet)
    : PagedListHolder<InvoiceModel>(
          invoiceColumns(this, &fees), [](const InvoiceModel& i) { return i.id().value_or(0); },
          {.pageSize = 10, .pageSizeOptions = {10, 25, 50}, .multiselect = true},
          [&invoices =
               services.invoices](ListQuery query) -> QCoro::Task<Pagination<InvoiceModel>> {
              // Each filter reaches the service as a bound value.
              return invoices.fetchInvoicesList(
                  query.filter(QStringLiteral("invoiceRef")).value_or(QString()), query.pageIndex,
                  query.pageSize, query.filter(QStringLiteral("partnerName")).value_or(QString()),
                  query.filter(QStringLiteral("paymentMode")).value_or(QString()),
                  toSortingProperties(query.sort));
          },
          QStringLiteral("Loading invoices"), parent),
      _invoices(services.invoices),
      _cancellation(services.cancellation),
      _fees(fees),
      _ticked([](const InvoiceModel& i) { return i.id().value_or(0); }) {
    // Partners are watched along with the invoice tables because their names fill a column: a
    // renamed partner must reload this list too.
    _listener = new DataChangeListener(
        services.bus, services.database,
        {.keys = {"invoice", "invoice_line", "payment", "partner"},
         .tables = {"Invoice", "Invoice_line", "Payment", "Partner"}},
        [this] { reload(); }, this, quiet);
    _fees.watchByInvoice(this);
    // Another page holds other invoices, so the commission figures of the previous one no longer
    // serve.
    connect(&model(), &PagedTableModelBase::pageChanged, this, [this] { _fees.invalidate(); });
    connect(&_fees, &TamsiraFeesProvider::byInvoiceChanged, this, [this] {
        const int column = model().columnOf(QStringLiteral("tamsiraCommission"));
        // An empty page has no last row: rowCount() - 1 would be -1 and the index invalid. With
        // ten rows the signal covers rows 0 to 9 of the commission column alone.
        if (model().rowCount() > 0)
            emit model().dataChanged(model().index(0, column),
                                     model().index(model().rowCount() - 1, column));
    });
    connect(&model(), &PagedTableModelBase::selectionChanged, this,
            &InvoiceListProvider::mirrorSelection);
}

void InvoiceListProvider::mirrorSelection() {
    // The model has items only for the page it holds, so a row must be taken over while its page
    // is loaded. Rows taken earlier stay while their key is ticked: ticking 3 on one page and 12
    // on the next leaves both.
    _ticked.follow(model().selectedKeys(), model().items());
}

QCoro::Task<bool> InvoiceListProvider::canDeleteInvoice(qint64 invoiceId) {
    co_return co_await _invoices.canDeleteInvoice(invoiceId);
}

QCoro::Task<void> InvoiceListProvider::cancelInvoice(qint64 invoiceId) {
    // The holder may be destroyed while the service works, so the guard is checked before reload()
    // touches it. If the service throws, the exception goes to the caller and the reload is
    // skipped.
    QPointer<InvoiceListProvider> self(this);
    co_await _cancellation.cancelInvoice(invoiceId);
    if (self) reload();
}

QCoro::Task<void> InvoiceListProvider::deleteInvoice(qint64 invoiceId) {
    QPointer<InvoiceListProvider> self(this);
    co_await _invoices.deleteInvoice(invoiceId);
    if (self) reload();
}

QCoro::Task<InvoiceBulkPlan> InvoiceListProvider::planSelected() {
    InvoiceBulkPlan plan;
    // The service reference and a copy of the rows are taken before the first wait: the loop then
    // reads no member, and neither a changed selection nor a destroyed holder disturbs it.
    InvoiceService& invoices = _invoices;
    const QList<InvoiceModel> selected = _ticked.rows();
    for (const InvoiceModel& i : selected) {
        if (isCreditNote(i)) {
            ++plan.kept;
            continue;
        }
        const bool draft = co_await invoices.canDeleteInvoice(i.id().value_or(0));
        // The condition picks the counter and the increment applies to it: one credit note, two
        // deletable invoices and three others raise kept by 1, deleted by 2 and cancelled by 3.
        ++(draft ? plan.deleted : plan.cancelled);
    }
    co_return plan;
}

// Works through the rows one at a time, in the order they were ticked, and stops at the first
// failure. Nothing here undoes the invoices already handled, which is why the exception names
// them.
QCoro::Task<void> InvoiceListProvider::deleteAndCancelSelected() {
    QPointer<InvoiceListProvider> self(this);
    InvoiceService& invoices = _invoices;
    CancellationService& cancellation = _cancellation;
    const QList<InvoiceModel> selected = _ticked.rows();
    QStringList done;
    std::exception_ptr failure;
    for (const InvoiceModel& i : selected) {
        if (isCreditNote(i)) continue;
        const qint64 id = i.id().value_or(0);
        try {
            // Asked afresh for each invoice, so the outcome can differ from the plan if the
            // invoice changed in between.
            const bool draft = co_await invoices.canDeleteInvoice(id);
            if (draft)
                co_await invoices.deleteInvoice(id);
            else
                co_await cancellation.cancelInvoice(id);
        } catch (...) {
            // Kept instead of rethrown, so that the message built after the loop can list what was
            // done.
            failure = std::current_exception();
        }
        // Leaves before the reference is added, so the failing invoice is not reported as done.
        if (failure) break;
        done << referenceOf(i);
    }
    if (failure) {
        // If the third of F1, F2 and F3 fails, done reads "F1, F2"; if the first fails, the
        // translated text for none is used. The throw leaves before the clearing below, so this
        // path removes no ticks.
        const QString why = errorText(failure, QStringLiteral("Deleting or cancelling invoices"));
        throw AppException(QStringLiteral("doclist.bulk_stopped"),
                           {{QStringLiteral("error"), why},
                            {QStringLiteral("done"),
                             done.isEmpty() ? translate(QStringLiteral("doclist.bulk_none_done"))
                                            : done.join(QStringLiteral(", "))}},
                           QStringLiteral("The bulk action stopped: ") + why);
    }
    // Up to here only locals were used; what follows needs the holder, and if it is gone the work
    // is still complete.
    if (!self) co_return;
    reload();
    // Emptied directly, without relying on the model to report its cleared selection. Should that
    // report come, follow() receives no keys and leaves the rows empty as well.
    _ticked.clear();
    model().clearSelection();
}

}  // namespace kordavel
