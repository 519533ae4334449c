/*
 * Edits one company's marketplace delivery fee, free-delivery threshold and accepted payment
 * methods. The page is a stack of two views: a sign-in hint, shown when there is no user or no
 * selected company, and the form. A loaded answer goes from the record holder through fill() into
 * the widgets, and the widgets themselves then hold the edited state, which preview() and save()
 * read back. Edits to the fee choices run showState(), which works out visibility, locking and
 * preview text again, while the payment boxes run paymentToggled(). The holder must exist before
 * the widgets are built, and the widgets before the first load.
 */
#include "apps/core/settings/tamsira_delivery_setting_page.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/settings_widgets.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/errors/error_text.h"
#include "core/components/screen/status_bar.h"
#include "core/components/shell_icons/shell_icons.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/auth/auth_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The same key decides both whether the save button is usable and whether save() goes ahead, since
// both ask the gate built from it.
const QString kManage = QStringLiteral("manage_company_settings");

// Styles a widget with an ink colour and, if given, a rounded fill. The roles are functions, not
// colours, so each run of apply asks for the current value. The lambda copies its captures because
// followThemeMode receives it for use after this call has returned.
void colours(QWidget* widget, ColourRole ink, ColourRole fill = {}) {
    auto apply = [widget, ink, fill] {
        QString sheet = QStringLiteral("color: %1;").arg(ink().name());
        // A default-constructed role is empty and tests false, so a caller that passes no fill
        // gets the text colour alone.
        if (fill)
            sheet += QStringLiteral(" background: %1; border-radius: 8px;").arg(fill().name());
        widget->setStyleSheet(sheet);
    };
    apply();
    followThemeMode(widget, apply);
}

}  // namespace

// Sets up the gate, the holder and its listener, then the widgets, and loads last. The router
// argument is left unnamed because the page does not navigate.
TamsiraDeliverySettingPage::TamsiraDeliverySettingPage(ScreenServices& services, RouterLocation&,
                                                       QWidget* parent)
    : QWidget(parent),
      _services(services),
      _gate(new SettingsWriteGate(services.permissions, services.bus, kManage, this)) {
    setObjectName(QStringLiteral("tamsiraDeliverySettingPage"));
    AuthService* auth = &services.auth;
    CurrentContextService* context = &services.context;
    // The company id is read each time the fetch runs, not once here, so a later run uses the
    // company selected at that moment. value() throws on an empty optional, which is why load()
    // checks for a selected company before it starts the holder.
    _holder = new RecordHolder<TamsiraDeliverySettings>(
        [auth, context] {
            return auth->fetchTamsiraDelivery(context->selectedCompanyId().value());
        },
        QStringLiteral("Reading the marketplace delivery fees"), this);
    // Each answer that ends well fills the form; a failure leaves it as it was.
    connect(_holder, &LoadingHolder::changed, this, [this] {
        // The signal also arrives for states that are not a finished answer, so all three
        // conditions are needed: filling while loading or after an error would overwrite what the
        // user has typed, and value() is dereferenced only once hasValue() is true.
        const LoadState& state = _holder->loadState();
        if (!state.loading && state.error.isEmpty() && _holder->hasValue()) fill(*_holder->value());
        // Runs even when nothing was filled, because the end of a load, good or bad, can change
        // loading() and with it whether the form is locked.
        showState();
    });
    // The order matters: build() binds the status bar to the holder and puts the save button under
    // the gate, retranslate() writes into the widgets build() made, and load() calls showState(),
    // which touches nearly all of them.
    build();
    retranslate();
    load();
}

