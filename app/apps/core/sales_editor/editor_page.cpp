/*
 * Runs the page on which a sale order, purchase order or quote is edited. The constructor prepares
 * the PDF builders and the listener for outside changes, then builds a body: the editor's state is
 * reset, the widgets are laid out for the window's width, and the document is loaded in the
 * background. The blocks share one OrderProvider, which holds the open document, so they need no
 * direct links to each other. A failed or fruitless load swaps the body for a message with a way
 * back. A reload repeats the whole build under a higher count, which is how answers meant for an
 * earlier body are told apart.
 */
#include "apps/core/sales_editor/editor_page.h"

#include "apps/core/sales_editor/action_bar.h"
#include "apps/core/sales_editor/document_blocks.h"
#include "apps/core/sales_editor/info_card.h"
#include "apps/core/sales_editor/invoice_provider.h"
#include "apps/core/sales_editor/line_grid.h"
#include "apps/core/sales_editor/order_provider.h"
#include "apps/core/sales_editor/partner_block.h"
#include "apps/core/sales_editor/tax_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/errors/error_text.h"
#include "core/components/responsive/wide_content.h"
#include "core/components/stale_data_banner/stale_data_banner.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/services/localization/localization.h"
#include "core/services/pdf/sales_document_pdf.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Loads a stored document, or prepares a new one, then fetches the taxes that fit it. The id and
// type are taken by value because they must survive the waits; the two providers are watched
// through QPointer because either may be destroyed during one.
QCoro::Task<void> openDocument(OrderProvider* editor, TaxProvider* taxes, std::optional<qint64> id,
                               std::optional<OrderType> type) {
    QPointer<OrderProvider> holder(editor);
    QPointer<TaxProvider> offered(taxes);
    // The type matters only for a new document; a stored one is reset without it and then loaded
    // by its id.
    holder->resetState(id ? std::nullopt : type);
    if (id) co_await holder->loadData(*id);
    // The wait above may outlast the editor, so the pointer has to be tested again before it is
    // used.
    if (!holder) co_return;
    holder->clearLoading();
    holder->initializeInfoCard();
    // The document's type is known only after the load, so the taxes come last. Anything but a
    // purchase, quotes included, asks for the sale side.
    const bool sale = holder->state().type() != OrderType::buy;
    if (offered) co_await offered->listTaxes(sale);
}

// The paper's width when the window gives room, and the least it narrows to beside the summary
// column, so that the default window (1280 wide, less the side bar) shows both without a
// sideways scroll.
constexpr int kSheetWidth = 850;
constexpr int kSheetMinimumWidth = 700;
constexpr int kSummaryWidth = 220;
// The paper's minimum and the summary column take 700 + 220 = 920 of this, leaving 80 for the
// margins and scroll bars of both areas. Raising either width means raising this one too.
constexpr int kDesktopMinimumWidth = 1000;

QFrame* card(QWidget* parent) {
    auto* frame = new QFrame(parent);
    frame->setFrameShape(QFrame::StyledPanel);
    return frame;
}

}  // namespace

EditOrderPageView::EditOrderPageView(EditorPageContext context, std::optional<qint64> documentId,
                                     std::optional<OrderType> type, bool quote, QWidget* parent,
                                     std::chrono::milliseconds quiet)
    : QWidget(parent), _c(std::move(context)), _documentId(documentId), _type(type), _quote(quote) {
    setObjectName(QStringLiteral("order-editor"));
    ScreenServices& s = _c.services;
    _pdfLayout = std::make_unique<SalesDocumentPdf>(s.companies);
    // Both builders hold on to the shared PDF layout, so it is made first. It is also declared
    // before them in the class, so it is destroyed after them.
    _orderPdf = std::make_unique<OrderPdfBuilder>(*_pdfLayout, s.invoices, s.partners, s.quotes);
    _quotePdf = std::make_unique<QuotePdfBuilder>(*_pdfLayout, s.quotes, s.partners);
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // The page hands itself over as the one that set the mode; the destructor gives the editor
    // back with the same pointer.
    _c.editor.setQuoteMode(quote, this);
    // The two lists name the same nine kinds of record, once as keys and once as tables. Any of
    // them leads to the same refresh, which then tells whether the page has to be rebuilt.
    _listener = new DataChangeListener(
        s.bus, s.database,
        {.keys = {"order", "order_line", "delivery", "delivery_line", "invoice", "ticket",
                  "payment", "quote", "quote_line"},
         .tables = {"Order", "Order_line", "Delivery", "Delivery_line", "Invoice", "Ticket",
                    "Payment", "Quote", "Quote_line"}},
        [this] { onDataChanged(); }, this, quiet);
    connect(&_c.editor, &OrderProvider::elsewhereChanged, this, &EditOrderPageView::syncBanner);
    buildBody();
}

