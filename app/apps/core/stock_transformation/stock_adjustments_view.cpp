/*
 * Shows the history of stock corrections as a searchable list of tiles. The holder reads the
 * corrections and the members' names in one go and keeps the search text beside them, so the view
 * holds no data of its own. The search field and the refresh button act on the holder, whose
 * changed signal makes the view filter the current state and build all tiles anew. A change of
 * language takes the same path, since the tiles' texts are translated while they are built.
 */
#include "apps/core/stock_transformation/stock_adjustments_view.h"

#include "apps/core/stock_transformation/stock_common.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/basics/tinted_badge.h"
#include "core/components/errors/error_text.h"
#include "core/components/screen/status_bar.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/stock_adjustment/stock_adjustment_service.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

// A blank search returns everything. The three texts are joined with spaces, so a search may run
// across them: "rice 5" finds the product "Rice" with the variant "5 kg". A missing text counts as
// empty.
QList<StockAdjustmentModel> filteredAdjustments(const StockAdjustmentsState& state) {
    const QString wanted = state.search.trimmed().toLower();
    if (wanted.isEmpty()) return state.adjustments;
    QList<StockAdjustmentModel> found;
    for (const StockAdjustmentModel& a : state.adjustments) {
        const QString text = a.productName().value_or(QString()) + QLatin1Char(' ') +
                             a.variantLabel().value_or(QString()) + QLatin1Char(' ') +
                             a.note().value_or(QString());
        if (text.toLower().contains(wanted)) found.append(a);
    }
    return found;
}

namespace {

// The two reads run one after the other. An exception from the list ends the whole read, whereas
// loadMemberNames catches its own standard exceptions and gives back an empty map, so missing
// names do not cost the history.
QCoro::Task<StockAdjustmentsRead> readHistory(StockAdjustmentService& adjustments,
                                              AuthService& auth, CurrentContextService& context) {
    StockAdjustmentsRead read;
    read.adjustments = co_await adjustments.list();
    read.names = co_await loadMemberNames(auth, context);
    co_return read;
}

// The round badge of a correction's direction.
class DeltaBadge : public TintedBadge {
  public:
    // A radius of 16 on a square of 32 makes the badge round.
    DeltaBadge(bool up, QWidget* parent)
        : TintedBadge({.fill = colourOf(up), .radius = 16, .ink = colourOf(up)}, {32, 32}, parent) {
        // The falling sign is the typographic minus, not the hyphen, so it is as wide as the plus.
        setText(up ? QStringLiteral("+") : QStringLiteral("−"));
        AppFonts::apply(this, 16, QFont::Bold);
    }

  private:
    // Gives a function instead of a colour, so the colour can be asked for again after a change of
    // theme. It is static because it is called for the base class's arguments, before the badge
    // itself exists.
    static ColourRole colourOf(bool up) {
        return [up] { return up ? AppColors::success() : AppColors::danger(); };
    }
};

}  // namespace

// The reader is kept for later loads, so it holds pointers to the services, which must outlive the
// holder. The lambda is no coroutine itself: it passes the services on to readHistory, whose frame
// then needs nothing from the lambda.
StockAdjustmentsHolder::StockAdjustmentsHolder(StockAdjustmentService& adjustments,
                                               AuthService& auth, CurrentContextService& context,
                                               QObject* parent)
    : RecordHolder([adjustments = &adjustments, auth = &auth,
                    context = &context] { return readHistory(*adjustments, *auth, *context); },
                   QStringLiteral("Reading the stock adjustments"), parent) {}

// Puts the last read together with the search, as a copy. Before any read has ended well the lists
// are empty, and hasValue tells that apart from an empty history.
StockAdjustmentsState StockAdjustmentsHolder::state() const {
    const StockAdjustmentsRead read = value().value_or(StockAdjustmentsRead{});
    return {.adjustments = read.adjustments, .names = read.names, .search = _search};
}

// Reads nothing from the service: changed alone makes the view filter again what is already held.
void StockAdjustmentsHolder::setSearch(const QString& search) {
    _search = search;
    emit changed();
}