// Creates both views of the stack and wires the signals. Texts are left empty here, apart from the
// field labels given as keys, and are set by retranslate().
void TamsiraDeliverySettingPage::build() {
    _stack = new QStackedLayout(this);
    _signIn = new PlainLabel;
    _signIn->setObjectName(QStringLiteral("tamsiraSignInFirst"));
    _signIn->setAlignment(Qt::AlignCenter);
    _signIn->setWordWrap(true);
    _signIn->setContentsMargins(24, 0, 24, 0);
    _stack->addWidget(_signIn);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    body->setMaximumWidth(640);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(8);
    // The scroll area stretches its widget to the full viewport, so the body with its 640 pixel
    // limit sits inside this wrapper, which takes the extra width and keeps the body at the top
    // leading edge.
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(body, 1, Qt::AlignTop | Qt::AlignLeading);
    scroll->setWidget(holder);
    _form = scroll;
    _stack->addWidget(_form);

    _title = settingsTitle(20);
    column->addWidget(_title);
    _intro = settingsMuted(13);
    column->addWidget(_intro);
    // "tamsiraLoad_status", "tamsiraLoad_error", "tamsiraLoad_retry", "tamsiraLoad_busy".
    column->addWidget(StatusBar::boundTo(
        *_holder, QStringLiteral("tamsiraLoad"), body, {.failureText = [](const QString&) {
            return translate(QStringLiteral("tmdelivery.load_failed"));
        }}));

    _banner = new QFrame;
    _banner->setObjectName(QStringLiteral("tamsira-store-disabled"));
    auto* bannerRow = new QHBoxLayout(_banner);
    bannerRow->setContentsMargins(12, 10, 12, 10);
    auto* storefront =
        new ShellIconView(ShellIcon::bag, 22, [] { return AppColors::dangerText(); });
    bannerRow->addWidget(storefront, 0, Qt::AlignTop);
    _bannerText = new PlainLabel;
    _bannerText->setObjectName(QStringLiteral("tamsiraStoreDisabledText"));
    _bannerText->setWordWrap(true);
    bannerRow->addWidget(_bannerText, 1);
    colours(
        _banner, [] { return AppColors::dangerText(); }, [] { return AppColors::bannerError(); });
    _banner->hide();
    column->addWidget(_banner);

    // The group makes the two fee choices exclusive: ticking one unticks the other.
    auto* choice = new QButtonGroup(this);
    _charged = new QRadioButton;
    _charged->setObjectName(QStringLiteral("tamsiraCharged"));
    _charged->setChecked(true);
    choice->addButton(_charged);
    column->addWidget(_charged, 0, Qt::AlignLeading);
    _chargedBlock = new QWidget;
    auto* indented = new QVBoxLayout(_chargedBlock);
    indented->setContentsMargins(28, 0, 0, 0);
    _fee = new SettingsField(
        QStringLiteral("tamsiraFee"),
        {.label = QStringLiteral("tmdelivery.fee_per_order"), .suffix = display::currency()});
    _fee->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    indented->addWidget(_fee);
    _freeAbove = new QCheckBox;
    _freeAbove->setObjectName(QStringLiteral("tamsiraFreeAbove"));
    indented->addWidget(_freeAbove, 0, Qt::AlignLeading);
    _freeFrom = new SettingsField(
        QStringLiteral("tamsiraFreeFrom"),
        {.label = QStringLiteral("tmdelivery.free_from"), .suffix = display::currency()});
    _freeFrom->edit()->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    // Matches the unticked box above it; from then on showState() keeps the two in step.
    _freeFrom->hide();
    indented->addWidget(_freeFrom);
    column->addWidget(_chargedBlock);
    _included = new QRadioButton;
    _included->setObjectName(QStringLiteral("tamsiraIncluded"));
    choice->addButton(_included);
    column->addWidget(_included, 0, Qt::AlignLeading);
    _includedHint = settingsMuted(12);
    _includedHint->setContentsMargins(28, 0, 0, 0);
    column->addWidget(_includedHint);

    auto* previewBox = new QFrame;
    previewBox->setObjectName(QStringLiteral("tamsiraPreviewBox"));
    auto* previewRow = new QHBoxLayout(previewBox);
    previewRow->setContentsMargins(12, 10, 12, 10);
    previewRow->addWidget(
        new ShellIconView(ShellIcon::truck, 22, [] { return AppColors::infoText(); }), 0);
    _preview = new PlainLabel;
    _preview->setObjectName(QStringLiteral("tamsiraPreview"));
    _preview->setWordWrap(true);
    previewRow->addWidget(_preview, 1);
    colours(
        previewBox, [] { return AppColors::infoText(); }, [] { return AppColors::bannerInfo(); });
    column->addWidget(previewBox);
    _appliesNote = settingsMuted(12);
    column->addWidget(_appliesNote);

    _paymentTitle = settingsTitle(16);
    column->addWidget(_paymentTitle);
    _paymentIntro = settingsMuted(13);
    column->addWidget(_paymentIntro);
    _card = new QCheckBox;
    _card->setObjectName(QStringLiteral("tamsira-accepts-card"));
    _card->setChecked(true);
    _card->setIcon(shellIcon(ShellIcon::card, AppColors::textSecondary(), 18));
    column->addWidget(_card, 0, Qt::AlignLeading);
    _cardHint = settingsMuted(12);
    _cardHint->setContentsMargins(28, 0, 0, 0);
    column->addWidget(_cardHint);
    _cash = new QCheckBox;
    _cash->setObjectName(QStringLiteral("tamsira-accepts-cash"));
    _cash->setChecked(true);
    _cash->setIcon(shellIcon(ShellIcon::payments, AppColors::textSecondary(), 18));
    column->addWidget(_cash, 0, Qt::AlignLeading);
    _cashHint = settingsMuted(12);
    _cashHint->setContentsMargins(28, 0, 0, 0);
    column->addWidget(_cashHint);
    _paymentNote = settingsMuted(12);
    column->addWidget(_paymentNote);
    _save = new QPushButton;
    _save->setObjectName(QStringLiteral("tamsiraSave"));
    _gate->guard(_save);
    column->addWidget(_save, 0, Qt::AlignLeading);
    column->addStretch(1);

    // Signals are connected last, so the setChecked() calls above cannot reach showState() or
    // paymentToggled() while some widgets are still missing.
    auto refresh = [this] { showState(); };
    // Watching one radio button is enough: choosing the other unticks this one, which emits
    // toggled as well.
    connect(_charged, &QRadioButton::toggled, this, refresh);
    connect(_freeAbove, &QCheckBox::toggled, this, refresh);
    connect(_fee->edit(), &QLineEdit::textChanged, this, refresh);
    connect(_freeFrom->edit(), &QLineEdit::textChanged, this, refresh);
    connect(_card, &QCheckBox::toggled, this, [this] { paymentToggled(); });
    connect(_cash, &QCheckBox::toggled, this, [this] { paymentToggled(); });
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    paymentToggled();
}