EditOrderPageView::~EditOrderPageView() {
    _c.editor.releaseEditorPage(this);
    // The listener's callback calls into this page, so it is stopped before the page's members go.
    _listener->dispose();
}

bool EditOrderPageView::showsDetails() const {
    const OrderState& s = _c.editor.state();
    return s.orderState() != OrderStatus::draft && !s.isQuote();
}

void EditOrderPageView::reload() {
    // A document that was new when the page opened may have been saved since. Taking over its id
    // makes the reload open the stored record instead of starting another new one.
    if (_c.editor.state().id()) _documentId = _c.editor.state().id();
    // Raised before the body is built, because start() remembers this number. If the first open
    // (0) answers after a reload (1), 0 no longer matches and the answer is ignored.
    ++_reloadCount;
    buildBody();
}

// Asks the editor to refresh itself and rebuilds the page only when it answers true. Otherwise the
// body stays as it is, and any notice comes through the elsewhereChanged signal.
void EditOrderPageView::onDataChanged() {
    startDetached(this, _c.editor.refreshOpenOrder(),
                  QStringLiteral("Refreshing the open document"), [this](Outcome<bool> outcome) {
                      if (outcome.ok() && outcome.value()) reload();
                  });
}

// Replaces the banner instead of updating it, so at most one is held at a time. With no outside
// change to report, the old one is simply removed.
void EditOrderPageView::syncBanner() {
    if (_banner) {
        _banner->hide();
        // The reload may have been asked for by this very banner, so it must not be destroyed
        // while its own callback is still running.
        _banner->deleteLater();
    }
    _banner = nullptr;
    const ElsewhereChange change = _c.editor.elsewhere();
    if (change == ElsewhereChange::none) return;
    _banner = new StaleDataBanner([this] { reload(); }, change == ElsewhereChange::deleted, this);
    _banner->setObjectName(QStringLiteral("stale-banner"));
    // Position 0 keeps the banner above the body, whichever of the two was added first.
    _column->insertWidget(0, _banner);
}

void EditOrderPageView::buildBody() {
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    // Cleared before start(), so that a failure there does not touch the body already on its way
    // out.
    _body = nullptr;
    syncBanner();
    start();
}

void EditOrderPageView::start() {
    // The record is made before any block reads it, so a missing company context shows here.
    try {
        // The same reset runs again at the head of openDocument(). This earlier one is needed
        // because the blocks read the state as soon as they are built.
        _c.editor.resetState(_documentId ? std::nullopt : _type);
    } catch (const std::exception&) {
        showFailure(QStringLiteral("doc.no_company_context"));
        return;
    }
    auto* layouts =
        new ResponsiveLayoutBuilder([this](DeviceSize size) { return layout(size); },
                                    [this](DeviceSize size) { return layout(size); },
                                    [this](DeviceSize size) { return layout(size); }, this);
    layouts->setObjectName(QStringLiteral("editor-body-%1").arg(_reloadCount));
    _body = layouts;
    _column->addWidget(_body, 1);
    const int count = _reloadCount;
    // The body is already in place, so the blocks can show their loading state until the document
    // arrives.
    startDetached(this, openDocument(&_c.editor, &_c.taxes, _documentId, _type),
                  QStringLiteral("Opening the document"),
                  [this, count](const Outcome<void>& outcome) {
                      if (count != _reloadCount) return;
                      if (!outcome.ok()) {
                          showFailure(errorText(outcome.failure()));
                          return;
                      }
                      // A load can end without an error and still find no record. This is asked
                      // only for a stored document, since a new one has nothing to find.
                      if (_documentId && _c.editor.documentMissing())
                          showFailure(QStringLiteral("doc.not_found"));
                  });
}

