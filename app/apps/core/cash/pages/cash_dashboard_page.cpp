#include "apps/core/cash/pages/cash_dashboard_page.h"

#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/responsive/responsive_tiles.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/cash/money.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_store.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <variant>

namespace kordavel {

namespace {

QString tk(const char* key, QMap<QString, QString> args = {}) {
    return translate(QString::fromLatin1(key), args);
}

QString userName(const QHash<QString, CashUser>& users, const QString& id) {
    const auto found = users.constFind(id);
    return found == users.cend() ? QStringLiteral("-") : fullName(*found);
}

// A line icon where an emoji would need a colour-emoji font the machine may not have.
using KpiIcon = std::variant<QString, AppIcon>;

QWidget* kpi(const QString& name, const QString& label, const QString& value, const KpiIcon& icon,
             ColourRole colour, bool phone) {
    auto* card = new SectionCard(QString());
    card->setObjectName(name);
    // On a phone the tiles share the width two a row; a fixed width would run off the screen.
    if (!phone) card->setFixedWidth(220);
    QLabel* badge = nullptr;
    if (const auto* symbol = std::get_if<QString>(&icon)) {
        badge = glyph(*symbol, colour, 18);
    } else {
        badge = new QLabel;
        auto* centre = new QHBoxLayout(badge);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new IconView(std::get<AppIcon>(icon), 20, colour, badge), 0,
                          Qt::AlignCenter);
    }
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(
        QStringLiteral("color: %1; background-color: %2; border-radius: 20px;")
            .arg(colour().name(), AppColors::withOpacity(colour(), 0.12).name(QColor::HexArgb)));
    card->body()->addWidget(badge);
    QLabel* figure = boldLabel(value, 26, QFont::Bold);
    figure->setObjectName(QStringLiteral("kpiValue"));
    card->body()->addWidget(figure);
    card->body()->addWidget(mutedLabel(label, false, 13));
    return card;
}

QWidget* listCard(const QString& name, const QString& title, const QList<QWidget*>& rows) {
    auto* card = new SectionCard(title);
    card->setObjectName(name);
    if (rows.isEmpty()) {
        QLabel* none = mutedLabel(tk("cash.common.none"), true, 14);
        none->setObjectName(QStringLiteral("dashNone"));
        card->body()->addWidget(none);
    }
    for (QWidget* row : rows) card->body()->addWidget(row);
    return card;
}

QWidget* registerTile(const RegisterOverview& o, const QHash<QString, CashUser>& users,
                      const QString& currency, bool phone) {
    const CashRegister& r = o.cashRegister;
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("dashRegister_") + r.code);
    const QColor tone = registerColor(r.status);
    tile->setStyleSheet(QStringLiteral("QFrame#%1 { border: 2px solid %2; border-radius: 10px; }")
                            .arg(tile->objectName(), tone.name()));
    if (phone)
        tile->setMinimumWidth(0);
    else
        tile->setFixedWidth(250);
    tile->setSizePolicy(phone ? QSizePolicy::Expanding : QSizePolicy::Fixed,
                        QSizePolicy::Preferred);
    auto* column = new QVBoxLayout(tile);
    column->addWidget(boldLabel(r.code + QStringLiteral(" · ") + r.name, 14, QFont::Bold));
    Pill* chip = registerChip(r.status);
    column->addWidget(chip, 0, Qt::AlignLeading);
    if (!o.session) {
        column->addWidget(mutedLabel(tk("cash.dash.no_session"), false, 13));
    } else {
        column->addWidget(new QLabel(o.session->cashierName));
        const SessionTotals totals = o.totals.value_or(SessionTotals{});
        auto* balance =
            new MoneyText(totals.theoretical(), currency, {.size = 22, .weight = QFont::DemiBold});
        balance->setObjectName(QStringLiteral("dashBalance"));
        column->addWidget(balance);
    }
    if (o.transfer) {
        auto* line =
            new QLabel(tk("cash.dash.transfer_to",
                          {{QStringLiteral("name"), userName(users, o.transfer->toUserId)}}));
        line->setWordWrap(true);
        line->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::warning().name()));
        column->addWidget(line);
    }
    return tile;
}

}  // namespace

