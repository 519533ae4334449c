/*
 * Builds two pages: the sales report of a chosen period, and the list of periodic documents a
 * company can open. Both views construct a whole new content widget on each rebuild and swap it
 * into their scroll area, so nothing is updated in place. In the report view, choosing a period
 * rebuilds at once and starts a detached load, whose result triggers another rebuild. The
 * documents view loads nothing: it derives its cards from the company's tax regime, the business
 * profile and what the navigation can open, and rebuilds when the company, the profile or the
 * language changes.
 */
#include "apps/core/reports/reports_hub.h"

#include "apps/core/dashboard/statistics_line_chart.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/images/current_company_holder.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/database/database_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>

namespace kordavel {

namespace {

// The label is returned without a parent; the caller must put it in a layout, which hands it to
// the widget that carries the layout.
QLabel* hubLabel(const QString& text, const QString& name, double size = 14,
                 QFont::Weight weight = QFont::Normal) {
    auto* l = new PlainLabel(text);
    l->setObjectName(name);
    AppFonts::apply(l, size, weight);
    return l;
}

// Changes one role in a copy of the label's palette, so its other colours stay. The colour is read
// once, at the call.
void hubMuted(QLabel* label) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::textSecondary());
    label->setPalette(palette);
}

void replaceContent(QScrollArea* scroll, QWidget* content) {
    // The old content may be the sender of the signal that brought us here.
    if (QWidget* old = scroll->takeWidget()) {
        // takeWidget hands ownership to this function, so the old content has to be disposed of
        // here. Deletion waits for the event loop, which lets a clicked period button inside it
        // finish emitting its signal first.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    scroll->setWidget(content);
}

QScrollArea* hubScroll(QWidget* owner) {
    auto* column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(owner);
    // Lets the content follow the width of the viewport; otherwise it would keep its own size and
    // the page would not adapt.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(scroll);
    return scroll;
}

}  // namespace

QString reportPeriodKey(ReportPeriod period) {
    switch (period) {
        case ReportPeriod::thisMonth:
            return QStringLiteral("reports.period.thisMonth");
        case ReportPeriod::lastMonth:
            return QStringLiteral("reports.period.lastMonth");
        case ReportPeriod::thisYear:
            return QStringLiteral("reports.period.thisYear");
    }
    return {};
}

// Both bounds are local midnights, and the end is the one that opens the next period. On 15 March
// 2024, thisMonth gives 1 March to 1 April, lastMonth 1 February to 1 March, and thisYear 1
// January 2024 to 1 January 2025.
std::pair<QDateTime, QDateTime> reportRange(ReportPeriod period, const QDateTime& now) {
    // Converted to local time before the date is taken: 23:30 UTC on 31 March is already 1 April
    // one hour further east, and so belongs to another month.
    const QDate today = now.toLocalTime().date();
    // Month steps start from the first day, so addMonths has no day to shorten, and going back
    // from January lands on 1 December of the year before.
    const QDate month(today.year(), today.month(), 1);
    const auto midnight = [](const QDate& d) { return QDateTime(d, QTime(0, 0), Qt::LocalTime); };
    switch (period) {
        case ReportPeriod::thisMonth:
            return {midnight(month), midnight(month.addMonths(1))};
        case ReportPeriod::lastMonth:
            return {midnight(month.addMonths(-1)), midnight(month)};
        case ReportPeriod::thisYear:
            return {midnight(QDate(today.year(), 1, 1)), midnight(QDate(today.year() + 1, 1, 1))};
    }
    // Reached only by a value outside the enumerators; the pair then holds two invalid date-times.
    return {};
}

// Collects the candidates in display order, then keeps those whose route name `allowed` accepts;
// `allowed` must hold a callable, since calling an empty std::function throws. With underIfu, no
// stock and everything allowed, the result is ifu, ifu_register, sales_journal; without underIfu
// but with stock it is g50, sales_journal, stock_status.
QList<PeriodicDocument> periodicDocuments(bool underIfu, bool withStock,
                                          const std::function<bool(const QString&)>& allowed) {
    QList<PeriodicDocument> all;
    if (underIfu) {
        all << PeriodicDocument{"docs.g12", "docs.g12_hint", "ifu"}
            << PeriodicDocument{"docs.ifu_register", "docs.ifu_register_hint", "ifu_register"};
    } else {
        all << PeriodicDocument{"docs.g50", "docs.g50_hint", "g50"};
    }
    all << PeriodicDocument{"docs.sales_journal", "docs.sales_journal_hint", "sales_journal"};
    if (withStock)
        all << PeriodicDocument{"docs.stock_state", "docs.stock_state_hint", "stock_status"};
    QList<PeriodicDocument> kept;
    for (const PeriodicDocument& d : all)
        if (allowed(d.routeName)) kept << d;
    return kept;
}

