/*
 * Computes marketplace fee figures on demand, shares them between the views that watch them, and
 * turns them into an invoice cell's text and a summary card. A view registers through a watch
 * method, which starts a detached computation if one is needed; the result is stored and announced
 * by a signal, and the card rebuilds itself from the stored totals. The list of watching views, a
 * generation number and a running flag decide when to compute, which result to accept and when to
 * let a value go.
 */
#include "apps/core/my_documents/componenets/tamsira_fees_widgets.h"

#include "apps/core/my_documents/application/document_list_support.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/design_system.h"
#include "core/components/responsive/flow_layout.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace kordavel {

QString formatDa(const Decimal& amount) {
    return display::money(amount);
}

TamsiraFeesProvider::TamsiraFeesProvider(AppDatabase& db, QObject* parent)
    : QObject(parent), _db(db) {}

// Registers the view once, so a repeated call adds no second entry or connection. A view that
// arrives during a computation starts nothing and relies on the change signal. After a failed
// first computation the value is still unknown and nothing runs, so the next call tries again.
bool TamsiraFeesProvider::watch(Watch& watch, bool known, QObject* view) {
    // Read before the append below, after which the list is no longer empty.
    const bool first = watch.views.isEmpty();
    if (!watch.views.contains(view)) {
        watch.views.append(view);
        connect(view, &QObject::destroyed, this, [this, view] { forget(view); });
    }
    return (first || !known) && !watch.running;
}

// Runs for both figures whichever one the view watched; a figure that still has other views keeps
// its value.
void TamsiraFeesProvider::forget(QObject* view) {
    auto drop = [view](Watch& watch) {
        // QObject clears its QPointers before it emits destroyed, so the dying view is normally
        // found as a null entry rather than by its address.
        watch.views.removeIf([view](const QPointer<QObject>& p) { return !p || p.data() == view; });
        if (!watch.views.isEmpty()) return false;
        // Released: the next watcher computes it anew; a computation running now is dropped.
        ++watch.generation;
        // The dropped computation returns before it clears this flag, so it has to be cleared here
        // or the next watcher would never start a new one.
        watch.running = false;
        return true;
    };
    if (drop(_totalsWatch)) _totals.reset();
    if (drop(_byInvoiceWatch)) _byInvoice.reset();
}

void TamsiraFeesProvider::watchTotals(QObject* view) {
    if (watch(_totalsWatch, _totals.has_value(), view)) computeTotals();
}

void TamsiraFeesProvider::watchByInvoice(QObject* view) {
    if (watch(_byInvoiceWatch, _byInvoice.has_value(), view)) computeByInvoice();
}

// Starts anew even while a computation runs, since that one may have read older data; the raised
// generation makes its result ignored.
void TamsiraFeesProvider::invalidate() {
    if (!_totalsWatch.views.isEmpty()) computeTotals();
    if (!_byInvoiceWatch.views.isEmpty()) computeByInvoice();
}

void TamsiraFeesProvider::computeTotals() {
    // Each start takes a new number. If run 1 is still going when `invalidate` starts run 2, run 1
    // returns with 1 against 2 and is ignored.
    const int generation = ++_totalsWatch.generation;
    _totalsWatch.running = true;
    startDetached(this, TamsiraFees::totals(_db), QStringLiteral("Computing the marketplace fees"),
                  [this, generation](Outcome<TamsiraFeeTotals>&& computed) {
                      // Checked before the flag is touched: an overtaken run must not mark the
                      // newer one as finished.
                      if (generation != _totalsWatch.generation) return;
                      _totalsWatch.running = false;
                      // A failure keeps the earlier value.
                      if (!computed.ok()) return;
                      _totals = std::move(computed).value();
                      emit totalsChanged();
                  });
}

void TamsiraFeesProvider::computeByInvoice() {
    const int generation = ++_byInvoiceWatch.generation;
    _byInvoiceWatch.running = true;
    startDetached(this, TamsiraFees::byInvoice(_db),
                  QStringLiteral("Computing the marketplace fees of the invoices"),
                  [this, generation](Outcome<QList<TamsiraFees::InvoiceFees>>&& computed) {
                      if (generation != _byInvoiceWatch.generation) return;
                      _byInvoiceWatch.running = false;
                      if (!computed.ok()) return;
                      // Built aside and moved in whole, so readers never see a half-filled table.
                      // If an invoice id came twice, the later entry would win.
                      QHash<qint64, TamsiraInvoiceFees> byId;
                      for (const TamsiraFees::InvoiceFees& f : computed.value())
                          byId.insert(f.invoiceId, f.fees);
                      _byInvoice = std::move(byId);
                      emit byInvoiceChanged();
                  });
}