// True only while a signed-in page has neither a value nor an error. A reload with a value already
// held does not count, so the form stays usable, and a failed first load ends the state too.
bool TamsiraDeliverySettingPage::loading() const {
    return !_signedOut && !_holder->hasValue() && _holder->loadState().error.isEmpty();
}

void TamsiraDeliverySettingPage::load() {
    // Worked out before showState(), which uses it to pick the view, and before the holder starts,
    // whose fetch needs a selected company.
    _signedOut = !_services.auth.currentUserId() || !_services.context.selectedCompanyId();
    showState();
    if (!_signedOut) _holder->load();
}

// Copies an answer into the widgets. The setters for the fee part emit the same signals as user
// edits, so the preview follows along; the payment boxes are silenced and handled at the end.
void TamsiraDeliverySettingPage::fill(const TamsiraDeliverySettings& got) {
    _storeDisabled = got.storeDisabled();
    _disabledReason = got.storeDisabledReason();
    // A zero fee is how "delivery included" is stored. An answer of 0 ticks the included choice
    // and empties the fee field, while 400 ticks the charged choice and shows that amount.
    const bool charged = !got.deliveryFee().isZero();
    (charged ? _charged : _included)->setChecked(true);
    _fee->setText(charged ? got.deliveryFee().toString() : QString());
    _freeAbove->setChecked(got.freeDeliveryFrom().has_value());
    _freeFrom->setText(got.freeDeliveryFrom() ? got.freeDeliveryFrom()->toString() : QString());
    // Both first, then the rule that the last method stays ticked.
    const QSignalBlocker quietCard(_card);
    // Both blockers last until the function returns, so the toggled signals of the two boxes do
    // not run paymentToggled(); the explicit call below brings the locks up to date once both
    // values are in place.
    const QSignalBlocker quietCash(_cash);
    _card->setChecked(got.acceptsCard());
    _cash->setChecked(got.acceptsCashOnDelivery());
    paymentToggled();
}

