/*
 * Draws the sales journal from the state in a SalesJournalHolder and sends the user's choices back
 * to it. Chips, search, pager and refresh call the holder, whose changed signal runs render(). The
 * filter widgets are built once and then only updated, while the figures and the list are thrown
 * away and rebuilt in a new _content each time. Opening a row passes an order's id to the
 * callback, or reads a ticket's lines in the background and shows them in a dialog. The view keeps
 * references to the holder and the date picker, so both must outlive it.
 */
#include "apps/core/my_documents/componenets/sales_journal_view.h"

#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/responsive/flow_layout.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The pattern with the time serves the wide rows and the ticket dialog; the shorter one serves
// phone rows and the custom period's chip.
const QString kSjDateTime = QStringLiteral("dd/MM/yyyy HH:mm");
const QString kSjDate = QStringLiteral("dd/MM/yyyy");

// Sets a chip to the given state whatever its last click did to it. A style sheet does not look
// again at a dynamic property when it changes, so the button is unpolished and polished to pick up
// the new "selected" value.
void sjSetSelected(QPushButton* button, bool selected) {
    button->setChecked(selected);
    button->setProperty("selected", selected);
    button->style()->unpolish(button);
    button->style()->polish(button);
}

// A checkable button flips itself on a click before its handler runs, so the handlers here call
// renderFilters() to set it from the holder. They listen to clicked, which setChecked() does not
// emit, so this cannot loop.
QPushButton* sjChip(const QString& name, QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setProperty("variant", "chip");
    button->setCheckable(true);
    return button;
}

QLabel* sjCellLabel(const QString& text, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    // References, names and descriptions are shown letter for letter, even if they contain
    // something that looks like markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// Greys a label, and with struck also puts a line through it. The font is copied from the label
// first, so a size or weight set earlier is kept.
void sjMute(QLabel* label, bool struck) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::textMuted());
    label->setPalette(palette);
    if (struck) {
        QFont font = label->font();
        font.setStrikeOut(true);
        label->setFont(font);
    }
}

void sjColour(QLabel* label, const QColor& tone) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, tone);
    label->setPalette(palette);
}

// Indexed by the enum's numeric value, so the list must keep the order of SalesJournalPeriod. The
// words go into object names and are not shown to the user.
QString sjPeriodName(SalesJournalPeriod period) {
    static const QStringList names{"today", "week", "month", "lastMonth", "year", "all", "custom"};
    return names.at(int(period));
}

}  // namespace

// Strong focus lets the row be reached by Tab as well as by click, which the key handler needs.
// The callback must not be empty, as both handlers call it untested.
SalesJournalRow::SalesJournalRow(std::function<void()> open, QWidget* parent)
    : QFrame(parent), _open(std::move(open)) {
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setFrameShape(QFrame::NoFrame);
}

void SalesJournalRow::mouseReleaseEvent(QMouseEvent* event) {
    // A press that is dragged off the row and released outside does not open it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) _open();
    QFrame::mouseReleaseEvent(event);
}

void SalesJournalRow::keyPressEvent(QKeyEvent* event) {
    // Gives keyboard users the same action as a click. The early return leaves the event accepted,
    // so the key does not go on to the parent, where Space could scroll the area.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
        event->key() == Qt::Key_Space) {
        _open();
        return;
    }
    QFrame::keyPressEvent(event);
}

