/*
 * Shows quotes a page at a time and lets the user search, open, print or delete them. New data
 * comes in through load(), which asks the quote service for the current page and search text,
 * stores the answer in _items and _total and calls render() to rebuild the rows. Search, pager,
 * change listener and a finished delete go through load(), and a generation counter lets only the
 * newest request write that state. print() and remove() are detached coroutines that hold a
 * guarded pointer, because the view can be destroyed while they wait. QuoteListPage wraps the view
 * for the three device sizes.
 */
#include "apps/core/my_documents/componenets/quote_list_view.h"

#include "apps/core/my_documents/application/document_list_support.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/text_views.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/list/list_icons.h"
#include "core/components/list/list_row_actions.h"
#include "core/components/list_page_header/list_page_header.h"
#include "core/components/routing/router_location.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/quote/quote_service.h"
#include "core/services/pdf/sales_document_pdf.h"

#include "core/components/basics/plain_label.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Declined leaves the switch and takes the return at the end, so a value comes back on every path.
// Without a default label, a compiler can warn when a new standing is not handled.
QColor standingColour(QuoteStanding standing) {
    switch (standing) {
        case QuoteStanding::open:
            return AppColors::primary();
        case QuoteStanding::expired:
            return AppColors::warning();
        case QuoteStanding::accepted:
            return AppColors::success();
        case QuoteStanding::declined:
            break;
    }
    return AppColors::danger();
}

// Falls back to the id when the quote has no reference: id 42 gives "#42", and a quote without an
// id gives "#0".
QString quoteNumber(const QuoteModel& q) {
    return q.quoteRef().isEmpty() ? QStringLiteral("#%1").arg(q.id().value_or(0)) : q.quoteRef();
}

// A quote line: a tap anywhere but on its buttons opens the quote.
class QuoteTile : public QFrame {
  public:
    // The callback must not be empty, since the release handler calls it without a test.
    QuoteTile(std::function<void()> open, QWidget* parent)
        : QFrame(parent), _open(std::move(open)) {
        setCursor(Qt::PointingHandCursor);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Qt sends the release to the widget that took the press, even when the pointer has left
        // it. The test on the rectangle lets a user cancel a click by dragging off the tile.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _open();
        QFrame::mouseReleaseEvent(event);
    }

  private:
    std::function<void()> _open;
};

}  // namespace

// The stored state goes before the date: an accepted or declined quote keeps that standing however
// old it is, and only an open one is tested for expiry. The time is passed in, so the caller
// decides which clock counts.
QuoteStanding quoteStanding(const QuoteModel& quote, const QDateTime& now) {
    switch (quote.quoteState()) {
        case QuoteStatus::declined:
            return QuoteStanding::declined;
        case QuoteStatus::accepted:
            return QuoteStanding::accepted;
        case QuoteStatus::open:
            break;
    }
    return quote.isExpiredAt(now) ? QuoteStanding::expired : QuoteStanding::open;
}

// Returns a translation key, not display text; tile() passes it through trText for the chip.
QString quoteStandingKey(QuoteStanding standing) {
    switch (standing) {
        case QuoteStanding::open:
            return QStringLiteral("quote.standing.open");
        case QuoteStanding::expired:
            return QStringLiteral("quote.standing.expired");
        case QuoteStanding::accepted:
            return QStringLiteral("quote.standing.accepted");
        case QuoteStanding::declined:
            break;
    }
    return QStringLiteral("quote.standing.declined");
}

