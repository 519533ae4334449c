/*
 * Shows payments as a paged list that adapts to the screen width. The column definitions turn a
 * PaymentListEntry into text, font and colour for each cell. The holder joins those columns to the
 * payment service and asks it for a page whenever the list sends a query. The page draws the
 * holder's list in one of three layouts and keeps no rows itself, so a change of layout leaves the
 * loaded rows in the holder. The holder and the service are held by reference and must outlive
 * what uses them.
 */
#include "apps/core/financials/presentation/payment_list_page.h"

#include "apps/core/financials/components/fin_format.h"
#include "apps/core/financials/components/report_frame.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/design_system/design_system.h"
#include "core/components/list/list_page.h"
#include "core/components/screen/status_bar.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Picks the tone for the state text. The switch has no default, so a compiler with switch warnings
// on points here when a state is added; until it gets a case, a new state falls through to
// neutral, as a draft does.
StatusTone paymentTone(PaymentState state) {
    switch (state) {
        case PaymentState::confirmed:
            return StatusTone::success;
        case PaymentState::canceled:
            return StatusTone::danger;
        case PaymentState::draft:
            break;
    }
    return StatusTone::neutral;
}

// Builds the columns in table order. The cardRole of each says where the same value goes when the
// row is drawn as a card. Partner, amount and state are made first because their value functions
// are wrapped before they join the list.
QList<ListColumn<PaymentListEntry>> paymentColumns() {
    using Column = ListColumn<PaymentListEntry>;
    Column partner = Column::text(FieldDefinition{.field = QStringLiteral("partner"),
                                                  .label = QStringLiteral("col.partner"),
                                                  .flex = 2,
                                                  .cardRole = CardRole::title},
                                  [](const PaymentListEntry& e) {
                                      // An absent name and one of nothing but spaces both show as
                                      // a dash; a real name is shown untrimmed.
                                      return e.partnerName && !e.partnerName->trimmed().isEmpty()
                                                 ? *e.partnerName
                                                 : QStringLiteral("—");
                                  });
    // A copy of the column's own reader is taken before it is replaced. The new function answers
    // the font role itself and hands the other roles to the copy; calling partner.value there
    // instead would call itself without end.
    const auto read = partner.value;
    partner.value = [read](const PaymentListEntry& e, int role) -> QVariant {
        if (role == Qt::FontRole) return AppFonts::font(14, QFont::DemiBold);
        return read(e, role);
    };
    Column amount =
        Column::text(FieldDefinition{.field = QStringLiteral("amount"),
                                     .label = QStringLiteral("col.total"),
                                     .flex = 1,
                                     .cardRole = CardRole::trailing},
                     [](const PaymentListEntry& e) { return display::money(e.payment.amount()); });
    // Same wrapping as for the partner: the font role is answered here, the rest by the saved
    // reader.
    const auto readAmount = amount.value;
    amount.value = [readAmount](const PaymentListEntry& e, int role) -> QVariant {
        if (role == Qt::FontRole) return AppFonts::font(14, QFont::DemiBold);
        return readAmount(e, role);
    };
    Column state = Column::text(FieldDefinition{.field = QStringLiteral("state"),
                                                .label = QStringLiteral("col.state"),
                                                .flex = 1,
                                                .cardRole = CardRole::badge},
                                [](const PaymentListEntry& e) { return label(e.payment.state()); });
    const auto readState = state.value;
    // Here the colour role is replaced, not the font. It is worked out from the state at each
    // read, so a payment that goes from draft to confirmed changes from neutral to success once
    // its row is loaded again.
    state.value = [readState](const PaymentListEntry& e, int role) -> QVariant {
        if (role == Qt::ForegroundRole) return statusToneText(paymentTone(e.payment.state()));
        return readState(e, role);
    };
    return {
        partner,
        Column::text(FieldDefinition{.field = QStringLiteral("invoice"),
                                     .label = QStringLiteral("col.ref"),
                                     .flex = 1,
                                     .cardRole = CardRole::subtitle},
                     [](const PaymentListEntry& e) { return e.invoiceRef.value_or(QString()); }),
        Column::text(FieldDefinition{.field = QStringLiteral("date"),
                                     .label = QStringLiteral("col.date"),
                                     .flex = 1,
                                     .cardRole = CardRole::subtitle},
                     [](const PaymentListEntry& e) {
                         // An invalid date leaves the cell empty instead of reaching the
                         // formatter.
                         const QDateTime& at = e.payment.paymentDate();
                         return at.isValid() ? fin::date(at) : QString();
                     }),
        Column::text(FieldDefinition{.field = QStringLiteral("mode"),
                                     .label = QStringLiteral("col.payment_mode"),
                                     .flex = 1,
                                     .cardRole = CardRole::subtitle},
                     [](const PaymentListEntry& e) { return label(e.payment.paymentMode()); }),
        amount,
        state,
    };
}

}  // namespace

// The second argument gives a row its identity from the payment id. Entries without an id all get
// 0 and can't be told apart by it.
PaymentListHolder::PaymentListHolder(PaymentService& payments, QObject* parent)
    : PagedListHolder<PaymentListEntry>(
          paymentColumns(), [](const PaymentListEntry& e) { return e.payment.id().value_or(0); },
          {.pageSize = 10, .pageSizeOptions = {10, 25, 50}},
          [&payments](ListQuery query) {
              // The list counts its pages from zero; servicePage turns that index into the page
              // the service is asked for. The service is captured by reference and used at each
              // load, long after this constructor has returned.
              return payments.listPayments(servicePage(query.pageIndex, PageBase::fromZero),
                                           query.pageSize);
          },
          QStringLiteral("Loading payments"), parent) {}

PaymentListPage::PaymentListPage(PaymentListHolder& holder, ScreenServices& services,
                                 QWidget* parent)
    : QWidget(parent), _holder(holder) {
    setObjectName(QStringLiteral("payments_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 12);
    column->setSpacing(12);
    QLabel* title = report::label(translate(QStringLiteral("nav.payments")), 20, QFont::Bold,
                                  QStringLiteral("payment_list_title"), this);
    column->addWidget(title);
    // A failed load says why, with Retry; the rows shown before stay.
    column->addWidget(
        StatusBar::boundTo(holder, QStringLiteral("payment_list"), this, {.showBusy = false}));
    // Makes a builder for one layout. The kind is captured by value because this call is over when
    // the builder runs; the holder is captured by reference. The builder ignores the device size,
    // since the kind already fixes the layout.
    const auto layout = [&holder](ListLayout kind) {
        return [&holder, kind](DeviceSize) -> QWidget* {
            auto* page = new ListPage(holder.list(), kind);
            page->setObjectName(QStringLiteral("payment_list"));
            return page;
        };
    };
    // The three builders go from narrowest to widest. The stretch of 1 gives the list the height
    // that the title and the status bar leave.
    column->addWidget(
        new ResponsiveLayoutBuilder(layout(ListLayout::cards), layout(ListLayout::cardColumns),
                                    layout(ListLayout::table), this),
        1);
    // The title was translated once when it was built, so its text has to be set again on a
    // language change.
    followLanguage(this, [title] { title->setText(translate(QStringLiteral("nav.payments"))); });
    // Invoices are watched too because a row shows the invoice's reference, which can change while
    // the payment itself does not. The listener is a child of the page and is destroyed with it.
    _changes = new DataChangeListener(
        services.bus, services.database,
        {.keys = {QStringLiteral("payment"), QStringLiteral("invoice")}},
        [&holder] { holder.reload(); }, this);
}

}  // namespace kordavel
