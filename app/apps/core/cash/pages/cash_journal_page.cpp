/*
 * Shows the cash journal as four tabs over the report service. In a tab, a filter callback stores
 * the choice and calls changed(), which hands LiveData a new loader and new keys; the loader reads
 * the lookups and rows, and build() turns them into widgets. A loader carries copies of the
 * choices, so a choice has to appear in both loader() and keys(). The movements tab keeps its page
 * between loads and refills it, while the other three build theirs anew. CashJournalView creates a
 * tab on its first visit, and CashJournalPage wraps the view for the device size.
 */
#include "apps/core/cash/pages/cash_journal_page.h"

#include "apps/core/cash/pages/cash_exports.h"
#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/kept_rows.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/button_text.h"
#include "core/components/basics/plain_label.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/theme/tone.h"
#include "core/components/url_tabs/url_tab_controller.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/cash/money.h"
#include "core/models/enums/enum_support.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_admin_reads.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_register_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_store.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QButtonGroup>
#include <QHeaderView>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

#include <algorithm>

namespace kordavel {

namespace {

// Takes literal keys; keys put together at run time from enumName go to translate directly.
QString tj(const char* key, QMap<QString, QString> args = {}) {
    return translate(QString::fromLatin1(key), args);
}

// An absent value becomes an invalid QVariant, so a key list can tell "no choice" from a chosen
// id. As a plain overload it wins over the template below for strings, which is written for enums.
QVariant keyOf(const std::optional<QString>& value) {
    return value ? QVariant(*value) : QVariant();
}

// Enums travel by name, the same text the kind and status drops use for their entries, so one
// result serves both as a reload key and as the drop's current choice.
template <typename E>
QVariant keyOf(const std::optional<E>& value) {
    return value ? QVariant(enumName(*value)) : QVariant();
}

// Gives two entries in either case, so the keys that follow keep their places in the list: no
// period gives two invalid values, a period gives its start and its end.
QVariantList periodKeys(const CashPeriod& period) {
    if (!period) return {QVariant(), QVariant()};
    return {period->start, period->end};
}

QPushButton* exportButton(const QString& name, const QString& label) {
    auto* button = new QPushButton(label);
    leadingIcon(button, AppIcon::download);
    button->setObjectName(name);
    button->setAccessibleName(label);
    return button;
}

// A row of exclusive choices, the current one checked.
template <typename E>
QWidget* segmented(const QString& prefix, const QList<QPair<E, QString>>& choices, E current,
                   std::function<void(E)> chosen) {
    auto* box = new QWidget;
    box->setObjectName(prefix);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // A QButtonGroup is exclusive unless told otherwise, so checking one button releases the one
    // checked before. The box owns the group, which therefore lives as long as the buttons.
    auto* group = new QButtonGroup(box);
    for (const auto& [value, label] : choices) {
        auto* button = new QPushButton(label);
        button->setObjectName(prefix + u'_' + enumName(value));
        button->setCheckable(true);
        // setChecked does not emit clicked, so marking the current choice while drawing does not
        // call chosen and set off another load.
        button->setChecked(value == current);
        button->setProperty("variant", "chip");
        group->addButton(button);
        row->addWidget(button);
        // A plain copy for the capture: value refers into the caller's list of choices, which is
        // gone by the time of a click.
        const E v = value;
        QObject::connect(button, &QPushButton::clicked, box, [chosen, v] { chosen(v); });
    }
    return box;
}

// The amount is drawn signed, so a shortage stays apart from a surplus without its caption; the
// bold caption sets the total apart from its two parts.
QWidget* figureLine(const QString& label, qint64 amount, const QString& currency,
                    bool boldCaption) {
    auto* box = new QWidget;
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 12, 0);
    QLabel* caption = boldCaption ? boldLabel(label) : new PlainLabel(label);
    row->addWidget(caption);
    row->addWidget(new MoneyText(amount, currency,
                                 {.size = 14, .signedAmount = true, .weight = QFont::DemiBold}));
    return box;
}

// figures may be null, as the hand-overs and closings tabs pass it; the body then holds the filter
// bar and the card alone. The 1100 is also what the movements tab gives the body it builds for
// itself, so change both together.
QWidget* tabBody(FilterBar* filters, QWidget* figures, QWidget* card) {
    auto* body = new PageBody(1100);
    body->add(filters);
    if (figures) body->add(figures);
    body->add(card);
    return body;
}

QLabel* noneLabel() {
    QLabel* none = mutedLabel(tj("cash.common.none"), true, 14);
    none->setObjectName(QStringLiteral("journalNone"));
    return none;
}

}  // namespace

// One pass groups the rows: at maps a user to the index of its group, so a group is found without
// searching the list. Shortages stay negative. The rows A -500, B 200 and A 100 give A a count of
// 2, a shortage of -500 and a surplus of 100, and B a count of 1 and a surplus of 200. No rows
// give an empty list.
QList<CashierGaps> gapsByCashier(const QList<GapRow>& rows) {
    QList<CashierGaps> groups;
    QHash<QString, qsizetype> at;
    for (const GapRow& row : rows) {
        auto found = at.constFind(row.userId);
        if (found == at.cend()) {
            // The size is read before the append, so the index stored is that of the group about
            // to be added; after the append it would point one past it. Indexes are kept rather
            // than pointers because a growing list may move its items.
            found = at.insert(row.userId, groups.size());
            groups.append(CashierGaps{.userId = row.userId});
        }
        // The reference is taken after the append above, which may move the list's storage, and is
        // not kept beyond this turn of the loop.
        CashierGaps& g = groups[*found];
        ++g.count;
        // A zero amount goes to the surplus branch: it adds nothing there, but the row has been
        // counted.
        if (row.amount < 0)
            g.shortage = Money::add(g.shortage, row.amount);
        else
            g.surplus = Money::add(g.surplus, row.amount);
    }
    // Ascending by net, so the cashier with the largest net shortage comes first. The stable sort
    // keeps cashiers with equal nets in the order in which the rows first named them.
    std::stable_sort(groups.begin(), groups.end(),
                     [](const CashierGaps& a, const CashierGaps& b) { return a.net() < b.net(); });
    return groups;
}

