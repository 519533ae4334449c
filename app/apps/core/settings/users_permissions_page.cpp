/*
 * Shows the people of the selected company and lets its owner invite another one. A single holder
 * runs the permission refresh started by the constructor and each later invitation, and its
 * changed signal drives rebuild(), which chooses between a sign-in hint, a company hint, a
 * failure, a spinner and the full page. openInviteDialog() gathers the typed values and passes
 * them to invite(), which sends them through the same holder. The outcome returns as a success
 * label or as a message in the status line, and a success also raises the reload counter that the
 * next rebuild() hands to the section.
 */
#include "apps/core/settings/users_permissions_page.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/roles_management_section.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/screen/record_holder.h"
#include "core/components/screen/status_bar.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/api/http_client.h"
#include "core/services/auth/auth_exception.h"
#include "core/services/auth/auth_service.h"
#include "core/services/config/config.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"
#include "norvane_shared/components/responsive_layout_builder.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The refresh as a plain function: its parameters live in its frame.
QCoro::Task<bool> refreshed(PermissionService& permissions) {
    // A throw here skips the co_return, so the holder gets an error and no value. The true itself
    // says nothing more than that the refresh went through: rebuild() and loading() only ask
    // whether a value exists.
    co_await permissions.refresh();
    co_return true;
}

// The invitation is taken by value so that it lives in the coroutine's frame until the back end
// answers; the service is only referenced and has to outlive the call. The check stands before the
// request, so a refused password is never sent, and its exception reaches the status line like any
// other failure of the invitation.
QCoro::Task<void> inviteMember(AuthService& auth, qint64 company,
                               AuthService::Invitation invitation, bool newAccount) {
    // A temporary password goes to a secure server only.
    if (newAccount && !passwordsMayTravel())
        throw AuthException(translate(QStringLiteral("account.insecure_backend")));
    co_await auth.inviteDelegate(company, invitation);
}

// Without a current context there is no company either; rebuild() then shows the hint to select
// one and invite() sends nothing.
std::optional<qint64> selectedCompany(const CurrentContextService& context) {
    const CompanyContext* current = context.context();
    if (!current) return std::nullopt;
    return current->selectedCompanyId;
}

}  // namespace

// Without a configured back end the answer is no, so a new account with a password cannot be
// invited, while an existing one is not held back by this check.
bool passwordsMayTravel() {
    const std::optional<QString> base = Config::backendWeb();
    return base && isSecureChannel(QUrl(*base));
}