// Sets up the scroll area, top bar, filters and an empty _body, then lets render() fill the body.
// The filters and _refresh have to exist before that call, because render() starts by updating
// them. openOrder may be empty; open() tests it.
SalesJournalView::SalesJournalView(SalesJournalHolder& holder, DeviceSize size, DatePicker& dates,
                                   CurrentContextService& context,
                                   std::function<void(qint64)> openOrder, QWidget* parent)
    : QWidget(parent),
      _holder(holder),
      _size(size),
      _dates(dates),
      _openOrder(std::move(openOrder)) {
    setObjectName(QStringLiteral("sales_journal_view"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* inner = new QWidget(scroll);
    scroll->setWidget(inner);
    auto* column = new QVBoxLayout(inner);
    const int margin = size == DeviceSize::mobile ? 12 : 24;
    column->setContentsMargins(margin, margin, margin, margin);
    column->setSpacing(16);

    auto* refresh = new QPushButton(this);
    refresh->setObjectName(QStringLiteral("sj_refresh"));
    refresh->setProperty("variant", "text");
    refresh->setIcon(QIcon::fromTheme(QStringLiteral("view-refresh")));
    // The sign is the same in every language; the words for it are the tooltip and accessible name
    // set in renderFilters().
    refresh->setText(QStringLiteral("⟳"));
    connect(refresh, &QPushButton::clicked, &_holder, &SalesJournalHolder::load);
    _refresh = refresh;
    column->addWidget(new AppTopBar(size, trText(QStringLiteral("sj.title")),
                                    trText(QStringLiteral("sj.subtitle")), {refresh}, &context,
                                    inner));
    column->addWidget(buildFilters());
    _body = new QVBoxLayout;
    _body->setSpacing(16);
    column->addLayout(_body);
    column->addStretch(1);

    // The signal covers later changes only, so render() is also called once directly for the state
    // the holder already has.
    connect(&_holder, &SalesJournalHolder::changed, this, &SalesJournalView::render);
    render();
}

// Creates the chips, the search field and the toggle without their texts, which renderFilters()
// supplies. Chips are appended in the order that function later walks them, so the two must be
// changed together.
QWidget* SalesJournalView::buildFilters() {
    auto* filters = new QWidget(this);
    auto* column = new QVBoxLayout(filters);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);

    auto* periods = new QWidget(filters);
    QLayout* periodLayout = nullptr;
    if (_size == DeviceSize::mobile) {
        // One row that scrolls sideways on a phone.
        auto* row = new QHBoxLayout(periods);
        row->setContentsMargins(0, 0, 0, 0);
        periodLayout = row;
    } else {
        periodLayout = new FlowLayout(periods, 8, 8);
    }
    for (SalesJournalPeriod period : salesJournalPeriods()) {
        QPushButton* button = sjChip(QStringLiteral("sj_period_") + sjPeriodName(period), periods);
        connect(button, &QPushButton::clicked, this, [this, period] {
            // The custom chip does not change the period by itself: it opens the picker, and the
            // holder hears of it only once a range is chosen. Until then the renderFilters() call
            // below puts the chip back as it was.
            if (period == SalesJournalPeriod::custom)
                pickRange();
            else
                _holder.setPeriod(period);
            renderFilters();
        });
        periodLayout->addWidget(button);
        _periodChips.append(button);
    }
    if (_size == DeviceSize::mobile) {
        auto* scroller = new QScrollArea(filters);
        scroller->setObjectName(QStringLiteral("sj_periods_scroll"));
        scroller->setFrameShape(QFrame::NoFrame);
        scroller->setWidgetResizable(true);
        scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller->setWidget(periods);
        // Taken after the chips are in the layout, since the hint of an empty row would be too
        // small.
        scroller->setFixedHeight(periods->sizeHint().height() + 12);
        column->addWidget(scroller);
    } else {
        column->addWidget(periods);
    }

    auto* others = new QWidget(filters);
    auto* flow = new FlowLayout(others, 8, 8);
    // An empty optional stands for both kinds together. renderFilters() repeats this order in its
    // keys and its kinds, so a new entry has to go into three lists at the same position.
    const QList<std::pair<QString, std::optional<SaleKind>>> kinds{
        {QStringLiteral("sj_kind_all"), std::nullopt},
        {QStringLiteral("sj_kind_orders"), SaleKind::order},
        {QStringLiteral("sj_kind_tickets"), SaleKind::ticket}};
    for (const auto& [name, kind] : kinds) {
        QPushButton* button = sjChip(name, others);
        // The handler keeps its own copy, because the list being walked is gone by the time of a
        // click.
        const std::optional<SaleKind> chosen = kind;
        connect(button, &QPushButton::clicked, this, [this, chosen] {
            _holder.setKind(chosen);
            renderFilters();
        });
        flow->addWidget(button);
        _kindButtons.append(button);
    }
    _search = new QLineEdit(others);
    _search->setObjectName(QStringLiteral("sj_search"));
    _search->setClearButtonEnabled(true);
    // Shows the search already in force when a view is created on a holder that has been in use.
    _search->setText(_holder.state().search);
    _search->setMinimumWidth(_size == DeviceSize::mobile ? 200 : 280);
    // The holder hears of a search on Enter only; typing alone changes nothing in its state.
    connect(_search, &QLineEdit::returnPressed, this,
            [this] { _holder.submitSearch(_search->text()); });
    _includeCancelled = sjChip(QStringLiteral("sj_include_cancelled"), others);
    connect(_includeCancelled, &QPushButton::clicked, this, [this] {
        // Negates the holder's value, not the button's, because the click has already flipped the
        // button.
        _holder.setIncludeCancelled(!_holder.state().includeCancelled);
        renderFilters();
    });
    // On a phone the search field gets a line of its own and the toggle sits below it; elsewhere
    // both join the kind chips and wrap with them.
    if (_size == DeviceSize::mobile) {
        column->addWidget(others);
        column->addWidget(_search);
        auto* toggle = new QHBoxLayout;
        toggle->addWidget(_includeCancelled);
        toggle->addStretch(1);
        column->addLayout(toggle);
    } else {
        flow->addWidget(_search);
        flow->addWidget(_includeCancelled);
        column->addWidget(others);
    }
    return filters;
}

// Opens the range picker and returns at once; the choice arrives later in the callback. The holder
// has its own pointer there and the view a guarded one, so setting the range does not go through
// the view.
void SalesJournalView::pickRange() {
    // The local date by the holder's clock sets the defaults. On 17 May 2024 the picker starts
    // with 1 to 17 May and allows 1 January 2000 to 1 January 2025. A custom range chosen earlier
    // takes the place of that start.
    const QDate today = _holder.clock().now().toLocalTime().date();
    const DateRange initial = _holder.state().customRange.value_or(
        DateRange{QDate(today.year(), today.month(), 1), today});
    QPointer<SalesJournalView> self(this);
    SalesJournalHolder* holder = &_holder;
    startDetached(this,
                  _dates.pickDateRange(this, translate(QStringLiteral("sj.custom")), initial,
                                       QDate(2000, 1, 1), QDate(today.year() + 1, 1, 1)),
                  QStringLiteral("Picking the journal's period"),
                  [self, holder](Outcome<std::optional<DateRange>> outcome) {
                      // Two tests: the pick may have failed, or it may have succeeded without a
                      // range.
                      if (outcome.ok() && outcome.value()) holder->setCustomRange(*outcome.value());
                      // A cancelled picker leaves the period as it was.
                      if (self) self->renderFilters();
                  });
}

// Copies the holder's state and the current language onto the filter widgets. Click handlers call
// it directly as well, so a chip that flipped itself is put right whether or not the holder
// reports a change.
void SalesJournalView::renderFilters() {
    const SalesJournalState& state = _holder.state();
    const QList<SalesJournalPeriod> periods = salesJournalPeriods();
    for (int i = 0; i < periods.size(); ++i) {
        // Relies on buildFilters() having made one chip for each period in this same order.
        QPushButton* button = _periodChips.at(i);
        QString text = translate(salesJournalPeriodKey(periods.at(i)));
        // Once a range exists the chip shows it, as in "01/05/2024 – 17/05/2024", even while
        // another period is selected.
        if (periods.at(i) == SalesJournalPeriod::custom && state.customRange)
            text = state.customRange->start.toString(kSjDate) + QStringLiteral(" – ") +
                   state.customRange->end.toString(kSjDate);
        button->setText(text);
        button->setAccessibleName(text);
        sjSetSelected(button, state.period == periods.at(i));
    }
    const QStringList kindKeys{QStringLiteral("sj.kind_all"), QStringLiteral("sj.kind_orders"),
                               QStringLiteral("sj.tickets")};
    const QList<std::optional<SaleKind>> kinds{std::nullopt, SaleKind::order, SaleKind::ticket};
    for (int i = 0; i < _kindButtons.size(); ++i) {
        _kindButtons.at(i)->setText(translate(kindKeys.at(i)));
        _kindButtons.at(i)->setAccessibleName(translate(kindKeys.at(i)));
        // Two empty optionals compare equal and an empty one differs from a set one, so the first
        // button is selected just when no kind is chosen.
        sjSetSelected(_kindButtons.at(i), state.kind == kinds.at(i));
    }
    // Only the hint is written here. The field's own text is left alone, so a render does not wipe
    // out what the user is typing.
    _search->setPlaceholderText(translate(QStringLiteral("sj.search_hint")));
    _search->setAccessibleName(translate(QStringLiteral("sj.search_hint")));
    _includeCancelled->setText(translate(QStringLiteral("sj.include_cancelled")));
    _includeCancelled->setAccessibleName(translate(QStringLiteral("sj.include_cancelled")));
    sjSetSelected(_includeCancelled, state.includeCancelled);
    _refresh->setToolTip(translate(QStringLiteral("sj.refresh")));
    _refresh->setAccessibleName(translate(QStringLiteral("sj.refresh")));
}

// Updates the filters and swaps the content below them for widgets built from the present state.
// It reads the holder and changes nothing in it, so it can be repeated freely.
void SalesJournalView::render() {
    renderFilters();
    // The click that led here may come from a pager button inside the old content, so that is
    // deleted later from the event loop. Taking it out of the layout and hiding it keeps old and
    // new from showing together.
    if (_content) {
        _body->removeWidget(_content);
        _content->hide();
        _content->deleteLater();
    }
    // Must be set before the build functions run, because they use _content as the parent of what
    // they create.
    _content = new QWidget(this);
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(16);
    // The figures cover the whole of the loaded entries, while the list below shows just the
    // current page of them.
    column->addWidget(buildCards(salesJournalFigures(_holder.state().entries)));
    column->addWidget(buildList());
    _body->addWidget(_content);
    // Shown at once, so that what is on screen is the state just rendered.
    _content->show();
}

// Makes the four figure cards and lays them out in a grid. Amounts and counts come ready from the
// figures; the average has no count line.
QWidget* SalesJournalView::buildCards(const SalesJournalFigures& figures) {
    auto* cards = new QWidget(_content);
    cards->setObjectName(QStringLiteral("sj_cards"));
    auto* grid = new QGridLayout(cards);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(12);
    auto count = [](const char* key, int n) {
        return trText(QString::fromLatin1(key), {{QStringLiteral("count"), QString::number(n)}});
    };
    // Cards and the object names below are matched by position, so both lists must keep the same
    // order.
    const QList<StatCard*> list{
        new StatCard(
            trText(QStringLiteral("sj.sales_total")), salesJournalMoney(figures.sales),
            count("sj.sales_count", figures.salesCount), [] { return AppColors::primary(); },
            cards),
        new StatCard(
            trText(QStringLiteral("sj.tickets")), salesJournalMoney(figures.tickets),
            count("sj.tickets_count", figures.ticketCount), [] { return AppColors::info(); },
            cards),
        new StatCard(
            trText(QStringLiteral("sj.orders")), salesJournalMoney(figures.orders),
            count("sj.orders_count", figures.orderCount), [] { return AppColors::success(); },
            cards),
        new StatCard(
            trText(QStringLiteral("sj.average")), salesJournalMoney(figures.average), {},
            [] { return AppColors::warning(); }, cards)};
    const QStringList names{QStringLiteral("sj_card_sales"), QStringLiteral("sj_card_tickets"),
                            QStringLiteral("sj_card_orders"), QStringLiteral("sj_card_average")};
    // Four across on a desktop, two by two elsewhere. The last card, index 3, lands at row 0,
    // column 3 in the first case and at row 1, column 1 in the second.
    const int perRow = _size == DeviceSize::desktop ? 4 : 2;
    for (int i = 0; i < list.size(); ++i) {
        list.at(i)->setObjectName(names.at(i));
        grid->addWidget(list.at(i), i / perRow, i % perRow);
    }
    // Equal stretch gives the columns the same share of the width whatever their amounts.
    for (int c = 0; c < perRow; ++c) grid->setColumnStretch(c, 1);
    return cards;
}

// Builds the list card in stages and returns early: an error line if there is one, then the busy
// sign, the empty text, or the rows with their pager.
QWidget* SalesJournalView::buildList() {
    const SalesJournalState& state = _holder.state();
    auto* card = new AppCard(nullptr, QMargins(12, 12, 12, 12), std::nullopt, _content);
    card->setObjectName(QStringLiteral("sj_list"));
    QVBoxLayout* column = card->contentLayout();
    column->setSpacing(4);
    // There is no return here, so entries still held in the state are listed below the error.
    if (!state.error.isEmpty()) {
        QLabel* error = sjCellLabel(state.error, card);
        error->setObjectName(QStringLiteral("sj_error"));
        sjColour(error, AppColors::danger());
        column->addWidget(error);
    }
    // While loading, the busy sign stands in place of the rows and the pager.
    if (state.loading) {
        auto* busy = new BusyIndicator(24, {}, card);
        busy->setObjectName(QStringLiteral("sj_progress"));
        column->addWidget(busy, 0, Qt::AlignCenter);
        return card;
    }
    if (state.entries.isEmpty()) {
        // After an error an empty list does not mean there were no sales, so the text saying so is
        // left out.
        if (state.error.isEmpty()) {
            QLabel* none = sjCellLabel(translate(QStringLiteral("sj.none")), card);
            none->setObjectName(QStringLiteral("sj_none"));
            none->setAlignment(Qt::AlignCenter);
            column->addWidget(none);
        }
        return card;
    }
    // Phone rows have no columns, so there is nothing for a header to name.
    if (_size != DeviceSize::mobile) column->addWidget(buildHeader());
    for (const SaleEntry& entry : state.pageEntries()) column->addWidget(buildRow(entry));
    const int pages = state.pageCount();
    // A single page needs no pager. The state counts pages from 0, so the text adds 1 and next is
    // enabled while page + 1 is below the count: of three pages, index 2 is the last.
    if (pages > 1) {
        auto* pager = new QHBoxLayout;
        pager->addStretch(1);
        auto* previous = new QPushButton(QStringLiteral("‹"), card);
        previous->setObjectName(QStringLiteral("sj_previous"));
        previous->setAccessibleName(QStringLiteral("‹"));
        previous->setEnabled(state.page > 0);
        auto* text =
            new PlainLabel(translate(QStringLiteral("sj.page"),
                                     {{QStringLiteral("page"), QString::number(state.page + 1)},
                                      {QStringLiteral("pages"), QString::number(pages)}}),
                           card);
        text->setObjectName(QStringLiteral("sj_page"));
        auto* next = new QPushButton(QStringLiteral("›"), card);
        next->setObjectName(QStringLiteral("sj_next"));
        next->setAccessibleName(QStringLiteral("›"));
        next->setEnabled(state.page + 1 < pages);
        SalesJournalHolder* holder = &_holder;
        // The page is read from the holder at the moment of the click, not fixed when the button
        // is built.
        connect(previous, &QPushButton::clicked, this,
                [holder] { holder->setPage(holder->state().page - 1); });
        connect(next, &QPushButton::clicked, this,
                [holder] { holder->setPage(holder->state().page + 1); });
        pager->addWidget(previous);
        pager->addWidget(text);
        pager->addWidget(next);
        column->addLayout(pager);
    }
    return card;
}

namespace {

// Column weights shared by header and wide rows, one for each of the seven columns. They add up to
// 15, so a weight of 3 is about a fifth of the width and 1 about a fifteenth, as far as the
// contents allow.
const int kSjFlex[] = {2, 1, 3, 3, 2, 2, 2};

}  // namespace

// Builds the column titles as a widget of its own, apart from the rows. It lines up with them
// through the same weights and the same side margins of 8, so a change to either must be made in
// both places.
QWidget* SalesJournalView::buildHeader() {
    auto* header = new QWidget(_content);
    header->setObjectName(QStringLiteral("sj_header"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 4, 8, 4);
    const QStringList keys{QStringLiteral("common.date"),    QStringLiteral("sj.col_type"),
                           QStringLiteral("sj.col_ref"),     QStringLiteral("sj.col_customer"),
                           QStringLiteral("sj.col_payment"), QStringLiteral("sj.col_state"),
                           QStringLiteral("sj.col_total")};
    for (int i = 0; i < keys.size(); ++i) {
        QLabel* label = sjCellLabel(translate(keys.at(i)), header);
        AppFonts::apply(label, 13, QFont::DemiBold);
        sjColour(label, AppColors::textSecondary());
        // The total's title goes to the trailing edge, as the amounts below it do.
        if (i == keys.size() - 1) label->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        row->addWidget(label, kSjFlex[i]);
    }
    return header;
}

// Builds one sale in one of two shapes: two lines of text and an amount on a phone, seven weighted
// cells elsewhere. Texts used by both are worked out first, and the phone branch returns before
// the cells are made.
QWidget* SalesJournalView::buildRow(const SaleEntry& entry) {
    // The entry is copied into the callback, so the row does not depend on the holder's list
    // staying as it is.
    auto* row = new SalesJournalRow([this, entry] { open(entry); }, _content);
    row->setObjectName(QStringLiteral("sj_row"));
    row->setAccessibleName(entry.reference);
    const bool cancelled = entry.cancelled;
    // A sale without a partner name gets the walk-in text; the wide row also sets it in grey
    // italics.
    const QString customer =
        entry.partnerName ? *entry.partnerName : translate(QStringLiteral("sj.walk_in"));
    const QString status = salesJournalStatusLabel(entry);
    const QString amount = salesJournalMoney(entry.amount);
    const bool ticket = entry.kind == SaleKind::ticket;
    // The two lambdas have different types, so each is turned into a ColourRole for the
    // conditional expression to compile.
    auto* badge =
        new StatusChip(trText(ticket ? QStringLiteral("sj.ticket") : QStringLiteral("sj.order")),
                       ticket ? ColourRole([] { return AppColors::info(); })
                              : ColourRole([] { return AppColors::primary(); }),
                       row);
    badge->setObjectName(QStringLiteral("sj_type"));
    // Does nothing for a sale that stands. For a cancelled one it greys the label, and the
    // reference and the amount are struck through as well.
    auto styleText = [cancelled](QLabel* label, bool struck = false) {
        if (cancelled) sjMute(label, struck);
    };

    if (_size == DeviceSize::mobile) {
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(8, 8, 8, 8);
        auto* texts = new QVBoxLayout;
        auto* first = new QHBoxLayout;
        QLabel* ref = sjCellLabel(entry.reference, row);
        ref->setObjectName(QStringLiteral("sj_ref"));
        AppFonts::apply(ref, 14, QFont::DemiBold);
        styleText(ref, true);
        first->addWidget(ref);
        first->addWidget(badge);
        first->addStretch(1);
        texts->addLayout(first);
        QStringList parts;
        // A missing date is left out here so that the joined line has no stray separator; the wide
        // row has a cell to fill and shows a dash instead.
        if (entry.date) parts.append(entry.date->toLocalTime().toString(kSjDate));
        parts.append(customer);
        parts.append(status);
        QLabel* second = sjCellLabel(parts.join(QStringLiteral(" · ")), row);
        second->setObjectName(QStringLiteral("sj_details"));
        AppFonts::apply(second, 12);
        // The status shares this label with date and customer, so for a cancelled sale the whole
        // line takes the danger colour.
        sjColour(second, cancelled ? AppColors::danger() : AppColors::textSecondary());
        texts->addWidget(second);
        line->addLayout(texts, 1);
        QLabel* total = sjCellLabel(amount, row);
        total->setObjectName(QStringLiteral("sj_amount"));
        // The amount stays on one line, and the texts beside it, which have the stretch, wrap
        // instead.
        total->setWordWrap(false);
        AppFonts::apply(total, 14, QFont::DemiBold);
        styleText(total, true);
        line->addWidget(total);
        return row;
    }

    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(8, 6, 8, 6);
    QLabel* date = sjCellLabel(
        entry.date ? entry.date->toLocalTime().toString(kSjDateTime) : QStringLiteral("—"), row);
    date->setObjectName(QStringLiteral("sj_date"));
    styleText(date);
    line->addWidget(date, kSjFlex[0]);
    // The stretch after the badge lets it keep its own size instead of being widened to fill the
    // cell.
    auto* typeCell = new QHBoxLayout;
    typeCell->addWidget(badge);
    typeCell->addStretch(1);
    line->addLayout(typeCell, kSjFlex[1]);

    auto* refCell = new QVBoxLayout;
    refCell->setSpacing(2);
    QLabel* ref = sjCellLabel(entry.reference, row);
    ref->setObjectName(QStringLiteral("sj_ref"));
    AppFonts::apply(ref, 14, QFont::DemiBold);
    styleText(ref, true);
    refCell->addWidget(ref);
    // The reference cell can grow by two small lines, the invoice references and the ticket the
    // sale came from. They are independent, so a sale may show both, one or neither.
    if (!entry.refs.isEmpty()) {
        QLabel* refs = sjCellLabel(
            translate(QStringLiteral("sj.invoice_refs"),
                      {{QStringLiteral("refs"), entry.refs.join(QStringLiteral(", "))}}),
            row);
        refs->setObjectName(QStringLiteral("sj_refs"));
        AppFonts::apply(refs, 12);
        sjColour(refs, AppColors::textSecondary());
        refCell->addWidget(refs);
    }
    if (entry.ticketRef) {
        QLabel* from = sjCellLabel(translate(QStringLiteral("sj.from_ticket"),
                                             {{QStringLiteral("ref"), *entry.ticketRef}}),
                                   row);
        from->setObjectName(QStringLiteral("sj_from_ticket"));
        AppFonts::apply(from, 12);
        sjColour(from, AppColors::textSecondary());
        refCell->addWidget(from);
    }
    line->addLayout(refCell, kSjFlex[2]);

    QLabel* who = sjCellLabel(customer, row);
    who->setObjectName(QStringLiteral("sj_customer"));
    if (!entry.partnerName) {
        QFont font = who->font();
        font.setItalic(true);
        who->setFont(font);
        sjColour(who, AppColors::textMuted());
    }
    // Changes only the colour, so a walk-in name stays italic when the sale is cancelled.
    styleText(who);
    line->addWidget(who, kSjFlex[3]);
    QLabel* payment = sjCellLabel(salesJournalPaymentLabel(entry.paymentMode), row);
    payment->setObjectName(QStringLiteral("sj_payment"));
    styleText(payment);
    line->addWidget(payment, kSjFlex[4]);
    QLabel* state = sjCellLabel(status, row);
    state->setObjectName(QStringLiteral("sj_status"));
    // The status is the one text cell not greyed in a cancelled row; it takes the danger colour to
    // show why the rest is muted.
    if (cancelled) sjColour(state, AppColors::danger());
    line->addWidget(state, kSjFlex[5]);
    QLabel* total = sjCellLabel(amount, row);
    total->setObjectName(QStringLiteral("sj_amount"));
    total->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    styleText(total, true);
    line->addWidget(total, kSjFlex[6]);
    return row;
}

// The order id is looked at first, so an entry with both ids opens the order. If no callback was
// given, such an entry does nothing and does not fall back to its ticket; an entry with neither id
// does nothing either.
void SalesJournalView::open(const SaleEntry& entry) {
    if (entry.orderId) {
        if (_openOrder) _openOrder(*entry.orderId);
        return;
    }
    if (!entry.ticketId) return;
    // A failed read shows nothing; the dialog opens only while the journal is shown.
    startDetached(this, SalesJournal::ticketLines(_holder.database(), *entry.ticketId),
                  QStringLiteral("Reading a ticket's lines"),
                  [this, entry](Outcome<QList<TicketLineData>> outcome) {
                      // The entry was captured by value, so the dialog gets the sale that was
                      // opened even if the list has been rebuilt during the read.
                      if (outcome.ok() && isVisible()) showTicket(entry, outcome.value());
                  });
}

// Fills a dialog from the arguments alone, so later changes to the journal do not alter it while
// it is open. The layout runs from summary to lines to total, with dividers between.
void SalesJournalView::showTicket(const SaleEntry& entry, const QList<TicketLineData>& lines) {
    auto* dialog = new AppDialog(this, trText(QStringLiteral("sj.ticket_title"),
                                              {{QStringLiteral("ref"), entry.reference}}));
    dialog->setObjectName(QStringLiteral("sj_ticket_dialog"));
    // No pointer to the dialog is kept: it belongs to the view and deletes itself on closing.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget(dialog);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    const QString date = entry.date ? entry.date->toLocalTime().toString(kSjDateTime) : QString();
    QLabel* summary =
        sjCellLabel(date + QStringLiteral(" · ") + salesJournalPaymentLabel(entry.paymentMode) +
                        QStringLiteral(" · ") + salesJournalStatusLabel(entry),
                    content);
    summary->setObjectName(QStringLiteral("sj_ticket_summary"));
    sjColour(summary, AppColors::textSecondary());
    column->addWidget(summary);
    // Makes a new line at each call, since a widget can sit in only one place and two are needed.
    auto divider = [content] {
        auto* line = new QFrame(content);
        line->setFrameShape(QFrame::HLine);
        return line;
    };
    column->addWidget(divider());
    for (const TicketLineData& line : lines) {
        auto* row = new QHBoxLayout;
        auto* texts = new QVBoxLayout;
        QLabel* description = sjCellLabel(line.description, content);
        description->setObjectName(QStringLiteral("sj_ticket_line"));
        texts->addWidget(description);
        QLabel* quantity = sjCellLabel(display::number(line.quantity) + QStringLiteral(" × ") +
                                           salesJournalTwoDecimals(line.unitPrice),
                                       content);
        quantity->setObjectName(QStringLiteral("sj_ticket_quantity"));
        sjColour(quantity, AppColors::textSecondary());
        texts->addWidget(quantity);
        row->addLayout(texts, 1);
        // The line's stored total is shown as it is, not multiplied from quantity and price here,
        // so a difference between them would be visible.
        QLabel* total = sjCellLabel(salesJournalMoney(line.totalAmount), content);
        total->setObjectName(QStringLiteral("sj_ticket_line_total"));
        total->setWordWrap(false);
        row->addWidget(total);
        column->addLayout(row);
    }
    column->addWidget(divider());
    // The amount comes from the journal entry and is not summed from the lines above.
    QLabel* total =
        sjCellLabel(translate(QStringLiteral("sj.total_line"),
                              {{QStringLiteral("amount"), salesJournalMoney(entry.amount)}}),
                    content);
    total->setObjectName(QStringLiteral("sj_ticket_total"));
    AppFonts::apply(total, 15, QFont::Bold);
    column->addWidget(total);
    dialog->setContent(content);
    dialog->addButton({.objectName = QStringLiteral("sj_ticket_close"),
                       .label = trText(QStringLiteral("common.close")),
                       .isDefault = true,
                       .isCancel = true});
    // Returns at once while the dialog stays up; its widgets live on through their parents after
    // this function ends.
    dialog->open();
}

void SalesJournalView::changeEvent(QEvent* event) {
    // Texts made with translate() are fixed strings in their labels. render() sets the filters'
    // texts again and rebuilds the content, which covers both.
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
