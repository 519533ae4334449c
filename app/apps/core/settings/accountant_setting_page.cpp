/*
 * Draws a company's side of its link with an accountant: a settings tab with the current link, its
 * actions and the history, and a routed page that previews the accountant behind a code and sends
 * the request. Both keep their state in members and redraw by emptying a body layout and filling
 * it again from that state. The tab runs its service calls detached and ends them in a reload or
 * an error snack bar. The page reads through a record holder, whose change signal decides between
 * a full redraw and a mere update of the send button. Both test the owner-only blocker before
 * their first load, and take the company from the current context when an operation starts.
 */
#include "apps/core/settings/accountant_setting_page.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/company_identity_panel.h"
#include "apps/core/settings/owner_only_notice.h"
#include "apps/core/settings/settings_parts.h"
#include "core/components/accountant/accountant_components.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/tinted_badge.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/errors/error_text.h"
#include "core/components/routing/router_location.h"
#include "core/components/screen/record_holder.h"
#include "core/components/screen/status_bar.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/accountant/company_accountant_service.h"
#include "core/services/api/api_exception.h"
#include "core/services/auth/auth_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"

#include <QEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Handed over by name as a colour source, so labels and icons receive a function to ask rather
// than a colour fixed at the call.
QColor muted() {
    return AppColors::textMuted();
}

// The link page's read, as a plain function: its parameters live in its frame.
QCoro::Task<LinkAccountantRead> readAccountant(CompanyAccountantService& service, qint64 company,
                                               QString code) {
    // The two reads run one after the other. If the preview throws, the identity is not asked for
    // and the whole read fails, so a finished result has both halves.
    AccountantCard card = co_await service.preview(code);
    Kyc kyc = co_await service.kyc(company);
    co_return LinkAccountantRead{std::move(card), std::move(kyc)};
}

// Zero stands for "no company selected" and is passed on to the service as it is. Callers read the
// id once per operation, so a running request keeps the company it started with.
qint64 companyOf(ScreenServices& services) {
    return services.context.selectedCompanyId().value_or(0);
}

// Wraps content in a frameless scroll area. With the default width of 0 the content fills the
// viewport; with a limit it sits in a holder that centres it. At a limit of 640 in a viewport 1000
// wide, at least (1000 - 640) / 2 = 180 stay free on both sides. The scroll area has no parent
// yet: the caller must put it in a layout, and it owns the content from then on.
QScrollArea* scrolling(QWidget* content, int maximumWidth = 0) {
    auto* scroll = new QScrollArea;
    // Lets the content follow the width of the viewport. Without it the widget would keep its own
    // size and the stretches inside would have no room to share.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    if (maximumWidth > 0) {
        auto* holder = new QWidget;
        auto* row = new QHBoxLayout(holder);
        row->setContentsMargins(0, 0, 0, 0);
        content->setMaximumWidth(maximumWidth);
        // The holder is what the scroll area resizes. The content inside it is aligned, so it
        // stays at the top centre instead of being stretched over the whole holder.
        row->addWidget(content, 1, Qt::AlignHCenter | Qt::AlignTop);
        scroll->setWidget(holder);
    } else {
        scroll->setWidget(content);
    }
    return scroll;
}

QWidget* detailRow(AppIcon icon, const QString& text) {
    auto* line = new QWidget;
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new IconView(icon, 14, muted));
    // The stretch gives the spare width to the text, which keeps the icon at the leading edge.
    row->addWidget(settingsLabel(text, 12, QFont::Normal, muted), 1);
    return line;
}