// The view is built on a holder that may already have a value and a search, so it ends by
// rendering at once instead of waiting for the next change.
StockAdjustmentsView::StockAdjustmentsView(StockAdjustmentsHolder& holder, DeviceSize size,
                                           std::function<void()> toDashboard, QWidget* parent)
    : QWidget(parent), _holder(holder), _toDashboard(std::move(toDashboard)) {
    setObjectName(QStringLiteral("stock_adjustments_view"));
    auto* outer = new QVBoxLayout(this);
    const int margin = size == DeviceSize::mobile ? 12 : 24;
    outer->setContentsMargins(margin, margin, margin, margin);
    auto* bar = new QHBoxLayout;
    _back = new QPushButton(QStringLiteral("←"), this);
    _back->setObjectName(QStringLiteral("sah_back"));
    _back->setProperty("variant", "text");
    connect(_back, &QPushButton::clicked, this, [this] {
        // An empty callback is allowed; the button then does nothing.
        if (_toDashboard) _toDashboard();
    });
    bar->addWidget(_back);
    _title = new PlainLabel(this);
    AppFonts::apply(_title, 22, QFont::Bold);
    bar->addWidget(_title, 1);
    _refresh = new QPushButton(QStringLiteral("⟳"), this);
    _refresh->setObjectName(QStringLiteral("sah_refresh"));
    _refresh->setProperty("variant", "text");
    connect(_refresh, &QPushButton::clicked, &_holder, &StockAdjustmentsHolder::load);
    bar->addWidget(_refresh);
    outer->addLayout(bar);
    outer->addWidget(StatusBar::boundTo(_holder, QStringLiteral("sah"), this));
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("sah_search"));
    _search->setClearButtonEnabled(true);
    // Takes up the search the holder kept. This comes before the connection below, so that filling
    // the field does not report a change back to the holder.
    _search->setText(_holder.state().search);
    connect(_search, &QLineEdit::textChanged, &_holder, &StockAdjustmentsHolder::setSearch);
    outer->addWidget(_search);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    scroll->setWidget(inner);
    _tiles = new QVBoxLayout(inner);
    _tiles->setSpacing(4);
    // The stretch stays the last item of the layout and pushes the tiles to the top; render counts
    // on it being there.
    _tiles->addStretch(1);
    outer->addWidget(scroll, 1);
    // During the first load there is no value yet, so render does run then and hides the search
    // field.
    connect(&_holder, &StockAdjustmentsHolder::changed, this, [this] {
        // A reload keeps what was shown until it ends.
        if (!_holder.loadState().loading || !_holder.hasValue()) render();
    });
    retranslate();
    render();
}