// Puts a message and a back button where the body was. The failure widget becomes the body itself,
// so a later reload clears it away like any other.
void EditOrderPageView::showFailure(const QString& key) {
    if (_body) {
        _body->hide();
        _body->deleteLater();
    }
    auto* failure = new QWidget(this);
    failure->setObjectName(QStringLiteral("editor-failure"));
    auto* column = new QVBoxLayout(failure);
    auto* text = new PlainLabel(translate(key), failure);
    text->setObjectName(QStringLiteral("editor-failure-text"));
    text->setWordWrap(true);
    column->addWidget(text);
    auto* back = new QPushButton(translate(QStringLiteral("common.back")), failure);
    back->setObjectName(QStringLiteral("editor-back"));
    back->setAccessibleName(back->text());
    // The list to go back to follows from how the page was opened, not from the editor's state,
    // which may hold nothing useful after a failed load.
    const bool quote = _quote;
    connect(back, &QPushButton::clicked, this, [this, quote] {
        if (_c.goNamed) _c.goNamed(quote ? QStringLiteral("quotes") : QStringLiteral("orders"), {});
    });
    column->addWidget(back, 0, Qt::AlignLeading);
    column->addStretch();
    _body = failure;
    _column->addWidget(_body, 1);
}

// Builds the paper with the company, document data, partner and lines. It is made without a
// parent; the layout it is added to in layout() takes it over.
QWidget* EditOrderPageView::sheet(DeviceSize size) {
    ScreenServices& s = _c.services;
    auto* paper = card(nullptr);
    paper->setObjectName(QStringLiteral("document-sheet"));
    auto* column = new QVBoxLayout(paper);
    column->addWidget(new InvoiceHeader(
        s.companies, size,
        [this] {
            if (_c.goNamed) _c.goNamed(QStringLiteral("setting"), {});
        },
        paper));
    auto* line = new QFrame(paper);
    line->setFrameShape(QFrame::HLine);
    column->addWidget(line);
    auto* details = new InvoiceDetail(_c.editor, s.seams.dates, s.seams.clock, size, paper);
    auto* partner = new ClientDetail(_c.editor, s.partners, _c.partners, size, paper);
    if (size == DeviceSize::desktop) {
        auto* row = new QHBoxLayout();
        row->addWidget(details, 1);
        row->addSpacing(120);
        row->addWidget(partner, 1);
        column->addLayout(row);
        // The lines grow the sheet: the page scrolls as one, header, partner and lines together.
        column->addWidget(new LineGrid(_c.editor, _c.taxes, s.products, false, paper));
        column->addStretch();
        // Between these limits the paper follows the window: it stops growing at 850 and stops
        // narrowing at 700.
        paper->setMinimumWidth(kSheetMinimumWidth);
        paper->setMaximumWidth(kSheetWidth);
    } else {
        column->addWidget(details);
        column->addWidget(partner);
        // The flag is true only on mobile, so the tablet gets the same grid setting as the
        // desktop.
        column->addWidget(
            new LineGrid(_c.editor, _c.taxes, s.products, size == DeviceSize::mobile, paper));
    }
    return paper;
}