// The pages' top bar: the back arrow to the settings and the title.
QWidget* backBar(RouterLocation& router, const QString& title, const QString& name) {
    auto* bar = new QWidget;
    bar->setObjectName(name);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 8, 16, 8);
    auto* back = new QToolButton;
    back->setObjectName(name + QStringLiteral("Back"));
    // Qt's arrow types name a fixed direction and are not mirrored with the layout, so "back" has
    // to be chosen by hand: right in a right-to-left layout, left otherwise.
    back->setArrowType(QGuiApplication::layoutDirection() == Qt::RightToLeft ? Qt::RightArrow
                                                                             : Qt::LeftArrow);
    back->setAutoRaise(true);
    back->setToolTip(translate(QStringLiteral("common.back")));
    back->setAccessibleName(back->toolTip());
    // The bar is the connection's context, so the handler goes away with it. The router is held by
    // reference and must outlive the bar.
    QObject::connect(back, &QToolButton::clicked, bar,
                     [&router] { router.replaceLocation(QUrl(QStringLiteral("/setting"))); });
    row->addWidget(back);
    row->addWidget(settingsLabel(title, 18, QFont::Bold), 1);
    return bar;
}

}  // namespace

// The code is appended unchanged, without percent-encoding, so it must already be fit for a URL
// path: "K7Q2-M9X4" gives "/link-accountant/K7Q2-M9X4".
QString linkAccountantPath(const QString& code) {
    return QStringLiteral("/link-accountant/") + code;
}

