/*
 * Decides what a cash administration page shows to the signed-in account and, where no
 * administrator profile is linked yet, can offer the form that creates one. LiveData looks up the
 * linked actor and passes it to decide(), which weighs it against the account's permissions and
 * returns the view to show. That view is kept under a key of decision and actor, so a reload with
 * the same outcome leaves the widget and its input alone. The form creates the profile in a
 * detached task that may outlive the card.
 */
#include "apps/core/cash/kordavel/kordavel_cash_gate.h"

#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/live_data.h"
#include "apps/core/cash/widgets/pin_pad.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QVBoxLayout>

#include <functional>

namespace kordavel {

namespace {

const QString kViewAccounting = QStringLiteral("view_accounting");
const QString kManageSettings = QStringLiteral("manage_company_settings");

QString contextFullName(const CurrentContextService& context) {
    const CompanyContext* c = context.context();
    return c ? c->fullName.value_or(QString()) : QString();
}

QWidget* centredText(const QString& name, const QString& text) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    auto* label = new PlainLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    AppFonts::apply(label, 16);
    column->addStretch();
    column->addWidget(label);
    column->addStretch();
    return holder;
}

}  // namespace

// A missing context, a missing id and an empty id all give "local". The lookup in the gate and the
// creation in the card both use this id, so a profile created here is looked up under the same
// account.
QString KordavelCashGate::kordavelUserId(const CurrentContextService& context) {
    const CompanyContext* c = context.context();
    if (c && c->userId && !c->userId->isEmpty()) return *c->userId;
    return QStringLiteral("local");
}