// The order matters: the status bar is bound to the holder, and rebuild() asks the holder for its
// state, so the holder has to be created before both.
UsersPermissionsView::UsersPermissionsView(ScreenServices& services, DeviceSize size,
                                           QWidget* parent)
    : QWidget(parent), _services(services), _size(size) {
    setObjectName(QStringLiteral("users_permissions_view"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    // The refresh decides who may write in the page.
    _holder = new RecordHolder<bool>(
        [permissions = &services.permissions] { return refreshed(*permissions); },
        QStringLiteral("Refreshing the permissions"), this);
    // The page shows its own spinner while the refresh runs.
    _status = StatusBar::boundTo(*_holder, QStringLiteral("users"), this, {.showBusy = false});
    _status->setContentsMargins(16, 8, 16, 0);
    _column->addWidget(_status);
    connect(_holder, &LoadingHolder::changed, this, [this] { rebuild(); });
    rebuild();
    // Started last, when the status bar and the changed connection are in place, so that they
    // receive whatever the load reports. The rebuild() before it has already put up the first
    // content.
    _holder->load();
}

// False as soon as there is a value or an error text, so a failed refresh counts as an answer. Use
// busy() to ask whether the holder is working.
bool UsersPermissionsView::loading() const {
    return !_holder->hasValue() && _holder->loadState().error.isEmpty();
}

bool UsersPermissionsView::busy() const {
    return _holder->busy();
}

// Reads the status line itself rather than a stored failure, so it covers the refresh as well as
// the invitation and ends when the text is cleared.
std::optional<QString> UsersPermissionsView::error() const {
    const QString text = _status->text();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

void UsersPermissionsView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

// Works in two ways: with a living section and everything it needs, the widgets are updated in
// place; otherwise the content is thrown away and built anew. Sign-in is checked before the
// company, and the company before the refresh, so the user sees the first thing that is missing.
void UsersPermissionsView::rebuild() {
    const bool signedIn = _services.auth.currentUserId().has_value();
    const std::optional<qint64> company = selectedCompany(_services.context);
    // The section keeps its lists across the view's own redraws.
    const bool loaded = _holder->hasValue();
    if (_section && signedIn && company && loaded) {
        // Another company does not lead to another section: the existing one receives the new id,
        // together with the counter that invite() raises.
        _section->setParameters(*company, _reload);
        const bool owner = _section->isOwner();
        if (_add) {
            // Greyed out while the holder works, because the refresh and an invitation share it
            // and openInviteDialog() would turn the click away.
            _add->setEnabled(!busy());
            _add->setVisible(owner);
        }
        _successLabel->setVisible(_success.has_value());
        _successLabel->setText(_success.value_or(QString()));
        return;
    }
    if (_content) {
        // deleteLater() waits for the event loop, so the old content is hidden at once; otherwise
        // it would stand above the new one until then. The QPointer members inside it become null
        // when it is destroyed.
        _content->hide();
        _content->deleteLater();
    }
    auto* content = new QWidget(this);
    _content = content;
    _column->addWidget(content);
    auto* column = new QVBoxLayout(content);
    // Fills the content with an icon and a sentence, centred by the stretches above and below. A
    // child added to a parent that is already visible starts hidden, which is why each branch ends
    // in content->show().
    const auto emptyState = [content, column](const QString& icon, const QString& key) {
        column->addStretch(1);
        auto* glyph = new PlainLabel(icon, content);
        glyph->setAlignment(Qt::AlignCenter);
        AppFonts::apply(glyph, 48);
        setTone(glyph, Tone::muted);
        auto* text = new PlainLabel(translate(key), content);
        text->setObjectName(QStringLiteral("users_empty_state"));
        text->setAlignment(Qt::AlignCenter);
        text->setWordWrap(true);
        setTone(text, Tone::muted);
        column->addWidget(glyph);
        column->addWidget(text);
        column->addStretch(1);
        content->show();
    };
    if (!signedIn) {
        emptyState(QStringLiteral("⇥"), QStringLiteral("users.sign_in_first"));
        return;
    }
    if (!company) {
        emptyState(QStringLiteral("▣"), QStringLiteral("users.select_company_first"));
        return;
    }
    // Has to come before the spinner's branch: a failed refresh has no value either and would
    // otherwise look as if it were still running.
    if (!loaded && !_holder->loadState().error.isEmpty()) {
        // The status line says why, with Retry.
        content->show();
        return;
    }
    if (!loaded) {
        auto* spinner = new BusyIndicator(32, {}, content);
        spinner->setObjectName(QStringLiteral("users_loading"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
        content->show();
        return;
    }
    column->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    // Needs no parent here, since setWidget() below hands it to the scroll area.
    auto* inner = new QWidget;
    auto* rows = new QVBoxLayout(inner);
    rows->setContentsMargins(16, 16, 16, 16);
    rows->setSpacing(16);
    auto* add = new QPushButton(QStringLiteral("+ ") + translate(QStringLiteral("users.add")));
    add->setObjectName(QStringLiteral("add_user_button"));
    // The plus sign is for the eye only; a screen reader gets the bare label.
    add->setAccessibleName(translate(QStringLiteral("users.add")));
    add->setEnabled(!busy());
    connect(add, &QPushButton::clicked, this, &UsersPermissionsView::openInviteDialog);
    _add = add;
    rows->addWidget(new AppTopBar(_size, trText(QStringLiteral("users.title")),
                                  trText(QStringLiteral("users.subtitle")), {add},
                                  &_services.context, inner));
    _section = new RolesManagementSection(_services, *company, _reload, inner);
    // The invitation is the owner's: the button shows once the section knows who is.
    connect(_section, &RolesManagementSection::stateChanged, this, [this] {
        if (_add && _section) _add->setVisible(_section->isOwner());
    });
    // Hidden until ownership is known, so that someone who may not invite does not see the button
    // flash up.
    add->setVisible(false);
    rows->addWidget(_section);
    _successLabel = new PlainLabel(inner);
    _successLabel->setObjectName(QStringLiteral("users_success"));
    setTone(_successLabel, Tone::success);
    _successLabel->setWordWrap(true);
    rows->addWidget(_successLabel);
    rows->addStretch(1);
    scroll->setWidget(inner);
    column->addWidget(scroll);
    content->show();
    // Runs the in-place branch once to set the button and the success text from the current state.
    // It ends there because _section is set by now and the other conditions were checked above;
    // calling it before _section is assigned would build the page again without end.
    rebuild();
}

void UsersPermissionsView::openInviteDialog() {
    // Repeats the button's conditions because the method is public and can be called without the
    // button.
    if (busy() || !_section || !_section->isOwner()) return;
    auto* dialog = new AppDialog(this, trText(QStringLiteral("users.add")));
    dialog->setObjectName(QStringLiteral("invite_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* body = new QWidget(dialog);
    auto* column = new QVBoxLayout(body);
    const auto field = [body, column](const QString& name, const QString& key,
                                      bool secret) -> QLineEdit* {
        auto* label = new PlainLabel(translate(key), body);
        auto* edit = new QLineEdit(body);
        edit->setObjectName(name);
        edit->setAccessibleName(label->text());
        if (secret) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        }
        column->addWidget(label);
        column->addWidget(edit);
        return edit;
    };
    QLineEdit* email = field(QStringLiteral("invite_email"), QStringLiteral("common.email"), false);
    email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    auto* noAccount = new QCheckBox(translate(QStringLiteral("users.no_account_yet")), body);
    noAccount->setObjectName(QStringLiteral("invite_no_account"));
    column->addWidget(noAccount);
    // The fields of a new account sit in a widget of their own, so the check box shows or hides
    // them all with one call.
    auto* extra = new QWidget(body);
    auto* extraColumn = new QVBoxLayout(extra);
    extraColumn->setContentsMargins(0, 0, 0, 0);
    const auto extraField = [extra, extraColumn](const QString& name, const QString& key,
                                                 bool secret) -> QLineEdit* {
        auto* label = new PlainLabel(translate(key), extra);
        auto* edit = new QLineEdit(extra);
        edit->setObjectName(name);
        edit->setAccessibleName(label->text());
        if (secret) {
            edit->setEchoMode(QLineEdit::Password);
            edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        }
        extraColumn->addWidget(label);
        extraColumn->addWidget(edit);
        return edit;
    };
    QLineEdit* username =
        extraField(QStringLiteral("invite_username"), QStringLiteral("common.username"), false);
    QLineEdit* password =
        extraField(QStringLiteral("invite_password"), QStringLiteral("users.temp_password"), true);
    auto* hint = new PlainLabel(translate(QStringLiteral("users.temp_password_hint")), extra);
    setTone(hint, Tone::muted);
    extraColumn->addWidget(hint);
    QLineEdit* first =
        extraField(QStringLiteral("invite_first_name"), QStringLiteral("common.first_name"), false);
    QLineEdit* last =
        extraField(QStringLiteral("invite_last_name"), QStringLiteral("common.last_name"), false);
    // toggled is only emitted on a change, so the state that fits the unchecked box has to be set
    // by hand.
    extra->setVisible(false);
    column->addWidget(extra);
    connect(noAccount, &QCheckBox::toggled, extra, &QWidget::setVisible);
    dialog->setContent(body);
    dialog->addButton({.objectName = QStringLiteral("invite_cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("invite_add"),
                       .label = trText(QStringLiteral("common.add")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    struct Typed {
        QString email, username, password, first, last;
        bool newAccount = false;
    };
    // Read while the dialog closes: its fields go with it.
    auto typed = std::make_shared<std::optional<Typed>>();
    // The slot and the coroutine below share one optional, which therefore outlives the dialog's
    // fields. Cancelling or closing leaves it empty, and the empty optional is what later says
    // that nobody is to be invited.
    connect(dialog, &QDialog::finished, dialog,
            [typed, email, noAccount, username, password, first, last](int result) {
                if (result != QDialog::Accepted) return;
                *typed = Typed{email->text(), username->text(), password->text(),
                               first->text(), last->text(),     noAccount->isChecked()};
            });
    startDetached(
        this,
        [dialog, email, typed]() -> QCoro::Task<std::optional<Typed>> {
            dialog->open();
            email->setFocus();
            co_await closed(dialog);
            co_return *typed;
        },
        QStringLiteral("The invitation dialog"),
        [this](Outcome<std::optional<Typed>>&& typed) {
            // Stops on a failure of the dialog's task as well as on a dialog that was not
            // accepted.
            if (!typed.ok() || !typed.value()) return;
            const Typed& t = *typed.value();
            // The password is the one text that is not trimmed, because spaces at its ends may
            // belong to it.
            invite(t.email.trimmed(), t.newAccount, t.username.trimmed(), t.password,
                   t.first.trimmed(), t.last.trimmed());
        });
}

void UsersPermissionsView::invite(QString email, bool newAccount, QString username,
                                  QString password, QString firstName, QString lastName) {
    // Checked again because the dialog stayed open for a while in which the holder may have
    // started other work. For the same reason the company is read here: the invitation goes to the
    // one selected now, not when the dialog opened.
    if (email.isEmpty() || busy()) return;
    const std::optional<qint64> company = selectedCompany(_services.context);
    if (!company) return;
    // Cleared before the request, so an earlier success does not stay beside a new failure.
    _success.reset();
    AuthService::Invitation invitation{.email = email,
                                       .firstName = std::nullopt,
                                       .lastName = std::nullopt,
                                       .password = std::nullopt,
                                       .username = std::nullopt};
    // An existing account is invited by e-mail alone and the other four values stay unset. For a
    // new one all four are filled, and a name left blank goes out as an empty string, not as an
    // unset value.
    if (newAccount) {
        invitation.username = username;
        invitation.password = password;
        invitation.firstName = firstName;
        invitation.lastName = lastName;
    }
    AuthService* auth = &_services.auth;
    _holder->perform<void>(
        [auth, company, invitation, newAccount] {
            return inviteMember(*auth, *company, invitation, newAccount);
        },
        QStringLiteral("Inviting a member"),
        [this](Outcome<void>&& done) {
            if (done.ok()) {
                _success = translate(QStringLiteral("users.added"));
                // With a counter of 0, the first success makes it 1, and the rebuild() below
                // passes that 1 to the section.
                ++_reload;
            } else {
                // Until the holder's next change.
                _status->setMessage(failureMessage(done.failure()));
            }
            // Needed because changing _success and _reload emits nothing by itself.
            rebuild();
        });
}

UsersPermissionsPage::UsersPermissionsPage(ScreenServices& services, RouterLocation& router,
                                           QWidget* parent)
    : QWidget(parent) {
    Q_UNUSED(router);
    setObjectName(QStringLiteral("users_permissions_page"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    ScreenServices* held = &services;
    // One factory serves all three layouts; they differ only by the size handed to the view. It
    // keeps a pointer to the services, which must outlive the page.
    const auto variant = [held](DeviceSize size) -> QWidget* {
        return new UsersPermissionsView(*held, size);
    };
    layout->addWidget(new ResponsiveLayoutBuilder(variant, variant, variant, this));
}

UsersPermissionsView* UsersPermissionsPage::view() const {
    // Searched on each call since the page stores no pointer to the view; the result is null while
    // none exists.
    return findChild<UsersPermissionsView*>();
}

}  // namespace kordavel
