/*
 * Runs the account page: signed out it offers sign-in or a registration form, signed in it shows
 * the company, the sync state and the numbering series. The action buttons pass a coroutine to
 * run(), which refuses it while _holder is busy; the coroutine changes members such as
 * _registering or _series, and rebuild() draws a new view from them. loadCompanies() leads through
 * selectCompany() to checkBinding() and readSeries(). The page may be gone after a co_await, so
 * the coroutines keep a QPointer to it and test it before they go on with its members.
 */
#include "apps/core/settings/account_sync_page.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/users_permissions_page.h"
#include "core/components/basics/plain_label.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/routing/router_location.h"
#include "core/components/screen/record_holder.h"
#include "core/components/screen/status_bar.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/auth/auth_exception.h"
#include "core/services/auth/auth_service.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/localization/localization.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/business_profile_provider.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "core/services/sync_service/device_series/device_series.h"
#include "core/services/sync_service/sync_coordinator.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

namespace {

QLabel* colouredLabel(const QString& name, const QString& text, Tone tone, QWidget* parent) {
    auto* label = new PlainLabel(text, parent);
    label->setObjectName(name);
    label->setWordWrap(true);
    setTone(label, tone);
    return label;
}

// These names have a translation under "sync.table."; syncTableLabel() shows another name as it
// is, so a table missing here still appears, only untranslated.
const QStringList& syncedTables() {
    static const QStringList tables = {"file",
                                       "address",
                                       "tax",
                                       "partner",
                                       "account_move",
                                       "account_move_line",
                                       "product",
                                       "product_catalog",
                                       "order",
                                       "order_line",
                                       "invoice",
                                       "invoice_line",
                                       "ticket",
                                       "ticket_line",
                                       "delivery",
                                       "delivery_line",
                                       "payment",
                                       "stock_recipe",
                                       "stock_recipe_line",
                                       "stock_transformation",
                                       "stock_transformation_line"};
    return tables;
}

// An entry's place in kFields is also its index in _inputs, and int(Field) is used for both, so
// the enum, the table and _inputs must keep one order. Moving a single row would make validate()
// check one input and report on another.
struct FieldSpec {
    const char* name;
    const char* labelKey;
    bool secret;
};
// In the order of the form.
constexpr FieldSpec kFields[] = {
    {"account_company_name", "account.company_name", false},
    {"account_first_name", "common.first_name", false},
    {"account_last_name", "common.last_name", false},
    {"account_username", "common.username", false},
    {"account_email", "common.email", false},
    {"account_password", "common.password", true},
    {"account_confirm", "account.confirm_password", true},
};

}  // namespace

// Each lookahead searches from the start without consuming text, so the three kinds of character
// may come in any order; the last part asks for eight characters or more. "Abcdef1!" has exactly
// eight and passes, "abcdef1!" lacks a capital, and "Abcdef1-" fails because the hyphen is not
// among the listed symbols.
bool acceptablePassword(const QString& password) {
    static const QRegularExpression rule(
        QString::fromUtf8("^(?=.*[A-Z])(?=.*[0-9])(?=.*[!@#$%^&*(),.?\":{}|<>]).{8,}$"),
        QRegularExpression::DotMatchesEverythingOption);
    return rule.match(password).hasMatch();
}