// Creates the lasting widgets once; later renders replace just the rows and set texts and
// visibility. The services and the router are kept by reference and must outlive the view.
QuoteListView::QuoteListView(ScreenServices& services, RouterLocation& router, DeviceSize size,
                             QWidget* parent)
    : QWidget(parent), _services(services), _router(router), _size(size) {
    setObjectName(QStringLiteral("quote_list_view"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    auto* searchLine = new QHBoxLayout;
    // The list's title, as every document list has it.
    _title = qobject_cast<QLabel*>(listPageTitle(QStringLiteral("quote.title"), this));
    header->addWidget(_title);
    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("quote_search"));
    _search->setClearButtonEnabled(true);
    _search->addAction(listIcon(ListIcon::search, AppColors::textSecondary()),
                       QLineEdit::LeadingPosition);
    // Enter searches; typing alone does not.
    connect(_search, &QLineEdit::returnPressed, this, [this] {
        // A new search may have fewer pages than the old one, so it starts again at the first.
        _page = 0;
        load();
    });
    (_size == DeviceSize::mobile ? searchLine : header)->addWidget(_search, 1);
    // With the search field on its own line, nothing else in the header would stretch, and this
    // pushes the new button to the far end.
    if (_size == DeviceSize::mobile) header->addStretch(1);
    _new = new QPushButton(this);
    _new->setObjectName(QStringLiteral("quote_new"));
    _new->setIcon(appIcon(AppIcon::add, AppColors::white(), 18));
    connect(_new, &QPushButton::clicked, this,
            [this] { _router.goNamed(QStringLiteral("quote_new")); });
    header->addWidget(_new);
    column->addLayout(header);
    column->addLayout(searchLine);

    _spinner = new BusyIndicator(28, {}, this);
    _spinner->setObjectName(QStringLiteral("quote_loading"));
    column->addWidget(_spinner, 0, Qt::AlignHCenter);
    _none = new PlainLabel(this);
    _none->setObjectName(QStringLiteral("quote_none"));
    _none->setAlignment(Qt::AlignCenter);
    column->addWidget(_none);
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("quote_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inside = new QWidget;
    auto* insideColumn = new QVBoxLayout(inside);
    insideColumn->setContentsMargins(0, 0, 0, 0);
    _card = new AppCard(nullptr, QMargins(8, 4, 8, 4), std::nullopt, inside);
    _card->setObjectName(QStringLiteral("quote_card"));
    // _card is declared as a plain QWidget in the header; the cast holds because the object was
    // created as an AppCard just above. Changing its type there means changing this line too.
    _rows = static_cast<AppCard*>(_card)->contentLayout();
    // Tiles bring their own margins and are parted by divider lines, so the layout adds no gap.
    _rows->setSpacing(0);
    insideColumn->addWidget(_card);
    // Keeps the card at the top at its own height when a page has few rows.
    insideColumn->addStretch(1);
    scroll->setWidget(inside);
    column->addWidget(scroll, 1);

    _pager = new QWidget(this);
    _pager->setObjectName(QStringLiteral("quote_pager"));
    auto* pager = new QHBoxLayout(_pager);
    pager->setContentsMargins(0, 0, 0, 0);
    pager->addStretch(1);
    _previous = new QPushButton(_pager);
    _previous->setObjectName(QStringLiteral("quote_previous"));
    _previous->setProperty("variant", "text");
    connect(_previous, &QPushButton::clicked, this, [this] {
        if (_page <= 0) return;
        --_page;
        load();
    });
    _pageText = new PlainLabel(_pager);
    _pageText->setObjectName(QStringLiteral("quote_page"));
    _next = new QPushButton(_pager);
    _next->setObjectName(QStringLiteral("quote_next"));
    _next->setProperty("variant", "text");
    connect(_next, &QPushButton::clicked, this, [this] {
        // The buttons are enabled or disabled only in render(), while _page moves at once, so the
        // handler checks again. With two pages, a quick double click goes from index 0 to 1, and
        // the second click stops at 1 + 1 >= 2.
        if (_page + 1 >= pageCount()) return;
        ++_page;
        load();
    });
    pager->addWidget(_previous);
    pager->addWidget(_pageText);
    pager->addWidget(_next);
    column->addWidget(_pager);

    // A change elsewhere reloads without touching _page, so the user stays on the page being read.
    // The listener is a child of the view and goes away with it.
    _listener = new DataChangeListener(
        services.bus, services.database,
        {.keys = {"quote", "quote_line", "partner", "order"},
         .tables = {"Quote", "Quote_line", "Partner", "Order"}},
        [this] { load(); }, this);
    // Called before any data is there: it sets the translated texts and shows the spinner, since
    // _loading starts as true.
    render();
    load();
}

// Division rounded up. With 20 to a page, 41 quotes give (41 + 19) / 20 = 3 pages, 40 give 2 and
// none give 0.
int QuoteListView::pageCount() const {
    return (_total + QuoteService::kPageSize - 1) / QuoteService::kPageSize;
}

// Requests the current page and returns before the answer is in. _loading is not set again here,
// so after the first success later loads leave the old rows on screen until the new ones arrive.
void QuoteListView::load() {
    // Numbers the request. If loads 4 and 5 overlap, the answer to 4 finds _generation at 5 and is
    // dropped, whichever comes back first.
    const int generation = ++_generation;
    // Copied so that the answer is judged by the page it was asked for, not by where _page has
    // moved since.
    const int page = _page;
    startDetached(this, _services.quotes.list(page, _search->text()),
                  QStringLiteral("Loading quotes"),
                  [this, generation, page](Outcome<Pagination<QuoteModel>>&& loaded) {
                      // A failure keeps what is shown; an overtaken answer is dropped.
                      if (generation != _generation || !loaded.ok()) return;
                      Pagination<QuoteModel> shown = std::move(loaded).value();
                      _items = shown.items();
                      _total = shown.total();
                      _loading = false;
                      // A page left empty by a delete: back to the last page there is.
                      if (_items.isEmpty() && page > 0 && _total > 0) {
                          // With 21 quotes and index 1 on show, deleting the last one leaves a
                          // total of 20, so pageCount() is 1 and _page becomes 0. Returning before
                          // render() avoids showing the empty page in between. A total of 0 does
                          // not come here and ends in the text for an empty list.
                          _page = pageCount() - 1;
                          load();
                          return;
                      }
                      render();
                  });
}

// Builds the widget for one quote; row serves only to number the object names. The standing is
// worked out against the clock at this moment, so a quote that expires while on screen changes at
// the next render.
QWidget* QuoteListView::tile(const QuoteModel& quote, int row) {
    const QuoteStanding standing = quoteStanding(quote, _services.seams.clock.now());
    const QColor accent = standingColour(standing);
    // The id is copied into the callback because the quote is a reference into _items, which the
    // next load replaces.
    auto* line = new QuoteTile(
        [this, id = quote.id().value_or(0)] {
            _router.goNamed(QStringLiteral("quote_edit"),
                            {{QStringLiteral("quoteId"), QString::number(id)}});
        },
        _card);
    line->setObjectName(QStringLiteral("quote_tile_%1").arg(row));
    const bool phone = _size == DeviceSize::mobile;
    auto* lines = new QVBoxLayout(line);
    lines->setContentsMargins(8, 10, 8, 10);
    lines->setSpacing(6);
    auto* rowLayout = new QHBoxLayout;
    rowLayout->setSpacing(12);
    lines->addLayout(rowLayout);
    // On phones the figures and buttons take a line of their own.
    auto* endLayout = rowLayout;
    // Everything after the texts is added to endLayout, which is either the row itself or this
    // second line, so the code below needs few tests for the size.
    if (phone) {
        endLayout = new QHBoxLayout;
        endLayout->setSpacing(12);
        lines->addLayout(endLayout);
    }
    auto* icon = new IconView(
        AppIcon::receipt, 24, [accent] { return accent; }, line);
    icon->setObjectName(QStringLiteral("quote_icon_%1").arg(row));
    rowLayout->addWidget(icon);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    auto* title = new PlainLabel(quoteNumber(quote), line);
    title->setObjectName(QStringLiteral("quote_ref_%1").arg(row));
    AppFonts::apply(title, 15, QFont::DemiBold);
    texts->addWidget(title);
    QStringList parts;
    const QString customer = documentListPartner(quote.partnerData().get());
    if (!customer.isEmpty()) parts << customer;
    if (quote.quoteDate().isValid()) parts << documentListDate(quote.quoteDate());
    // Tests the stored state, not the standing, so an expired quote still shows the date it was
    // valid until, while an answered one does not.
    if (quote.quoteState() == QuoteStatus::open && quote.validUntil())
        parts << translate(QStringLiteral("quote.until"),
                           {{QStringLiteral("date"), documentListDate(quote.validUntil())}});
    // The reference can be absent or present but empty; both leave the part out.
    if (quote.orderRef() && !quote.orderRef()->isEmpty())
        parts << translate(QStringLiteral("quote.became"),
                           {{QStringLiteral("ref"), *quote.orderRef()}});
    // Joining a list keeps separators strictly between the parts that exist.
    auto* subtitle = new PlainLabel(parts.join(QStringLiteral("  ·  ")), line);
    subtitle->setObjectName(QStringLiteral("quote_subtitle_%1").arg(row));
    subtitle->setWordWrap(true);
    AppFonts::apply(subtitle, 12.5);
    QPalette grey = subtitle->palette();
    grey.setColor(QPalette::WindowText, AppColors::textSecondary());
    subtitle->setPalette(grey);
    texts->addWidget(subtitle);
    rowLayout->addLayout(texts, 1);
    // The icon's 24 plus the row spacing of 12, so the second line starts under the texts.
    if (phone) endLayout->addSpacing(36);
    auto* amount = new PlainLabel(display::money(quote.totalAmount()), line);
    amount->setObjectName(QStringLiteral("quote_total_%1").arg(row));
    AppFonts::apply(amount, 14, QFont::DemiBold);
    endLayout->addWidget(amount);
    auto* chip = new StatusChip(
        trText(quoteStandingKey(standing)), [accent] { return accent; }, line);
    chip->setObjectName(QStringLiteral("quote_standing_%1").arg(row));
    endLayout->addWidget(chip);
    if (phone) endLayout->addStretch(1);
    auto* printButton = new QToolButton(line);
    printButton->setObjectName(QStringLiteral("quote_print_%1").arg(row));
    printButton->setIcon(rowActionIcon(QStringLiteral("document-print"), AppColors::textPrimary()));
    printButton->setToolTip(translate(QStringLiteral("doc.quote_print")));
    printButton->setAccessibleName(printButton->toolTip());
    printButton->setAutoRaise(true);
    // The quote is captured by value and passed by value again into the coroutine, because a
    // render can delete this tile and replace _items while printing still runs.
    connect(printButton, &QToolButton::clicked, this, [this, quote] {
        startDetached(this, print(quote), QStringLiteral("Printing a quote"));
    });
    endLayout->addWidget(printButton);
    // Accepted quotes get no delete button; open, expired and declined ones do.
    if (quote.quoteState() != QuoteStatus::accepted) {
        auto* deleteButton = new QToolButton(line);
        deleteButton->setObjectName(QStringLiteral("quote_delete_%1").arg(row));
        deleteButton->setIcon(rowActionIcon(QStringLiteral("edit-delete"), AppColors::danger()));
        deleteButton->setToolTip(translate(QStringLiteral("common.delete")));
        deleteButton->setAccessibleName(deleteButton->toolTip());
        deleteButton->setAutoRaise(true);
        connect(deleteButton, &QToolButton::clicked, this, [this, quote] {
            startDetached(this, remove(quote), QStringLiteral("Deleting a quote"));
        });
        endLayout->addWidget(deleteButton);
    }
    return line;
}

// Brings the widgets in line with the current state without asking for data. It sets the texts as
// well as the rows, so it serves both a finished load and a change of language.
void QuoteListView::render() {
    _search->setPlaceholderText(translate(QStringLiteral("quote.search")));
    _search->setAccessibleName(_search->placeholderText());
    _new->setText(translate(QStringLiteral("quote.new")));
    _none->setText(translate(QStringLiteral("quote.none")));
    _spinner->setVisible(_loading);
    // Exactly one of spinner, empty text and card is visible: the spinner while loading, then one
    // of the other two depending on _items.
    _none->setVisible(!_loading && _items.isEmpty());
    _card->setVisible(!_loading && !_items.isEmpty());
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            // Deletion waits for the event loop because a row's own click may still be running;
            // hiding keeps the old row from being painted until then. takeAt() hands over the
            // layout item, which has to be deleted separately.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    for (int i = 0; i < _items.size(); ++i) {
        // A divider goes before each row but the first, so three rows get two.
        if (i > 0) {
            auto* divider = new QFrame(_card);
            divider->setObjectName(QStringLiteral("quote_divider"));
            divider->setFixedHeight(1);
            // Without this the frame would not paint its Window colour and the line would stay
            // invisible.
            divider->setAutoFillBackground(true);
            QPalette thin = divider->palette();
            thin.setColor(QPalette::Window, AppColors::border());
            divider->setPalette(thin);
            _rows->addWidget(divider);
        }
        _rows->addWidget(tile(_items[i], i));
    }
    const int pages = pageCount();
    _pager->setVisible(pages > 1);
    _previous->setText(translate(QStringLiteral("common.previous")));
    _next->setText(translate(QStringLiteral("common.next")));
    _previous->setAccessibleName(_previous->text());
    _next->setAccessibleName(_next->text());
    // _page counts from 0 and the text from 1: index 0 of three pages reads "1 / 3".
    _pageText->setText(QStringLiteral("%1 / %2").arg(_page + 1).arg(pages));
    _previous->setEnabled(_page > 0);
    _next->setEnabled(_page + 1 < pages);
}

// Reads the quote again by id and prints that stored copy, so changes made since the list was
// loaded are included. The parameter is taken by value to stay alive in the coroutine across its
// waits.
QCoro::Task<void> QuoteListView::print(QuoteModel quote) {
    QPointer<QuoteListView> self(this);
    ScreenServices& s = _services;
    try {
        const std::optional<QuoteModel> stored = co_await s.quotes.get(quote.id().value_or(0));
        // A quote deleted meanwhile prints nothing.
        if (!stored || !self) co_return;
        // The layout and the builder are locals of the coroutine and stay alive until the print
        // task below has been awaited.
        SalesDocumentPdf layout(s.companies);
        QuotePdfBuilder builder(layout, s.quotes, s.partners);
        // The name of the line on show.
        const QString name = QuotePdfBuilder::fileName(quote);
        QCoro::Task<void> printed =
            printDocumentPdf(s.seams.print, this, builder.buildFrom(*stored), name);
        // Awaiting inside the try block lets a failure of the print task reach the handler below.
        co_await std::move(printed);
    } catch (const std::exception& failure) {
        if (self)
            UIHelper::showErrorSnackBar(errorText(failure, QStringLiteral("Printing a quote")));
    }
}

// Asks for confirmation, deletes through the service and then reloads. A refusal or a failed
// delete ends without a reload.
QCoro::Task<void> QuoteListView::remove(QuoteModel quote) {
    QPointer<QuoteListView> self(this);
    auto* dialog = new AppDialog(this, trText(QStringLiteral("quote.delete_title")));
    dialog->setObjectName(QStringLiteral("quote_delete_dialog"));
    // The dialog deletes itself once closed, so it must not be used after the wait below.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new PlainLabel(translate(QStringLiteral("quote.delete_confirm"),
                                          {{QStringLiteral("ref"), quote.quoteRef()}}));
    text->setObjectName(QStringLiteral("quote_delete_text"));
    text->setWordWrap(true);
    dialog->setContent(text);
    dialog->addButton({.objectName = QStringLiteral("quote_delete_cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("quote_delete_confirm"),
                       .label = trText(QStringLiteral("common.delete")),
                       .colour = [] { return AppColors::danger(); },
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    // open() returns at once and the coroutine waits on closed() instead, so no nested event loop
    // is needed.
    dialog->open();
    const int answer = co_await closed(dialog);
    // The guarded pointer has to be tested before _services is read below, since the view may have
    // gone while the dialog was open.
    if (answer != QDialog::Accepted || !self) co_return;
    try {
        const qint64 id = quote.id().value_or(0);
        co_await _services.quotes.deleteQuote(id);
    } catch (const std::exception& failure) {
        if (self)
            UIHelper::showErrorSnackBar(errorText(failure, QStringLiteral("Deleting a quote")));
        co_return;
    }
    // Reloading also fills the gap from the following page, and steps back if the delete emptied
    // the last one.
    if (self) load();
}

void QuoteListView::changeEvent(QEvent* event) {
    // Labels hold text that is already translated, so a new language shows only after they are set
    // again.
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

}  // namespace kordavel

namespace kordavel {

QuoteListPage::QuoteListPage(ScreenServices& services, RouterLocation& router, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("quote_list_page"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The same view lays itself out at every width.
    auto view = [&services, &router](DeviceSize size) -> QWidget* {
        auto* shown = new QuoteListView(services, router, size);
        // Indexed by the numeric value of DeviceSize, so the order must follow that enum. The name
        // replaces the one the view gave itself in its constructor.
        const char* names[] = {"quote_list_mobile", "quote_list_tablet", "quote_list_desktop"};
        shown->setObjectName(QString::fromLatin1(names[int(size)]));
        return shown;
    };
    // One builder serves the three slots, and its size argument tells them apart. It holds
    // references to the services and the router, which must outlive the page.
    column->addWidget(new ResponsiveLayoutBuilder(view, view, view, this));
}

}  // namespace kordavel