CashDashboardLists::CashDashboardLists(QWidget* transfers, QWidget* gaps, QWidget* movements,
                                       QWidget* parent)
    : QWidget(parent), _cards{transfers, gaps, movements} {
    setObjectName(QStringLiteral("dashLists"));
    _grid = new QGridLayout(this);
    _grid->setContentsMargins(0, 0, 0, 0);
    _grid->setSpacing(12);
    arrange(false);
}

void CashDashboardLists::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool two = event->size().width() >= kTwoColumns;
    if (two != _two) arrange(two);
}

void CashDashboardLists::arrange(bool two) {
    _two = two;
    for (QWidget* card : _cards) _grid->removeWidget(card);
    if (two) {
        _grid->addWidget(_cards[0], 0, 0);
        _grid->addWidget(_cards[1], 1, 0);
        _grid->addWidget(_cards[2], 0, 1, 2, 1, Qt::AlignTop);
        _grid->setColumnStretch(0, 1);
        _grid->setColumnStretch(1, 1);
        _grid->setRowStretch(1, 1);
    } else {
        for (int i = 0; i < 3; ++i) _grid->addWidget(_cards[i], i, 0);
        _grid->setColumnStretch(1, 0);
        _grid->setRowStretch(1, 0);
    }
}

CashDashboardView::CashDashboardView(ScreenServices& services, CashActor actor, QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("cashDashboardView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    CashReportService& reports = services.cash.services().reports();
    const CashActor reader = _actor;
    _live = new LiveData<CashDashboardData>(
        services.database,
        [&reports, reader]() -> QCoro::Task<CashDashboardData> {
            const CashDashboard dashboard = co_await reports.dashboard(reader);
            CashDashboardData data{.dashboard = dashboard};
            data.users = co_await reports.usersById();
            co_return data;
        },
        [this](const CashDashboardData& data) { return build(data); });
    column->addWidget(_live);
}

QWidget* CashDashboardView::build(const CashDashboardData& data) {
    const CashDashboard& d = data.dashboard;
    const QString currency = _services.cash.currency();
    const DeviceSize size = DeviceSizeScope::of(this);
    const bool phone = size == DeviceSize::mobile;
    auto* body = new PageBody(1100);
    body->add(new AdminHeader(trText(QStringLiteral("cash.nav.dashboard")),
                              trText(QStringLiteral("cash.dash.subtitle"))));
    body->add(new ResponsiveTiles(
        size, {kpi(
                   QStringLiteral("kpiRegisters"), tk("cash.dash.registers"),
                   QString::number(d.registers.size()), AppIcon::storefront,
                   [] { return AppColors::primary(); }, phone),
               kpi(
                   QStringLiteral("kpiOpen"), tk("cash.dash.open"), QString::number(d.openCount()),
                   AppIcon::checkCircle, [] { return AppColors::success(); }, phone),
               kpi(
                   QStringLiteral("kpiTransfers"), tk("cash.dash.transfers"),
                   QString::number(d.transferCount()), QStringLiteral("⇄"),
                   [] { return AppColors::warning(); }, phone),
               kpi(
                   QStringLiteral("kpiGaps"), tk("cash.dash.gaps"), QString::number(d.gaps.size()),
                   QStringLiteral("⚠"), [] { return AppColors::danger(); }, phone)}));
    if (!d.alerts.isEmpty()) {
        auto* alerts = new SectionCard(tk("cash.dash.alerts"));
        alerts->setObjectName(QStringLiteral("dashAlerts"));
        for (const CashAlert& a : d.alerts) {
            const bool gap = a.code == QLatin1String("unresolved_gap");
            auto* row = new DenseRow(
                glyph(QStringLiteral("⚠"),
                      [gap] { return gap ? AppColors::warning() : AppColors::danger(); }),
                translate(QStringLiteral("cash.alert.") + a.code, a.args),
                a.ref.value_or(QString()));
            row->setObjectName(QStringLiteral("dashAlert_") + a.code);
            alerts->body()->addWidget(row);
        }
        body->add(alerts);
    }
    auto* registers = new SectionCard(tk("cash.dash.by_register"));
    registers->setObjectName(QStringLiteral("dashRegisters"));
    if (d.registers.isEmpty()) {
        QLabel* none = mutedLabel(tk("cash.registers.none"), true, 14);
        none->setObjectName(QStringLiteral("dashNoRegister"));
        registers->body()->addWidget(none);
    } else {
        auto* tiles = new QWidget;
        auto* flow = new FlowLayout(tiles, 12, 12);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const RegisterOverview& o : d.registers)
            flow->addWidget(registerTile(o, data.users, currency, phone));
        registers->body()->addWidget(tiles);
    }
    body->add(registers);

    QHash<QString, QString> codes;
    for (const RegisterOverview& o : d.registers)
        codes.insert(o.cashRegister.uuid, o.cashRegister.code);
    QList<QWidget*> transfers;
    for (const CashTransfer& t : d.latestTransfers) {
        auto* amount = new QLabel(Money::format(t.declaredAmount, false, currency));
        auto* row = new DenseRow(
            glyph(QStringLiteral("⇄"), [] { return AppColors::textSecondary(); }),
            userName(data.users, t.fromUserId) + QStringLiteral(" → ") +
                userName(data.users, t.toUserId),
            QStringList{t.reference, codes.value(t.registerId), cashDateOf(t.requestedAt),
                        translate(QStringLiteral("cash.enum.transfer.") + enumName(t.status))}
                .join(QStringLiteral(" · ")),
            {amount});
        row->setObjectName(QStringLiteral("dashTransfer_") + t.reference);
        transfers << row;
    }
    QList<QWidget*> gaps;
    for (const GapRow& g : d.gaps.mid(0, 10)) {
        QStringList sub{userName(data.users, g.userId), cashDateOf(g.at)};
        if (g.comment && !g.comment->isEmpty()) sub << *g.comment;
        auto* row = new DenseRow(
            nullptr,
            translate(QStringLiteral("cash.gap.source.") + g.kind) + QStringLiteral(" · ") +
                g.reference,
            sub.join(QStringLiteral(" · ")),
            {new MoneyText(g.amount, currency,
                           {.size = 14, .signedAmount = true, .weight = QFont::DemiBold})});
        row->setObjectName(QStringLiteral("dashGap"));
        gaps << row;
    }
    QList<QWidget*> movements;
    for (const CashMovement& m : d.latestMovements)
        movements << new MovementTile(m, currency, nullptr, userName(data.users, m.userId));
    body->add(new CashDashboardLists(
        listCard(QStringLiteral("dashTransfers"), tk("cash.dash.latest_transfers"), transfers),
        listCard(QStringLiteral("dashGaps"), tk("cash.dash.unresolved_gaps"), gaps),
        listCard(QStringLiteral("dashMovements"), tk("cash.dash.latest_movements"), movements)));
    // Told once the new view is in place.
    QMetaObject::invokeMethod(this, &CashDashboardView::drawn, Qt::QueuedConnection);
    return body;
}

CashDashboardPage::CashDashboardPage(ScreenServices& services, CashActor actor, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("cashDashboardPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto variant = [&services, actor](DeviceSize size) -> QWidget* {
        return new DeviceSizeScope(size, new CashDashboardView(services, actor));
    };
    column->addWidget(new ResponsiveLayoutBuilder(variant, variant, variant));
}

}  // namespace kordavel