// Builds a complete set of blocks for one width and returns it without a parent, for the caller to
// place. Whatever must outlast these widgets therefore belongs in the editor's state or in the
// page.
QWidget* EditOrderPageView::layout(DeviceSize size) {
    ScreenServices& s = _c.services;
    auto* page = new QWidget();
    page->setObjectName(QStringLiteral("editor-layout-%1")
                            .arg(size == DeviceSize::desktop  ? QStringLiteral("desktop")
                                 : size == DeviceSize::tablet ? QStringLiteral("tablet")
                                                              : QStringLiteral("mobile")));
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget();
    auto* column = new QVBoxLayout(content);
    const auto actions = [this, &s]() {
        return new ActionManager(
            {.editor = _c.editor,
             .invoices = _c.invoices,
             .invoiceService = s.invoices,
             .quotes = s.quotes,
             .orderPdf = *_orderPdf,
             .quotePdf = *_quotePdf,
             .print = s.seams.print,
             .dates = s.seams.dates,
             .clock = s.seams.clock,
             .openOrder =
                 [this](qint64 order) {
                     if (_c.goNamed)
                         _c.goNamed(QStringLiteral("order_edit"),
                                    {{QStringLiteral("orderId"), QString::number(order)}});
                 },
             .tickets = s.tickets,
             .delivery = _c.delivery,
             .partners = s.partners,
             .resources = s.resources,
             .capital = s.workingCapital,
             .injectCapital = _c.injectCapital},
            _documentId);
    };
    const auto details = [this, &s](DeviceSize size) {
        return new DetailCard({.editor = _c.editor,
                               .deliveries = s.deliveries,
                               .invoices = s.invoices,
                               .tickets = s.tickets,
                               .creditNote = _c.creditNote,
                               .goNamed = _c.goNamed},
                              size);
    };
    if (size == DeviceSize::desktop) {
        // The document scrolls on its own; the summary column beside it stays in view.
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        column->addWidget(sheet(size), 0, Qt::AlignTop);
        column->addStretch();
        // With no sideways scrolling, anything beyond the edge could not be reached. The minimum
        // width given to WideContent below is what keeps room for the paper.
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setObjectName(QStringLiteral("editor-document-scroll"));
        scroll->setWidget(content);
        // The summary stands beside the paper, not at the window's far edge.
        const QMargins paperMargins = column->contentsMargins();
        // Leaves the paper its full width once margins and scroll bar are taken off: with margins
        // of 9 and a bar of 16 this is 850 + 18 + 16 = 884.
        scroll->setMaximumWidth(kSheetWidth + paperMargins.left() + paperMargins.right() +
                                scroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        row->addWidget(scroll, 1);
        auto* sideScroll = new QScrollArea(page);
        sideScroll->setObjectName(QStringLiteral("editor-summary-scroll"));
        sideScroll->setWidgetResizable(true);
        sideScroll->setFrameShape(QFrame::NoFrame);
        sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto* sideContent = new QWidget();
        auto* side = new QVBoxLayout(sideContent);
        side->addWidget(new InfoCard(_c.editor, s.payments, size));
        QWidget* bar = actions();
        // InfoCard fixes its own desktop width at 220 in its constructor. A change to the constant
        // has to be made there as well, or the two stop lining up.
        bar->setFixedWidth(kSummaryWidth);
        side->addWidget(bar);
        side->addWidget(details(size));
        side->addStretch();
        sideScroll->setWidget(sideContent);
        const QMargins m = side->contentsMargins();
        sideScroll->setFixedWidth(kSummaryWidth + m.left() + m.right() +
                                  sideScroll->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
        row->addWidget(sideScroll);
        // Takes the width left over once the document area has reached its maximum, so the summary
        // stays next to the paper.
        row->addStretch();
        auto* frame = new QWidget();
        // The frame is what gets returned, so it takes the layout's name; the row inside is then
        // renamed, so the name stays unique and on the outermost widget.
        frame->setObjectName(page->objectName());
        auto* frameColumn = new QVBoxLayout(frame);
        frameColumn->setContentsMargins(0, 0, 0, 0);
        page->setObjectName(QStringLiteral("editor-desktop-row"));
        frameColumn->addWidget(new WideContent(kDesktopMinimumWidth, page, frame));
        return frame;
    } else if (size == DeviceSize::tablet) {
        column->addWidget(sheet(size));
        auto* row = new QHBoxLayout();
        row->addWidget(new InfoCard(_c.editor, s.payments, size), 1, Qt::AlignTop);
        row->addWidget(actions(), 1, Qt::AlignTop);
        column->addLayout(row);
        column->addWidget(details(size));
    } else {
        column->addWidget(sheet(size));
        column->addWidget(new InfoCard(_c.editor, s.payments, size));
        column->addWidget(actions());
        column->addWidget(details(size));
    }
    // Shared by tablet and mobile, where the whole page scrolls as one; the desktop branch has
    // already returned.
    column->addStretch();
    scroll->setWidget(content);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(0, 0, 0, 0);
    pageColumn->addWidget(scroll);
    return page;
}

}  // namespace kordavel