// Describes the current form in one sentence, going from the included choice to fee with
// threshold, fee alone, and finally a prompt to enter a fee when the amount is missing or not
// above zero.
QString TamsiraDeliverySettingPage::preview() const {
    if (!_charged->isChecked()) return translate(QStringLiteral("tmdelivery.preview_included"));
    const std::optional<Decimal> fee = typedAmount(_fee->text());
    if (fee && *fee > Decimal()) {
        const std::optional<Decimal> from = typedAmount(_freeFrom->text());
        // With the box ticked but no readable threshold yet, the text falls back to the plain fee,
        // so the preview stays meaningful while the user is still typing.
        if (_freeAbove->isChecked() && from)
            return translate(QStringLiteral("tmdelivery.preview_free_from"),
                             {{QStringLiteral("fee"), display::money(*fee)},
                              {QStringLiteral("from"), display::money(*from)}});
        return translate(QStringLiteral("tmdelivery.preview_fee"),
                         {{QStringLiteral("fee"), display::money(*fee)}});
    }
    return translate(QStringLiteral("tmdelivery.preview_enter_fee"));
}

// Locks a box exactly when it is ticked and the other is not. With card on and cash off, card is
// disabled and cash stays free; ticking cash then frees both. If neither is ticked, both stay
// enabled so that one can be chosen.
void TamsiraDeliverySettingPage::paymentToggled() {
    // The last accepted method cannot be unticked: it is locked while it is the only one.
    _card->setEnabled(!(_card->isChecked() && !_cash->isChecked()));
    _cash->setEnabled(!(_cash->isChecked() && !_card->isChecked()));
}

// Derives everything that depends on state from the flags and the widgets, so it can be called
// after any change and as often as needed.
void TamsiraDeliverySettingPage::showState() {
    _stack->setCurrentWidget(_signedOut ? static_cast<QWidget*>(_signIn) : _form);
    // Nothing is typed before the first answer.
    _form->setEnabled(!loading());
    _banner->setVisible(_storeDisabled);
    _bannerText->setText(
        translate(QStringLiteral("tmdelivery.store_disabled"),
                  {{QStringLiteral("reason"), _disabledReason.value_or(QString())}}));
    // Hiding keeps the typed text, so switching to included and back brings the fee and threshold
    // back. save() leaves such hidden values out.
    _chargedBlock->setVisible(_charged->isChecked());
    _freeFrom->setVisible(_freeAbove->isChecked());
    _preview->setText(preview());
}