// Reads the card once while building and keeps no reference to it. The view does not follow later
// changes of data or language; its host shows those by building a new one.
AccountantCardView::AccountantCardView(const AccountantCard& card, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("accountantCard"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // A radius of 22 is half of the 44 side, which turns the square badge into a circle.
    auto* avatar = new TintedBadge({.fill = [] { return AppColors::primaryLight(); },
                                    .opacity = 1.0,
                                    .radius = 22,
                                    .ink = [] { return AppColors::primary(); }},
                                   {44, 44});
    avatar->setText(QStringLiteral("±"));
    avatar->setObjectName(QStringLiteral("accountantAvatar"));
    AppFonts::apply(avatar, 18, QFont::Bold);
    row->addWidget(avatar, 0, Qt::AlignTop);
    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    QLabel* name = settingsLabel(card.title(), 15, QFont::Bold);
    name->setObjectName(QStringLiteral("accountantName"));
    column->addWidget(name);
    // An optional that holds an empty string counts as missing too, so no icon is left standing
    // beside a blank line.
    auto present = [](const std::optional<QString>& value) { return value && !value->isEmpty(); };
    // The person gets a line of their own only next to a firm name. With a firm and a name both
    // are given a chance to show; with a name alone no extra line is added below the title.
    if (present(card.firmName()) && present(card.name()))
        column->addWidget(detailRow(AppIcon::person, *card.name()));
    if (present(card.approvalNumber()))
        column->addWidget(detailRow(
            AppIcon::checkCircle, translate(QStringLiteral("accountant.approval_number"),
                                            {{QStringLiteral("number"), *card.approvalNumber()}})));
    if (present(card.email())) column->addWidget(detailRow(AppIcon::info, *card.email()));
    if (present(card.phone())) column->addWidget(detailRow(AppIcon::notification, *card.phone()));
    if (present(card.address())) column->addWidget(detailRow(AppIcon::storefront, *card.address()));
    row->addLayout(column, 1);
}

// ---- The tab -----------------------------------------------------------------------------------

AccountantSettingPage::AccountantSettingPage(ScreenServices& services, RouterLocation& router,
                                             QWidget* parent)
    : QWidget(parent), _services(services), _router(router) {
    setObjectName(QStringLiteral("accountantSettingPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* content = new QWidget;
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(20, 16, 20, 24);
    _body->setSpacing(12);
    outer->addWidget(scrolling(content));
    // Draws the state before any answer: the owner-only notice when something blocks the tab,
    // otherwise the spinner, since neither links nor an error exist yet.
    rebuild();
    if (!OwnerOnlyNotice::blocker(_services)) load();
}

// Fetches the links and redraws whatever the result. It also serves as the refresh after an answer
// or an ended link, so the tab shows what the service reports and never edits its own list.
void AccountantSettingPage::load() {
    CompanyAccountantService& service = _services.accountant;
    const qint64 company = companyOf(_services);
    startDetached(
        this, [&service, company] { return service.links(company); },
        QStringLiteral("Loading the accountant links"),
        [this](Outcome<QList<AccountantLink>> outcome) {
            if (outcome.ok()) {
                _links = outcome.value();
                _loadError.reset();
            } else {
                // The links read earlier are kept, but rebuild() tests the error first, so they
                // stay hidden until a later load succeeds and clears it.
                _loadError = errorText(outcome.failure());
            }
            rebuild();
        });
}

// Locks or frees the action buttons without a redraw. The pointers are guarded because a redraw
// may have deleted a button since it was registered; such entries are null and skipped.
void AccountantSettingPage::setBusy(bool busy) {
    _busy = busy;
    for (const QPointer<QAbstractButton>& button : _busyButtons)
        if (button) button->setEnabled(!busy);
}

// Works from _code, which follows the field at each edit. Only the code extracted from the text
// travels to the link page; text without one brings a message and leaves the field as typed.
void AccountantSettingPage::next() {
    const std::optional<QString> code = extractAccountantCode(_code);
    if (!code) {
        UIHelper::showErrorSnackBar(translate(QStringLiteral("link.not_a_code")));
        return;
    }
    _router.goNamed(QStringLiteral("link_accountant"), {{QStringLiteral("code"), *code}});
}

// Accepts or declines a request that waits for the owner. The buttons stay locked until the
// outcome arrives, so a second click cannot send a second answer meanwhile.
void AccountantSettingPage::answer(const AccountantLink& link, bool accept) {
    setBusy(true);
    CompanyAccountantService& service = _services.accountant;
    const qint64 company = companyOf(_services);
    // The id is copied out because the link lives inside the click handler of a button, and that
    // handler is destroyed together with the button when the tab is redrawn.
    const qint64 id = link.id();
    startDetached(
        this,
        [&service, company, id, accept]() -> QCoro::Task<void> {
            co_await service.answer(company, id, accept);
        },
        QStringLiteral("Answering an accountant's request"),
        [this](Outcome<void> outcome) {
            // Unlocks before looking at the result, so a refused answer leaves the buttons ready
            // for another try.
            setBusy(false);
            if (!outcome.ok()) {
                QString text;
                try {
                    // An exception pointer cannot be inspected directly, so it is thrown again to
                    // reach its type. Only an ApiException with the code KYC_NOT_SUBMITTED gets
                    // the text that asks for the identity first; other failures use the general
                    // wording.
                    std::rethrow_exception(outcome.failure());
                } catch (const ApiException& refusal) {
                    text = refusal.code() == QStringLiteral("KYC_NOT_SUBMITTED")
                               ? translate(QStringLiteral("link.kyc_first"))
                               : errorText(outcome.failure());
                } catch (...) {
                    text = errorText(outcome.failure());
                }
                UIHelper::showErrorSnackBar(text);
                return;
            }
            load();
        });
}

// Serves both for withdrawing a pending request and for ending an approved link. The service call
// is the same for the two; the status only picks the title and the question.
void AccountantSettingPage::end(const AccountantLink& link) {
    const bool pending = link.status() == u"pending";
    TextSource title =
        trText(pending ? QStringLiteral("link.cancel_request") : QStringLiteral("link.end"));
    TextSource question =
        trText(pending ? QStringLiteral("link.cancel_hint") : QStringLiteral("link.end_hint"),
               {{QStringLiteral("accountant"), link.accountant().title()}});
    // No context object is given to startDetached here, so the coroutine must watch for the page's
    // end itself. The guarded pointer is tested after each wait, before the page is touched again.
    QPointer<AccountantSettingPage> self(this);
    CompanyAccountantService& service = _services.accountant;
    const qint64 company = companyOf(_services);
    const qint64 id = link.id();
    startDetached(
        [self, title, question, &service, company, id]() -> QCoro::Task<void> {
            const std::optional<QString> note = co_await askNote(self, title, question, title);
            // A missing note stops the action, while an empty one goes on: the two are different
            // answers from the dialog. The page may also have gone while the dialog was open.
            if (!note || !self) co_return;
            // Locks only now, after the question is settled, so giving up in the dialog leaves
            // nothing to unlock.
            self->setBusy(true);
            // The exception is kept instead of being handled in the catch, so success and failure
            // share the same test for a deleted page and the same unlocking.
            std::exception_ptr failure;
            try {
                // An empty note is no note.
                co_await service.end(
                    company, id, note->isEmpty() ? std::nullopt : std::optional<QString>(*note));
            } catch (...) {
                failure = std::current_exception();
            }
            if (!self) co_return;
            self->setBusy(false);
            if (failure) {
                UIHelper::showErrorSnackBar(
                    errorText(failure, QStringLiteral("Ending an accountant link")));
                co_return;
            }
            self->load();
        },
        QStringLiteral("Ending an accountant link"));
}

// Shown when no link is active. The button and the Enter key both lead to next(), which sends
// nothing itself: it opens the link page, where the request is confirmed. That is why the button
// is not among those that setBusy() locks.
QWidget* AccountantSettingPage::newLinkCard() {
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    column->addWidget(settingsLabel(translate(QStringLiteral("link.none"))));
    auto* row = new QHBoxLayout;
    // Starts from _code so that a half-typed code survives a redraw, for example after a change of
    // language. The textChanged handler below keeps the member up to date for that.
    auto* field = new QLineEdit(_code);
    field->setObjectName(QStringLiteral("accountantCode"));
    field->setPlaceholderText(QStringLiteral("K7Q2-M9X4"));
    field->setAccessibleName(translate(QStringLiteral("link.code_label")));
    field->setToolTip(field->accessibleName());
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { _code = text; });
    connect(field, &QLineEdit::returnPressed, this, [this] { next(); });
    auto* caption = new QVBoxLayout;
    caption->setSpacing(4);
    caption->addWidget(
        settingsLabel(translate(QStringLiteral("link.code_label")), 13, QFont::DemiBold));
    caption->addWidget(field);
    row->addLayout(caption, 1);
    auto* go = new QPushButton(translate(QStringLiteral("common.next")));
    go->setObjectName(QStringLiteral("accountantNext"));
    go->setProperty("variant", QStringLiteral("outlined"));
    connect(go, &QPushButton::clicked, this, [this] { next(); });
    // Aligned to the bottom so the button stands beside the field and not beside the caption above
    // it.
    row->addWidget(go, 0, Qt::AlignBottom);
    column->addLayout(row);
    auto* card = new AppCard(inner);
    card->setObjectName(QStringLiteral("accountantNewLink"));
    return card;
}

// Builds the card for an active link and picks its actions by status. A link that awaits the owner
// gets decline and accept; any other gets a single button that cancels or ends it. The new buttons
// are registered so that setBusy() can reach them.
QWidget* AccountantSettingPage::currentLinkCard(const AccountantLink& link) {
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    auto* header = new QHBoxLayout;
    header->addWidget(new AccountantCardView(link.accountant()), 1);
    auto* chip = new LinkStatusChip(link.status(), false);
    chip->setObjectName(QStringLiteral("accountantCurrentStatus"));
    header->addWidget(chip, 0, Qt::AlignTop);
    column->addLayout(header);
    auto hint = [column](const QString& key) {
        column->addWidget(settingsLabel(translate(key), 14, QFont::Normal, muted));
    };
    auto actions = new QHBoxLayout;
    // The leading stretch pushes the buttons to the trailing edge.
    actions->addStretch(1);
    if (link.status() == u"awaiting_owner") {
        hint(QStringLiteral("link.awaiting_owner_hint"));
        auto* decline = new QPushButton(translate(QStringLiteral("link.decline")));
        decline->setObjectName(QStringLiteral("accountantDecline"));
        decline->setProperty("variant", QStringLiteral("outlined"));
        decline->setIcon(appIcon(AppIcon::close, AppColors::danger(), 16));
        // The link is captured by value. The parameter refers to an element of _links, and the
        // next load replaces that list while this button may still be on screen.
        connect(decline, &QPushButton::clicked, this, [this, link] { answer(link, false); });
        auto* accept = new QPushButton(translate(QStringLiteral("link.accept")));
        accept->setObjectName(QStringLiteral("accountantAccept"));
        accept->setIcon(appIcon(AppIcon::check, AppColors::white(), 16));
        connect(accept, &QPushButton::clicked, this, [this, link] { answer(link, true); });
        _busyButtons << decline << accept;
        actions->addWidget(decline);
        actions->addWidget(accept);
    } else {
        // There is no separate test for an approved link: an active status other than
        // "awaiting_owner" and "pending" is shown with the approved wording.
        const bool pending = link.status() == u"pending";
        hint(pending ? QStringLiteral("link.pending_hint") : QStringLiteral("link.approved_hint"));
        auto* stop = new QPushButton(translate(pending ? QStringLiteral("link.cancel_request")
                                                       : QStringLiteral("link.end")));
        stop->setObjectName(QStringLiteral("accountantEnd"));
        stop->setProperty("variant", QStringLiteral("outlined"));
        stop->setIcon(appIcon(AppIcon::remove, AppColors::danger(), 16));
        connect(stop, &QPushButton::clicked, this, [this, link] { end(link); });
        _busyButtons << stop;
        actions->addWidget(stop);
    }
    column->addLayout(actions);
    auto* card = new AppCard(inner);
    card->setObjectName(QStringLiteral("accountantCurrentLink"));
    return card;
}

// One past link: title, date of the request, an optional note and the status. It carries no
// action, so nothing here needs the busy lock.
QWidget* AccountantSettingPage::historyLine(const AccountantLink& link) {
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("accountantHistory_%1").arg(link.id()));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 4, 0, 4);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    texts->addWidget(settingsLabel(link.accountant().title(), 14, QFont::DemiBold));
    QString subtitle = formatDateTime(link.requestedAt());
    // The end note wins over the decision note, and an empty end note falls through to the latter.
    // With end note "" and decision note "Wrong company" the line reads date, dot, "Wrong
    // company"; with both empty only the date is left.
    const std::optional<QString> note =
        link.endNote() && !link.endNote()->isEmpty() ? link.endNote() : link.decisionNote();
    if (note && !note->isEmpty()) subtitle += QStringLiteral(" · ") + *note;
    QLabel* sub = settingsLabel(subtitle, 12, QFont::Normal, muted);
    sub->setObjectName(QStringLiteral("accountantHistoryNote"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    row->addWidget(new LinkStatusChip(link.status(), false), 0, Qt::AlignVCenter);
    return line;
}

// Draws exactly one state, tested in this order: blocked, failed, still loading, loaded. The order
// matters because an error may stand beside links from an earlier load, and the error has to win.
void AccountantSettingPage::rebuild() {
    clearLayout(_body);
    // Must go with the widgets: the old entries belong to the buttons just cleared, and the list
    // would otherwise grow at each redraw.
    _busyButtons.clear();
    if (OwnerOnlyNotice::blocker(_services)) {
        _body->addWidget(new OwnerOnlyNotice(_services));
        _body->addStretch(1);
        return;
    }
    _body->addWidget(settingsLabel(translate(QStringLiteral("link.title")), 20, QFont::Bold));
    _body->addWidget(
        settingsLabel(translate(QStringLiteral("link.intro")), 14, QFont::Normal, muted));
    if (_loadError) {
        QLabel* error = settingsLabel(
            translate(QStringLiteral("kyc.load_failed"), {{QStringLiteral("error"), *_loadError}}),
            14, QFont::Normal, [] { return AppColors::danger(); });
        error->setObjectName(QStringLiteral("accountantLoadError"));
        _body->addWidget(error);
    } else if (!_links) {
        auto* spinner = new BusyIndicator(28);
        spinner->setObjectName(QStringLiteral("accountantLoading"));
        _body->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        // Points into _links, which is not changed during the redraw. The search stops at the
        // first active link, and without one the card with the code field takes its place.
        const AccountantLink* current = nullptr;
        for (const AccountantLink& link : *_links)
            if (link.isActive()) {
                current = &link;
                break;
            }
        _body->addWidget(current ? currentLinkCard(*current) : newLinkCard());
        // The heading waits for the first inactive link, so a company without past links sees no
        // empty history section.
        bool heading = false;
        for (const AccountantLink& link : *_links) {
            if (link.isActive()) continue;
            if (!heading) {
                _body->addWidget(
                    settingsLabel(translate(QStringLiteral("link.history")), 16, QFont::Bold));
                heading = true;
            }
            _body->addWidget(historyLine(link));
        }
    }
    _body->addStretch(1);
    // New buttons start enabled. Applying the current flag again keeps them locked when a redraw,
    // such as one for a language change, falls in the middle of a request.
    setBusy(_busy);
}

void AccountantSettingPage::changeEvent(QEvent* event) {
    // The texts are translated while the widgets are built, so a new language needs new widgets.
    // No request is sent: the links already held are drawn again.
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

// ---- The link page -----------------------------------------------------------------------------

LinkAccountantView::LinkAccountantView(ScreenServices& services, RouterLocation& router,
                                       QString code, QWidget* parent)
    : QWidget(parent), _services(services), _router(router), _code(extractAccountantCode(code)) {
    setObjectName(QStringLiteral("linkAccountantView"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    _body = new QVBoxLayout;
    _body->setContentsMargins(0, 0, 0, 0);
    outer->addLayout(_body, 1);
    // The company is looked up inside the loader, so each load uses the one selected at that
    // moment, while the code stays fixed. The empty fallback only avoids reading a missing code;
    // this view starts no load without one.
    _holder = new RecordHolder<LinkAccountantRead>(
        [service = &services.accountant, held = &services, code = _code.value_or(QString())] {
            return readAccountant(*service, companyOf(*held), code);
        },
        QStringLiteral("Loading the accountant"), this);
    // The page shows its own spinner while the card loads.
    _status =
        StatusBar::boundTo(*_holder, QStringLiteral("linkAccountant"), this, {.showBusy = false});
    _status->setContentsMargins(20, 0, 20, 0);
    // Connected before the first load so its end is not missed. The signal also comes while a read
    // is under way, and those calls are left out here.
    connect(_holder, &LoadingHolder::changed, this, [this] {
        if (!_holder->loadState().loading) loaded();
    });
    // Needs both the holder and the status line, so it has to come after they are created. It
    // gives the page a first state before any answer.
    rebuild();
    if (_code && !OwnerOnlyNotice::blocker(_services)) load();
}

// Asks the holder instead of keeping a flag, so there is no second state to hold in step.
bool LinkAccountantView::busy() const {
    return _holder->busy();
}

void LinkAccountantView::load() {
    _holder->load();
}

// Sorts the holder's changes into three cases: a new answer, no answer at all, or the same answer
// as before. With _shownRevision at 1 and the holder still at 1 after a failed request, the card
// stays and only the send button is updated, which also keeps an open identity panel in place.
void LinkAccountantView::loaded() {
    // A request running or ending moves the holder too; only a new answer redraws the card
    // (and puts the panel's identity back to what was read).
    if (_holder->revision() != _shownRevision) {
        _shownRevision = _holder->revision();
        // A moved revision has to come with a value, since it is read straight away here. This is
        // also where a newer read replaces the identity reported by the panel.
        _kyc = _holder->value()->kyc;
        rebuild();
    } else if (!_holder->hasValue()) {
        rebuild();
    } else if (_confirm) {
        // The rule for sending is no running work and an identity that is not "none". It also
        // stands in rebuild() and in the panel's callback, so a change has to reach all three.
        _confirm->setEnabled(!busy() && _kyc && _kyc->status() != u"none");
    }
}

void LinkAccountantView::signIn() {
    AuthService& auth = _services.auth;
    startDetached(
        this, [&auth] { return auth.signIn(); },
        QStringLiteral("Signing in from the accountant link"),
        [this](Outcome<void> outcome) {
            // Redraws whatever the outcome, because the blocker has to be asked again. The load
            // follows only when the sign-in worked and the account now passes the owner test.
            rebuild();
            if (outcome.ok() && _code && !OwnerOnlyNotice::blocker(_services)) load();
        });
}

void LinkAccountantView::confirm() {
    // Switched off at once, so a second click cannot slip in before the holder reports that it is
    // busy.
    if (_confirm) _confirm->setEnabled(false);
    CompanyAccountantService* service = &_services.accountant;
    const qint64 company = companyOf(_services);
    // Read without a test: the send button is the only caller, and it is built only in a state
    // where a code exists.
    const QString code = *_code;
    _holder->perform<AccountantLink>(
        [service, company, code] { return service->request(company, code); },
        [this](Outcome<AccountantLink>&& outcome) {
            if (outcome.ok()) {
                // From here on rebuild() shows the confirmation instead of the card. Nothing in
                // this view clears _sent again, so later redraws keep that state.
                _sent = outcome.value();
                rebuild();
                return;
            }
            // The request failed: the card stays, the line says why until the next change.
            _status->setMessage(_holder->failureText(outcome.failure()));
        });
}

// Builds the large icon with a text and an optional button below it. The icon must be a cast
// AppIcon, as it is cast straight back. A null button is left out; a given one becomes a child of
// the box.
QWidget* LinkAccountantView::message(int icon, const QColor& colour, const QString& text,
                                     QWidget* button) {
    auto* box = new QWidget;
    box->setObjectName(QStringLiteral("linkAccountantMessage"));
    auto* column = new QVBoxLayout(box);
    column->setSpacing(12);
    column->setContentsMargins(0, 32, 0, 0);
    // An invalid colour asks for the muted one. The result is stored by value, so the icon keeps
    // this colour until the next redraw.
    const QColor shown = colour.isValid() ? colour : muted();
    column->addWidget(new IconView(static_cast<AppIcon>(icon), 56, [shown] { return shown; }), 0,
                      Qt::AlignHCenter);
    QLabel* label = settingsLabel(text);
    label->setObjectName(QStringLiteral("linkAccountantMessageText"));
    label->setAlignment(Qt::AlignCenter);
    column->addWidget(label);
    if (button) column->addWidget(button, 0, Qt::AlignHCenter);
    return box;
}

// The first matching state wins: no code, blocked, sent, failed without a card, waiting, and last
// the card with its send button. The code comes first since nothing else can help without it, and
// "sent" comes before the read so a finished request is not offered again.
void LinkAccountantView::rebuild() {
    // The status line outlives the redraws: it follows the holder.
    _body->removeWidget(_status);
    clearLayout(_body);
    // Only the last state creates a send button. In the others the pointer has to be null so that
    // loaded() and confirm() do not act on a button from an earlier drawing.
    _confirm = nullptr;
    _body->addWidget(backBar(_router, translate(QStringLiteral("link.title")),
                             QStringLiteral("linkAccountantBar")));
    _body->addWidget(_status);
    const std::optional<LinkAccountantRead>& read = _holder->value();
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(12);
    _body->addWidget(scrolling(content, 640), 1);
    // Makes a button that leads to the settings. It returns it unplaced, because one caller puts
    // it in the message box and the other directly in the column.
    auto toSettings = [this](const QString& key, bool filled, const QString& name) {
        auto* button = new QPushButton(translate(key));
        button->setObjectName(name);
        if (!filled) button->setProperty("variant", QStringLiteral("outlined"));
        connect(button, &QPushButton::clicked, this,
                [this] { _router.replaceLocation(QUrl(QStringLiteral("/setting"))); });
        return button;
    };
    if (!_code) {
        column->addWidget(message(static_cast<int>(AppIcon::infoOutline), QColor(),
                                  translate(QStringLiteral("link.not_a_code")), nullptr));
    } else if (OwnerOnlyNotice::blocker(_services)) {
        column->addWidget(new OwnerOnlyNotice(_services));
        if (!_services.auth.isLoggedIn()) {
            auto* signIn = new QPushButton(translate(QStringLiteral("shell.sign_in")));
            signIn->setObjectName(QStringLiteral("linkAccountantSignIn"));
            // The local button hides the method of the same name, hence the explicit this.
            connect(signIn, &QPushButton::clicked, this, [this] { this->signIn(); });
            column->addWidget(signIn, 0, Qt::AlignLeading);
        }
    } else if (_sent) {
        // The name comes from the service's answer, with the preview as a fallback: if the
        // answer's title is empty and the preview says "Cabinet A", the message names "Cabinet A".
        column->addWidget(message(
            static_cast<int>(AppIcon::checkCircle), AppColors::success(),
            translate(QStringLiteral("link.sent"),
                      {{QStringLiteral("accountant"), _sent->accountant().title().isEmpty() && read
                                                          ? read->card.title()
                                                          : _sent->accountant().title()}}),
            toSettings(QStringLiteral("common.close"), true,
                       QStringLiteral("linkAccountantClose"))));
    } else if (!read && !_holder->loadState().error.isEmpty()) {
        // The status line says why, with Retry; the way back stays at hand.
        column->addWidget(
            toSettings(QStringLiteral("common.back"), false, QStringLiteral("linkAccountantBack")),
            0, Qt::AlignHCenter);
    } else if (!read || !_kyc) {
        // Also covers a card that has arrived without an identity to judge, since the last state
        // reads both without testing them.
        auto* spinner = new BusyIndicator(28);
        spinner->setObjectName(QStringLiteral("linkAccountantLoading"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
    } else {
        column->addWidget(
            settingsLabel(translate(QStringLiteral("link.confirm_title")), 20, QFont::Bold));
        column->addWidget(new AppCard(new AccountantCardView(read->card)));
        column->addWidget(settingsLabel(translate(QStringLiteral("link.confirm_access"))));
        column->addWidget(settingsLabel(translate(QStringLiteral("link.confirm_approval")), 14,
                                        QFont::Normal, muted));
        // The panel appears only while the identity was never sent. Once it reports "submitted",
        // _kyc changes and the send button is enabled, but the panel stays until a redraw, which
        // then leaves it out.
        if (_kyc->status() == u"none") {
            column->addWidget(
                settingsLabel(translate(QStringLiteral("link.identity_first")), 15, QFont::Bold));
            QPointer<LinkAccountantView> self(this);
            // The panel reads the identity itself when it is built, so its callback runs after
            // that load as well as after a submission.
            auto* panel = new CompanyIdentityPanel(
                _services,
                {.showDetails = true, .onChanged = [self](const Kyc& kyc) {
                     if (!self) return;
                     // Only the send button depends on it: the panel stays as it is.
                     self->_kyc = kyc;
                     if (self->_confirm)
                         self->_confirm->setEnabled(!self->busy() && kyc.status() != u"none");
                 }});
            column->addWidget(new AppCard(panel));
        }
        auto* end = new QHBoxLayout;
        end->addStretch(1);
        auto* send = new QPushButton(translate(QStringLiteral("link.confirm")));
        send->setObjectName(QStringLiteral("linkAccountantConfirm"));
        send->setEnabled(!busy() && _kyc->status() != u"none");
        connect(send, &QPushButton::clicked, this, [this] { confirm(); });
        _confirm = send;
        end->addWidget(send);
        column->addLayout(end);
    }
    column->addStretch(1);
}

void LinkAccountantView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

// Holds no state of its own. The layout makes the view a child of this page, so the two are
// destroyed together.
LinkAccountantPage::LinkAccountantPage(ScreenServices& services, RouterLocation& router,
                                       QString code, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("linkAccountantPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The three widths show the same view.
    column->addWidget(new LinkAccountantView(services, router, std::move(code)));
}

}  // namespace kordavel