bool acceptableEmail(const QString& email) {
    static const QRegularExpression form(QString::fromUtf8("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    return form.match(email.trimmed()).hasMatch();
}

QString syncTableLabel(const std::optional<QString>& table) {
    if (!table) return {};
    if (syncedTables().contains(*table))
        return translate(QString::fromUtf8("sync.table.") + *table);
    return *table;
}

// The widgets are created once; afterwards render() only changes their texts, tones and
// visibility. The call at the end draws the default progress, so the panel has content before the
// first setProgress().
SyncProgressPanel::SyncProgressPanel(QWidget* parent) : QWidget(parent) {
    setObjectName(QString::fromUtf8("sync_progress_panel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    auto* line = new QHBoxLayout;
    _icon = new PlainLabel(this);
    _status = new PlainLabel(this);
    _status->setObjectName(QString::fromUtf8("sync_status"));
    _status->setWordWrap(true);
    line->addWidget(_icon);
    line->addWidget(_status, 1);
    column->addLayout(line);
    _bar = new QProgressBar(this);
    _bar->setObjectName(QString::fromUtf8("sync_bar"));
    _bar->setFixedHeight(6);
    _bar->setTextVisible(false);
    column->addWidget(_bar);
    _detail = new PlainLabel(this);
    _detail->setObjectName(QString::fromUtf8("sync_detail"));
    _detail->setWordWrap(true);
    column->addWidget(_detail);
    _error = new PlainLabel(this);
    _error->setObjectName(QString::fromUtf8("sync_last_error"));
    _error->setWordWrap(true);
    column->addWidget(_error);
    render();
}

// pagePending is the page's own count of unsent changes; render() uses it only when the progress
// carries no count.
void SyncProgressPanel::setProgress(const SyncProgress& progress,
                                    std::optional<qint64> pagePending) {
    _progress = progress;
    _pagePending = pagePending;
    render();
}

QString SyncProgressPanel::statusText() const {
    return _status->text();
}
// For a child widget isHidden() reports an explicit hide, unlike !isVisible(), so the text can be
// read even while the panel's window is not on the screen.
QString SyncProgressPanel::detailText() const {
    return _detail->isHidden() ? QString() : _detail->text();
}
QString SyncProgressPanel::errorText() const {
    return _error->isHidden() ? QString() : _error->text();
}

// The panel keeps the progress itself and not finished texts, so it can draw them again in the new
// language.
void SyncProgressPanel::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) render();
    QWidget::changeEvent(event);
}

// Draws one of three states, tested in this order: paused, running, idle. The optional parts are
// hidden first, so a branch shows just what it needs and nothing stays from the state before. A
// blocked reason counts only while no run is under way.
void SyncProgressPanel::render() {
    const SyncProgress& p = _progress;
    _bar->hide();
    _detail->hide();
    _error->hide();
    setTone(_detail, Tone::muted);
    if (p.blockedReason && !p.running) {
        _icon->setText(QString::fromUtf8("⊘"));
        setTone(_icon, Tone::warning);
        _status->setText(translate(QString::fromUtf8("sync.paused"),
                                   {{QString::fromUtf8("reason"), *p.blockedReason}}));
        return;
    }
    if (p.running) {
        const QString table = syncTableLabel(p.table);
        const bool sending = p.phase == SyncPhase::sending;
        _icon->setText(QString::fromUtf8("⟳"));
        setTone(_icon, Tone::accent);
        _status->setText(translate(
            sending ? QString::fromUtf8("sync.sending") : QString::fromUtf8("sync.receiving"),
            {{QString::fromUtf8("table"), table}}));
        // Only sending can have a fraction; receiving gets the indeterminate bar. A fraction of
        // 0.25 sets the bar to 250 out of 1000.
        const std::optional<double> fraction = sending ? p.sendFraction() : std::nullopt;
        // No maximum: the bar is indeterminate.
        _bar->setRange(0, fraction ? 1000 : 0);
        if (fraction) _bar->setValue(int(*fraction * 1000));
        _bar->show();
        QStringList parts;
        // With nothing to send, this part is left out instead of showing 0 of 0.
        if (p.toSend > 0)
            parts << translate(QString::fromUtf8("sync.sent_of"),
                               {{QString::fromUtf8("sent"), QString::number(p.sent)},
                                {QString::fromUtf8("total"), QString::number(p.toSend)}});
        parts << translate(QString::fromUtf8("sync.received_n"),
                           {{QString::fromUtf8("count"), QString::number(p.received)}});
        _detail->setText(parts.join(QString::fromUtf8("  ·  ")));
        _detail->show();
        return;
    }
    // Unknown and zero are different: without a count the panel says that it waits for the first
    // sync and keeps the warning tone, and only a known 0 is clean. The progress's own count wins
    // over the page's, so a 0 there hides an older 5 from the page.
    const std::optional<qint64> pending = p.pending ? p.pending : _pagePending;
    const bool clean = pending && *pending == 0;
    _icon->setText(clean ? QString::fromUtf8("☁✓") : QString::fromUtf8("☁↑"));
    setTone(_icon, clean ? Tone::success : Tone::warning);
    if (!pending)
        _status->setText(translate(QString::fromUtf8("sync.waiting_first")));
    else if (*pending == 0)
        _status->setText(translate(QString::fromUtf8("sync.all_synced")));
    else
        _status->setText(translate(QString::fromUtf8("sync.pending"),
                                   {{QString::fromUtf8("count"), QString::number(*pending)}}));
    // Before anything was sent, received or finished the line would hold only zeros, so it stays
    // hidden.
    if (p.lastSyncAt || p.sent > 0 || p.received > 0) {
        QStringList parts;
        if (p.lastSyncAt)
            parts << translate(QString::fromUtf8("sync.last"),
                               {{QString::fromUtf8("time"),
                                 QLocale().toString(p.lastSyncAt->time(), QLocale::ShortFormat)}});
        parts << translate(QString::fromUtf8("sync.sent_count"),
                           {{QString::fromUtf8("count"), QString::number(p.sent)}});
        parts << translate(QString::fromUtf8("sync.received_count"),
                           {{QString::fromUtf8("count"), QString::number(p.received)}});
        _detail->setText(parts.join(QString::fromUtf8("  ·  ")));
        _detail->show();
    }
    // The paused and running branches have returned by now, so the last error shows only when
    // idle, below the counts and not in place of them.
    if (p.lastError) {
        _error->setText(translate(QString::fromUtf8("sync.last_failed"),
                                  {{QString::fromUtf8("error"), *p.lastError}}));
        setTone(_error, Tone::danger);
        _error->show();
    }
}

// Makes the parts that live as long as the page: the inputs, the status bar, the holder and the
// connections. The rest of the view is drawn by rebuild(), which uses _inputs, _column and
// _holder, so it is called after they exist. For a signed-in user the companies are then loaded at
// once.
AccountSyncPage::AccountSyncPage(ScreenServices& services, RouterLocation& router, QWidget* parent)
    : QWidget(parent), _services(services), _router(router) {
    setObjectName(QString::fromUtf8("account_sync_page"));
    for (const FieldSpec& spec : kFields) {
        auto* input = new QLineEdit(this);
        input->setObjectName(QString::fromLatin1(spec.name));
        // An input that no view has taken stays hidden; as a child of the page outside its layout
        // it would otherwise be drawn in the corner.
        input->hide();
        if (spec.secret) {
            input->setEchoMode(QLineEdit::Password);
            // Asks the input method not to store or predict what is typed here, which masking
            // alone does not do.
            input->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
        }
        _inputs << input;
    }
    _inputs[int(Field::email)]->setInputMethodHints(Qt::ImhEmailCharactersOnly);
    _seriesInput = new QLineEdit(this);
    _seriesInput->setObjectName(QString::fromUtf8("series_code"));
    _seriesInput->setMaxLength(6);
    _seriesInput->hide();
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(16, 16, 16, 16);
    _frame = new QWidget(holder);
    _column = new QVBoxLayout(_frame);
    _column->setContentsMargins(0, 0, 0, 0);
    // The stretches 1, 100 and 1 give the column nearly the full width until the maximum set in
    // rebuild() holds it; the two sides then share the rest and keep it centred.
    centred->addStretch(1);
    centred->addWidget(_frame, 100);
    centred->addStretch(1);
    scroll->setWidget(holder);
    outer->addWidget(scroll);

    // loadCompanies() keeps an id that is already selected, so the company in use is not replaced
    // by the first one on the account.
    if (const CompanyContext* context = services.context.context())
        _selected = context->selectedCompanyId;
    // A panel is made only in the signed-in view with a selected company. Changes that arrive
    // without one are dropped, because buildLoggedIn() reads the present value when it makes the
    // panel.
    connect(&services.sync.progress(), &SyncProgressNotifier::changed, this,
            [this](const SyncProgress& progress) {
                if (_panel) _panel->setProgress(progress, _pending);
            });

    // Another account taking over this device's data asks first, and never while changes of
    // the data's own account wait to be sent: they would be lost.
    QPointer<AccountSyncPage> self(this);
    // The guard reaches the services through these pointers and not through the page, which may be
    // gone after an await.
    SyncCoordinator* sync = &services.sync;
    DatabaseService* database = &services.database;
    // The guard answers true only when the user confirms. With 3 queued changes and 2 held rows,
    // waiting is 5: the user gets a notice with a single button, and the answer is false whatever
    // they press. With 0 waiting the second dialog decides.
    services.auth.setAccountChangeGuard([self, sync, database]() -> QCoro::Task<bool> {
        // A device bound to no company records no changes: what it holds would be lost too.
        const qint64 queued = co_await sync->pendingCount();
        DeviceBinding binding(*database);
        const qint64 held = co_await binding.rowsHeldUnbound();
        const qint64 waiting = queued + held;
        if (!self) co_return false;
        if (waiting > 0) {
            TranslationArgs count;
            count.insert(QString::fromUtf8("count"), QString::number(waiting));
            const QString body = translate(QString::fromUtf8("account.unsent_body"), count);
            co_await self->ask(QString::fromUtf8("unsent_changes_dialog"),
                               QString::fromUtf8("account.unsent_title"), body,
                               QString::fromUtf8("common.ok"), false);
            co_return false;
        }
        co_return co_await self->ask(QString::fromUtf8("account_change_dialog"),
                                     QString::fromUtf8("account.change_title"),
                                     translate(QString::fromUtf8("account.change_body")),
                                     QString::fromUtf8("account.change_action"));
    });
    // The bool says nothing by itself: what is read goes into the page's members, and the holder
    // supplies the busy state and the failure text.
    _holder = new RecordHolder<bool>([self] { return readCompanies(self); },
                                     QString::fromUtf8("Loading the account's companies"), this);
    // The bar sits beside the replaceable content in _column, so rebuild() does not delete it and
    // a message can outlast a redraw.
    _status = StatusBar::boundTo(*_holder, QString::fromUtf8("account"), _frame);
    _column->addWidget(_status);
    connect(_holder, &LoadingHolder::changed, this, &AccountSyncPage::holderChanged);
    rebuild();
    if (services.auth.currentUserId()) startLoadCompanies();
}

bool AccountSyncPage::busy() const {
    return _holder->busy();
}

// Reads the message back from the status bar, which is where run() puts a failure; an empty text
// means none.
std::optional<QString> AccountSyncPage::error() const {
    const QString text = _status->text();
    if (text.isEmpty()) return std::nullopt;
    return text;
}

// The guard was given to a shared service and refers to this page, so it is taken out together
// with it. The auth service must therefore still exist at this point.
AccountSyncPage::~AccountSyncPage() {
    _services.auth.setAccountChangeGuard({});
}

void AccountSyncPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

// Takes the page as a QPointer, since the holder calls this through a stored function; a page that
// is gone counts as nothing to read. A failure leaves as an exception from loadCompanies(),
// otherwise the result is true.
QCoro::Task<bool> AccountSyncPage::readCompanies(QPointer<AccountSyncPage> self) {
    // Signed out there is nothing to read (a Retry after a failed sign-in lands here).
    if (self && self->_services.auth.currentUserId()) co_await self->loadCompanies();
    co_return true;
}

void AccountSyncPage::startLoadCompanies() {
    _holder->load();
}

// Counts finished loads. The holder may signal several times during one load, and only the step
// from loading to not loading raises _loads: the states true, true, false add one. _loadRunning is
// stored before rebuild(), whose stateChanged() may reach code that looks at the page.
void AccountSyncPage::holderChanged() {
    const bool running = _holder->loadState().loading;
    if (_loadRunning && !running) ++_loads;
    _loadRunning = running;
    rebuild();
}

// Allows one action at a time: a call while the holder is busy is dropped, not queued. Actions
// such as openRegistration(), setSeries() and signOut() change members without redrawing and rely
// on the rebuild() here, which follows success and failure alike.
void AccountSyncPage::run(std::function<QCoro::Task<void>()> action, QString context) {
    if (busy()) return;
    // Otherwise the success line of an earlier action would stand beside the new result.
    _info.reset();
    _holder->perform<void>(std::move(action), std::move(context), [this](Outcome<void>&& done) {
        // Until the holder's next change.
        if (!done.ok()) _status->setMessage(_holder->failureText(done.failure()));
        rebuild();
    });
}

// Only the yes button finishes with Accepted here, so cancelling answers false. The object names
// are derived from name: "bind_dialog" gives "bind_dialog_text", "bind_dialog_cancel" and
// "bind_dialog_yes". Without the cancel button the dialog is a mere notice, as in the account
// change guard, which ignores the answer.
QCoro::Task<bool> AccountSyncPage::ask(QString name, QString titleKey, QString body, QString yesKey,
                                       bool withCancel) {
    auto* dialog = new AppDialog(this, trText(titleKey));
    dialog->setObjectName(name);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* text = new PlainLabel(body, dialog);
    text->setObjectName(name + QString::fromUtf8("_text"));
    text->setWordWrap(true);
    text->setMinimumWidth(320);
    dialog->setContent(text);
    if (withCancel)
        dialog->addButton({.objectName = name + QString::fromUtf8("_cancel"),
                           .label = trText(QString::fromUtf8("common.cancel")),
                           .isCancel = true});
    dialog->addButton({.objectName = name + QString::fromUtf8("_yes"),
                       .label = trText(yesKey),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    dialog->open();
    co_return co_await closed(dialog) == QDialog::Accepted;
}

// A company with no name, or with only blanks in it, counts as none: loadCompanies() then does not
// offer to create it on the account, and the registration form opens with an empty company name.
QCoro::Task<std::optional<CompanyModel>> AccountSyncPage::localCompany() {
    CompanyService* companies = &_services.companies;
    const std::optional<CompanyModel> company = co_await companies->getCompany();
    if (company && company->companyName() && !company->companyName()->trimmed().isEmpty())
        co_return company;
    co_return std::nullopt;
}

// The companies are loaded only when the context is initialised. Otherwise the user goes to the
// onboarding route, and selectCompany(), which writes to the context, is not reached.
QCoro::Task<void> AccountSyncPage::signIn() {
    QPointer<AccountSyncPage> self(this);
    AuthService* auth = &_services.auth;
    co_await auth->signIn();
    if (!self) co_return;
    if (_services.context.contextInitialized())
        co_await loadCompanies();
    else
        _router.goNamed(QString::fromUtf8("onboarding"));
}

// The company name is filled in afresh each time, but the email only while its input is empty, so
// an address typed before a cancel is kept. _local holds the whole record for registerAccount() to
// build on.
QCoro::Task<void> AccountSyncPage::openRegistration() {
    QPointer<AccountSyncPage> self(this);
    std::optional<CompanyModel> local = co_await localCompany();
    if (!self) co_return;
    _local = local;
    _inputs[int(Field::company)]->setText(local ? local->companyName().value_or(QString())
                                                : QString());
    if (local && _inputs[int(Field::email)]->text().isEmpty())
        _inputs[int(Field::email)]->setText(local->email().value_or(QString()));
    _fieldErrors.clear();
    _registering = true;
}

// Goes through the checks without stopping at the first failure, so the user sees the messages
// together. registerForm() finds them by the same Field index.
bool AccountSyncPage::validate() {
    _fieldErrors.clear();
    const auto text = [this](Field f) { return _inputs[int(f)]->text(); };
    const QString required = translate(QString::fromUtf8("common.required"));
    for (Field f : {Field::company, Field::firstName, Field::lastName})
        if (text(f).trimmed().isEmpty()) _fieldErrors[int(f)] = required;
    // Blanks at the ends do not count: " abcd " has four characters left and is refused, which
    // matches the trimmed name that registerAccount() sends.
    if (text(Field::username).trimmed().size() < 5)
        _fieldErrors[int(Field::username)] = translate(QString::fromUtf8("account.username_min"));
    if (!acceptableEmail(text(Field::email)))
        _fieldErrors[int(Field::email)] = translate(QString::fromUtf8("account.email_invalid"));
    if (!acceptablePassword(text(Field::password)))
        _fieldErrors[int(Field::password)] = translate(QString::fromUtf8("account.password_rule"));
    // The passwords are compared, and later sent, without trimming, so a blank at the end is part
    // of the password.
    if (text(Field::confirm) != text(Field::password))
        _fieldErrors[int(Field::confirm)] =
            translate(QString::fromUtf8("account.passwords_mismatch"));
    return _fieldErrors.isEmpty();
}

// A failed validation ends normally, and run() redraws the form with its messages. From there the
// order matters: the transport is tested before anything is sent, the device is bound as soon as
// the company exists, and the form is closed before the sign-in.
QCoro::Task<void> AccountSyncPage::registerAccount() {
    if (!validate()) co_return;
    // The password travels to a secure server only.
    if (!passwordsMayTravel())
        throw AuthException(translate(QString::fromUtf8("account.insecure_backend")));
    const auto text = [this](Field f) { return _inputs[int(f)]->text(); };
    // Starts from the local company when there is one, so its other details are passed on too;
    // only the name comes from the form.
    const CompanyModel company =
        _local.value_or(CompanyModel()).copyWith({.companyName = text(Field::company).trimmed()});
    AuthService::Registration account{.email = text(Field::email).trimmed(),
                                      .firstName = text(Field::firstName).trimmed(),
                                      .lastName = text(Field::lastName).trimmed(),
                                      .password = text(Field::password),
                                      .username = text(Field::username).trimmed()};
    const QString username = account.username;
    QPointer<AccountSyncPage> self(this);
    AuthService* auth = &_services.auth;
    DatabaseService* database = &_services.database;
    const CompanyModel created = co_await auth->registerAccount(company, account);
    // Binds before looking at the page: the company already exists on the account, so this device
    // has to be tied to it even if the page was closed meanwhile. The local auth and database
    // pointers make that possible without the page.
    if (created.id()) co_await DeviceBinding(*database).bind(*created.id());
    if (!self) co_return;
    // The account exists from here on, so the form must not stay open for a second try. If the
    // sign-in below fails, the page already shows the ordinary sign-in button again.
    _inputs[int(Field::password)]->clear();
    _inputs[int(Field::confirm)]->clear();
    _registering = false;
    rebuild();
    try {
        co_await auth->signIn(username);
    } catch (const AuthException&) {
        // Only an AuthException is replaced by this message, which carries the username for the
        // next sign-in; other exceptions pass through unchanged.
        throw AuthException(translate(QString::fromUtf8("account.created_sign_in"),
                                      {{QString::fromUtf8("username"), username}}));
    }
    if (!self) co_return;
    co_await loadCompanies();
}

// Fetches the account's companies, offers to create the local one when there are none, reduces the
// result to the one company the page shows, and passes the selected id to selectCompany(). It runs
// after a sign-in, after a registration and on each load by the holder.
QCoro::Task<void> AccountSyncPage::loadCompanies() {
    QPointer<AccountSyncPage> self(this);
    AuthService* auth = &_services.auth;
    DatabaseService* database = &_services.database;
    QList<CompanyModel> mine = co_await auth->fetchMyCompanies();
    if (!self) co_return;
    if (mine.isEmpty()) {
        const std::optional<CompanyModel> local = co_await localCompany();
        if (!self) co_return;
        if (local) {
            // Creating the company on the account and tying this device's data to it cannot be
            // undone from here: ask first.
            TranslationArgs named;
            named.insert(QString::fromUtf8("name"), local->companyName().value_or(QString()));
            const QString body = translate(QString::fromUtf8("account.create_company_body"), named);
            const bool go = co_await ask(QString::fromUtf8("create_company_dialog"),
                                         QString::fromUtf8("account.create_company_title"), body,
                                         QString::fromUtf8("account.create_company_action"));
            // Declining leaves the account without a company. Nothing is remembered about the
            // answer, so the next load asks again.
            if (!self || !go) co_return;
            const CompanyModel created = co_await auth->createCompany(*local);
            if (created.id()) co_await DeviceBinding(*database).bind(*created.id());
            // The list is fetched again instead of adding created to it, so it holds what the
            // account itself reports.
            mine = co_await auth->fetchMyCompanies();
            if (!self) co_return;
        }
    }
    const std::optional<qint64> bound = co_await DeviceBinding(*database).boundCompanyId();
    if (!self) co_return;
    QList<CompanyModel> shown;
    // The company this device is bound to is preferred; without a match the account's first one is
    // shown. With companies 4 and 9, a device bound to 9 shows 9, and one bound to 7 or to none
    // shows 4. bound is tested first because two empty optionals compare equal, which would let a
    // company without an id match.
    for (const CompanyModel& company : mine)
        if (bound && company.id() == bound) shown << company;
    if (shown.isEmpty() && !mine.isEmpty()) shown << mine.first();
    _companies = shown;
    rebuild();
    // The shown company is taken only when nothing is selected yet, and one without an id cannot
    // be selected.
    if (!_selected) {
        if (shown.isEmpty() || !shown.first().id()) co_return;
        _selected = shown.first().id();
    }
    co_await selectCompany(*_selected);
}

// The binding is settled before the sync is requested, so a link that the user has just confirmed
// is in place when the event goes out. The count and the series are read last, and the final
// rebuild() shows both.
QCoro::Task<void> AccountSyncPage::selectCompany(qint64 id) {
    QPointer<AccountSyncPage> self(this);
    ScreenServices* services = &_services;
    _selected = id;
    rebuild();
    services->context.setSelectedCompanyId(id);
    co_await services->permissions.refresh();
    if (!self) co_return;
    for (const CompanyModel& company : _companies)
        if (company.id() == id) {
            co_await services->businessProfile.adoptCompanyBusinessProfile(company);
            // Leaves the loop without looking at _companies again, since the list may have been
            // replaced or destroyed during the await.
            break;
        }
    if (!self) co_return;
    co_await checkBinding(id);
    if (!self) co_return;
    services->bus.fireEvent(SyncRequestedEvent());
    const qint64 pending = co_await services->sync.pendingCount();
    if (!self) co_return;
    _pending = pending;
    co_await readSeries(id);
    if (!self) co_return;
    rebuild();
}

// Asks whether to link this device to the company only when it is unbound and holds unsynced data.
// Declining changes nothing on the device and leads to the warning below. _warning is the outcome
// that buildLoggedIn() shows above the sync panel.
QCoro::Task<void> AccountSyncPage::checkBinding(qint64 id) {
    QPointer<AccountSyncPage> self(this);
    ScreenServices* services = &_services;
    DeviceBinding binding(services->database);
    std::optional<qint64> bound = co_await binding.boundCompanyId();
    // The data is looked up only for an unbound device, and self is tested last because that
    // lookup suspends.
    if (!bound && co_await binding.hasUnsyncedData() && self) {
        // The number stands in for a company that has no name or is not in _companies: 12 gives
        // "#12".
        QString name = QString::fromUtf8("#") + QString::number(id);
        for (const CompanyModel& company : _companies)
            if (company.id() == id && company.companyName()) name = *company.companyName();
        TranslationArgs named;
        named.insert(QString::fromUtf8("name"), name);
        const QString body = translate(QString::fromUtf8("sync.bind_body"), named);
        const bool link =
            co_await ask(QString::fromUtf8("bind_dialog"), QString::fromUtf8("sync.bind_title"),
                         body, QString::fromUtf8("sync.bind_action"));
        if (link) {
            co_await binding.bind(id);
            bound = id;
            services->bus.fireEvent(SyncRequestedEvent());
        }
    }
    // Asked after the dialog, so that a link made a moment ago counts. On a refusal, bound tells
    // the two reasons apart: no company at all, or another one, whose number goes into the text.
    const bool may = co_await binding.maySync(id);
    if (!self) co_return;
    if (may)
        _warning.reset();
    else if (!bound)
        _warning = translate(QString::fromUtf8("sync.unbound_warning"));
    else
        _warning = translate(QString::fromUtf8("sync.other_company_warning"),
                             {{QString::fromUtf8("id"), QString::number(*bound)}});
    rebuild();
}

// capture() turns a failed membership read into an Outcome, so the user then just counts as not
// being the owner, and the series held on this device is still read. The three members are written
// together after the last await.
QCoro::Task<void> AccountSyncPage::readSeries(qint64 id) {
    QPointer<AccountSyncPage> self(this);
    ScreenServices* services = &_services;
    const std::optional<QString> me = services->auth.currentUserId();
    bool owner = false;
    // The series is the owner's to choose: the user's own membership says who that is.
    Outcome<QList<MembershipModel>> members = co_await capture(services->auth.fetchMemberships(id));
    if (members.ok() && me)
        for (const MembershipModel& member : members.value())
            if (member.userId() == *me) owner = member.isOwner();
    DeviceSeries series(services->database, {});
    const std::optional<QString> code = co_await series.code();
    if (!self) co_return;
    _owner = owner;
    _series = code;
    // Until this is set, buildLoggedIn() leaves the series section out, so an unread series is not
    // taken for one that was never chosen.
    _seriesRead = true;
}

// Reads the code back, so the page shows what is stored and not what was typed. The input is
// cleared last: if setCode() throws, the typed text is still there to correct.
QCoro::Task<void> AccountSyncPage::setSeries(QString code) {
    QPointer<AccountSyncPage> self(this);
    DeviceSeries series(_services.database, {});
    co_await series.setCode(code);
    const std::optional<QString> held = co_await series.code();
    if (!self) co_return;
    _series = held;
    _seriesInput->clear();
}

// The results are stored before the error is thrown, so a partial run shows both: with 12 sent, 3
// received and an error, the counts appear as the info line and the error in the status bar.
QCoro::Task<void> AccountSyncPage::syncNow() {
    QPointer<AccountSyncPage> self(this);
    const SyncSummary summary = co_await _services.sync.syncNow();
    if (!self) co_return;
    _pending = summary.pending;
    _info = translate(QString::fromUtf8("sync.done_summary"),
                      {{QString::fromUtf8("sent"), QString::number(summary.sent)},
                       {QString::fromUtf8("received"), QString::number(summary.received)}});
    if (summary.error)
        throw AppException(translate(QString::fromUtf8("sync.partial_error"),
                                     {{QString::fromUtf8("error"), *summary.error}}));
}

// If logout() throws, nothing is cleared and the signed-in view stays. Dropping _selected matters
// for the next sign-in, because loadCompanies() would otherwise keep the former account's company.
QCoro::Task<void> AccountSyncPage::signOut() {
    QPointer<AccountSyncPage> self(this);
    co_await _services.auth.logout();
    if (!self) co_return;
    _companies.clear();
    _selected.reset();
    _warning.reset();
    _seriesRead = false;
    _series.reset();
}

// Builds a whole new content widget from the members instead of updating the old one, so callers
// only change members and then call this. The status bar and the scroll area stay.
void AccountSyncPage::rebuild() {
    // The inputs outlive the views they are shown in.
    for (QLineEdit* input : _inputs) {
        input->hide();
        // The page takes the inputs back before the old content goes, because a widget deletes its
        // children. What was typed stays in them.
        input->setParent(this);
    }
    _seriesInput->hide();
    _seriesInput->setParent(this);
    if (_content) {
        _content->hide();
        // Deleted later and not at once, because rebuild() can run inside the click handler of a
        // button in this very content, as with the form's cancel button. Hiding it first keeps the
        // two views from showing together.
        _content->deleteLater();
    }
    auto* content = new QWidget;
    _content = content;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _column->addWidget(content);
    // The auth service decides which view is drawn, not _companies, so a signed-in user without a
    // company still gets the sign-out button.
    if (_services.auth.currentUserId()) {
        _frame->setMaximumWidth(520);
        buildLoggedIn(column, content);
    } else {
        _frame->setMaximumWidth(420);
        buildLoggedOut(column, content);
    }
    column->addStretch(1);
    // Shown now: a child added to a shown page would wait for the next turn of the loop.
    content->show();
    // Comes last, so that a listener finds the new widgets in place.
    emit stateChanged();
}

void AccountSyncPage::buildLoggedOut(QVBoxLayout* column, QWidget* content) {
    auto* intro = new PlainLabel(translate(QString::fromUtf8("account.offline_intro")), content);
    intro->setObjectName(QString::fromUtf8("account_intro"));
    intro->setWordWrap(true);
    column->addWidget(intro);
    // While registering, the form takes the place of both buttons below.
    if (_registering) {
        column->addWidget(registerForm(content));
        return;
    }
    QPointer<AccountSyncPage> self(this);
    auto* create = new QPushButton(translate(QString::fromUtf8("account.create")), content);
    create->setObjectName(QString::fromUtf8("create_account_button"));
    create->setEnabled(!busy());
    connect(create, &QPushButton::clicked, this, [this, self] {
        run([self]() -> QCoro::Task<void> { co_await self->openRegistration(); },
            QString::fromUtf8("Opening the registration"));
    });
    column->addWidget(create);
    auto* hint = new PlainLabel(translate(QString::fromUtf8("account.create_hint")), content);
    hint->setWordWrap(true);
    setTone(hint, Tone::muted);
    AppFonts::apply(hint, 12);
    column->addWidget(hint);
    // The label shrinks to "…" while an action runs, so the accessible name is set separately and
    // goes on telling what the button does.
    auto* signIn = new QPushButton(
        busy() ? QString::fromUtf8("…") : translate(QString::fromUtf8("account.have_account")),
        content);
    signIn->setObjectName(QString::fromUtf8("sign_in_button"));
    signIn->setAccessibleName(translate(QString::fromUtf8("account.have_account")));
    signIn->setProperty("variant", QString::fromUtf8("text"));
    signIn->setEnabled(!busy());
    connect(signIn, &QPushButton::clicked, this, [this, self] {
        run([self]() -> QCoro::Task<void> { co_await self->signIn(); },
            QString::fromUtf8("Signing in"));
    });
    column->addWidget(signIn);
}

// The inputs are only borrowed: the field lambda moves them from the page into this form, and the
// next rebuild() takes them back before the form is deleted. Their contents therefore survive a
// failed validation or a change of language.
QWidget* AccountSyncPage::registerForm(QWidget* content) {
    auto* form = new QWidget(content);
    form->setObjectName(QString::fromUtf8("register_form"));
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    const auto heading = [form, column](const QString& key) {
        auto* label = new PlainLabel(translate(key), form);
        AppFonts::apply(label, 16, QFont::Bold);
        column->addWidget(label);
    };
    const auto field = [this, form](Field f, QBoxLayout* into) {
        auto* box = new QVBoxLayout;
        const FieldSpec& spec = kFields[int(f)];
        auto* label = new PlainLabel(translate(QString::fromLatin1(spec.labelKey)), form);
        QLineEdit* input = _inputs[int(f)];
        input->setParent(form);
        input->setAccessibleName(label->text());
        input->setEnabled(!busy());
        // Moving a widget to a new parent hides it, so it has to be shown again.
        input->show();
        box->addWidget(label);
        box->addWidget(input);
        if (f == Field::password) {
            auto* rule =
                new PlainLabel(translate(QString::fromUtf8("account.password_rule")), form);
            rule->setWordWrap(true);
            setTone(rule, Tone::muted);
            AppFonts::apply(rule, 12);
            box->addWidget(rule);
        }
        // The label is named after its input: "account_email" gives "account_email_error".
        if (_fieldErrors.contains(int(f)))
            box->addWidget(colouredLabel(input->objectName() + QString::fromUtf8("_error"),
                                         _fieldErrors.value(int(f)), Tone::danger, form));
        // The equal stretch lets the first and last name share their row evenly.
        into->addLayout(box, 1);
    };
    heading(QString::fromUtf8("account.company"));
    field(Field::company, column);
    heading(QString::fromUtf8("account.first_user"));
    auto* names = new QHBoxLayout;
    field(Field::firstName, names);
    field(Field::lastName, names);
    column->addLayout(names);
    field(Field::username, column);
    field(Field::email, column);
    field(Field::password, column);
    field(Field::confirm, column);
    QPointer<AccountSyncPage> self(this);
    auto* create = new QPushButton(
        busy() ? QString::fromUtf8("…") : translate(QString::fromUtf8("account.create")), form);
    create->setObjectName(QString::fromUtf8("register_button"));
    create->setAccessibleName(translate(QString::fromUtf8("account.create")));
    create->setDefault(true);
    create->setEnabled(!busy());
    connect(create, &QPushButton::clicked, this, [this, self] {
        run([self]() -> QCoro::Task<void> { co_await self->registerAccount(); },
            QString::fromUtf8("Creating the account"));
    });
    auto* cancel = new QPushButton(translate(QString::fromUtf8("common.cancel")), form);
    cancel->setObjectName(QString::fromUtf8("register_cancel"));
    cancel->setProperty("variant", QString::fromUtf8("text"));
    cancel->setEnabled(!busy());
    // Nothing here waits, so the form closes with a direct rebuild() and does not go through
    // run().
    connect(cancel, &QPushButton::clicked, this, [this] {
        _registering = false;
        _fieldErrors.clear();
        rebuild();
    });
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(create);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    column->addLayout(buttons);
    return form;
}

// Also called halfway through a load, for instance by selectCompany() before the binding is
// checked, so each section tests its own member and is left out while that has no value.
void AccountSyncPage::buildLoggedIn(QVBoxLayout* column, QWidget* content) {
    QPointer<AccountSyncPage> self(this);
    auto* top = new QHBoxLayout;
    auto* heading = new PlainLabel(translate(QString::fromUtf8("account.my_company")), content);
    AppFonts::apply(heading, 18, QFont::Bold);
    top->addWidget(heading, 1);
    auto* signOut = new QPushButton(
        QString::fromUtf8("⇥ ") + translate(QString::fromUtf8("account.sign_out")), content);
    signOut->setObjectName(QString::fromUtf8("sign_out_button"));
    signOut->setAccessibleName(translate(QString::fromUtf8("account.sign_out")));
    signOut->setProperty("variant", QString::fromUtf8("text"));
    signOut->setEnabled(!busy());
    connect(signOut, &QPushButton::clicked, this, [this, self] {
        run([self]() -> QCoro::Task<void> { co_await self->signOut(); },
            QString::fromUtf8("Signing out"));
    });
    top->addWidget(signOut);
    column->addLayout(top);

    if (!_companies.isEmpty()) {
        // loadCompanies() leaves at most one entry in _companies, so the first is the one to show.
        const CompanyModel& company = _companies.first();
        auto* line = new QHBoxLayout;
        auto* icon = new PlainLabel(QString::fromUtf8("▣"), content);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        auto* name = new PlainLabel(
            company.companyName() && !company.companyName()->isEmpty()
                ? *company.companyName()
                : translate(QString::fromUtf8("account.company_n"),
                            {{QString::fromUtf8("id"), QString::number(company.id().value_or(0))}}),
            content);
        name->setObjectName(QString::fromUtf8("account_company_name_line"));
        AppFonts::apply(name, 15, QFont::DemiBold);
        texts->addWidget(name);
        QStringList below;
        if (company.nif() && !company.nif()->isEmpty())
            below << QString::fromUtf8("NIF ") + *company.nif();
        below << translate(QString::fromUtf8("account.one_company_hint"));
        auto* sub = new PlainLabel(below.join(QString::fromUtf8(" · ")), content);
        sub->setObjectName(QString::fromUtf8("account_company_hint"));
        sub->setWordWrap(true);
        setTone(sub, Tone::muted);
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        column->addLayout(line);
    } else {
        auto* none = new PlainLabel(translate(QString::fromUtf8("account.no_companies")), content);
        none->setObjectName(QString::fromUtf8("account_no_companies"));
        none->setWordWrap(true);
        column->addWidget(none);
    }
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);

    if (_selected) {
        auto* sync = new PlainLabel(translate(QString::fromUtf8("sync.title")), content);
        AppFonts::apply(sync, 16, QFont::Bold);
        column->addWidget(sync);
        if (_warning)
            column->addWidget(colouredLabel(QString::fromUtf8("sync_warning"), *_warning,
                                            Tone::warning, content));
        auto* hint = new PlainLabel(translate(QString::fromUtf8("sync.auto_hint")), content);
        hint->setWordWrap(true);
        setTone(hint, Tone::muted);
        column->addWidget(hint);
        // The former panel goes with its view, so the new one starts from the notifier's present
        // value; later changes reach it through the connection made in the constructor.
        auto* panel = new SyncProgressPanel(content);
        panel->setProgress(_services.sync.progress().value(), _pending);
        _panel = panel;
        column->addWidget(panel);
        auto* now = new QPushButton(
            QString::fromUtf8("⟳ ") + translate(QString::fromUtf8("sync.now")), content);
        now->setObjectName(QString::fromUtf8("sync_now_button"));
        now->setAccessibleName(translate(QString::fromUtf8("sync.now")));
        now->setEnabled(!busy());
        connect(now, &QPushButton::clicked, this, [this, self] {
            run([self]() -> QCoro::Task<void> { co_await self->syncNow(); },
                QString::fromUtf8("Synchronising"));
        });
        auto* nowRow = new QHBoxLayout;
        nowRow->addWidget(now);
        nowRow->addStretch(1);
        column->addLayout(nowRow);

        if (_seriesRead) {
            auto* seriesTitle =
                new PlainLabel(translate(QString::fromUtf8("account.series_title")), content);
            AppFonts::apply(seriesTitle, 14, QFont::DemiBold);
            column->addWidget(seriesTitle);
            // Three cases: no value means that no series is chosen yet, an empty one is a chosen
            // series without a code, and anything else is the code itself. The missing value must
            // be tested first, since the other two read _series.
            const QString value = !_series ? translate(QString::fromUtf8("account.series_none"))
                                  : _series->isEmpty()
                                      ? translate(QString::fromUtf8("account.series_plain"))
                                      : *_series;
            auto* shown = new PlainLabel(value, content);
            shown->setObjectName(QString::fromUtf8("series_value"));
            shown->setWordWrap(true);
            column->addWidget(shown);
            // The input is offered only to the owner and only while no series is held; once one is
            // set, the page shows it without a way to change it.
            if (!_series && _owner) {
                auto* line = new QHBoxLayout;
                _seriesInput->setParent(content);
                _seriesInput->setAccessibleName(
                    translate(QString::fromUtf8("account.series_title")));
                _seriesInput->setPlaceholderText(
                    translate(QString::fromUtf8("account.series_hint")));
                _seriesInput->setEnabled(!busy());
                _seriesInput->show();
                line->addWidget(_seriesInput, 1);
                auto* set =
                    new QPushButton(translate(QString::fromUtf8("account.series_set")), content);
                set->setObjectName(QString::fromUtf8("series_set_button"));
                set->setEnabled(!busy());
                connect(set, &QPushButton::clicked, this, [this, self] {
                    // The text is read at the click, so the coroutine has its own copy and does
                    // not depend on the input, which is moved by rebuild() and cleared by
                    // setSeries().
                    const QString code = _seriesInput->text();
                    run([self, code]() -> QCoro::Task<void> { co_await self->setSeries(code); },
                        QString::fromUtf8("Setting the numbering series"));
                });
                line->addWidget(set);
                column->addLayout(line);
            }
        }
    }
    // Stands outside the block for a selected company, so the result of an action is shown in
    // either case.
    if (_info)
        column->addWidget(
            colouredLabel(QString::fromUtf8("account_info"), *_info, Tone::success, content));
}

}  // namespace kordavel