// Checks the form in order and stops at the first problem with a warning, before the saving flag
// is set or anything is sent.
void TamsiraDeliverySettingPage::save() {
    const std::optional<qint64> company = _services.context.selectedCompanyId();
    if (!company || _saving || !_gate->allows()) return;
    const bool charged = _charged->isChecked();
    // The threshold counts only together with a charged fee; a box left ticked under the included
    // choice is ignored.
    const bool freeAbove = charged && _freeAbove->isChecked();
    // Included yields a present zero, not an empty optional, so it passes the check below, whereas
    // an empty optional means the typed fee could not be read.
    const std::optional<Decimal> fee = charged ? typedAmount(_fee->text()) : Decimal();
    const std::optional<Decimal> from =
        freeAbove ? typedAmount(_freeFrom->text()) : std::optional<Decimal>();
    // Zero is refused only for the charged choice, since a stored zero would come back as
    // included. So charged with 0 or -5 is rejected, and included with its own 0 goes through.
    if (!fee || *fee < Decimal() || (charged && fee->isZero())) {
        UIHelper::showWarningSnackBar(translate(QStringLiteral("tmdelivery.invalid_fee")));
        return;
    }
    if (freeAbove && (!from || *from < Decimal())) {
        UIHelper::showWarningSnackBar(translate(QStringLiteral("tmdelivery.invalid_free_from")));
        return;
    }
    // The locks stop a user from unticking the last method, but an answer that accepts neither
    // leaves both boxes empty, so this case can still get here.
    if (!_card->isChecked() && !_cash->isChecked()) {
        UIHelper::showWarningSnackBar(translate(QStringLiteral("tmdelivery.payment_required")));
        return;
    }
    // Set before the request starts, so a second call returns at the top until the outcome has
    // arrived.
    _saving = true;
    _save->setEnabled(false);
    const TamsiraDeliverySettings settings({.deliveryFee = *fee,
                                            .freeDeliveryFrom = from,
                                            .acceptsCard = _card->isChecked(),
                                            .acceptsCashOnDelivery = _cash->isChecked(),
                                            .storeDisabled = false});
    AuthService* auth = &_services.auth;
    // The request carries its own copies of the id and the settings, so editing the form or
    // selecting another company while it runs does not change what is sent or for whom.
    const qint64 id = *company;
    startDetached(
        this, [auth, id, settings] { return auth->updateTamsiraDelivery(id, settings); },
        QStringLiteral("Saving the marketplace delivery fees"),
        [this](Outcome<TamsiraDeliverySettings> done) {
            // Cleared for success and failure alike, so a failed save can be tried again. The
            // button goes back through the gate instead of being enabled directly, because the
            // permission has a say in it.
            _saving = false;
            _gate->apply();
            if (done.ok())
                UIHelper::showSuccessSnackBar(translate(QStringLiteral("tmdelivery.saved")));
            else
                UIHelper::showErrorSnackBar(translate(QStringLiteral("tmdelivery.save_failed"),
                                                      {{"error", errorText(done.failure())}}));
        });
}

void TamsiraDeliverySettingPage::retranslate() {
    _signIn->setText(translate(QStringLiteral("tmdelivery.sign_in_first")));
    _title->setText(translate(QStringLiteral("tmdelivery.title")));
    _intro->setText(translate(QStringLiteral("tmdelivery.intro")));
    _charged->setText(translate(QStringLiteral("tmdelivery.charged")));
    _freeAbove->setText(translate(QStringLiteral("tmdelivery.free_above")));
    _included->setText(translate(QStringLiteral("tmdelivery.included")));
    _includedHint->setText(translate(QStringLiteral("tmdelivery.included_hint")));
    _appliesNote->setText(translate(QStringLiteral("tmdelivery.applies_note")));
    _paymentTitle->setText(translate(QStringLiteral("tmdelivery.payment_title")));
    _paymentIntro->setText(translate(QStringLiteral("tmdelivery.payment_intro")));
    _card->setText(translate(QStringLiteral("tmdelivery.payment_card")));
    _cardHint->setText(translate(QStringLiteral("tmdelivery.payment_card_hint")));
    _cash->setText(translate(QStringLiteral("tmdelivery.payment_cash")));
    _cashHint->setText(translate(QStringLiteral("tmdelivery.payment_cash_hint")));
    _paymentNote->setText(translate(QStringLiteral("tmdelivery.payment_note")));
    _save->setText(translate(QStringLiteral("common.save")));
    // Runs after the texts are set, since each accessible name is copied from the button's own
    // text.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{
             _charged, _included, _freeAbove, _card, _cash, _save})
        b->setAccessibleName(b->text());
    // The banner and the preview mix translated text with current values, so they are rebuilt here
    // instead of being set above.
    showState();
}

// A language change replaces only texts, with no reload, so unsaved input survives it. The base
// class still receives the event.
void TamsiraDeliverySettingPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
