/*
 * Runs the full-window search from keystroke to opened page. openGlobalSearch lays a
 * GlobalSearchPage over the caller's window and suspends on SearchClosed until the page emits
 * dismissed. Meanwhile typing or Enter starts numbered runs, whose filtered answers become list
 * rows. Choosing a row stores the hit in an optional shared with the waiting coroutine, then
 * dismisses the page, so the hit has to be stored before the signal goes out. The coroutine then
 * opens it: partners through a contact sheet, other kinds directly through the router. Permissions
 * decide both which hits are listed and which routes are offered.
 */
#include "apps/core/root/global_search.h"

#include "apps/core/router/app_router.h"
#include "apps/core/router/route_permissions.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/seams/url_opener.h"
#include "core/components/shell_icons/shell_icons.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/search/global_search_service.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <coroutine>
#include <memory>
#include <utility>

namespace kordavel {

namespace {

const ConsoleLogger& searchLog() {
    static const ConsoleLogger logger(QStringLiteral("Search"));
    return logger;
}

// Text made of spaces alone counts as absent, so a blank phone neither keeps a hit in the list nor
// gets a button on the contact sheet.
bool filled(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}

ShellIcon kindIcon(SearchHitKind kind) {
    switch (kind) {
        case SearchHitKind::customer:
            return ShellIcon::people;
        case SearchHitKind::supplier:
            return ShellIcon::truck;
        case SearchHitKind::product:
            return ShellIcon::box;
        case SearchHitKind::quote:
            return ShellIcon::quote;
        case SearchHitKind::sale:
            return ShellIcon::receipt;
        case SearchHitKind::purchase:
            return ShellIcon::cart;
        case SearchHitKind::invoice:
            return ShellIcon::document;
    }
    // Reached for a value outside the enumerators. The switch has no default, which lets the
    // compiler warn when a new kind is left out.
    return ShellIcon::document;
}

// The key's suffix comes from enumName, so a new kind needs its own translation under this prefix.
// It serves both the list headers and the partner sheet.
QString kindKey(SearchHitKind kind) {
    return QStringLiteral("search.kind.") + enumName(kind);
}

// A hint of the empty page: an icon, a title and a text.
QWidget* hintBlock(ShellIcon icon, const QString& name, ElidedLabel*& title, ElidedLabel*& text) {
    // Built without a parent: the stacked layout adopts the box when it is added. Both labels
    // start empty and are handed back through the reference parameters, so that retranslate can
    // fill them now and after a language change.
    auto* box = new QWidget;
    box->setObjectName(name);
    auto* column = new QVBoxLayout(box);
    column->addStretch(1);
    auto* iconView = new ShellIconView(
        icon, 48, [] { return AppColors::textMuted(); }, box);
    column->addWidget(iconView, 0, Qt::AlignHCenter);
    title = new ElidedLabel(QString(), box);
    title->setObjectName(name + QStringLiteral("_title"));
    title->setAlignment(Qt::AlignHCenter);
    AppFonts::apply(title, 18, QFont::DemiBold);
    text = new ElidedLabel(QString(), box);
    text->setObjectName(name + QStringLiteral("_text"));
    text->setAlignment(Qt::AlignHCenter);
    text->setMaxLines(0);
    text->setColour([] { return AppColors::textSecondary(); });
    column->addWidget(title);
    column->addWidget(text);
    // Against the stretch of 1 above, this leaves a third of the spare height over the block: with
    // 300 pixels to spare, 100 go above and 200 below.
    column->addStretch(2);
    return box;
}

}  // namespace

std::optional<SearchTarget> searchHitTarget(const SearchHit& hit,
                                            const PermissionService& permissions) {
    SearchTarget target;
    switch (hit.kind()) {
        // The catalogue id wins over the hit's own id: a hit with id 42 and catalogue id 7 gives
        // productCatalogId "7", and without a catalogue id it gives "42".
        case SearchHitKind::product:
            target = {QStringLiteral("product_edit"),
                      {{QStringLiteral("productCatalogId"),
                        QString::number(hit.catalogId().value_or(hit.id()))}}};
            break;
        case SearchHitKind::quote:
            target = {QStringLiteral("quote_edit"),
                      {{QStringLiteral("quoteId"), QString::number(hit.id())}}};
            break;
        case SearchHitKind::sale:
        case SearchHitKind::purchase:
            target = {QStringLiteral("order_edit"),
                      {{QStringLiteral("orderId"), QString::number(hit.id())}}};
            break;
        // An invoice tied to an order leads to that order's page, and one without leads to the
        // invoice list, with no parameter. The choice depends on the order id alone: when
        // order_edit is refused below, there is no fallback to the list.
        case SearchHitKind::invoice:
            if (hit.orderId())
                target = {QStringLiteral("order_edit"),
                          {{QStringLiteral("orderId"), QString::number(*hit.orderId())}}};
            else
                target = {QStringLiteral("invoices")};
            break;
        case SearchHitKind::customer:
            target = {QStringLiteral("clients")};
            break;
        case SearchHitKind::supplier:
            target = {QStringLiteral("suppliers")};
            break;
    }
    // The check is made on the route name alone, after the target is built, so the parameters play
    // no part in the permission.
    if (!canOpenRoute(permissions, target.routeName)) return std::nullopt;
    return target;
}

GlobalSearchPage::GlobalSearchPage(GlobalSearchService& search,
                                   const PermissionService& permissions,
                                   std::function<void(SearchHit)> onChosen, QWidget* parent)
    : QWidget(parent), _service(search), _permissions(permissions), _onChosen(std::move(onChosen)) {
    setObjectName(QStringLiteral("global_search_page"));
    setAttribute(Qt::WA_StyledBackground);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("search_top_bar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 8, 8);
    _back = new QToolButton(bar);
    _back->setObjectName(QStringLiteral("search_back"));
    _back->setAutoRaise(true);
    _back->setIcon(shellIcon(ShellIcon::chevron, AppColors::textPrimary(), 22));
    // The chevron is mirrored horizontally for left-to-right layouts and used as drawn for
    // right-to-left ones, so the back arrow follows the reading direction.
    if (layoutDirection() == Qt::LeftToRight)
        _back->setIcon(QIcon(shellIcon(ShellIcon::chevron, AppColors::textPrimary(), 22)
                                 .pixmap(22, 22)
                                 .transformed(QTransform().scale(-1, 1))));
    connect(_back, &QToolButton::clicked, this, &GlobalSearchPage::dismiss);
    row->addWidget(_back);
    _field = new QLineEdit(bar);
    _field->setObjectName(QStringLiteral("search_field"));
    _field->setClearButtonEnabled(false);
    _field->setMinimumHeight(40);
    // textEdited fires for the user's edits but not for changes made by code, so clearing the
    // field from the button does not pass through typed. That is why the button's handler hides
    // itself and brings back the start hint on its own.
    connect(_field, &QLineEdit::textEdited, this, &GlobalSearchPage::typed);
    connect(_field, &QLineEdit::returnPressed, this, [this] { run(_field->text()); });
    // The field keeps the focus while typing, so the page sees its Down key through this filter.
    _field->installEventFilter(this);
    row->addWidget(_field, 1);
    _clear = new QToolButton(bar);
    _clear->setObjectName(QStringLiteral("search_clear"));
    _clear->setAutoRaise(true);
    _clear->setIcon(shellIcon(ShellIcon::add, AppColors::textSecondary(), 20)
                        .pixmap(20, 20)
                        .transformed(QTransform().rotate(45)));
    _clear->hide();
    connect(_clear, &QToolButton::clicked, this, [this] {
        _field->clear();
        _clear->hide();
        showHits(std::nullopt);
        _field->setFocus();
    });
    row->addWidget(_clear);
    column->addWidget(bar);

    auto* bodyBox = new QWidget(this);
    _body = new QStackedLayout(bodyBox);
    _start = hintBlock(ShellIcon::search, QStringLiteral("search_start"), _startTitle, _startText);
    _none = hintBlock(ShellIcon::searchOff, QStringLiteral("search_none"), _noneTitle, _noneText);
    _list = new QListWidget;
    _list->setObjectName(QStringLiteral("search_hits"));
    _list->setFrameShape(QFrame::NoFrame);
    _list->setIconSize(QSize(22, 22));
    _list->setUniformItemSizes(false);
    // A click may also count as an activation, depending on the platform, so choose can run twice
    // for one click. The second run stores the same hit again and its dismiss returns at once.
    connect(_list, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { choose(_list->row(item)); });
    connect(_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem* item) { choose(_list->row(item)); });
    // The first widget added to a stacked layout becomes the current one, so the page opens on the
    // start hint without a call to showHits.
    _body->addWidget(_start);
    _body->addWidget(_none);
    _body->addWidget(_list);
    column->addWidget(bodyBox, 1);
    retranslate();
    // The page is in no layout of its parent, so it watches the parent's resize events to keep
    // covering it.
    if (parent) parent->installEventFilter(this);
    place();
}

GlobalSearchPage::~GlobalSearchPage() {
    // The pending run goes with the page.
    delete _pending.data();
    // Gone with its window: whoever waits for it is told.
    if (!_closing) {
        // Set before the signal, as in dismiss, so that dismissed goes out once per page: after a
        // normal dismiss the destructor finds the flag set and stays silent.
        _closing = true;
        emit dismissed();
    }
}

void GlobalSearchPage::retranslate() {
    _field->setPlaceholderText(translate("search.global_hint"));
    _field->setAccessibleName(translate("search.global_hint"));
    _clear->setToolTip(translate("search.clear"));
    _clear->setAccessibleName(translate("search.clear"));
    _back->setToolTip(translate("page.go_back"));
    _back->setAccessibleName(translate("page.go_back"));
    _startTitle->setText(translate("search.start_title"));
    _startText->setText(translate("search.start_text"));
    _noneTitle->setText(translate("search.none_title"));
    _noneText->setText(translate("search.none_text"));
    // Rebuilds the rows because the kind headers hold translated text. The hits are passed by
    // value, so showHits can assign to _hits without reading from what it overwrites. No new
    // search is made.
    if (_hits) showHits(_hits);
}

// Each keystroke deletes the object that the previous wait was tied to and starts a new one.
// Typing "a", "ab", "abc" with less than 220 ms between keys therefore leads to one run, for
// "abc".
void GlobalSearchPage::typed(const QString& text) {
    _clear->setVisible(!text.isEmpty());
    delete _pending.data();
    auto* pending = new QObject(this);
    _pending = pending;
    UIHelper::timer().after(std::chrono::milliseconds(kDebounceMs), pending, [this, pending, text] {
        // Deleted later rather than at once, because this callback runs on behalf of that very
        // object. The QPointer then turns null, which makes a later delete of _pending harmless.
        pending->deleteLater();
        run(text);
    });
}

void GlobalSearchPage::run(QString text) {
    // The number taken here identifies the run. If run 1 is still waiting when run 2 starts,
    // _counter is 2, so the answer of run 1 no longer matches and is dropped, whichever comes back
    // first.
    const int mine = ++_counter;
    startDetached(this, search(std::move(text), mine), QStringLiteral("Searching"));
}

QCoro::Task<void> GlobalSearchPage::search(QString text, int mine) {
    // The page can be destroyed while the service is awaited, so this pointer is tested before any
    // member is used again.
    QPointer<GlobalSearchPage> self(this);
    std::optional<QList<SearchHit>> result;
    // Spaces around the text do not count: " a " has one character left and gives no result, which
    // shows the start hint without calling the service. The service itself receives the text
    // untrimmed.
    if (text.trimmed().size() >= 2) {
        // References taken before the await, so that the filtering afterwards does not read them
        // through a page that may be gone.
        GlobalSearchService& service = _service;
        const PermissionService& permissions = _permissions;
        QList<SearchHit> found;
        try {
            found = co_await service.search(text);
        } catch (const std::exception& error) {
            // A failed search leaves the list empty, so the user sees the same "none" hint as for
            // a search without hits; the log alone tells them apart.
            searchLog().warning(
                QStringLiteral("Search failed: %1").arg(QString::fromUtf8(error.what())));
        }
        // A customer whose list the member may not open stays if it has a phone or an e-mail,
        // since the contact sheet can still use those.
        QList<SearchHit> kept;
        for (const SearchHit& hit : found)
            if (searchHitTarget(hit, permissions) || filled(hit.phone()) || filled(hit.email()))
                kept.append(hit);
        result = std::move(kept);
    }
    // Only the run started last shows its answer, and only while the page is up.
    if (!self || self->_closing || mine != self->_counter) co_return;
    self->showHits(std::move(result));
}

// Three states: no value shows the start hint, an empty list the "none" hint, anything else the
// rows. resultShown is emitted in all three, also when the call comes from the clear button or a
// language change.
void GlobalSearchPage::showHits(std::optional<QList<SearchHit>> hits) {
    _hits = std::move(hits);
    _list->clear();
    _rows.clear();
    if (!_hits) {
        _body->setCurrentWidget(_start);
    } else if (_hits->isEmpty()) {
        _body->setCurrentWidget(_none);
    } else {
        std::optional<SearchHitKind> previous;
        for (const SearchHit& hit : *_hits) {
            // A header is added when the kind differs from the hit before, so the hits must arrive
            // grouped by kind; a kind that came back later would get a second header.
            if (hit.kind() != previous) {
                auto* header = new QListWidgetItem(translate(kindKey(hit.kind())).toUpper());
                header->setFlags(Qt::NoItemFlags);
                QFont f = header->font();
                f.setBold(true);
                header->setFont(f);
                header->setForeground(AppColors::textSecondary());
                _list->addItem(header);
                // The header takes a slot too, which keeps _rows and _list at the same indexes.
                // Customers A and B followed by product C give the rows header, A, B, header, C,
                // and _rows holds A, A, B, C, C: row 4 is C in both.
                _rows.append(hit);
                previous = hit.kind();
            }
            QString text = hit.title();
            if (filled(hit.subtitle())) text += u'\n' + *hit.subtitle();
            auto* item =
                new QListWidgetItem(shellIcon(kindIcon(hit.kind()), AppColors::brand(), 22), text);
            // Marks a real hit. Headers lack this value, and both choose and the Down key rely on
            // it to skip them.
            item->setData(Qt::UserRole, true);
            item->setSizeHint(QSize(0, filled(hit.subtitle()) ? 52 : 40));
            _list->addItem(item);
            _rows.append(hit);
        }
        _body->setCurrentWidget(_list);
    }
    emit resultShown();
}

void GlobalSearchPage::choose(int row) {
    if (row < 0 || row >= _rows.size()) return;
    QListWidgetItem* item = _list->item(row);
    if (!item || !item->data(Qt::UserRole).toBool()) return;
    const SearchHit hit = _rows.at(row);
    // Handed over before the page closes: whoever waits for the close opens it.
    if (_onChosen) _onChosen(hit);
    dismiss();
}

// Hidden at once but deleted later, since the call often comes from a signal of one of the page's
// own children, such as the back button or the list, which must outlive its handler.
void GlobalSearchPage::dismiss() {
    if (_closing) return;
    _closing = true;
    delete _pending.data();
    hide();
    emit dismissed();
    deleteLater();
}

bool GlobalSearchPage::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) place();
    if (watched == _field && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Down moves from the field to the first hit, passing over the header in row 0, and the
        // key is consumed. While a hint is showing, the field keeps the key.
        if (key->key() == Qt::Key_Down && _list->count() > 0 && _body->currentWidget() == _list) {
            _list->setFocus();
            for (int i = 0; i < _list->count(); ++i)
                if (_list->item(i)->data(Qt::UserRole).toBool()) {
                    _list->setCurrentRow(i);
                    break;
                }
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Escape gets here from the focused child when that child leaves the key unhandled, as a line edit
// does.
void GlobalSearchPage::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        dismiss();
        return;
    }
    QWidget::keyPressEvent(event);
}

void GlobalSearchPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) retranslate();
}

void GlobalSearchPage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // The page lies over the window's other content, so it paints its whole area; the colour is
    // read at each paint.
    p.fillRect(rect(), AppColors::background());
}

void GlobalSearchPage::place() {
    if (auto* host = parentWidget()) setGeometry(host->rect());
    raise();
}

namespace {

// The partner's contact sheet: call, write, and the partner list when it may be opened.
QCoro::Task<void> showPartnerSheet(QWidget* page, ShellContext shell, SearchHit hit,
                                   std::optional<SearchTarget> target) {
    // The parameters are taken by value because the coroutine outlives its caller's statement
    // while the sheet is open. The router is held weakly for the same reason: it may be gone when
    // the sheet closes.
    QPointer<QWidget> asking(page);
    QPointer<AppRouter> router(&shell.router);
    UrlOpener& urls = shell.services.seams.urls;
    auto* sheet = new AppDialog(page);
    sheet->setObjectName(QStringLiteral("search_partner_sheet"));
    // The sheet frees itself on closing, so after the await below just the result code is used,
    // nothing of the sheet.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    auto* title = new ElidedLabel(hit.title(), content);
    title->setObjectName(QStringLiteral("search_partner_title"));
    AppFonts::apply(title, 20, QFont::Bold);
    column->addWidget(title);
    auto* kind = new ElidedLabel(translate(kindKey(hit.kind())), content);
    kind->setObjectName(QStringLiteral("search_partner_kind"));
    kind->setColour([] { return AppColors::textSecondary(); });
    column->addWidget(kind);
    auto contactRow = [&](const char* name, ShellIcon icon, const QString& value, const char* key,
                          std::optional<SafeUrl> url) {
        auto* button = new QPushButton(content);
        button->setObjectName(QString::fromLatin1(name));
        button->setProperty("variant", QStringLiteral("text"));
        button->setIcon(shellIcon(icon, AppColors::brand(), 20));
        button->setText(value + QStringLiteral("  ·  ") + translate(QString::fromLatin1(key)));
        button->setAccessibleName(translate(QString::fromLatin1(key)));
        QObject::connect(button, &QPushButton::clicked, button, [&urls, url] {
            // An address the system cannot open shows nothing.
            if (url && !urls.open(*url))
                searchLog().info(QStringLiteral("No application took the address"));
        });
        column->addWidget(button);
    };
    if (filled(hit.phone())) {
        const QString number = hit.phone()->trimmed();
        contactRow("search_call", ShellIcon::phone, number, "search.call", SafeUrl::phone(number));
    }
    if (filled(hit.email())) {
        const QString address = hit.email()->trimmed();
        contactRow("search_write", ShellIcon::mail, address, "search.write",
                   SafeUrl::mail(address));
    }
    if (target) {
        auto* open = new QPushButton(
            translate(hit.kind() == SearchHitKind::supplier ? "search.open_suppliers"
                                                            : "search.open_customers"),
            content);
        open->setObjectName(QStringLiteral("search_open_partners"));
        // This button ends the sheet with Accepted, which the code after the await reads as a wish
        // to navigate. The contact buttons leave the sheet open, so a member can call and then
        // write.
        QObject::connect(open, &QPushButton::clicked, sheet,
                         [sheet] { sheet->finish(QDialog::Accepted); });
        column->addWidget(open);
    }
    sheet->setContent(content);
    sheet->open();
    const int result = co_await closed(sheet);
    if (result == QDialog::Accepted && target && router)
        router->goNamed(target->routeName, target->params);
}

}  // namespace

