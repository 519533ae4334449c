/*
 * Builds the dashboard for desktop, tablet and phone from the summary held by the shared reports
 * provider. The page asks for the company and then the summary, and hands the layout builder one
 * function that makes a view for a given size. Each view listens to the provider and, at every
 * change, throws its content away and builds it again from the state of that moment, so no widget
 * is updated in place. The company lives in the page and the views read it through a pointer; it
 * gives the amounts their currency. On the phone, a pull from the top starts a new load.
 */
#include "apps/core/dashboard/dashboard_page.h"

#include "core/components/shell_icons/shell_icons.h"
#include "core/models/format/display_format.h"

#include "apps/core/dashboard/dashboard_format.h"
#include "apps/core/dashboard/statistics_line_chart.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QBoxLayout>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBoundaryFinder>

namespace kordavel {

namespace {

// The label has no parent yet: the layout it is added to gives it one. The object name identifies
// the widget, so names built from an index or a key must stay distinct within one content.
QLabel* dashLabel(const QString& text, const QString& name, double size = 14,
                  QFont::Weight weight = QFont::Normal) {
    auto* label = new PlainLabel(text);
    label->setObjectName(name);
    AppFonts::apply(label, size, weight);
    return label;
}

// Only the text colour changes in a copy of the label's own palette. The colour is a value read at
// the call, so a tint follows a later change of theme only when the content is built again.
void dashTint(QLabel* label, const QColor& colour) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
}

// A bar filled to a share of its width.
class ShareBar : public QWidget {
  public:
    // The percentage is kept as given, so percent() returns it unclamped; only the painting limits
    // it.
    ShareBar(int percent, ColourRole colour) : _percent(percent), _colour(std::move(colour)) {
        setFixedHeight(8);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }
    int percent() const { return _percent; }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(AppColors::surfaceMuted());
        painter.drawRoundedRect(rect(), 4, 4);
        QRectF filled = rect();
        // On a bar 200 wide, 35 fills 70, while 130 is held to 100 and fills all 200. Zero or a
        // negative share gives no width, and the early return then leaves just the track.
        filled.setWidth(filled.width() * std::clamp(_percent, 0, 100) / 100.0);
        if (filled.width() <= 0) return;
        // The role is a function called at each paint, so the bar takes the colour in force when
        // it is drawn.
        painter.setBrush(_colour());
        painter.drawRoundedRect(filled, 4, 4);
    }

  private:
    int _percent;
    ColourRole _colour;
};

// The figure is written as received while the bar clamps it: 120 would read "120%" beside a full
// bar. The figure's tint is read once, here, whereas the bar keeps the role itself.
QWidget* dashRepartitionRow(const QString& name, const QString& key, int percent,
                            ColourRole colour) {
    auto* row = new QWidget;
    row->setObjectName(QStringLiteral("repartition_") + name);
    auto* column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* line = new QHBoxLayout;
    line->addWidget(dashLabel(translate(key), QStringLiteral("repartition_label_") + name));
    line->addStretch(1);
    QLabel* value = dashLabel(QString::number(percent) + u'%',
                              QStringLiteral("repartition_pct_") + name, 14, QFont::DemiBold);
    dashTint(value, colour());
    line->addWidget(value);
    column->addLayout(line);
    auto* bar = new ShareBar(percent, colour);
    bar->setObjectName(QStringLiteral("repartition_bar_") + name);
    column->addWidget(bar);
    return row;
}

// The caller owns the returned card until it is put in a layout, and appends its rows to
// contentLayout(), where the title already stands first.
AppCard* dashTitledCard(const QString& titleKey, const QString& name) {
    auto* card = new AppCard;
    card->setObjectName(name);
    card->contentLayout()->setSpacing(12);
    card->contentLayout()->addWidget(
        dashLabel(translate(titleKey), name + QStringLiteral("_title"), 16, QFont::Bold));
    return card;
}

// The first user-perceived character of a text, upper-cased.
QString dashInitialOf(const QString& text) {
    // Cutting at a grapheme boundary keeps a letter together with its combining accents, and a
    // character made of a surrogate pair whole; taking one QChar would split them. An empty text
    // has no next boundary (-1), and left(1) of it is still empty.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    const qsizetype end = finder.toNextBoundary();
    return text.left(end > 0 ? end : 1).toUpper();
}

QLabel* dashSectionTitle(const QString& key, const QString& name) {
    return dashLabel(translate(key), name, 16, QFont::Bold);
}

// The scroll area of the figures. Qt's scroll area answers a resize of its content by sizing
// the content again, which resizes it again; near the height where the vertical bar comes and
// goes, the cards' wrapped captions make each pass a pixel apart from the last and the passes
// never end (the stack overflowed when the figures were built again in place). A resize met
// while one is being answered is left to that one.
class FiguresScrollArea : public QScrollArea {
  public:
    using QScrollArea::QScrollArea;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Returning false lets the nested resize go on to the content itself; only the scroll
        // area's own answer to it, which would start another pass, is skipped.
        if (event->type() == QEvent::Resize && _answering) return false;
        const bool resize = event->type() == QEvent::Resize;
        // The flag must be up before the base call, because the nested resize arrives inside that
        // call.
        if (resize) _answering = true;
        const bool handled = QScrollArea::eventFilter(watched, event);
        // Only the resize that raised the flag gets this far as a resize, so the flag falls once
        // the outermost answer is finished. Events of other types leave it alone.
        if (resize) _answering = false;
        return handled;
    }

  private:
    bool _answering = false;
};

}  // namespace