ReportsView::ReportsView(DeviceSize size, ScreenServices& services, QWidget* parent)
    : QWidget(parent), _size(size), _services(services) {
    setObjectName(QStringLiteral("reports_view"));
    // Must precede the first rebuild, which puts its content into this scroll area.
    _scroll = hubScroll(this);
    followLanguage(this, [this] { rebuild(); });
    // Shows the title, the period buttons and the busy indicator before the load has produced a
    // report.
    rebuild();
    load();
}

QString ReportsView::money(const Decimal& amount) const {
    return display::money(amount);
}

// The period is set first because both calls read it. Rebuilding before the load marks the chosen
// button without waiting for the database.
void ReportsView::choose(ReportPeriod period) {
    _period = period;
    rebuild();
    load();
}

void ReportsView::load() {
    // Numbers this load so that its callback can tell whether a later one has started. If loads 2
    // and 3 are both running, the result of 2 finds the counter at 3 and is dropped, whichever
    // finishes first.
    const int generation = ++_generation;
    const auto [start, end] = reportRange(_period, _services.seams.clock.now());
    AppDatabase& db = _services.database.database();
    const QDateTime now = _services.seams.clock.now();
    startDetached(this, SalesReport::load(db, start, end, now), QStringLiteral("Sales report"),
                  [this, generation](Outcome<SalesReport> outcome) {
                      // A failed load keeps what the page shows; an overtaken one is dropped.
                      if (!outcome.ok() || generation != _generation) return;
                      _report = std::move(outcome).value();
                      rebuild();
                  });
}

// Compares with the width of the last build, not of the last event, so small steps of a slow drag
// add up: a page built at 1000 stays at 1040 and is rebuilt at 1041. Without a report there is no
// chart to resize.
void ReportsView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The chart's size follows the width.
    if (_report && std::abs(width() - _builtWidth) > 40) rebuild();
}