QCoro::Task<void> openSearchHit(QWidget* page, ShellContext shell, SearchHit hit) {
    const std::optional<SearchTarget> target = searchHitTarget(hit, shell.services.permissions);
    // The route of a partner is merely the list of customers or suppliers, so the sheet comes
    // first even without a target; its contact rows still serve. Other kinds without a target open
    // nothing.
    if (hit.kind() == SearchHitKind::customer || hit.kind() == SearchHitKind::supplier) {
        co_await showPartnerSheet(page, shell, hit, target);
        co_return;
    }
    if (target) shell.router.goNamed(target->routeName, target->params);
}

namespace {

// Waits for the search page to close. The page says so once, from its close or its
// destruction; the waiter resumes on the next turn of the event loop, whatever is gone by then.
struct SearchClosed {
    struct State {
        bool done = false;
        std::coroutine_handle<> waiter{};
    };
    // Shared by the copies of this object: one lives in the waiting coroutine, another in the slot
    // connected to dismissed, and both must see the same flag and handle.
    std::shared_ptr<State> state = std::make_shared<State>();

    void close() const {
        state->done = true;
        // Taking the handle out while reading it keeps a second close from resuming the coroutine
        // twice. Resuming through the timer matters because dismissed can be emitted from the
        // page's destructor, or before dismiss has reached its deleteLater.
        if (std::coroutine_handle<> waiter = std::exchange(state->waiter, {}))
            QTimer::singleShot(0, qApp, [waiter] { waiter.resume(); });
    }
    // If the page closed before the wait began, the coroutine goes straight on; otherwise no later
    // signal would wake it.
    bool await_ready() const noexcept { return state->done; }
    void await_suspend(std::coroutine_handle<> waiter) const { state->waiter = waiter; }
    void await_resume() const noexcept {}
};

}  // namespace

QCoro::Task<void> openGlobalSearch(QWidget* caller, ShellContext shell) {
    QPointer<QWidget> asking(caller);
    QWidget* window = caller->window();
    // Shared between the page's callback and this coroutine, so the hit outlives the page. It
    // stays empty when the page is closed without a choice.
    auto chosen = std::make_shared<std::optional<SearchHit>>();
    auto* page = new GlobalSearchPage(
        shell.services.search, shell.services.permissions,
        [chosen](SearchHit hit) { *chosen = std::move(hit); }, window);
    const SearchClosed closing;
    // The application is the context object, so the connection does not depend on the caller's
    // lifetime and the wait ends even if the caller dies first.
    QObject::connect(page, &GlobalSearchPage::dismissed, qApp, [closing] { closing.close(); });
    page->show();
    page->raise();
    page->field()->setFocus();
    co_await closing;
    // The caller may have been destroyed along with its window during the search; a chosen hit is
    // then dropped, as there is no widget left to open it from.
    if (!*chosen || !asking) co_return;
    co_await openSearchHit(asking, shell, **chosen);
}

}  // namespace kordavel