KordavelCashGate::KordavelCashGate(ScreenServices& services, bool adminOnly, PageBuilder page,
                                   QWidget* parent)
    : QWidget(parent), _services(services), _adminOnly(adminOnly), _builder(std::move(page)) {
    setObjectName(QStringLiteral("cashGate"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    CashAuthService& auth = services.cash.services().auth();
    CurrentContextService& context = services.context;
    // The lookup reads the context at each run, not once at construction, so a reload uses the
    // account id of that moment.
    _live = new LiveData<std::optional<CashActor>>(
        services, [&auth, &context]() { return auth.adminActorFor(kordavelUserId(context)); },
        [this](const std::optional<CashActor>& actor) { return decide(actor); });
    column->addWidget(_live);
    // A new language rebuilds the page under the gate.
    followLanguage(this, [this] {
        // With the old key left in place, decide() would reach the same decision and hand back the
        // view with its old texts.
        _viewKey.clear();
        _live->reload();
    });
}

// The order matters: before the first load there is no view either, and that must read as loading,
// not as error. _view is a QPointer, so a view destroyed elsewhere also gives error.
KordavelCashGate::Shown KordavelCashGate::shown() const {
    if (!_live->loaded()) return Shown::loading;
    // The live view shows the lookup's failure in place of any page.
    if (_live->findChild<QLabel*>(QStringLiteral("liveViewError"))) return Shown::error;
    return _view ? _shown : Shown::error;
}

QWidget* KordavelCashGate::decide(const std::optional<CashActor>& actor) {
    const PermissionService& permissions = _services.permissions;
    // The page's own permission holds even for a linked administrator.
    const bool mayOpen = permissions.hasPermission(_adminOnly ? kManageSettings : kViewAccounting);
    // Refusal is the starting value, and a branch below has to earn anything else. An actor
    // without the permission matches no branch, since the later ones require that there is no
    // actor, and so stays refused.
    Shown decision = Shown::noAccess;
    std::optional<CashActor> pageActor;
    if (actor && mayOpen) {
        decision = Shown::page;
        pageActor = actor;
    } else if (!actor && !_adminOnly && mayOpen) {
        // Reached on pages that are not for administrators only. A member who may view accounting
        // gets the read-only page here even if they could also create a profile; the card comes up
        // only when this branch does not apply. If no read-only actor can be had, the exception
        // turns into a refusal.
        try {
            pageActor =
                _services.cash.services().store().readOnlyActor(contextFullName(_services.context));
            decision = Shown::readOnly;
        } catch (const std::exception&) {
            decision = Shown::noAccess;
        }
    } else if (!actor && permissions.hasPermission(kManageSettings)) {
        decision = Shown::createCard;
    }
    // The key joins the decision's number with the actor's id and name: page for user u1 named
    // Anna gives "1|u1|Anna", a refusal gives "4|". A renamed actor therefore gets a newly built
    // page.
    const QString key = QString::number(int(decision)) + u'|' +
                        (pageActor ? pageActor->userId() + u'|' + pageActor->name() : QString());
    // Returning the same widget keeps what the user has typed when a reload changes nothing. The
    // null check covers a view that was destroyed in the meantime.
    if (_view && key == _viewKey) return _view;
    _viewKey = key;
    _shown = decision;
    // Cleared first, because the card and the refusal have no page and page() must not return the
    // previous one.
    _page = nullptr;
    QWidget* view = nullptr;
    switch (decision) {
        case Shown::page:
            view = _page = _builder(*pageActor);
            break;
        case Shown::readOnly: {
            view = new QWidget;
            auto* column = new QVBoxLayout(view);
            column->setContentsMargins(0, 0, 0, 0);
            auto* banner = new PlainLabel(translate(QStringLiteral("cash.gate.read_only")));
            banner->setObjectName(QStringLiteral("cashGateReadOnly"));
            banner->setWordWrap(true);
            banner->setMargin(10);
            banner->setProperty("variant", QStringLiteral("notice"));
            column->addWidget(banner);
            // pageActor is set in both branches that lead to a builder call, so reading it here
            // and in the case above is valid.
            _page = _builder(*pageActor);
            column->addWidget(_page, 1);
            break;
        }
        case Shown::createCard:
            view = new CreateCashAdminCard(_services);
            break;
        default:
            view = centredText(QStringLiteral("cashGateNoAccess"),
                               translate(QStringLiteral("cash.gate.no_access")));
            break;
    }
    _view = view;
    return view;
}

// ---- CreateCashAdminCard ----

std::pair<QString, QString> CreateCashAdminCard::splitName(const QString& fullName) {
    // Splits at any run of Unicode white space: "  Anna Maria  Berg " gives "Anna" and "Maria
    // Berg". A single word leaves the second part empty, and a blank name leaves both empty.
    const QStringList pieces = fullName.trimmed().split(
        QRegularExpression(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption),
        Qt::SkipEmptyParts);
    if (pieces.isEmpty()) return {};
    return {pieces.front(), pieces.size() < 2 ? QString() : pieces.mid(1).join(u' ')};
}

CreateCashAdminCard::CreateCashAdminCard(ScreenServices& services, QWidget* parent)
    : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("createCashAdminCard"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* body = new PageBody(620);
    outer->addWidget(body);
    QLabel* icon = glyph(
        AppIcon::storefront, [] { return AppColors::primary(); }, 40);
    // Lifts any width limits on the icon's label, so that the column can stretch it.
    icon->setMinimumWidth(0);
    icon->setMaximumWidth(QWIDGETSIZE_MAX);
    body->add(icon);
    QLabel* title = boldLabel(translate(QStringLiteral("cash.gate.title")), 22, QFont::Bold);
    title->setAlignment(Qt::AlignCenter);
    body->add(title);
    QLabel* intro = mutedLabel(translate(QStringLiteral("cash.gate.intro")), true, 14);
    intro->setAlignment(Qt::AlignCenter);
    body->add(intro);
    auto* card = new SectionCard(translate(QStringLiteral("cash.gate.profile")));
    const auto [first, last] = splitName(contextFullName(services.context));
    auto* firstField =
        new CashTextField(QStringLiteral("adminFirstName"),
                          translate(QStringLiteral("cash.users.first_name")), nameRequired());
    _first = firstField->edit();
    _first->setText(first);
    auto* lastField =
        new CashTextField(QStringLiteral("adminLastName"),
                          translate(QStringLiteral("cash.users.last_name")), nameRequired());
    _last = lastField->edit();
    _last->setText(last);
    card->body()->addWidget(firstField);
    card->body()->addWidget(lastField);
    _pins = new PinFields;
    card->body()->addWidget(_pins);
    _create = new QPushButton(translate(QStringLiteral("cash.gate.create")));
    leadingIcon(_create, AppIcon::shield);
    _create->setObjectName(QStringLiteral("adminCreate"));
    _create->setAccessibleName(translate(QStringLiteral("cash.gate.create")));
    card->body()->addWidget(_create, 0, Qt::AlignRight);
    body->add(card);
    connect(_create, &QPushButton::clicked, this, [this, firstField, lastField] {
        if (_busy) return;
        // A single & runs both validate() calls even when the first fails; && would skip the
        // second. The PIN fields are likewise checked before names is looked at, so one click
        // checks the whole form.
        const bool names = firstField->validate() & lastField->validate();
        if (!(_pins->validate() && names)) return;
        create();
    });
}

void CreateCashAdminCard::create() {
    // Set before the task starts, so a second click during the creation returns at once in the
    // click handler.
    _busy = true;
    _create->setEnabled(false);
    CashAuthService& auth = _services.cash.services().auth();
    const QString account = KordavelCashGate::kordavelUserId(_services.context);
    // The texts are copied out now, since the card and its fields may be gone when the coroutine
    // resumes.
    const QString first = _first->text();
    const QString last = _last->text();
    const QString pin = _pins->pin()->text();
    // The finishing callback may run after the gate has replaced this card, so it reaches the card
    // only through this pointer.
    QPointer<CreateCashAdminCard> guard = this;
    startDetached(
        this,
        [&auth, account, first, last, pin]() -> QCoro::Task<bool> {
            // Named first: g++ 12 and a capturing coroutine lambda inside co_await.
            const std::function<QCoro::Task<void>()> cashAction1 = [&auth, account, first, last,
                                                                    pin]() -> QCoro::Task<void> {
                (void)co_await auth.createLinkedAdmin(account, first, last, pin);
                // Said here: the gate may replace the card before the answer reaches it.
                UIHelper::showSuccessSnackBar(translate(QStringLiteral("cash.gate.created")));
            };
            // cashAction1 lives in this coroutine's frame until the await ends, which keeps the
            // inner lambda's captured values alive while it is suspended.
            co_return co_await runCash(cashAction1);
        },
        QStringLiteral("Creating the cash administrator profile"),
        [guard] {
            if (!guard) return;
            guard->_busy = false;
            guard->_create->setEnabled(true);
        });
}

}  // namespace kordavel