TamsiraCellText tamsiraInvoiceFeesCell(const std::optional<QHash<qint64, TamsiraInvoiceFees>>& fees,
                                       qint64 invoiceId) {
    if (!fees) return {QStringLiteral("-"), QString(), false};
    const auto found = fees->constFind(invoiceId);
    if (found == fees->cend()) return {QStringLiteral("-"), QString(), false};
    const QString commission = formatDa(found->commission);
    // A delivery fee of zero is worded as included instead of being shown as an amount.
    const QString delivery = found->delivery > Decimal()
                                 ? formatDa(found->delivery)
                                 : translate(QStringLiteral("tmfees.included"));
    QString tooltip = translate(
        QStringLiteral("tmfees.tooltip"),
        {{QStringLiteral("commission"), commission}, {QStringLiteral("delivery"), delivery}});
    // The commission and the delivery on two lines.
    const qsizetype dot = tooltip.indexOf(QStringLiteral(" · "));
    // The separator is three UTF-16 units, a space, the dot and a space, and the first one becomes
    // the line break. A translation without it stays on one line.
    if (dot >= 0) tooltip.replace(dot, 3, QStringLiteral("\n"));
    return {commission, tooltip, true};
}

TamsiraFeesSummary::TamsiraFeesSummary(TamsiraFeesProvider& fees, QWidget* parent)
    : QWidget(parent), _fees(fees) {
    setObjectName(QStringLiteral("tamsira_fees_summary"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _items = new QWidget;
    _card = new AppCard(_items, QMargins(16, 14, 16, 14), std::nullopt, this);
    _card->setObjectName(QStringLiteral("tamsira_fees_card"));
    column->addWidget(_card);
    // Connected before watching, so that no result can be announced unheard.
    connect(&_fees, &TamsiraFeesProvider::totalsChanged, this, &TamsiraFeesSummary::render);
    _fees.watchTotals(this);
    followThemeMode(this, [this] { render(); });
    // Shows totals another view has already had computed, or hides the card until they arrive.
    render();
}

// Builds a label above its amount. The name is also the base of the object names: "tmfees_owed"
// gives "tmfees_owed_label" and "tmfees_owed_value". A given colour takes precedence over the one
// chosen by emphasis.
QWidget* TamsiraFeesSummary::figure(const QString& name, const QString& labelKey,
                                    const Decimal& amount, bool emphasized,
                                    std::optional<QColor> colour) {
    auto* box = new QWidget(_items);
    box->setObjectName(name);
    auto* lines = new QVBoxLayout(box);
    lines->setContentsMargins(0, 0, 12, 0);
    lines->setSpacing(2);
    auto* label = new PlainLabel(translate(labelKey), box);
    label->setObjectName(name + QStringLiteral("_label"));
    AppFonts::apply(label, 12);
    QPalette grey = label->palette();
    grey.setColor(QPalette::WindowText, AppColors::textSecondary());
    label->setPalette(grey);
    auto* value = new PlainLabel(formatDa(amount), box);
    value->setObjectName(name + QStringLiteral("_value"));
    AppFonts::apply(value, emphasized ? 20 : 16, emphasized ? QFont::Bold : QFont::DemiBold);
    QPalette p = value->palette();
    p.setColor(QPalette::WindowText,
               colour ? *colour : (emphasized ? AppColors::primary() : AppColors::textPrimary()));
    value->setPalette(p);
    lines->addWidget(label);
    lines->addWidget(value);
    return box;
}

void TamsiraFeesSummary::render() {
    // A widget holds one layout at a time, so the old one must go before a new one can be
    // installed; deleting it leaves the widgets it arranged alive.
    delete _items->layout();
    // Direct children suffice, as each deletes its own descendants; a recursive search would list
    // pointers already freed by their parent's deletion.
    for (QWidget* child : _items->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        delete child;
    const std::optional<TamsiraFeeTotals>& totals = _fees.totals();
    const bool shown = totals && !totals->isEmpty();
    setVisible(shown);
    if (!shown) return;
    auto* flow = new FlowLayout(_items, 16, 10);
    auto* header = new QWidget(_items);
    header->setObjectName(QStringLiteral("tmfees_header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 12, 0);
    row->addWidget(new IconView(
        AppIcon::storefront, 22, [] { return AppColors::primary(); }, header));
    auto* title = new PlainLabel(
        translate(QStringLiteral("tmfees.header"),
                  {{QStringLiteral("count"), QString::number(totals->invoiceCount)}}),
        header);
    title->setObjectName(QStringLiteral("tmfees_header_text"));
    AppFonts::apply(title, 15, QFont::Bold);
    row->addWidget(title);
    flow->addWidget(header);
    flow->addWidget(figure(QStringLiteral("tmfees_commission"), QStringLiteral("tmfees.commission"),
                           totals->commission, true, std::nullopt));
    flow->addWidget(figure(QStringLiteral("tmfees_deducted"),
                           QStringLiteral("tmfees.invoiced_deducted"), totals->invoicedDeducted,
                           false, std::nullopt));
    // An owed amount of 1250 appears in the warning colour; 0 passes no colour and falls back to
    // the primary text colour.
    flow->addWidget(figure(QStringLiteral("tmfees_owed"), QStringLiteral("tmfees.invoiced_owed"),
                           totals->invoicedOwed, false,
                           totals->invoicedOwed > Decimal()
                               ? std::optional<QColor>(AppColors::warning())
                               : std::nullopt));
    flow->addWidget(figure(QStringLiteral("tmfees_delivery"),
                           QStringLiteral("tmfees.delivery_billed"), totals->deliveryBilled, false,
                           std::nullopt));
}

void TamsiraFeesSummary::changeEvent(QEvent* event) {
    // Texts are translated when the labels are built, so a new language needs a full rebuild.
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