namespace dashboard_cards {

// Makes the five cards in the order they are shown, without a parent: the caller must place them
// in a layout. The turnover and treasury captions are functions holding their own copy of the
// trend, so they can be called after the summary is gone; the other captions are fixed keys.
QList<StatCard*> statCards(const DashboardSummaryModel& s, const std::optional<QString>& symbol) {
    // The direction is settled now, but the result is a function, so the colour itself is read
    // when the card asks for it. Whatever isUp() does not report as up takes the danger colour.
    const auto upColour = [](const TrendModel& t) -> ColourRole {
        if (t.isUp()) return [] { return AppColors::success(); };
        return [] { return AppColors::danger(); };
    };
    const TrendModel revenue = s.sales();
    const TrendModel treasury = s.treasury();
    QList<StatCard*> cards{
        new StatCard(
            trText(QStringLiteral("dash.revenue")), dashboardMoney(revenue.value(), symbol),
            [revenue] { return trendText(revenue); }, upColour(revenue)),
        new StatCard(trText(QStringLiteral("dash.receivable")),
                     dashboardMoney(s.receivables().value(), symbol),
                     trText(QStringLiteral("dash.receivable_caption")),
                     [] { return AppColors::indigo(); }),
        new StatCard(
            trText(QStringLiteral("dash.payable")), dashboardMoney(s.payables().value(), symbol),
            trText(QStringLiteral("dash.payable_caption")), [] { return AppColors::warning(); }),
        new StatCard(
            trText(QStringLiteral("wc.treasury")), dashboardMoney(treasury.value(), symbol),
            [treasury] { return trendText(treasury); }, upColour(treasury)),
        new StatCard(trText(QStringLiteral("dash.net_income")),
                     dashboardMoney(s.result().value(), symbol),
                     trText(QStringLiteral("dash.net_income_caption")), upColour(s.result()))};
    const char* names[] = {"stat_revenue", "stat_receivable", "stat_payable", "stat_treasury",
                           "stat_net_income"};
    // Names are matched to cards by position: a card added, removed or moved above needs the same
    // change in this array.
    for (int i = 0; i < cards.size(); ++i) cards[i]->setObjectName(QString::fromLatin1(names[i]));
    return cards;
}

// The three shares come ready from the model and are neither computed nor made to add up to 100
// here.
QWidget* repartitionCard(const InvoiceRepartitionModel& r) {
    AppCard* card =
        dashTitledCard(QStringLiteral("dash.breakdown"), QStringLiteral("breakdown_card"));
    card->contentLayout()->addWidget(dashRepartitionRow(QStringLiteral("paid"),
                                                        QStringLiteral("dash.paid"), r.paidPct(),
                                                        [] { return AppColors::success(); }));
    card->contentLayout()->addWidget(
        dashRepartitionRow(QStringLiteral("unpaid"), QStringLiteral("dash.unpaid"), r.unpaidPct(),
                           [] { return AppColors::warning(); }));
    card->contentLayout()->addWidget(
        dashRepartitionRow(QStringLiteral("cancelled"), QStringLiteral("dash.cancelled"),
                           r.canceledPct(), [] { return AppColors::danger(); }));
    // DashboardCharts may give this card a minimum height beyond its rows; the stretch takes the
    // surplus at the bottom, so the rows stay together under the title.
    card->contentLayout()->addStretch(1);
    return card;
}

// Shows the same items in one of two shapes: a grid of five columns, or blocks with the reference
// over partner and date on the left and the amount over the status on the right. Both use the
// "recent_<index>_" prefix, but only the table has a separate date label; in the blocks the
// "partner" label holds the date as well.
QWidget* recentActivityCard(const QList<RecentActivityItemModel>& items, bool asTable,
                            const std::optional<QString>& symbol) {
    AppCard* card = dashTitledCard(QStringLiteral("dash.recent"), QStringLiteral("recent_card"));
    QVBoxLayout* column = card->contentLayout();
    if (items.isEmpty()) {
        QLabel* none =
            dashLabel(translate(QStringLiteral("dash.no_recent")), QStringLiteral("recent_none"));
        dashTint(none, AppColors::textSecondary());
        column->addWidget(none);
        return card;
    }
    if (asTable) {
        auto* grid = new QGridLayout;
        grid->setHorizontalSpacing(12);
        grid->setVerticalSpacing(10);
        const char* headers[] = {"dash.document", "dash.partner", "common.date", "dash.amount",
                                 "dash.status"};
        const int stretches[] = {2, 2, 2, 2, 1};
        for (int c = 0; c < 5; ++c) {
            QLabel* header =
                dashLabel(translate(QString::fromLatin1(headers[c])),
                          QStringLiteral("recent_header_%1").arg(c), 13, QFont::DemiBold);
            dashTint(header, AppColors::textSecondary());
            grid->addWidget(header, 0, c);
            grid->setColumnStretch(c, stretches[c]);
        }
        auto* divider = new QFrame;
        divider->setFrameShape(QFrame::HLine);
        // The header takes grid row 0 and this line row 1 across all five columns, so the items
        // start at row 2.
        grid->addWidget(divider, 1, 0, 1, 5);
        int row = 2;
        for (int i = 0; i < items.size(); ++i) {
            const RecentActivityItemModel& item = items.at(i);
            // A separator uses a grid row of its own before every item but the first: item 0 is on
            // row 2, item 1 has its line on row 3 and its cells on row 4, and item i ends up on
            // row 2 + 2i.
            if (i > 0) {
                auto* thin = new QFrame;
                thin->setFrameShape(QFrame::HLine);
                grid->addWidget(thin, row++, 0, 1, 5);
            }
            const QString prefix = QStringLiteral("recent_%1_").arg(i);
            grid->addWidget(dashLabel(item.reference(), prefix + QStringLiteral("reference")), row,
                            0);
            grid->addWidget(dashLabel(item.label(), prefix + QStringLiteral("partner")), row, 1);
            grid->addWidget(dashLabel(dashboardDate(item.date()), prefix + QStringLiteral("date")),
                            row, 2);
            grid->addWidget(
                dashLabel(dashboardMoney(item.amount(), symbol), prefix + QStringLiteral("amount")),
                row, 3);
            auto* status = new StatusText(trText(activityStatusText(item.status())),
                                          activityTone(item.status()));
            status->setObjectName(prefix + QStringLiteral("status"));
            // With an alignment the status keeps its own width instead of being stretched over the
            // cell.
            grid->addWidget(status, row, 4, Qt::AlignLeft);
            ++row;
        }
        column->addLayout(grid);
        return card;
    }
    for (int i = 0; i < items.size(); ++i) {
        const RecentActivityItemModel& item = items.at(i);
        const QString prefix = QStringLiteral("recent_%1_").arg(i);
        auto* block = new QHBoxLayout;
        auto* left = new QVBoxLayout;
        left->addWidget(
            dashLabel(item.reference(), prefix + QStringLiteral("reference"), 14, QFont::DemiBold));
        // Partner and date share a single line, so a long partner name is cut rather than making
        // this block taller than the others.
        auto* sub =
            new ElidedLabel(item.label() + QStringLiteral(" · ") + dashboardDate(item.date()));
        sub->setObjectName(prefix + QStringLiteral("partner"));
        sub->setMaxLines(1);
        sub->setColour([] { return AppColors::textSecondary(); });
        left->addWidget(sub);
        block->addLayout(left, 1);
        auto* right = new QVBoxLayout;
        QLabel* amount = dashLabel(dashboardMoney(item.amount(), symbol),
                                   prefix + QStringLiteral("amount"), 14, QFont::DemiBold);
        amount->setAlignment(Qt::AlignRight);
        right->addWidget(amount);
        auto* status =
            new StatusText(trText(activityStatusText(item.status())), activityTone(item.status()));
        status->setObjectName(prefix + QStringLiteral("status"));
        right->addWidget(status, 0, Qt::AlignRight);
        block->addLayout(right);
        column->addLayout(block);
    }
    return card;
}

}  // namespace dashboard_cards