// Throws away the tiles of the last run and builds new ones from the holder's state; no tile is
// ever updated in place.
void StockAdjustmentsView::render() {
    // Deletion waits for the event loop, so the old widgets are hidden first, or they would stand
    // beside the new ones until then.
    for (QWidget* widget : _shown) {
        widget->hide();
        widget->deleteLater();
    }
    _shown.clear();
    // The holder returns a copy; binding it to a const reference keeps that copy alive until
    // render ends.
    const StockAdjustmentsState& state = _holder.state();
    // The status line says that the first load runs, or that a load failed, in place of the
    // history.
    const bool ready = _holder.hasValue() && _holder.loadState().error.isEmpty();
    _search->setVisible(ready);
    if (!ready) return;
    QWidget* inner = _tiles->parentWidget();
    // Inserts just before the stretch and notes the widget for the next clearing. Old tiles may
    // still be in the layout: with three of them and the stretch the count is 4, so the new one
    // goes in at 3, after them.
    const auto show = [this](QWidget* widget) {
        _tiles->insertWidget(_tiles->count() - 1, widget);
        _shown.append(widget);
    };
    const QList<StockAdjustmentModel> shown = filteredAdjustments(state);
    // The same line serves for an empty history and for a search that finds nothing.
    if (shown.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("stock_adjust.history_empty")), inner);
        none->setObjectName(QStringLiteral("sah_empty"));
        none->setAlignment(Qt::AlignCenter);
        show(none);
        return;
    }
    int index = 0;
    for (const StockAdjustmentModel& a : shown) {
        auto* tile = new QFrame(inner);
        // The number is the place among the tiles shown, from 0, and not in the whole history, so
        // it shifts with the search.
        tile->setObjectName(QStringLiteral("sah_tile_%1").arg(index++));
        auto* row = new QHBoxLayout(tile);
        row->setContentsMargins(8, 6, 8, 6);
        const bool up = a.delta() > Decimal();
        row->addWidget(new DeltaBadge(up, tile), 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        // A product without a name is shown by its id. The variant is added only when it has a
        // label, for example "Rice — 5 kg"; that test also makes the dereference below it valid.
        QString title = a.productName().value_or(QString());
        if (title.isEmpty())
            title = translate(QStringLiteral("stock.product_n"),
                              {{QStringLiteral("id"), QString::number(a.productId())}});
        if (!a.variantLabel().value_or(QString()).isEmpty())
            title += QStringLiteral(" — ") + *a.variantLabel();
        auto* heading = new PlainLabel(title, tile);
        heading->setObjectName(QStringLiteral("sah_title"));
        // Names and notes are free text, so anything in them that looks like markup is shown as
        // typed.
        heading->setTextFormat(Qt::PlainText);
        AppFonts::apply(heading, 14, QFont::DemiBold);
        texts->addWidget(heading);
        // The reason and time are always there; the member and the note add a line each only when
        // present.
        QStringList lines{stockAdjustmentReasonLabel(enumName(a.reason())) + QStringLiteral(" · ") +
                          stockDateTime(a.date())};
        if (a.userId())
            lines << translate(QStringLiteral("stock.created_by"),
                               {{QStringLiteral("name"), memberName(state.names, a.userId())}});
        if (!a.note().value_or(QString()).isEmpty()) lines << *a.note();
        auto* subtitle = new PlainLabel(lines.join(QLatin1Char('\n')), tile);
        subtitle->setObjectName(QStringLiteral("sah_subtitle"));
        subtitle->setTextFormat(Qt::PlainText);
        subtitle->setWordWrap(true);
        paintText(subtitle, [] { return AppColors::textSecondary(); });
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        auto* trailing = new QVBoxLayout;
        // A rise needs its plus added, while a fall already carries a minus: 10 to 12 reads "+2",
        // 10 to 7 reads "-3".
        auto* delta =
            new PlainLabel((up ? QStringLiteral("+") : QString()) + a.delta().toString(), tile);
        delta->setObjectName(QStringLiteral("sah_delta"));
        delta->setAlignment(Qt::AlignTrailing);
        AppFonts::apply(delta, 14, QFont::Bold);
        // Both lambdas are wrapped in ColourRole because each has a type of its own, and the two
        // sides of the conditional need a common one.
        paintText(delta, up ? ColourRole([] { return AppColors::successText(); })
                            : ColourRole([] { return AppColors::danger(); }));
        trailing->addWidget(delta);
        auto* change =
            new PlainLabel(a.quantityBefore().toString() + (u' ' + display::arrow() + u' ') +
                               a.quantityAfter().toString(),
                           tile);
        change->setObjectName(QStringLiteral("sah_change"));
        change->setAlignment(Qt::AlignTrailing);
        AppFonts::apply(change, 12);
        paintText(change, [] { return AppColors::textSecondary(); });
        trailing->addWidget(change);
        row->addLayout(trailing);
        show(tile);
    }
}

// Covers the fixed widgets only. The two buttons show bare symbols, so their accessible names
// carry the words.
void StockAdjustmentsView::retranslate() {
    _title->setText(translate(QStringLiteral("stock_adjust.history_title")));
    _refresh->setToolTip(translate(QStringLiteral("common.refresh")));
    _refresh->setAccessibleName(_refresh->toolTip());
    _back->setAccessibleName(translate(QStringLiteral("common.back")));
    _search->setPlaceholderText(translate(QStringLiteral("stock.search_hint")));
    _search->setAccessibleName(_search->placeholderText());
}

void StockAdjustmentsView::changeEvent(QEvent* event) {
    // Both calls are needed: retranslate does not reach the tiles, and render does not touch the
    // title or the buttons.
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        render();
    }
    QWidget::changeEvent(event);
}

}  // namespace kordavel