// ---- movements ----

CashJournalMovementsTab::CashJournalMovementsTab(ScreenServices& services, CashActor actor,
                                                 QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("journalMovementsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The first load runs with the filters at their initial values, and loader() and keys() are
    // both taken from that same state. The draw function captures this, which holds because the
    // layout makes LiveData a child of the tab.
    _live = new LiveData<JournalData>(
        services, loader(), [this](const JournalData& data) { return build(data); }, keys());
    column->addWidget(_live);
}

// The dates live in _period and the other choices in _filter; they are joined here on a copy. The
// loader and the export both go through this method, so they cannot differ in range, and _filter
// needs no update when the period changes.
MovementFilter CashJournalMovementsTab::effective() const {
    return _filter.copyWith({.from = startOf(_period), .to = endOf(_period)});
}

// Has to name each choice that effective() puts into the filter. A choice missing here would
// change the loader while the keys stayed equal, and the change could pass unnoticed.
QVariantList CashJournalMovementsTab::keys() const {
    return periodKeys(_period) + QVariantList{keyOf(_filter.registerId), keyOf(_filter.userId),
                                              keyOf(_filter.kind), keyOf(_filter.status)};
}

std::function<QCoro::Task<JournalData>()> CashJournalMovementsTab::loader() const {
    CashAppState& cash = _services.cash;
    const CashActor actor = _actor;
    // Taken now and copied into the coroutine: the loader returned keeps the choices of this
    // moment and does not follow later changes to _filter or _period, which is why changed() has
    // to make another one.
    const MovementFilter filter = effective();
    return [&cash, actor, filter]() -> QCoro::Task<JournalData> {
        const QHash<QString, QString> sessions =
            co_await cash_admin::sessionReferences(cash.services());
        const Lookups lookups = co_await Lookups::load(cash);
        JournalData data{.lookups = lookups, .sessions = sessions};
        // kShownRows bounds the rows asked for. build() uses the same constant to cap the tiles
        // and to decide on the notice about missing rows, so the three uses must stay together.
        data.journal =
            co_await cash.services().reports().movementJournal(actor, filter, kShownRows);
        co_return data;
    };
}

// The loader is replaced before the keys, so whatever setKeys sets off already meets the loader of
// the current choices. Callers must have stored the choice first, since both calls read the
// members.
void CashJournalMovementsTab::changed() {
    _live->setLoader(loader());
    _live->setKeys(keys());
}

FilterBar* CashJournalMovementsTab::filterBar(const JournalData& data) {
    // The click handler below outlives this call and the loaded data, so it holds references to
    // service objects, which must outlive the tab, and its own copies of the actor and the filter.
    CashReportService& reports = _services.cash.services().reports();
    FileDialogs& files = _services.seams.files;
    const Clock& clock = _services.seams.clock;
    const CashActor actor = _actor;
    const MovementFilter filter = effective();
    QPointer<QWidget> context = this;

    CashDrop::Entries kinds;
    // The entries come from the enum itself, so a new kind turns up without a change here, but it
    // needs its text under "cash.enum.kind.".
    for (MovementKind k : enumValues<MovementKind>())
        kinds.append({enumName(k), translate(QStringLiteral("cash.enum.kind.") + enumName(k))});
    CashDrop::Entries statuses;
    for (MovementStatus s : enumValues<MovementStatus>())
        statuses.append(
            {enumName(s), translate(QStringLiteral("cash.enum.movement_status.") + enumName(s))});
    // The current key from keyOf equals the enumName of one entry, or is invalid when no kind is
    // chosen. The callback goes the other way: an invalid value becomes nullopt, a name becomes
    // the enum again. The assignment comes before changed(), which reads _filter.
    auto* kind = new CashDrop(
        QStringLiteral("filterKind"), tj("cash.filter.kind"), keyOf(_filter.kind), kinds,
        [this](QVariant v) {
            _filter = _filter.copyWith(
                {.kind = v.isValid() ? enumFromName<MovementKind>(v.toString()) : std::nullopt});
            changed();
        });
    auto* status = new CashDrop(
        QStringLiteral("filterStatus"), tj("cash.filter.status"), keyOf(_filter.status), statuses,
        [this](QVariant v) {
            _filter =
                _filter.copyWith({.status = v.isValid() ? enumFromName<MovementStatus>(v.toString())
                                                        : std::nullopt});
            changed();
        });
    QPushButton* csv = exportButton(QStringLiteral("journalExport"), tj("cash.export.csv"));
    // The filter is the one in force when the bar was built. Unlike the loader, the export passes
    // no row limit, so kShownRows does not shorten the file.
    connect(csv, &QPushButton::clicked, this, [&reports, &files, &clock, actor, filter, context] {
        // The time is read at the click and not when the bar is drawn, so two exports from the
        // same bar in different minutes get different names.
        const QString name = QStringLiteral("mouvements-caisse-") +
                             stamp(clock.now().toLocalTime()) + QStringLiteral(".csv");
        startDetached(
            saveExport(files, context, name,
                       [&reports, actor, filter]() { return reports.movementsCsv(actor, filter); }),
            QStringLiteral("Exporting the movements"));
    });
    // build() deletes this bar and makes another after a load, so the choices have to live in the
    // members: the bar is filled from them here, and a callback writes back to them before calling
    // changed().
    return new FilterBar(FilterBarSpec{.lookups = data.lookups,
                                       .period = _period,
                                       .registerId = _filter.registerId,
                                       .userId = _filter.userId,
                                       .onPeriod =
                                           [this](CashPeriod p) {
                                               _period = p;
                                               changed();
                                           },
                                       .onRegister =
                                           [this](std::optional<QString> id) {
                                               _filter = _filter.copyWith({.registerId = id});
                                               changed();
                                           },
                                       .onCashier =
                                           [this](std::optional<QString> id) {
                                               _filter = _filter.copyWith({.userId = id});
                                               changed();
                                           },
                                       .extras = {kind, status, csv}},
                         _services.seams.dates, clock);
}

CashJournalMovementsTab::~CashJournalMovementsTab() = default;

// The parts of the drawn tab that a load changes.
struct CashJournalMovementsTab::Page {
    // A QPointer, because the body is handed out by build() and may be destroyed elsewhere; it
    // then reads null. The plain pointers below are for widgets inside the body and are good only
    // as long as the body is.
    QPointer<PageBody> body;
    // The translated tab title, kept as a mark of the language the page was drawn in.
    QString language;
    QWidget* filters = nullptr;
    QWidget* figures = nullptr;
    SectionCard* card = nullptr;
    KeptRows* rows = nullptr;
    QWidget* none = nullptr;
    QLabel* truncated = nullptr;
};

QWidget* CashJournalMovementsTab::build(const JournalData& data) {
    const QString currency = _services.cash.currency();
    // A change of language draws the whole tab again.
    const QString language = tj("cash.journal.tab_movements");
    // A page is made on the first load, after its body was destroyed, or when the tab title
    // translates differently than before. Otherwise the body, the card and the row holder stay,
    // and the steps below change just what depends on the data.
    if (!_page || !_page->body || _page->language != language) {
        auto page = std::make_unique<Page>();
        page->language = language;
        page->body = new PageBody(1100);
        page->card = new SectionCard(QString());
        page->card->setObjectName(QStringLiteral("journalRows"));
        page->rows = new KeptRows;
        // The rows sit in a holder that is a single widget to the card, so the holder repeats the
        // card's spacing to make them stand as if they were placed in the card directly.
        page->rows->layout()->setSpacing(page->card->body()->spacing());
        page->card->body()->addWidget(page->rows);
        page->body->add(page->card);
        _page = std::move(page);
    }
    Page& page = *_page;
    // The filter bar and the figures are few widgets: made again, in their places.
    delete page.filters;
    // Deleting takes both widgets out of the column, which brings the card back to first place, so
    // that positions 0 and 1 below put the filters and the figures ahead of it again. On a new
    // page both pointers are null, and deleting null does nothing.
    delete page.figures;
    page.filters = filterBar(data);
    page.body->column()->insertWidget(0, page.filters);

    // Count and totals are taken from the journal as given and are not summed over the tiles,
    // which kShownRows may cut short.
    const MovementJournal& figures = data.journal;
    const QList<CashMovement>& movements = figures.newest;
    auto* numbers = new QWidget;
    numbers->setObjectName(QStringLiteral("journalFigures"));
    auto* flow = new FlowLayout(numbers, 24, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    auto figure = [&](const char* name, const QString& text) {
        QLabel* label = boldLabel(text);
        label->setObjectName(QString::fromLatin1(name));
        flow->addWidget(label);
    };
    figure("journalCount",
           tj("cash.journal.count", {{QStringLiteral("count"), QString::number(figures.count)}}));
    figure("journalCashIn",
           tj("cash.journal.cash_in",
              {{QStringLiteral("amount"), Money::format(figures.cashIn, false, currency)}}));
    figure("journalCashOut",
           tj("cash.journal.cash_out",
              {{QStringLiteral("amount"), Money::format(figures.cashOut, false, currency)}}));
    page.figures = numbers;
    page.body->column()->insertWidget(1, page.figures);

    // The notice is made once when the list is empty, left alone while it stays empty, and removed
    // when rows arrive. Its pointer is cleared with it: left set, it would be deleted a second
    // time later and would keep a new notice from being made.
    if (movements.isEmpty() && !page.none) {
        page.none = noneLabel();
        page.card->body()->insertWidget(0, page.none);
    } else if (!movements.isEmpty() && page.none) {
        delete page.none;
        page.none = nullptr;
    }
    // Caps again what the loader asked for, so no more than kShownRows tiles are made however long
    // the list is.
    const qsizetype shown = std::min<qsizetype>(movements.size(), kShownRows);
    QList<KeptRows::Row> rows;
    rows.reserve(shown);
    for (qsizetype i = 0; i < shown; ++i) {
        const CashMovement& m = movements[i];
        const QString extra =
            QStringList{data.lookups.registerCode(m.registerId), data.sessions.value(m.sessionId),
                        data.lookups.user(m.userId)}
                .join(QStringLiteral(" · "));
        const MovementTile::Look look = MovementTile::lookOf(m, currency, extra);
        // The key is taken from the look, so it stands for what the tile shows and not for the
        // row's position. The maker holds its own copy of the look, which otherwise ends with this
        // turn of the loop.
        rows.append({look.key(), [look] { return new MovementTile(look); }});
    }
    page.rows->place(rows);
    // The journal's count is compared and not the number of tiles, which cannot exceed the limit.
    // With a limit of 3, a count of 5 draws three tiles and the notice, while a count of 3 draws
    // three tiles and removes a notice left from an earlier load.
    if (figures.count > kShownRows) {
        if (!page.truncated) {
            page.truncated = new PlainLabel;
            page.truncated->setObjectName(QStringLiteral("journalTruncated"));
            page.truncated->setWordWrap(true);
            setTone(page.truncated, Tone::warning);
            page.card->body()->addWidget(page.truncated);
        }
        page.truncated->setText(tj("cash.journal.truncated"));
    } else if (page.truncated) {
        delete page.truncated;
        page.truncated = nullptr;
    }
    // Queued, so the signal goes out from the event loop after build() has returned the body, and
    // not while the body is still on its way to being shown. If the tab is destroyed first, Qt
    // drops the call.
    QMetaObject::invokeMethod(this, &CashJournalMovementsTab::drawn, Qt::QueuedConnection);
    return page.body;
}

// ---- gaps ----

CashJournalGapsTab::CashJournalGapsTab(ScreenServices& services, CashActor actor, QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("journalGapsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _live = new LiveData<Loaded>(
        services, loader(), [this](const Loaded& data) { return build(data); }, keys());
    column->addWidget(_live);
}

// The sign and the flag hold a value at all times, so they need no keyOf. Both must be listed,
// since either one changes what the loader asks for.
QVariantList CashJournalGapsTab::keys() const {
    return periodKeys(_period) +
           QVariantList{keyOf(_registerId), keyOf(_userId), enumName(_sign), _undocumentedOnly};
}

void CashJournalGapsTab::changed() {
    _live->setLoader(loader());
    _live->setKeys(keys());
}

std::function<QCoro::Task<CashJournalGapsTab::Loaded>()> CashJournalGapsTab::loader() const {
    CashAppState& cash = _services.cash;
    const CashActor actor = _actor;
    const GapFilter filter{.from = startOf(_period),
                           .to = endOf(_period),
                           .registerId = _registerId,
                           .userId = _userId,
                           .sign = _sign};
    // The flag travels beside the filter because gaps() takes it as an argument of its own. Like
    // the filter it is copied, so the loader does not read the tab's members while it runs.
    const bool undocumented = _undocumentedOnly;
    return [&cash, actor, filter, undocumented]() -> QCoro::Task<Loaded> {
        const Lookups lookups = co_await Lookups::load(cash);
        Loaded data{.lookups = lookups};
        data.rows = co_await cash.services().reports().gaps(actor, undocumented, filter);
        co_return data;
    };
}

QWidget* CashJournalGapsTab::build(const Loaded& data) {
    const QString currency = _services.cash.currency();
    // The enum is named explicitly because the compiler cannot deduce std::function<void(E)> from
    // a lambda. The choice labelled as all stands for nonZero, so it asks for gaps of both signs,
    // not for rows with no gap.
    QWidget* signs = segmented<GapSign>(QStringLiteral("gapSign"),
                                        {{GapSign::nonZero, tj("cash.gap.filter_all")},
                                         {GapSign::positive, tj("cash.gap.surplus")},
                                         {GapSign::negative, tj("cash.gap.shortage")}},
                                        _sign, [this](GapSign sign) {
                                            _sign = sign;
                                            changed();
                                        });
    auto* undocumented = new QPushButton(tj("cash.gap.unresolved_only"));
    undocumented->setObjectName(QStringLiteral("gapUndocumentedOnly"));
    undocumented->setCheckable(true);
    undocumented->setChecked(_undocumentedOnly);
    undocumented->setProperty("variant", "chip");
    // For a checkable button clicked passes the state after the click, so it can be stored as it
    // comes.
    connect(undocumented, &QPushButton::clicked, this, [this](bool on) {
        _undocumentedOnly = on;
        changed();
    });
    auto* filters = new FilterBar(FilterBarSpec{.lookups = data.lookups,
                                                .period = _period,
                                                .registerId = _registerId,
                                                .userId = _userId,
                                                .onPeriod =
                                                    [this](CashPeriod p) {
                                                        _period = p;
                                                        changed();
                                                    },
                                                .onRegister =
                                                    [this](std::optional<QString> id) {
                                                        _registerId = id;
                                                        changed();
                                                    },
                                                .onCashier =
                                                    [this](std::optional<QString> id) {
                                                        _userId = id;
                                                        changed();
                                                    },
                                                .extras = {signs, undocumented}},
                                  _services.seams.dates, _services.seams.clock);

    // Shortages are summed as negative numbers, so the total is a plain addition. Amounts of 300,
    // -500 and 100 give a surplus of 400, a shortage of -500 and a total of -100. Without rows all
    // three figures are zero.
    qint64 surplus = 0;
    qint64 shortage = 0;
    for (const GapRow& g : data.rows) {
        if (g.amount > 0) surplus = Money::add(surplus, g.amount);
        if (g.amount < 0) shortage = Money::add(shortage, g.amount);
    }
    auto* figures = new QWidget;
    figures->setObjectName(QStringLiteral("gapFigures"));
    auto* flow = new FlowLayout(figures, 16, 4);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->addWidget(figureLine(tj("cash.gap.surplus"), surplus, currency, false));
    flow->addWidget(figureLine(tj("cash.gap.shortage"), shortage, currency, false));
    flow->addWidget(
        figureLine(tj("cash.gap.total"), Money::add(surplus, shortage), currency, true));

    auto* card = new SectionCard(QString());
    card->setObjectName(QStringLiteral("gapRows"));
    if (!data.rows.isEmpty()) {
        // The groups are made from the rows just loaded, so the table covers the same filters as
        // the list under it. Without rows the table is left out, and the notice stands alone in
        // the card.
        const QList<CashierGaps> groups = gapsByCashier(data.rows);
        card->body()->addWidget(boldLabel(tj("cash.gap.by_cashier")));
        auto* table = new QTableWidget(int(groups.size()), 5);
        table->setObjectName(QStringLiteral("gapsByCashier"));
        table->setHorizontalHeaderLabels({tj("cash.filter.cashier"), tj("cash.gap.count"),
                                          tj("cash.gap.surplus"), tj("cash.gap.shortage"),
                                          tj("cash.gap.net")});
        table->verticalHeader()->hide();
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        table->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
        table->horizontalHeader()->setStretchLastSection(true);
        // A zero keeps the table's own text colour. The currency is captured by reference, which
        // holds because the lambda is used only within this call; do not store it in a connection.
        auto money = [&currency](qint64 v) {
            auto* item = new QTableWidgetItem(
                Localization::instance().isolated(Money::format(v, true, currency)));
            item->setTextAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            if (v != 0) item->setForeground(v < 0 ? AppColors::danger() : AppColors::success());
            return item;
        };
        for (int i = 0; i < groups.size(); ++i) {
            const CashierGaps& g = groups[i];
            table->setItem(i, 0, new QTableWidgetItem(data.lookups.user(g.userId)));
            auto* count = new QTableWidgetItem(QString::number(g.count));
            count->setTextAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
            table->setItem(i, 1, count);
            table->setItem(i, 2, money(g.surplus));
            table->setItem(i, 3, money(g.shortage));
            table->setItem(i, 4, money(g.net()));
            // The table is new after each load, so the row of the cashier being filtered is
            // selected again here; the selection made by the click went with the old table.
            if (_userId && *_userId == g.userId) table->selectRow(i);
        }
        // The vertical header is hidden but still knows the summed height of the rows. A header of
        // 25 and three rows of 30 give 25 + 90 + 4 = 119. The rows have to be in the table before
        // this is read.
        table->setFixedHeight(table->horizontalHeader()->sizeHint().height() +
                              table->verticalHeader()->length() + 4);
        // Row i of the table belongs to ids[i]; the list is copied into the handler because the
        // groups end with this block. The match relies on the table keeping its order, so turning
        // on sorting would need another way from row to cashier.
        QStringList ids;
        for (const CashierGaps& g : groups) ids << g.userId;
        connect(table, &QTableWidget::cellClicked, this, [this, ids](int row, int) {
            const QString id = ids.value(row);
            // A click on the cashier already filtered clears the filter. With A chosen, a click on
            // A leaves no cashier, while a click on B changes the filter to B.
            _userId = _userId && *_userId == id ? std::nullopt : std::optional<QString>(id);
            changed();
        });
        card->body()->addWidget(table);
    }
    if (data.rows.isEmpty()) card->body()->addWidget(noneLabel());
    CashServices& cash = _services.cash.services();
    const CashActor actor = _actor;
    QPointer<QWidget> context = this;
    for (const GapRow& g : data.rows) {
        const bool down = g.amount <= 0;
        QStringList sub{cashDateOf(g.at)};
        if (g.comment && !g.comment->isEmpty())
            sub << QStringLiteral("« ") + *g.comment + QStringLiteral(" »");
        // A comment is shown when it is present and not empty; a resolution only has to be
        // present. That same presence takes the button away below.
        if (g.resolution) sub << tj("cash.gap.resolved", {{QStringLiteral("note"), *g.resolution}});
        QList<QWidget*> trailing{new MoneyText(
            g.amount, currency, {.size = 14, .signedAmount = true, .weight = QFont::DemiBold})};
        // The button needs both an open gap and an actor who is not read only. Others see the same
        // row without it.
        if (!g.resolution && !_actor.readOnly()) {
            auto* document = new QPushButton(tj("cash.gap.document"));
            document->setObjectName(QStringLiteral("gapDocument_") + g.kind + u'_' + g.reference);
            document->setProperty("variant", "text");
            // A copy, because g refers into the loaded data, which need not exist any more at the
            // click. The dialog takes its amount from it, and the service call its kind and id.
            const GapRow row = g;
            connect(document, &QPushButton::clicked, this, [&cash, actor, row, currency, context] {
                startDetached(
                    [&cash, actor, row, currency, context]() -> QCoro::Task<void> {
                        const AskTextOptions options{
                            .message = tj("cash.gap.document_help",
                                          {{QStringLiteral("amount"),
                                            Money::format(row.amount, true, currency)}})};
                        const std::optional<QString> note =
                            co_await askText(context, tj("cash.registers.resolution"),
                                             tj("cash.gap.document"), options);
                        // Without a note the coroutine ends before runCash, so nothing is written
                        // and no message is shown from here.
                        if (!note) co_return;
                        const QString text = *note;
                        // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
                        const std::function<QCoro::Task<void>()> cashAction1 =
                            [&cash, actor, row, text]() -> QCoro::Task<void> {
                            // Gaps of closings and of hand-overs come in one list but are resolved
                            // by separate methods, so the kind decides which method gets the id.
                            // Whatever is not "closing" goes to the transfer method; a third kind
                            // would need its own branch.
                            if (row.kind == QLatin1String("closing"))
                                co_await cash.registers().resolveClosingGap(actor, row.id, text);
                            else
                                co_await cash.registers().resolveTransferGap(actor, row.id, text);
                        };
                        (void)co_await runCash(cashAction1);
                    },
                    QStringLiteral("Documenting a gap"));
            });
            trailing << document;
        }
        auto* line = new DenseRow(
            glyph(down ? QStringLiteral("↘") : QStringLiteral("↗"),
                  [down] { return down ? AppColors::danger() : AppColors::warning(); }),
            QStringList{data.lookups.user(g.userId),
                        translate(QStringLiteral("cash.gap.source.") + g.kind), g.reference,
                        data.lookups.registerCode(g.registerId)}
                .join(QStringLiteral(" · ")),
            sub.join(QStringLiteral(" · ")), trailing);
        // The kind is part of the name because closings and hand-overs share this list, so a
        // reference alone need not tell two rows apart.
        line->setObjectName(QStringLiteral("gapRow_") + g.kind + u'_' + g.reference);
        card->body()->addWidget(line);
    }
    return tabBody(filters, figures, card);
}

// ---- hand-overs ----

CashJournalTransfersTab::CashJournalTransfersTab(ScreenServices& services, CashActor actor,
                                                 QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("journalTransfersTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _live = new LiveData<Loaded>(
        services, loader(), [this](const Loaded& data) { return build(data); }, keys());
    column->addWidget(_live);
}

// This tab narrows by period and register only, so these are the choices its loader copies.
QVariantList CashJournalTransfersTab::keys() const {
    return periodKeys(_period) + QVariantList{keyOf(_registerId)};
}

void CashJournalTransfersTab::changed() {
    _live->setLoader(loader());
    _live->setKeys(keys());
}

std::function<QCoro::Task<CashJournalTransfersTab::Loaded>()> CashJournalTransfersTab::loader()
    const {
    CashAppState& cash = _services.cash;
    const CashActor actor = _actor;
    const std::optional<QDateTime> from = startOf(_period);
    const std::optional<QDateTime> to = endOf(_period);
    const std::optional<QString> registerId = _registerId;
    return [&cash, actor, from, to, registerId]() -> QCoro::Task<Loaded> {
        const Lookups lookups = co_await Lookups::load(cash);
        Loaded data{.lookups = lookups};
        // The register stands between the two dates. Both dates have the same type, so swapping
        // them would still compile and would turn the range round.
        data.rows = co_await cash.services().reports().transfers(actor, from, registerId, to);
        co_return data;
    };
}

QWidget* CashJournalTransfersTab::build(const Loaded& data) {
    const QString currency = _services.cash.currency();
    CashReportService& reports = _services.cash.services().reports();
    FileDialogs& files = _services.seams.files;
    const Clock& clock = _services.seams.clock;
    const CashActor actor = _actor;
    // The same three values as in loader(), read again for the export, so that the file is asked
    // for with the arguments of the list. If the loader gains a filter, it has to be added here
    // and to the export call too.
    const std::optional<QDateTime> from = startOf(_period);
    const std::optional<QDateTime> to = endOf(_period);
    const std::optional<QString> registerId = _registerId;
    QPointer<QWidget> context = this;
    QPushButton* csv = exportButton(QStringLiteral("transfersExport"), tj("cash.export.csv"));
    connect(csv, &QPushButton::clicked, this,
            [&reports, &files, &clock, actor, from, to, registerId, context] {
                const QString name = QStringLiteral("transferts-caisse-") +
                                     stamp(clock.now().toLocalTime()) + QStringLiteral(".csv");
                startDetached(saveExport(files, context, name,
                                         [&reports, actor, from, to, registerId]() {
                                             return reports.transfersCsv(actor, from, registerId,
                                                                         to);
                                         }),
                              QStringLiteral("Exporting the hand-overs"));
            });
    // The bar gets no cashier and an empty callback for one, since transfers() takes no user; a
    // hand-over has two of them, the one giving and the one receiving.
    auto* filters = new FilterBar(FilterBarSpec{.lookups = data.lookups,
                                                .period = _period,
                                                .registerId = _registerId,
                                                .userId = std::nullopt,
                                                .onPeriod =
                                                    [this](CashPeriod p) {
                                                        _period = p;
                                                        changed();
                                                    },
                                                .onRegister =
                                                    [this](std::optional<QString> id) {
                                                        _registerId = id;
                                                        changed();
                                                    },
                                                .onCashier = {},
                                                .extras = {csv}},
                                  _services.seams.dates, clock);
    auto* card = new SectionCard(QString());
    card->setObjectName(QStringLiteral("transferRows"));
    if (data.rows.isEmpty()) card->body()->addWidget(noneLabel());
    const MoneyText::Look plain{.size = 14, .weight = QFont::DemiBold};
    const MoneyText::Look signedLook{.size = 14, .signedAmount = true, .weight = QFont::DemiBold};
    for (const CashTransfer& t : data.rows) {
        // A hand-over is a head row with a block of details under it. Both are filled now from the
        // loaded row, so opening one starts no load. The widgets are made anew by each build, so
        // the rows are closed again after a load.
        auto* item = new QWidget;
        item->setObjectName(QStringLiteral("transferRow_") + t.reference);
        auto* column = new QVBoxLayout(item);
        column->setContentsMargins(0, 0, 0, 0);
        auto* toggle = new QToolButton;
        toggle->setObjectName(QStringLiteral("transferExpand"));
        toggle->setText(QStringLiteral("▸"));
        toggle->setCheckable(true);
        toggle->setAutoRaise(true);
        toggle->setAccessibleName(t.reference);
        auto* head = new DenseRow(
            toggle,
            data.lookups.user(t.fromUserId) + (u' ' + display::arrow() + u' ') +
                data.lookups.user(t.toUserId),
            QStringList{t.reference, data.lookups.registerCode(t.registerId),
                        cashDateOf(t.requestedAt),
                        translate(QStringLiteral("cash.enum.transfer.") + enumName(t.status))}
                .join(QStringLiteral(" · ")),
            {new MoneyText(t.declaredAmount, currency, plain)});
        column->addWidget(head);
        auto* details = new QWidget;
        details->setObjectName(QStringLiteral("transferDetails"));
        auto* lines = new QVBoxLayout(details);
        lines->setContentsMargins(36, 0, 0, 4);
        // An amount that is absent prints as "-", which keeps "not counted" apart from a count of
        // 0. The return type is spelled out because the two branches yield different widget types.
        auto amountOr = [&](const std::optional<qint64>& v,
                            const MoneyText::Look& look) -> QWidget* {
            if (!v) return boldLabel(QStringLiteral("-"));
            return new MoneyText(*v, currency, look);
        };
        lines->addWidget(infoLine(tj("cash.takeover.theoretical"),
                                  new MoneyText(t.theoreticalAmount, currency, plain)));
        lines->addWidget(infoLine(tj("cash.takeover.declared"),
                                  new MoneyText(t.declaredAmount, currency, plain)));
        lines->addWidget(infoLine(tj("cash.takeover.declared_gap"),
                                  new MoneyText(t.declaredGap, currency, signedLook)));
        lines->addWidget(infoLine(tj("cash.journal.counted_in"), amountOr(t.countedAmount, plain)));
        lines->addWidget(
            infoLine(tj("cash.journal.handover_gap"), amountOr(t.handoverGap, signedLook)));
        lines->addWidget(infoLine(
            tj("cash.journal.decided"),
            cashDateOf(t.decidedAt) + QStringLiteral(" · ") + data.lookups.user(t.decidedBy)));
        // Absent and empty remarks are left out, so no stray separator appears: an outgoing
        // "late", an empty incoming one and a decision "accepted" give "late | accepted". With
        // none of the three the line stays, with an empty value.
        QStringList remarks;
        for (const std::optional<QString>& r :
             {t.outgoingComment, t.incomingComment, t.decisionReason})
            if (r && !r->isEmpty()) remarks << *r;
        lines->addWidget(
            infoLine(tj("cash.takeover.comments"), remarks.join(QStringLiteral(" | "))));
        if (t.gapResolution)
            lines->addWidget(infoLine(tj("cash.registers.resolution"), *t.gapResolution));
        // Hidden explicitly, so that showing the tab, which shows its children, leaves the details
        // closed. This matches the toggle, which starts unchecked.
        details->setVisible(false);
        // The details are the connection's context, so it ends with them. The toggle is captured
        // as a plain pointer, which holds because both widgets sit in the same item and go
        // together.
        connect(toggle, &QToolButton::toggled, details, [details, toggle](bool open) {
            details->setVisible(open);
            toggle->setText(open ? QStringLiteral("▾") : QStringLiteral("▸"));
        });
        column->addWidget(details);
        card->body()->addWidget(item);
    }
    return tabBody(filters, nullptr, card);
}

// ---- closings ----

CashJournalClosingsTab::CashJournalClosingsTab(ScreenServices& services, CashActor actor,
                                               QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("journalClosingsTab"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _live = new LiveData<Loaded>(
        services, loader(), [this](const Loaded& data) { return build(data); }, keys());
    column->addWidget(_live);
}

QVariantList CashJournalClosingsTab::keys() const {
    return periodKeys(_period) + QVariantList{keyOf(_registerId)};
}

void CashJournalClosingsTab::changed() {
    _live->setLoader(loader());
    _live->setKeys(keys());
}

std::function<QCoro::Task<CashJournalClosingsTab::Loaded>()> CashJournalClosingsTab::loader()
    const {
    CashAppState& cash = _services.cash;
    const CashActor actor = _actor;
    const std::optional<QDateTime> from = startOf(_period);
    const std::optional<QDateTime> to = endOf(_period);
    const std::optional<QString> registerId = _registerId;
    return [&cash, actor, from, to, registerId]() -> QCoro::Task<Loaded> {
        const Lookups lookups = co_await Lookups::load(cash);
        Loaded data{.lookups = lookups};
        // closings() takes the register but no period, so the dates are applied to its result. The
        // start counts and the end does not: for a period from 08:00 to 12:00, a closing at
        // exactly 08:00 is kept and one at exactly 12:00 is dropped. A missing bound leaves that
        // side open.
        const QList<CashClosing> all =
            co_await cash.services().reports().closings(actor, registerId);
        // The period narrows the closings by their closing time.
        for (const CashClosing& c : all)
            if ((!from || !(c.closedAt < *from)) && (!to || c.closedAt < *to)) data.rows.append(c);
        co_return data;
    };
}

QWidget* CashJournalClosingsTab::build(const Loaded& data) {
    const QString currency = _services.cash.currency();
    auto* filters = new FilterBar(FilterBarSpec{.lookups = data.lookups,
                                                .period = _period,
                                                .registerId = _registerId,
                                                .userId = std::nullopt,
                                                .onPeriod =
                                                    [this](CashPeriod p) {
                                                        _period = p;
                                                        changed();
                                                    },
                                                .onRegister =
                                                    [this](std::optional<QString> id) {
                                                        _registerId = id;
                                                        changed();
                                                    },
                                                .onCashier = {},
                                                .extras = {}},
                                  _services.seams.dates, _services.seams.clock);
    auto* card = new SectionCard(QString());
    card->setObjectName(QStringLiteral("closingRows"));
    if (data.rows.isEmpty()) card->body()->addWidget(noneLabel());
    for (const CashClosing& c : data.rows) {
        const bool forced = c.kind == ClosingKind::forced;
        // A closing without a count prints "-" and not a zero, which would read as a register
        // counted and found empty.
        QStringList sub{data.lookups.user(c.userId), cashDateOf(c.closedAt),
                        tj("cash.transfer.theoretical") + u' ' +
                            Money::format(c.theoreticalAmount, false, currency),
                        tj("cash.count.counted") + u' ' +
                            (c.countedAmount ? Money::format(*c.countedAmount, false, currency)
                                             : QStringLiteral("-"))};
        if (c.comment && !c.comment->isEmpty())
            sub << QStringLiteral("« ") + *c.comment + QStringLiteral(" »");
        if (c.gapResolution)
            sub << tj("cash.gap.resolved", {{QStringLiteral("note"), *c.gapResolution}});
        // The cast gives both branches of the conditional a common type; MoneyText and QLabel
        // pointers have none that the compiler would pick itself. An absent gap shows "-", while a
        // gap of 0 is drawn as an amount.
        QWidget* gap = c.gap ? static_cast<QWidget*>(new MoneyText(
                                   *c.gap, currency,
                                   {.size = 14, .signedAmount = true, .weight = QFont::DemiBold}))
                             : boldLabel(QStringLiteral("-"));
        // The colour is passed as a function and not as a value, so the flag is copied into it:
        // the function may be called after this turn of the loop has ended.
        auto* row = new DenseRow(
            glyph(forced ? AppIcon::shield : AppIcon::lock,
                  [forced] { return forced ? AppColors::danger() : AppColors::textSecondary(); }),
            QStringList{c.reference, data.lookups.registerCode(c.registerId),
                        translate(QStringLiteral("cash.enum.closing.") + enumName(c.kind))}
                .join(QStringLiteral(" · ")),
            sub.join(QStringLiteral(" · ")), {gap});
        row->setObjectName(QStringLiteral("closingRow_") + c.reference);
        card->body()->addWidget(row);
    }
    return tabBody(filters, nullptr, card);
}

// ---- the view and the page ----

const QStringList& CashJournalView::tabKeys() {
    // The order is a contract: position i here is tab i in the constructor and case i in
    // ensureTab(). Moving a key in one place alone would make the location open the wrong tab. The
    // list is static, so the reference returned stays good.
    static const QStringList keys = {QStringLiteral("movements"), QStringLiteral("gaps"),
                                     QStringLiteral("transfers"), QStringLiteral("closings")};
    return keys;
}

CashJournalView::CashJournalView(ScreenServices& services, RouterLocation& router, CashActor actor,
                                 QWidget* parent)
    : QWidget(parent), _services(services), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("cashJournalView"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    column->addWidget(new AdminHeader(trText(QStringLiteral("cash.nav.accounting")),
                                      trText(QStringLiteral("cash.journal.subtitle"))));
    _tabs = new QTabWidget;
    _tabs->setObjectName(QStringLiteral("cashJournalTabs"));
    _tabs->setDocumentMode(true);
    _tabs->tabBar()->setUsesScrollButtons(true);
    // The tabs start as empty holders, and ensureTab() puts the content in when one becomes
    // current. A tab not yet visited therefore has no LiveData and loads nothing.
    for (const char* key : {"cash.journal.tab_movements", "cash.journal.tab_gaps",
                            "cash.journal.tab_transfers", "cash.journal.tab_closings"}) {
        auto* holder = new QWidget;
        (new QVBoxLayout(holder))->setContentsMargins(0, 0, 0, 0);
        _tabs->addTab(holder, buttonText(tj(key)));
    }
    column->addWidget(_tabs, 1);
    // Connected after the tabs are added, so adding them fills nothing, and before the controller
    // is made, so that a change of tab it causes while starting is already noticed.
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int index) { ensureTab(index); });
    new UrlTabController(tabKeys(), _tabs->tabBar(), &router, this);
    // currentChanged does not fire for a tab that is current from the start, so that one is filled
    // by hand. If the signal has filled it already, the call returns at once.
    ensureTab(_tabs->currentIndex());
}

void CashJournalView::ensureTab(int index) {
    QWidget* holder = _tabs->widget(index);
    // The holder is null for an index without a tab, such as the -1 Qt uses for none. A holder
    // with content is left as it is, so returning to a tab finds its filters and rows as they were
    // left.
    if (!holder || holder->layout()->count() > 0) return;
    QWidget* tab = nullptr;
    switch (index) {
        case 0:
            tab = new CashJournalMovementsTab(_services, _actor);
            break;
        case 1:
            tab = new CashJournalGapsTab(_services, _actor);
            break;
        case 2:
            tab = new CashJournalTransfersTab(_services, _actor);
            break;
        // Stands for index 3, the closings. A further tab would land here as well until it gets
        // its own case.
        default:
            tab = new CashJournalClosingsTab(_services, _actor);
            break;
    }
    // The layout gives the holder ownership of the tab and raises its count to 1, which is what
    // marks it as filled for the next call.
    holder->layout()->addWidget(tab);
}

CashJournalPage::CashJournalPage(ScreenServices& services, RouterLocation& router, CashActor actor,
                                 QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("cashJournalPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    RouterLocation* location = &router;
    // The builder may call this after the constructor has returned, so the actor is copied, while
    // the services and the router must outlive the page. A call makes a fresh view, whose tabs
    // start with their initial filters.
    auto variant = [&services, location, actor](DeviceSize size) -> QWidget* {
        return new DeviceSizeScope(size, new CashJournalView(services, *location, actor));
    };
    // The same function serves phone, tablet and desktop; the size it is given, passed on through
    // DeviceSizeScope, is the only difference between the three.
    column->addWidget(new ResponsiveLayoutBuilder(variant, variant, variant));
}

}  // namespace kordavel