// Builds the page from _period, _report and the current width without starting a load. Both ways
// out must end in replaceContent, which gives the new content its owner and removes the old one.
void ReportsView::rebuild() {
    _builtWidth = width();
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("reports_content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(20);

    auto* periods = new QWidget;
    periods->setObjectName(QStringLiteral("report_periods"));
    auto* periodRow = new QHBoxLayout(periods);
    periodRow->setContentsMargins(0, 0, 0, 0);
    periodRow->setSpacing(0);
    for (const ReportPeriod p :
         {ReportPeriod::thisMonth, ReportPeriod::lastMonth, ReportPeriod::thisYear}) {
        auto* b = new QPushButton(translate(reportPeriodKey(p)));
        // The part after the last dot of the key names the button, as in "period_thisMonth".
        b->setObjectName(QStringLiteral("period_") + reportPeriodKey(p).section(u'.', -1));
        b->setAccessibleName(b->text());
        b->setCheckable(true);
        // The buttons share no exclusive group, so a click on the current period unchecks it;
        // choose then rebuilds the row from _period, which checks it again, and loads anew.
        b->setChecked(p == _period);
        b->setProperty("variant", p == _period ? "chip" : "outlined");
        connect(b, &QPushButton::clicked, this, [this, p] { choose(p); });
        periodRow->addWidget(b);
    }
    column->addWidget(new AppTopBar(_size, trText(QStringLiteral("reports.title")),
                                    trText(QStringLiteral("reports.subtitle")), {periods},
                                    &_services.context));
    // The period row is already in place here, so another period can be chosen while the first
    // load runs.
    if (!_report) {
        auto* busy = new BusyIndicator(32);
        busy->setObjectName(QStringLiteral("reports_loading"));
        column->addWidget(busy, 0, Qt::AlignHCenter);
        column->addStretch(1);
        replaceContent(_scroll, content);
        return;
    }
    const SalesReport& r = *_report;
    const QString periodLabel = translate(reportPeriodKey(_period));
    const std::optional<RankedItem> best = r.bestProduct();
    // Without a best product or customer the card shows a dash, and the period label takes the
    // place of the amount.
    QList<StatCard*> cards{
        new StatCard(trText(QStringLiteral("reports.per_day")), money(r.perDay()),
                     plainText(periodLabel)),
        new StatCard(trText(QStringLiteral("reports.basket")), money(r.averageBasket()),
                     trText(QStringLiteral("reports.sales_count"),
                            {{QStringLiteral("count"), QString::number(r.count)}})),
        new StatCard(trText(QStringLiteral("reports.best_product")),
                     best ? best->label : QStringLiteral("—"),
                     plainText(best ? money(best->amount) : periodLabel)),
        new StatCard(trText(QStringLiteral("reports.best_customer")),
                     r.bestCustomer ? r.bestCustomer->label : QStringLiteral("—"),
                     plainText(r.bestCustomer ? money(r.bestCustomer->amount) : periodLabel))};
    // Matched to the cards by position. The loop below runs to cards.size(), so a new card needs a
    // name here, or the read goes past the array.
    const char* names[] = {"report_per_day", "report_basket", "report_best_product",
                           "report_best_customer"};
    auto* grid = new QGridLayout;
    const bool desktop = _size == DeviceSize::desktop;
    grid->setSpacing(desktop ? 16 : 12);
    // One row of four on desktop, otherwise two columns: card 3 lands in row 1, column 1.
    for (int i = 0; i < cards.size(); ++i) {
        cards[i]->setObjectName(QString::fromLatin1(names[i]));
        if (desktop)
            grid->addWidget(cards[i], 0, i);
        else
            grid->addWidget(cards[i], i / 2, i % 2);
    }
    column->addLayout(grid);

    QList<MonthlyAmountModel> points;
    StatisticsLineChart::LabelWriter writer;
    if (_period == ReportPeriod::thisYear) {
        // Adds the daily totals up by month number; several days of one month share an entry.
        QMap<int, Decimal> byMonth;
        for (const DailySales& day : r.daily) byMonth[day.date.date().month()] += day.total;
        const int year = r.from.date().year();
        // Stops the curve at the current month, so the months ahead are not drawn as empty. In
        // March it has three points, dated the 1st of January, February and March; a month without
        // sales gets a default Decimal.
        const int lastMonth = _services.seams.clock.now().toLocalTime().date().month();
        for (int m = 1; m <= lastMonth; ++m) points.append({QDate(year, m, 1), byMonth.value(m)});
    } else {
        // One point for each daily entry, labelled with the day number alone: 5 March becomes "5".
        // For the year the writer stays empty.
        for (const DailySales& day : r.daily) points.append({day.date.date(), day.total});
        writer = [](const QDate& date) { return QString::number(date.day()); };
    }
    // 48 is the left and right page margins of 24, and 320 is the least width assumed. At 1048
    // wide, 1000 are available: a desktop chart gets 0.6 * 1000 - 40 = 560 in width and 560 / 2.8
    // + 64 = 264 in height. At 400 on a smaller device, it gets 352 - 40 = 312.
    const int available = std::max(width() - 48, 320);
    const int chartWidth = desktop ? int(0.6 * available - 40) : available - 40;
    auto* chart = new StatisticsLineChart(points, QStringLiteral("reports.curve"), writer,
                                          chartWidth, int(chartWidth / 2.8 + 64));
    auto* top = new AppCard;
    top->setObjectName(QStringLiteral("top_products"));
    top->contentLayout()->addWidget(hubLabel(translate(QStringLiteral("reports.top_products")),
                                             QStringLiteral("top_products_title"), 16,
                                             QFont::Bold));
    // An empty ranking gets a muted line in place of rows; the loop below then adds nothing.
    if (r.topProducts.isEmpty()) {
        QLabel* none =
            hubLabel(translate(QStringLiteral("reports.none")), QStringLiteral("top_none"));
        hubMuted(none);
        top->contentLayout()->addWidget(none);
    }
    for (int i = 0; i < r.topProducts.size(); ++i) {
        auto* row = new QHBoxLayout;
        auto* name = new ElidedLabel(r.topProducts.at(i).label);
        name->setObjectName(QStringLiteral("top_%1_name").arg(i));
        // The name takes the spare width but is held to one line, while the amount beside it keeps
        // its own size.
        name->setMaxLines(1);
        AppFonts::apply(name, 14, QFont::Bold);
        row->addWidget(name, 1);
        row->addWidget(
            hubLabel(money(r.topProducts.at(i).amount), QStringLiteral("top_%1_amount").arg(i)));
        top->contentLayout()->addLayout(row);
    }
    // Keeps the rows at the top when the card is stretched to the height of the chart beside it.
    top->contentLayout()->addStretch(1);
    // Side by side on desktop with a 3 to 2 stretch, the same 0.6 share the chart width was
    // computed from; stacked on the other sizes, without stretch.
    auto* charts = new QBoxLayout(desktop ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    charts->setSpacing(20);
    charts->addWidget(chart, desktop ? 3 : 0);
    charts->addWidget(top, desktop ? 2 : 0);
    column->addLayout(charts);
    column->addStretch(1);
    replaceContent(_scroll, content);
}

// One factory serves the three layouts, which differ only in the size passed on. It holds a
// reference to the services, which must outlive the page. Each view it makes has its own period
// and report and starts its own load.
ReportsPage::ReportsPage(ScreenServices& services, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("reports_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    const auto variant = [&services](DeviceSize size) -> QWidget* {
        return new ReportsView(size, services);
    };
    column->addWidget(new ResponsiveLayoutBuilder(variant, variant, variant, this));
}

DocumentsView::DocumentsView(DeviceSize size, ScreenServices& services, PageNavigation navigation,
                             CurrentCompanyHolder& company, QWidget* parent)
    : QWidget(parent),
      _size(size),
      _services(services),
      _navigation(std::move(navigation)),
      _company(company) {
    setObjectName(QStringLiteral("documents_view"));
    _scroll = hubScroll(this);
    // The signals serve only as triggers: rebuild reads the company and the profile again by
    // itself. Qt drops the connections when this view is destroyed.
    connect(&company, &CurrentCompanyHolder::changed, this, &DocumentsView::rebuild);
    connect(&services.businessProfile, &BusinessProfileProvider::changed, this,
            &DocumentsView::rebuild);
    followLanguage(this, [this] { rebuild(); });
    rebuild();
}

QList<PeriodicDocument> DocumentsView::entries() const {
    const std::optional<CompanyModel>& company = _company.state().company;
    // With no company the left side stops the dereference and underIfu is false, so the g50 entry
    // is proposed.
    const bool underIfu = company && company->taxRegime() == TaxRegime::ifu;
    // Any profile other than service counts as keeping stock.
    const bool withStock = _services.businessProfile.value() != BusinessProfile::service;
    return periodicDocuments(underIfu, withStock, _navigation.canOpen);
}

void DocumentsView::rebuild() {
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("documents_content"));
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->addWidget(new AppTopBar(_size, trText(QStringLiteral("docs.title")),
                                    trText(QStringLiteral("docs.subtitle")), {},
                                    &_services.context));
    const QList<PeriodicDocument> list = entries();
    // Since the sales journal is a candidate in every case, the list is empty only when the
    // navigation can open none of the candidates.
    if (list.isEmpty()) {
        QLabel* none =
            hubLabel(translate(QStringLiteral("docs.none")), QStringLiteral("docs_none"));
        hubMuted(none);
        column->addWidget(none);
    }
    for (const PeriodicDocument& d : list) {
        auto* card = new AppCard;
        card->setObjectName(QStringLiteral("doc_") + d.routeName);
        auto* row = new QHBoxLayout;
        row->addWidget(new IconView(AppIcon::receipt, 28, [] { return AppColors::primary(); }));
        auto* texts = new QVBoxLayout;
        texts->addWidget(hubLabel(translate(d.labelKey), QStringLiteral("doc_title_") + d.routeName,
                                  15, QFont::Bold));
        QLabel* hint =
            hubLabel(translate(d.hintKey), QStringLiteral("doc_hint_") + d.routeName, 12);
        hint->setWordWrap(true);
        hubMuted(hint);
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        auto* open = new QPushButton(translate(QStringLiteral("docs.open")));
        open->setObjectName(QStringLiteral("doc_open_") + d.routeName);
        // The visible text is the same on every card, so the document's title is added to let a
        // screen reader tell the buttons apart.
        open->setAccessibleName(open->text() + u' ' + translate(d.labelKey));
        // Copied for the click handler, because d refers to an element of a list that ends with
        // this function.
        const QString route = d.routeName;
        connect(open, &QPushButton::clicked, this, [this, route] { _navigation.goNamed(route); });
        row->addWidget(open);
        card->contentLayout()->addLayout(row);
        column->addWidget(card);
    }
    column->addStretch(1);
    replaceContent(_scroll, content);
}

DocumentsPage::DocumentsPage(ScreenServices& services, PageNavigation navigation,
                             CurrentCompanyHolder& company, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("documents_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The navigation is captured by value, and each call passes a fresh copy to the view, so the
    // factory can run again after the constructor has returned. The services and the company are
    // captured by reference and must outlive the page.
    const auto variant = [&services, navigation, &company](DeviceSize size) -> QWidget* {
        return new DocumentsView(size, services, navigation, company);
    };
    column->addWidget(new ResponsiveLayoutBuilder(variant, variant, variant, this));
}

}  // namespace kordavel
