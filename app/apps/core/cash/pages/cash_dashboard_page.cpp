/*
 * Draws the cash dashboard: figures, alerts, register tiles and three lists. Each load fetches the
 * dashboard and then the users; build() makes the fixed frame only when it is missing or the
 * device size or language has changed, and fill() writes the data into it. Rows and tiles carry
 * keys made from what they show, so that unchanged ones can keep their widgets. _page links the
 * two steps, so makePage() must have run before fill(). CashDashboardPage wraps the view in a
 * DeviceSizeScope, from which build() reads the size.
 */
#include "apps/core/cash/pages/cash_dashboard_page.h"

#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/kept_rows.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/responsive/responsive_tiles.h"
#include "core/components/theme/kept_sheet.h"
#include "core/components/theme/tone.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/cash/money.h"
#include "core/models/enums/enum_support.h"
#include "core/models/format/display_format.h"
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

// An id that is not among the loaded users gives "-", so a row or tile is still drawn for it.
QString userName(const QHash<QString, CashUser>& users, const QString& id) {
    const auto found = users.constFind(id);
    return found == users.cend() ? QStringLiteral("-") : fullName(*found);
}

// A line icon where an emoji would need a colour-emoji font the machine may not have.
using KpiIcon = std::variant<QString, AppIcon>;

// The figure's label is named kpiValue because makePage() finds it by that name; fill() then
// writes the number, so the value passed at creation may be empty.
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
        // An icon is laid out inside an empty label, so both branches yield a QLabel and the size
        // and style below apply to either.
        badge = new PlainLabel;
        auto* centre = new QHBoxLayout(badge);
        centre->setContentsMargins(0, 0, 0, 0);
        centre->addWidget(new IconView(std::get<AppIcon>(icon), 20, colour, badge), 0,
                          Qt::AlignCenter);
    }
    // A 40 by 40 square with the 20 px radius below makes a circle.
    badge->setFixedSize(40, 40);
    keepStyleSheet(badge, [colour] {
        return QStringLiteral("color: %1; background-color: %2; border-radius: 20px;")
            .arg(colour().name(), AppColors::withOpacity(colour(), 0.12).name(QColor::HexArgb));
    });
    card->body()->addWidget(badge);
    QLabel* figure = boldLabel(value, 26, QFont::Bold);
    figure->setObjectName(QStringLiteral("kpiValue"));
    card->body()->addWidget(figure);
    card->body()->addWidget(mutedLabel(label, false, 13));
    return card;
}

// Whatever this reads from the overview, the users, the currency or the phone flag must also be
// part of the key in fill(); otherwise a change to it would leave the old tile on screen.
QWidget* registerTile(const RegisterOverview& o, const QHash<QString, CashUser>& users,
                      const QString& currency, bool phone) {
    const CashRegister& r = o.cashRegister;
    auto* tile = new QFrame;
    tile->setObjectName(QStringLiteral("dashRegister_") + r.code);
    // Copied, because the style function below is kept with the tile while the overview it came
    // from is only borrowed for this call.
    const RegisterStatus status = r.status;
    // The selector names the tile itself. QLabel is a QFrame too, so a plain QFrame rule would
    // draw the border around the labels inside as well.
    keepStyleSheet(tile, [tile, status] {
        return QStringLiteral("QFrame#%1 { border: 2px solid %2; border-radius: 10px; }")
            .arg(tile->objectName(), registerColor(status).name());
    });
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
        column->addWidget(new PlainLabel(o.session->cashierName));
        // A session without totals is shown with those of a default SessionTotals.
        const SessionTotals totals = o.totals.value_or(SessionTotals{});
        auto* balance =
            new MoneyText(totals.theoretical(), currency, {.size = 22, .weight = QFont::DemiBold});
        balance->setObjectName(QStringLiteral("dashBalance"));
        column->addWidget(balance);
    }
    if (o.transfer) {
        auto* line =
            new PlainLabel(tk("cash.dash.transfer_to",
                              {{QStringLiteral("name"), userName(users, o.transfer->toUserId)}}));
        line->setWordWrap(true);
        setTone(line, Tone::warning);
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

// The cards are laid out again only when the width crosses kTwoColumns; other resizes leave the
// grid to stretch by itself.
void CashDashboardLists::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    const bool two = event->size().width() >= kTwoColumns;
    if (two != _two) arrange(two);
}