// Keeps its own copy of the monthly series, because the chart is made again whenever the
// arrangement changes, possibly after the summary it came from has been replaced. Without
// `adaptive`, the stacked arrangement set here is the final one.
DashboardCharts::DashboardCharts(const DashboardSummaryModel& summary, bool adaptive,
                                 QWidget* parent)
    : QWidget(parent), _series(summary.monthlySales()), _adaptive(adaptive) {
    setObjectName(QStringLiteral("dashboard_charts"));
    _layout = new QBoxLayout(QBoxLayout::TopToBottom, this);
    _layout->setContentsMargins(0, 0, 0, 0);
    _chartHost = new QWidget(this);
    _chartHost->setObjectName(QStringLiteral("chart_host"));
    auto* hostLayout = new QVBoxLayout(_chartHost);
    hostLayout->setContentsMargins(0, 0, 0, 0);
    _breakdown = dashboard_cards::repartitionCard(summary.invoiceRepartition());
    _layout->addWidget(_chartHost);
    _layout->addWidget(_breakdown);
    // This comes last because arrange() uses the host's layout, the breakdown card and both
    // positions in the outer layout.
    arrange(false);
}

// Switches between the chart beside the breakdown and the chart above it. The breakdown card stays
// and is only laid out differently, while the chart, which receives its dimensions when
// constructed, is deleted and made anew.
void DashboardCharts::arrange(bool sideBySide) {
    // Resizes call this over and over; without the test each one would rebuild the chart.
    // `_arranged` lets the very first call through even if the wanted arrangement equals the
    // starting value of `_sideBySide`.
    if (_arranged && sideBySide == _sideBySide) return;
    _arranged = true;
    _sideBySide = sideBySide;
    QLayout* host = _chartHost->layout();
    // takeAt() hands over the layout item alone, and deleting an item does not delete its widget,
    // so both have to be deleted.
    while (QLayoutItem* item = host->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    auto* chart = new StatisticsLineChart(_series, std::nullopt, {}, sideBySide ? 900 : 0,
                                          sideBySide ? 400 : 340, _chartHost);
    host->addWidget(chart);
    _layout->setDirection(sideBySide ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
    _layout->setSpacing(sideBySide ? 20 : 16);
    // Side by side, the widths are shared 3 to 1: in 1220 pixels, less the spacing of 20, the
    // chart gets 900 and the breakdown 300, as long as their minimum sizes allow it. Stacked, no
    // stretch is set and the heights follow the widgets' own wishes.
    _layout->setStretch(0, sideBySide ? 900 : 0);
    _layout->setStretch(1, sideBySide ? 300 : 0);
    // 400 matches the figure given to the chart above, and 0 lifts the minimum again on the way
    // back to the stacked form.
    _breakdown->setMinimumHeight(sideBySide ? 400 : 0);
}

void DashboardCharts::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The width alone decides, measured on this widget and not on the window, so margins and a
    // scroll bar count against the threshold.
    if (_adaptive) arrange(width() >= kSideBySide);
}

// `company` points at an optional owned by the creator, which must outlive the view; it may still
// be empty and is read afresh at each rebuild. The provider and the services are kept as
// references under the same condition. `quick` and `banner` may be empty functions, and each is
// tested before it is called.
DashboardView::DashboardView(DeviceSize size, AccountingReportsProvider& reports,
                             ScreenServices& services, PageNavigation navigation,
                             const std::optional<CompanyModel>* company,
                             DashboardQuickActions quick, QWidget* parent, Banner banner)
    : QWidget(parent),
      _size(size),
      _reports(reports),
      _services(services),
      _navigation(std::move(navigation)),
      _company(company),
      _quick(std::move(quick)),
      _banner(std::move(banner)) {
    setObjectName(size == DeviceSize::desktop  ? QStringLiteral("dashboard_desktop")
                  : size == DeviceSize::tablet ? QStringLiteral("dashboard_tablet")
                                               : QStringLiteral("dashboard_phone"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _scroll = new FiguresScrollArea(this);
    _scroll->setObjectName(QStringLiteral("dashboard_scroll"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    column->addWidget(_scroll);
    // Mouse events over the feed's empty areas reach the viewport and not this widget, so the pull
    // is watched there. Only the phone view has the gesture.
    if (size == DeviceSize::mobile) _scroll->viewport()->installEventFilter(this);
    // The signal does not say what changed, and the provider is shared, so the load of another
    // report rebuilds this view too.
    connect(&reports, &AccountingReportsProvider::changed, this, &DashboardView::rebuild);
    // Most labels hold text translated when they were made, so a new language needs new labels.
    followLanguage(this, [this] { rebuild(); });
    // Builds the first content; until a signal came, the scroll area would otherwise stay empty.
    rebuild();
}

// Two steps are involved: the pointer leads to the page's optional, which is empty until the
// company has arrived. No symbol makes the money functions fall back on the context's currency.
std::optional<QString> DashboardView::symbol() const {
    if (!*_company) return std::nullopt;
    return (*_company)->currencySymbol();
}

// Replaces the whole content by one made from the provider's present state. It can be called at
// any moment and any number of times: apart from the scroll position and `_pulling`, nothing is
// carried over from the content before.
void DashboardView::rebuild() {
    const AccountingReportsState& state = _reports.state();
    // The pull lasts until the summary's load is no longer running, whether it ended with figures
    // or a failure.
    if (_pulling && !state.loadingDashboardSummary) _pulling = false;
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("dashboard_content"));
    auto* column = new QVBoxLayout(content);
    const int margin = _size == DeviceSize::mobile ? 12 : 24;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(24);
    if (_size != DeviceSize::mobile)
        column->addWidget(
            new AppTopBar(_size, trText(QStringLiteral("dash.title")), {}, {}, &_services.context));
    // The banner is made anew each time, since the content owns it and takes it along when it is
    // deleted; the function must therefore return a fresh widget at every call.
    if (_banner) column->addWidget(_banner());
    if (_pulling) {
        auto* pull = new BusyIndicator(24);
        pull->setObjectName(QStringLiteral("dashboard_pull_indicator"));
        column->addWidget(pull, 0, Qt::AlignHCenter);
    }
    // The order of the cases matters. A failure comes first, even if older figures are still
    // there, and as all loads share it, it may stem from another report; the start of any load
    // clears it. Next comes a running load, which hides the earlier figures behind the indicator,
    // and only then the figures.
    if (state.failure) {
        QLabel* failure = dashLabel(*state.failure, QStringLiteral("dashboard_failure"));
        failure->setWordWrap(true);
        dashTint(failure, AppColors::danger());
        column->addWidget(failure);
        column->addStretch(1);
    } else if (state.loadingDashboardSummary || !state.dashboardSummary) {
        auto* busy = new BusyIndicator(32);
        busy->setObjectName(QStringLiteral("dashboard_loading"));
        column->addWidget(busy, 0, Qt::AlignHCenter);
        column->addStretch(1);
    } else {
        column->addWidget(_size == DeviceSize::mobile
                              ? buildPhone(*state.dashboardSummary)
                              : buildDesktopOrTablet(*state.dashboardSummary));
        column->addStretch(1);
    }
    // Read before the content is taken away, because the bar's range changes with it. The bar
    // limits the value put back below to its new range, so a shorter content, such as the loading
    // one, can lose the position.
    const int scrolled = _scroll->verticalScrollBar()->value();
    // The old content may be the sender of the signal that brought us here.
    if (QWidget* old = _scroll->takeWidget()) {
        // takeWidget() passes the old content to the caller, so it must be disposed of here. It is
        // hidden because a visible widget without a parent would be a window of its own, and
        // deleted once control is back in the event loop.
        old->hide();
        old->setParent(nullptr);
        old->deleteLater();
    }
    _scroll->setWidget(content);
    _scroll->verticalScrollBar()->setValue(scrolled);
    _content = content;
}

// Stacks the cards, the charts and the recent activity for the two larger sizes; only the way each
// is laid out depends on the size. The symbol is read once, so every amount in one build carries
// the same currency.
QWidget* DashboardView::buildDesktopOrTablet(const DashboardSummaryModel& summary) {
    auto* figures = new QWidget;
    figures->setObjectName(QStringLiteral("dashboard_figures"));
    auto* column = new QVBoxLayout(figures);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(24);
    const std::optional<QString> sign = symbol();
    const QList<StatCard*> cards = dashboard_cards::statCards(summary, sign);
    auto* cardsHost = new QWidget;
    cardsHost->setObjectName(QStringLiteral("stat_cards"));
    // On the desktop the five cards share one row in equal parts.
    if (_size == DeviceSize::desktop) {
        auto* row = new QHBoxLayout(cardsHost);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(16);
        for (StatCard* card : cards) row->addWidget(card, 1);
    } else {
        auto* grid = new QGridLayout(cardsHost);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(12);
        // Two cards a row: index 3 goes to row 1, column 1, and the fifth card, index 4, stands
        // alone at the left of row 2.
        for (int i = 0; i < cards.size(); ++i) grid->addWidget(cards[i], i / 2, i % 2);
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
    }
    column->addWidget(cardsHost);
    // Only the desktop lets the charts move side by side and shows the activity as a table; the
    // tablet keeps the stacked charts and the blocks.
    column->addWidget(new DashboardCharts(summary, _size == DeviceSize::desktop));
    column->addWidget(dashboard_cards::recentActivityCard(summary.recentActivity(),
                                                          _size == DeviceSize::desktop, sign));
    return figures;
}

// Builds the phone's feed from top to bottom: today's card, four figures, quick actions, recent
// activity and the low-stock notice, the actions and the notice only when there is something to
// show. Local values such as `money` and `figure` serve this one build; whatever a click handler
// needs is copied or reached through `this`.
QWidget* DashboardView::buildPhone(const DashboardSummaryModel& summary) {
    auto* feed = new QWidget;
    feed->setObjectName(QStringLiteral("dashboard_feed"));
    auto* column = new QVBoxLayout(feed);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // Taken once and handed to the amounts and to the date of today's card, so they agree on one
    // language.
    const QString language = Localization::instance().language();
    const std::optional<QString> sign = symbol();
    const auto money = [&](const Decimal& amount) { return phoneMoney(amount, sign, language); };
    const std::optional<BusinessProfile> profile = _services.context.businessProfile();
    // An empty optional differs from every value, so a company whose profile is not known counts
    // as one that sells goods and gets the stock figure.
    const bool goods = profile != BusinessProfile::service;

    // Today.
    auto* today = new AppCard;
    today->setObjectName(QStringLiteral("today_card"));
    today->setProperty("accent", true);
    const QString dateText = display::namedDate(_services.seams.clock.now().toLocalTime().date(),
                                                QStringLiteral("dddd d MMMM"), language);
    today->contentLayout()->addWidget(dashLabel(dateText, QStringLiteral("today_date"), 13));
    const CompanyContext* context = _services.context.context();
    const QString fullName =
        context && context->fullName ? context->fullName->trimmed() : QString();
    // The name was trimmed above; otherwise a leading space would make this first part empty. With
    // no context or no name, the greeting without a name is used.
    const QString first = fullName.section(u' ', 0, 0);
    today->contentLayout()->addWidget(dashLabel(
        first.isEmpty()
            ? translate(QStringLiteral("home.hello"))
            : translate(QStringLiteral("home.hello_name"), {{QStringLiteral("name"), first}}),
        QStringLiteral("today_greeting"), 18, QFont::Bold));
    today->contentLayout()->addWidget(dashLabel(money(summary.todaySales().value()),
                                                QStringLiteral("today_sales"), 28, QFont::Bold));
    const std::optional<Decimal>& change = summary.todaySales().changePct();
    QString trend = translate(QStringLiteral("home.sales_today"));
    // Unlike trendText(), this sentence carries the sign in the number: 12 becomes "+12", 0
    // becomes "+0" and a negative change brings its own minus. Without a change, the plain
    // sentence set above remains.
    if (change)
        trend = translate(
            QStringLiteral("home.sales_today_trend"),
            {{QStringLiteral("pct"), change->sign() >= 0 ? QStringLiteral("+") + change->toString()
                                                         : change->toString()}});
    today->contentLayout()->addWidget(dashLabel(trend, QStringLiteral("today_trend"), 13));
    column->addWidget(today);

    // At a glance.
    column->addWidget(
        dashSectionTitle(QStringLiteral("home.overview"), QStringLiteral("overview_title")));
    auto* tiles = new QGridLayout;
    tiles->setSpacing(10);
    // Asked once for both ways into the stock page, the button on the low-stock figure and the one
    // in the notice at the end, so they appear or stay away together.
    const bool stockOpen = _navigation.canOpen(QStringLiteral("stock_status"));
    // Makes one figure and puts it in the two-column grid by its index: 0 and 1 on the first row,
    // 2 and 3 on the second. It captures the locals by reference and so may only be called during
    // this build.
    const auto figure = [&](int index, const QString& name, const QString& labelKey,
                            const QString& value, const QString& caption, ColourRole colour,
                            bool tappable) {
        auto* tile = new AppCard(nullptr, QMargins(14, 12, 14, 12));
        tile->setObjectName(QStringLiteral("figure_") + name);
        QLabel* label = dashLabel(translate(labelKey), QStringLiteral("figure_label_") + name, 12);
        dashTint(label, AppColors::textSecondary());
        tile->contentLayout()->addWidget(label);
        tile->contentLayout()->addWidget(
            dashLabel(value, QStringLiteral("figure_value_") + name, 20, QFont::Bold));
        QLabel* cap = dashLabel(caption, QStringLiteral("figure_caption_") + name, 12);
        // An empty role, passed as {}, means the secondary text colour.
        dashTint(cap, colour ? colour() : AppColors::textSecondary());
        tile->contentLayout()->addWidget(cap);
        if (tappable) {
            auto* open = new QPushButton(tile);
            open->setObjectName(QStringLiteral("figure_open_") + name);
            open->setProperty("variant", "text");
            open->setText(translate(labelKey));
            open->setAccessibleName(open->text());
            // The click comes long after buildPhone() has returned, so this handler captures
            // `this` alone and none of the locals the enclosing lambda refers to.
            connect(open, &QPushButton::clicked, this,
                    [this] { _navigation.goNamed(QStringLiteral("stock_status")); });
            tile->contentLayout()->addWidget(open);
        }
        tiles->addWidget(tile, index / 2, index % 2);
    };
    figure(0, QStringLiteral("receivable"), QStringLiteral("dash.receivable"),
           money(summary.receivables().value()),
           translate(QStringLiteral("dash.receivable_caption")), {}, false);
    figure(1, QStringLiteral("payable"), QStringLiteral("dash.payable"),
           money(summary.payables().value()), translate(QStringLiteral("dash.payable_caption")), {},
           false);
    figure(2, QStringLiteral("revenue"), QStringLiteral("dash.revenue"),
           money(summary.sales().value()), translate(QStringLiteral("home.this_month")), {}, false);
    // The fourth place depends on the profile: the low-stock count for goods, the treasury for
    // services. Both use index 3, so the grid stays full either way.
    if (goods) {
        // 0 reads as all good in the success colour; from 1 on it asks for a check in the warning
        // colour.
        const int low = summary.lowStockCount();
        figure(
            3, QStringLiteral("low_stock"), QStringLiteral("home.low_stock"), QString::number(low),
            translate(low == 0 ? QStringLiteral("home.all_good") : QStringLiteral("home.to_check")),
            low == 0 ? ColourRole([] { return AppColors::success(); })
                     : ColourRole([] { return AppColors::warning(); }),
            stockOpen);
    } else {
        figure(3, QStringLiteral("treasury"), QStringLiteral("wc.treasury"),
               money(summary.treasury().value()), translate(QStringLiteral("home.cash_bank")), {},
               false);
    }
    tiles->setColumnStretch(0, 1);
    tiles->setColumnStretch(1, 1);
    column->addLayout(tiles);

    // Quick actions: the first eight allowed, four a row; nothing without any.
    const QList<QuickTile> actions = _quick ? _quick(goods).mid(0, 8) : QList<QuickTile>();
    // Testing the list also leaves out the title, which would otherwise stand above an empty grid.
    if (!actions.isEmpty()) {
        column->addWidget(
            dashSectionTitle(QStringLiteral("home.quick_actions"), QStringLiteral("quick_title")));
        auto* grid = new QGridLayout;
        grid->setSpacing(8);
        for (int i = 0; i < actions.size(); ++i) {
            // A copy, because the click handler below keeps the action after this local list is
            // gone.
            const QuickTile action = actions.at(i);
            auto* tile = new QPushButton;
            tile->setObjectName(QStringLiteral("quick_tile_%1").arg(i));
            tile->setProperty("variant", "text");
            tile->setAccessibleName(translate(action.labelKey));
            // A push button takes its size from its own text and icon, here none, and not from the
            // layout inside it; without this minimum, the square and the label would not have
            // enough height.
            tile->setMinimumHeight(84);
            auto* stack = new QVBoxLayout(tile);
            stack->setContentsMargins(4, 6, 4, 6);
            stack->setSpacing(4);
            // The application sheet's tile (the theme's light primary, rounded), the icon in its
            // middle.
            auto* square = new QWidget(tile);
            square->setFixedSize(40, 40);
            square->setProperty("variant", QStringLiteral("tile"));
            square->setAttribute(Qt::WA_StyledBackground);
            // Applies to the icon inside as well: a press on either passes through to the button,
            // which would otherwise not react in the middle of its own tile.
            square->setAttribute(Qt::WA_TransparentForMouseEvents);
            auto* centre = new QHBoxLayout(square);
            centre->setContentsMargins(0, 0, 0, 0);
            auto* icon = new ShellIconView(
                action.icon, 22, [] { return AppColors::primary(); }, square);
            icon->setFixedSize(22, 22);
            centre->addWidget(icon, 0, Qt::AlignCenter);
            stack->addWidget(square, 0, Qt::AlignHCenter);
            auto* name = new ElidedLabel(translate(action.labelKey), tile);
            name->setObjectName(QStringLiteral("quick_label_%1").arg(i));
            name->setMaxLines(2);
            name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
            AppFonts::apply(name, 12);
            stack->addWidget(name);
            // An action without a function leaves the tile without effect. The view is passed
            // along as the widget from which the action is run.
            connect(tile, &QPushButton::clicked, this, [this, action] {
                if (action.run) action.run(this);
            });
            // With eight actions at most, there are two rows at most: index 3 ends the first one,
            // and index 6 is on row 1, column 2.
            grid->addWidget(tile, i / 4, i % 4);
        }
        // All four columns get a stretch even when some are empty, so two actions take a quarter
        // of the width each instead of half.
        for (int c = 0; c < 4; ++c) grid->setColumnStretch(c, 1);
        column->addLayout(grid);
    }

    // Recent activity.
    auto* recentTitle = new QHBoxLayout;
    recentTitle->addWidget(
        dashSectionTitle(QStringLiteral("dash.recent"), QStringLiteral("recent_title")));
    recentTitle->addStretch(1);
    // The button exists only if the page it leads to can be opened.
    if (_navigation.canOpen(QStringLiteral("ventes"))) {
        auto* all = new QPushButton(translate(QStringLiteral("home.see_all")));
        all->setObjectName(QStringLiteral("recent_see_all"));
        all->setProperty("variant", "text");
        all->setAccessibleName(all->text());
        connect(all, &QPushButton::clicked, this,
                [this] { _navigation.goNamed(QStringLiteral("ventes")); });
        recentTitle->addWidget(all);
    }
    column->addLayout(recentTitle);
    const QList<RecentActivityItemModel>& items = summary.recentActivity();
    // The message stands in a card of its own, and the loop below then has nothing to do.
    if (items.isEmpty()) {
        auto* none = new AppCard(
            dashLabel(translate(QStringLiteral("dash.no_recent")), QStringLiteral("recent_none")));
        column->addWidget(none);
    }
    for (int i = 0; i < items.size(); ++i) {
        const RecentActivityItemModel& item = items.at(i);
        const QString prefix = QStringLiteral("recent_%1_").arg(i);
        auto* card = new AppCard(nullptr, QMargins(12, 10, 12, 10));
        card->setObjectName(prefix + QStringLiteral("card"));
        auto* row = new QHBoxLayout;
        const QString label = item.label().trimmed();
        // The trimmed label keeps a leading space from becoming the initial; with nothing left,
        // "#" fills the square.
        QLabel* initial = dashLabel(label.isEmpty() ? QStringLiteral("#") : dashInitialOf(label),
                                    prefix + QStringLiteral("initial"), 16, QFont::Bold);
        initial->setFixedSize(40, 40);
        initial->setAlignment(Qt::AlignCenter);
        initial->setProperty("variant", QStringLiteral("tile"));
        row->addWidget(initial);
        auto* middle = new QVBoxLayout;
        // Without a label the reference serves as the title, and it then appears again in the line
        // below.
        auto* name = new ElidedLabel(item.label().isEmpty() ? item.reference() : item.label());
        name->setObjectName(prefix + QStringLiteral("title"));
        name->setMaxLines(1);
        AppFonts::apply(name, 14, QFont::DemiBold);
        middle->addWidget(name);
        auto* sub =
            new ElidedLabel(item.reference() + QStringLiteral(" · ") + dashboardDate(item.date()));
        sub->setObjectName(prefix + QStringLiteral("subtitle"));
        sub->setMaxLines(1);
        sub->setColour([] { return AppColors::textSecondary(); });
        middle->addWidget(sub);
        row->addLayout(middle, 1);
        auto* end = new QVBoxLayout;
        QLabel* amount =
            dashLabel(money(item.amount()), prefix + QStringLiteral("amount"), 14, QFont::Bold);
        amount->setAlignment(Qt::AlignRight);
        end->addWidget(amount);
        auto* status =
            new StatusText(trText(activityStatusText(item.status())), activityTone(item.status()));
        status->setObjectName(prefix + QStringLiteral("status"));
        end->addWidget(status, 0, Qt::AlignRight);
        row->addLayout(end);
        card->contentLayout()->addLayout(row);
        column->addWidget(card);
    }

    // To watch.
    if (goods && summary.lowStockCount() > 0) {
        // Reached only when goods are sold and at least one article is low, so a count of 0 never
        // needs a sentence here.
        column->addWidget(
            dashSectionTitle(QStringLiteral("home.to_watch"), QStringLiteral("to_watch_title")));
        auto* callout = new AppCard;
        callout->setObjectName(QStringLiteral("low_stock_callout"));
        auto* row = new QHBoxLayout;
        row->addWidget(new IconView(AppIcon::error, 22, [] { return AppColors::warning(); }));
        auto* texts = new QVBoxLayout;
        // One article has its own sentence, which takes no count; from two on the number is filled
        // in.
        const int count = summary.lowStockCount();
        QLabel* line =
            dashLabel(count == 1 ? translate(QStringLiteral("home.low_stock_one"))
                                 : translate(QStringLiteral("home.low_stock_many"),
                                             {{QStringLiteral("count"), QString::number(count)}}),
                      QStringLiteral("low_stock_text"), 14, QFont::DemiBold);
        line->setWordWrap(true);
        texts->addWidget(line);
        QLabel* hint = dashLabel(translate(QStringLiteral("home.low_stock_hint")),
                                 QStringLiteral("low_stock_hint"), 12);
        hint->setWordWrap(true);
        texts->addWidget(hint);
        row->addLayout(texts, 1);
        // Without access to the stock page the notice still shows, merely without its button.
        if (stockOpen) {
            auto* chevron = new QPushButton(QStringLiteral("›"));
            chevron->setObjectName(QStringLiteral("low_stock_open"));
            chevron->setProperty("variant", "text");
            chevron->setAccessibleName(translate(QStringLiteral("home.low_stock")));
            connect(chevron, &QPushButton::clicked, this,
                    [this] { _navigation.goNamed(QStringLiteral("stock_status")); });
            row->addWidget(chevron);
        }
        callout->contentLayout()->addLayout(row);
        column->addWidget(callout);
    }
    return feed;
}

bool DashboardView::eventFilter(QObject* watched, QEvent* event) {
    // Pulling the feed down from its top reloads the figures.
    if (watched == _scroll->viewport()) {
        // A pull is judged from its two ends, the press and the release; the moves between them
        // are not looked at.
        if (event->type() == QEvent::MouseButtonPress) {
            // Only a press made while the feed stands at its very top can start a pull. Any other
            // press stores -1, which makes the release below ignore it.
            _pullStart = _scroll->verticalScrollBar()->value() == 0
                             ? int(static_cast<QMouseEvent*>(event)->position().y())
                             : -1;
        } else if (event->type() == QEvent::MouseButtonRelease && _pullStart >= 0) {
            // Downwards is positive: a press at 100 released at 170 gives 70 and reloads, while a
            // release at 150 gives 50 and does nothing, as does an upward stroke.
            const int distance = int(static_cast<QMouseEvent*>(event)->position().y()) - _pullStart;
            _pullStart = -1;
            if (distance >= 60) {
                // Set before the load starts, because the rebuild brought on by the raised loading
                // flag is the one that has to show the pull indicator.
                _pulling = true;
                _reports.loadDashboardSummary();
            }
        }
    }
    // The events are observed and passed on, so scrolling works as usual.
    return QWidget::eventFilter(watched, event);
}

// The page holds the company for all its views. `_company` is a member because its address is
// given to them and its value arrives only after this constructor has returned.
DashboardPage::DashboardPage(AccountingReportsProvider& reports, ScreenServices& services,
                             PageNavigation navigation, DashboardQuickActions quick,
                             QWidget* parent, DashboardView::Banner banner)
    : QWidget(parent), _reports(reports) {
    setObjectName(QStringLiteral("dashboard_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Navigation, quick actions and banner are captured by value, since the layout builder can
    // call this function after the constructor's parameters are gone. The provider and the
    // services are captured by reference and must outlive the page. A new view gets no parent
    // here; it is handed to the builder.
    const auto variant = [this, &reports, &services, navigation, quick,
                          banner](DeviceSize size) -> QWidget* {
        return new DashboardView(size, reports, services, navigation, &_company, quick, nullptr,
                                 banner);
    };
    // The company is asked for before the figures, so that its answer, which names their
    // currency, comes first and the figures are built once; and both before the views are built,
    // which are then built once, loading, not once more when the load begins.
    startDetached(this, services.companies.getCompany(), QStringLiteral("Dashboard company"),
                  [this](Outcome<std::optional<CompanyModel>> outcome) {
                      // A failed request leaves `_company` empty, and the amounts keep the
                      // context's currency; no message is shown on the page.
                      if (!outcome.ok()) return;
                      _company = std::move(outcome).value();
                      // A view still loading the figures shows nothing of the company.
                      const AccountingReportsState& state = _reports.state();
                      // If the figures are already on screen, they were written without the
                      // company's symbol and must be built again. Otherwise the rebuild at the end
                      // of the load finds the company through the pointer.
                      if (state.dashboardSummary && !state.loadingDashboardSummary) rebuildViews();
                  });
    reports.loadDashboardSummary();
    // One function serves all three places, since the size passed to it selects the layout inside
    // the view.
    column->addWidget(new ResponsiveLayoutBuilder(variant, variant, variant, this));
}

// The search covers the whole tree below the page, because the views sit inside the layout builder
// and are not direct children. A rebuild replaces a view's content but not the view, so the list
// stays valid during the loop.
void DashboardPage::rebuildViews() {
    for (DashboardView* view : findChildren<DashboardView*>()) view->rebuild();
}

}  // namespace kordavel