void CashDashboardLists::arrange(bool two) {
    _two = two;
    // All cards leave the grid before any is placed again, so none keeps its old cell. On the
    // first call they are not in it yet, and removing them does nothing.
    for (QWidget* card : _cards) _grid->removeWidget(card);
    if (two) {
        _grid->addWidget(_cards[0], 0, 0);
        _grid->addWidget(_cards[1], 1, 0);
        // The movements span both rows of the second column. The stretch on row 1 gives spare
        // height to that row, so the gaps card stays right below the transfers.
        _grid->addWidget(_cards[2], 0, 1, 2, 1, Qt::AlignTop);
        _grid->setColumnStretch(0, 1);
        _grid->setColumnStretch(1, 1);
        _grid->setRowStretch(1, 1);
    } else {
        for (int i = 0; i < 3; ++i) _grid->addWidget(_cards[i], i, 0);
        // Stretch factors stay in the grid after the cards have moved. Left at 1, the empty second
        // column would still claim part of the width.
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
    // The load keeps its own copy of the actor, so it does not depend on the view's member.
    const CashActor reader = _actor;
    _live = new LiveData<CashDashboardData>(
        services,
        [&reports, reader]() -> QCoro::Task<CashDashboardData> {
            // Both answers are awaited before anything is drawn, so fill() has the user names at
            // hand for transfers, gaps and movements.
            const CashDashboard dashboard = co_await reports.dashboard(reader);
            CashDashboardData data{.dashboard = dashboard};
            data.users = co_await reports.usersById();
            co_return data;
        },
        [this](const CashDashboardData& data) { return build(data); });
    column->addWidget(_live);
}

CashDashboardView::~CashDashboardView() = default;

// The parts of the drawn page that a load changes; the rest is made once.
struct CashDashboardView::Page {
    // The raw pointers below belong to widgets under this body and hold only while it lives. Once
    // it is destroyed this pointer turns null, and build() makes a new Page instead of using them.
    QPointer<PageBody> body;
    DeviceSize size = DeviceSize::desktop;
    // Holds the translated text of cash.nav.dashboard the page was made with; build() compares it
    // with the current one.
    QString language;
    QLabel* figures[4] = {};
    SectionCard* alerts = nullptr;
    KeptRows* alertRows = nullptr;
    SectionCard* registers = nullptr;
    // The "no register" line, or the tiles in a wrapping row, each kept under the key of what it
    // shows so that a change to one register makes that tile alone again.
    QWidget* registersContent = nullptr;
    // Null while the "no register" line is shown or nothing has been placed yet, so it also tells
    // fill() which of the two contents is there.
    FlowLayout* tileFlow = nullptr;
    QHash<QString, QWidget*> tiles;
    struct List {
        SectionCard* card = nullptr;
        KeptRows* rows = nullptr;
        QWidget* none = nullptr;
    };
    List transfers, gaps, movements;
};

namespace {

// Takes over the card's spacing, so that rows inside the nested container stand as far apart as
// items placed in the card directly.
KeptRows* keptRowsIn(SectionCard* card) {
    auto* rows = new KeptRows;
    rows->layout()->setSpacing(card->body()->spacing());
    card->body()->addWidget(rows);
    return rows;
}

// The colour's present value as text. As part of a row's key it changes with the theme, so the row
// is made again in the new colour.
QString colourKey(ColourRole colour) {
    return colour().name(QColor::HexArgb);
}

}  // namespace

// Makes only what does not depend on the data: the figures have no text and the lists no rows
// until fill() runs.
void CashDashboardView::makePage(DeviceSize size, const QString& language) {
    const bool phone = size == DeviceSize::mobile;
    auto page = std::make_unique<Page>();
    page->size = size;
    page->language = language;
    auto* body = new PageBody(1100);
    page->body = body;
    body->add(new AdminHeader(trText(QStringLiteral("cash.nav.dashboard")),
                              trText(QStringLiteral("cash.dash.subtitle"))));
    // The order here is the order of the figures array in fill(): registers, open, transfers,
    // gaps. The two are matched by index alone.
    const QList<QWidget*> kpis{
        kpi(
            QStringLiteral("kpiRegisters"), tk("cash.dash.registers"), QString(),
            AppIcon::storefront, [] { return AppColors::primary(); }, phone),
        kpi(
            QStringLiteral("kpiOpen"), tk("cash.dash.open"), QString(), AppIcon::checkCircle,
            [] { return AppColors::success(); }, phone),
        kpi(
            QStringLiteral("kpiTransfers"), tk("cash.dash.transfers"), QString(),
            QStringLiteral("⇄"), [] { return AppColors::warning(); }, phone),
        kpi(
            QStringLiteral("kpiGaps"), tk("cash.dash.gaps"), QString(), QStringLiteral("⚠"),
            [] { return AppColors::danger(); }, phone)};
    for (int i = 0; i < 4; ++i)
        page->figures[i] = kpis[i]->findChild<QLabel*>(QStringLiteral("kpiValue"));
    body->add(new ResponsiveTiles(size, kpis));
    page->registers = new SectionCard(tk("cash.dash.by_register"));
    page->registers->setObjectName(QStringLiteral("dashRegisters"));
    body->add(page->registers);
    auto list = [](const QString& name, const QString& title) {
        Page::List l;
        l.card = new SectionCard(title);
        l.card->setObjectName(name);
        l.rows = keptRowsIn(l.card);
        return l;
    };
    page->transfers = list(QStringLiteral("dashTransfers"), tk("cash.dash.latest_transfers"));
    page->gaps = list(QStringLiteral("dashGaps"), tk("cash.dash.unresolved_gaps"));
    page->movements = list(QStringLiteral("dashMovements"), tk("cash.dash.latest_movements"));
    // The list cards are handed over here, and the grid inside makes them its children; page keeps
    // only pointers to them.
    body->add(new CashDashboardLists(page->transfers.card, page->gaps.card, page->movements.card));
    _page = std::move(page);
}

QWidget* CashDashboardView::build(const CashDashboardData& data) {
    const DeviceSize size = DeviceSizeScope::of(this);
    // A change of language draws the whole page again.
    const QString language = tk("cash.nav.dashboard");
    // A plain reload passes this test and reuses the body, with its widgets and their state, and
    // only the data is written again.
    if (!_page || !_page->body || _page->size != size || _page->language != language)
        makePage(size, language);
    fill(data);
    // Told once the new view is in place.
    QMetaObject::invokeMethod(this, &CashDashboardView::drawn, Qt::QueuedConnection);
    return _page->body;
}

void CashDashboardView::fill(const CashDashboardData& data) {
    Page& page = *_page;
    const CashDashboard& d = data.dashboard;
    const QString currency = _services.cash.currency();
    const bool phone = page.size == DeviceSize::mobile;
    const int figures[4] = {int(d.registers.size()), d.openCount(), d.transferCount(),
                            int(d.gaps.size())};
    for (int i = 0; i < 4; ++i)
        if (page.figures[i]) page.figures[i]->setText(QString::number(figures[i]));

    // Without alerts the whole card goes. Its rows container is a child of the card and is deleted
    // with it, so both pointers must be cleared.
    if (d.alerts.isEmpty()) {
        delete page.alerts;
        page.alerts = nullptr;
        page.alertRows = nullptr;
    } else {
        if (!page.alerts) {
            page.alerts = new SectionCard(tk("cash.dash.alerts"));
            page.alerts->setObjectName(QStringLiteral("dashAlerts"));
            page.alertRows = keptRowsIn(page.alerts);
            // Below the header and the figures.
            page.body->column()->insertWidget(2, page.alerts);
        }
        QList<KeptRows::Row> rows;
        rows.reserve(d.alerts.size());
        for (const CashAlert& a : d.alerts) {
            const bool gap = a.code == QLatin1String("unresolved_gap");
            // Captures the flag, not a colour, so each call reads the theme's colour of that
            // moment.
            const ColourRole colour = [gap] {
                return gap ? AppColors::warning() : AppColors::danger();
            };
            const QString title = translate(QStringLiteral("cash.alert.") + a.code, a.args);
            const QString ref = a.ref.value_or(QString());
            // The key holds the texts shown and the colour, and the function beside it makes the
            // row. It captures copies, since place() is called only after the loop has ended.
            rows.append({QStringList{a.code, title, ref, colourKey(colour)}.join(u'\n'),
                         [a, colour, title, ref] {
                             auto* row =
                                 new DenseRow(glyph(QStringLiteral("⚠"), colour), title, ref);
                             row->setObjectName(QStringLiteral("dashAlert_") + a.code);
                             return row;
                         }});
        }
        page.alertRows->place(rows);
    }

    if (d.registers.isEmpty()) {
        // Acts on the first load or when tiles were shown before; a line already in place stays.
        // Deleting the container deletes its tiles and flow layout too, so those pointers are
        // dropped with it.
        if (!page.registersContent || page.tileFlow) {
            delete page.registersContent;
            page.tileFlow = nullptr;
            page.tiles.clear();
            QLabel* none = mutedLabel(tk("cash.registers.none"), true, 14);
            none->setObjectName(QStringLiteral("dashNoRegister"));
            page.registersContent = none;
            page.registers->body()->addWidget(none);
        }
    } else {
        if (!page.tileFlow) {
            delete page.registersContent;
            auto* tiles = new QWidget;
            page.tileFlow = new FlowLayout(tiles, 12, 12);
            page.tileFlow->setContentsMargins(0, 0, 0, 0);
            page.registersContent = tiles;
            page.registers->body()->addWidget(tiles);
        }
        // Tiles still wanted move from page.tiles to kept, so whatever remains in page.tiles after
        // the loop is out of date. order remembers the sequence, which a hash does not keep.
        QHash<QString, QWidget*> kept;
        QList<QWidget*> order;
        for (const RegisterOverview& o : d.registers) {
            const CashRegister& r = o.cashRegister;
            // If one register's balance goes from 5000 to 6200, its key is new and that tile alone
            // is remade. The uuid keeps registers with equal code and name apart, and the status
            // colour makes the key follow the theme.
            QStringList key{QString::number(int(phone)),
                            currency,
                            r.uuid,
                            r.code,
                            r.name,
                            enumName(r.status),
                            registerColor(r.status).name(QColor::HexArgb)};
            // An open session adds two fields and a closed register a single empty one, so the two
            // cases differ in their number of fields.
            if (o.session)
                key << o.session->cashierName
                    << QString::number(o.totals.value_or(SessionTotals{}).theoretical());
            else
                key << QString();
            key << (o.transfer ? userName(data.users, o.transfer->toUserId) : QString());
            const QString joined = key.join(u'\n');
            QWidget* tile = page.tiles.take(joined);
            if (!tile) tile = registerTile(o, data.users, currency, phone);
            kept.insert(joined, tile);
            order.append(tile);
        }
        // Done before the order check: Qt takes a deleted child out of its parent's layout, so
        // count() then covers just the reused tiles.
        for (QWidget* unused : std::as_const(page.tiles)) delete unused;
        page.tiles = std::move(kept);
        // With A, B, C wanted and B newly made, the layout holds only A and C, so 2 against 3
        // forces a new arrangement. If A and B merely swapped places, the counts match and the
        // comparison of items finds it.
        bool inOrder = page.tileFlow->count() == order.size();
        for (int i = 0; inOrder && i < order.size(); ++i)
            inOrder = page.tileFlow->itemAt(i)->widget() == order[i];
        if (!inOrder) {
            // Removing a widget from the layout does not delete it, and for a new tile it does
            // nothing. Adding them all again in turn gives the wanted order.
            for (QWidget* tile : order) page.tileFlow->removeWidget(tile);
            for (QWidget* tile : order) page.tileFlow->addWidget(tile);
        }
    }

    // The "none" line is made once when the list becomes empty and deleted when rows return, so
    // repeated empty loads do not stack several of them.
    auto fillList = [](Page::List& list, const QList<KeptRows::Row>& rows) {
        list.rows->place(rows);
        if (rows.isEmpty() && !list.none) {
            QLabel* none = mutedLabel(tk("cash.common.none"), true, 14);
            none->setObjectName(QStringLiteral("dashNone"));
            list.card->body()->insertWidget(0, none);
            list.none = none;
        } else if (!rows.isEmpty() && list.none) {
            delete list.none;
            list.none = nullptr;
        }
    };

    // Transfers carry only the register's id. One that is not in this dashboard gives an empty
    // code in the subtitle.
    QHash<QString, QString> codes;
    for (const RegisterOverview& o : d.registers)
        codes.insert(o.cashRegister.uuid, o.cashRegister.code);
    QList<KeptRows::Row> transfers;
    // The arrow glyph's colour is no part of the texts, so it is added to the key separately.
    const QString arrows = colourKey([] { return AppColors::textSecondary(); });
    for (const CashTransfer& t : d.latestTransfers) {
        const QString amount = Money::format(t.declaredAmount, false, currency);
        const QString title = userName(data.users, t.fromUserId) +
                              (u' ' + display::arrow() + u' ') + userName(data.users, t.toUserId);
        const QString subtitle =
            QStringList{t.reference, codes.value(t.registerId), cashDateOf(t.requestedAt),
                        translate(QStringLiteral("cash.enum.transfer.") + enumName(t.status))}
                .join(QStringLiteral(" · "));
        const QString reference = t.reference;
        transfers.append({QStringList{reference, title, subtitle, amount, arrows}.join(u'\n'),
                          [amount, title, subtitle, reference] {
                              auto* row =
                                  new DenseRow(glyph(QStringLiteral("⇄"),
                                                     [] { return AppColors::textSecondary(); }),
                                               title, subtitle, {new PlainLabel(amount)});
                              row->setObjectName(QStringLiteral("dashTransfer_") + reference);
                              return row;
                          }});
    }
    fillList(page.transfers, transfers);

    QList<KeptRows::Row> gaps;
    // Both colours go into the key, so a change in either remakes the row, whatever the sign of
    // its amount.
    const QString signs = colourKey([] { return AppColors::success(); }) +
                          colourKey([] { return AppColors::danger(); });
    // At most ten gaps are listed, while the figure above counts them all: 14 gaps show as 14
    // there and as ten rows here. A shorter list is taken whole.
    for (const GapRow& g : d.gaps.mid(0, 10)) {
        QStringList sub{userName(data.users, g.userId), cashDateOf(g.at)};
        if (g.comment && !g.comment->isEmpty()) sub << *g.comment;
        const QString title = translate(QStringLiteral("cash.gap.source.") + g.kind) +
                              QStringLiteral(" · ") + g.reference;
        const QString subtitle = sub.join(QStringLiteral(" · "));
        const qint64 amount = g.amount;
        // The key uses the raw amount and the currency, because the formatted text is only
        // produced inside MoneyText.
        gaps.append(
            {QStringList{title, subtitle, QString::number(amount), currency, signs}.join(u'\n'),
             [title, subtitle, amount, currency] {
                 auto* row = new DenseRow(
                     nullptr, title, subtitle,
                     {new MoneyText(
                         amount, currency,
                         {.size = 14, .signedAmount = true, .weight = QFont::DemiBold})});
                 row->setObjectName(QStringLiteral("dashGap"));
                 return row;
             }});
    }
    fillList(page.gaps, gaps);

    QList<KeptRows::Row> movements;
    for (const CashMovement& m : d.latestMovements) {
        // The look is worked out once and gives both the key and the tile, so the two cannot
        // disagree.
        const MovementTile::Look look =
            MovementTile::lookOf(m, currency, userName(data.users, m.userId));
        movements.append({look.key(), [look] { return new MovementTile(look); }});
    }
    fillList(page.movements, movements);
}

CashDashboardPage::CashDashboardPage(ScreenServices& services, CashActor actor, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("cashDashboardPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // One function serves all three layouts and makes a new view at each call. Only the scope's
    // size differs, and the actor is copied so that later calls still have it.
    auto variant = [&services, actor](DeviceSize size) -> QWidget* {
        return new DeviceSizeScope(size, new CashDashboardView(services, actor));
    };
    column->addWidget(new ResponsiveLayoutBuilder(variant, variant, variant));
}

}  // namespace kordavel
