/*
 * Draws the settings form where a company enters its access to two delivery carriers, tries it
 * against the carrier's service and stores it. CarrierSection builds the shared frame and decides
 * when its buttons work; the derived sections add their own fields, say whether these are complete
 * and carry out the save and the test. A section opens on a spinner, reads its stored record
 * through a holder, then shows the form. Saves and tests run detached on copies of the typed
 * values, and their outcome returns to the section, which clears its busy flag and sets the
 * buttons again.
 */
#include "apps/core/settings/delivery_platform_setting_page.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/screen/record_holder.h"
#include "core/components/screen/status_bar.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/carriers/delivery_platform_api.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/carriers/shipment_status.h"
#include "core/services/carriers/yalidine_api.h"
#include "core/services/config/config.h"
#include "core/services/localization/localization.h"
#include "core/services/permissions/permission_service.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The right that maySave() asks for. It guards saving only: without it a section still shows its
// fields and can still run a test.
const QString kManageSettings = QStringLiteral("manage_company_settings");

}  // namespace

// A labelled line edit for a secret, with a button that shows or masks the text. The hint label is
// made only when a hint key is given, so the other methods must test _hint before using it.
SecretField::SecretField(const QString& name, QString labelKey, QString hintKey, QWidget* parent)
    : QWidget(parent), _labelKey(std::move(labelKey)), _hintKey(std::move(hintKey)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    _label = new PlainLabel(this);
    column->addWidget(_label);
    auto* row = new QHBoxLayout;
    _edit = new QLineEdit(this);
    _edit->setObjectName(name);
    // No completion or history for a secret.
    _edit->setInputMethodHints(Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    row->addWidget(_edit, 1);
    _eye = new QToolButton(this);
    _eye->setObjectName(name + QStringLiteral("_eye"));
    _eye->setCheckable(true);
    row->addWidget(_eye);
    column->addLayout(row);
    if (!_hintKey.isEmpty()) {
        _hint = new PlainLabel(this);
        _hint->setWordWrap(true);
        column->addWidget(_hint);
    }
    connect(_edit, &QLineEdit::textChanged, this, &SecretField::edited);
    connect(_eye, &QToolButton::toggled, this, [this](bool shown) { setObscured(!shown); });
    // Comes before retranslate(), which reads the current mode back from the edit and applies it
    // again; the field therefore starts masked.
    setObscured(true);
    retranslate();
}

bool SecretField::obscured() const {
    // The echo mode of the edit is the only record of the masked state. The eye button is set from
    // it and keeps no second flag.
    return _edit->echoMode() == QLineEdit::Password;
}

// Reached from the eye button and from code, such as the sections masking their secret again after
// a save. It sets the echo mode, the button and its texts together so that they agree.
void SecretField::setObscured(bool obscured) {
    _edit->setEchoMode(obscured ? QLineEdit::Password : QLineEdit::Normal);
    // setChecked() would emit toggled, which is connected to this same method, and run it a second
    // time whenever the call comes from code rather than from a click.
    const QSignalBlocker quiet(_eye);
    _eye->setChecked(!obscured);
    // An open eye while masked, a crossed one while shown.
    _eye->setText(obscured ? QStringLiteral("◉") : QStringLiteral("⊘"));
    _eye->setAccessibleName(translate(obscured ? QStringLiteral("settings.secret.show")
                                               : QStringLiteral("settings.secret.hide")));
    _eye->setToolTip(_eye->accessibleName());
}

void SecretField::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void SecretField::retranslate() {
    _label->setText(translate(_labelKey));
    _edit->setAccessibleName(_label->text());
    if (_hint) {
        _hint->setText(translate(_hintKey));
        setTone(_hint, Tone::muted);
    }
    // Puts the current mode back unchanged, just to have the eye's accessible name and tooltip
    // written in the new language.
    setObscured(obscured());
}

// Builds the frame around an empty _fields layout that the derived constructor fills afterwards.
// refresh() is not called here: it needs credentialsComplete(), which the derived class supplies
// and which reads fields that do not exist yet.
CarrierSection::CarrierSection(ScreenServices& services, const QString& name, QString titleKey,
                               QString introKey, QString switchKey, QString carrier,
                               QWidget* parent)
    : QWidget(parent),
      _services(services),
      _titleKey(std::move(titleKey)),
      _introKey(std::move(introKey)),
      _switchKey(std::move(switchKey)),
      _carrier(std::move(carrier)) {
    setObjectName(name);
    _stack = new QStackedLayout(this);
    auto* spinner = new BusyIndicator(28);
    spinner->setObjectName(name + QStringLiteral("_loading"));
    // The spinner goes in first and so gets index 0, the page shown at the start; the body gets
    // index 1. loading() and followLoad() rely on these two positions.
    _stack->addWidget(spinner);

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    _column = column;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    _title = new PlainLabel(body);
    AppFonts::apply(_title, 20, QFont::Bold);
    column->addWidget(_title);
    _intro = new PlainLabel(body);
    _intro->setWordWrap(true);
    column->addWidget(_intro);
    _enabled = new QCheckBox(body);
    _enabled->setObjectName(name + QStringLiteral("_enabled"));
    // On until a stored record says otherwise, so a first access is saved as enabled unless the
    // user clears the box.
    _enabled->setChecked(true);
    column->addWidget(_enabled);

    auto* rule = new QWidget(body);
    rule->setObjectName(name + QStringLiteral("_perishable"));
    auto* ruleRow = new QHBoxLayout(rule);
    ruleRow->setContentsMargins(0, 0, 0, 0);
    auto* snowflake = new PlainLabel(QStringLiteral("❄"), rule);
    // The carrier name given by the derived class is the key of this lookup, here and for the chip
    // in retranslate(). The row only informs: it has no input, and nothing of it is saved.
    const bool accepted = CarrierRules::acceptsPerishable(_carrier);
    setTone(snowflake, accepted ? Tone::success : Tone::muted);
    ruleRow->addWidget(snowflake);
    auto* ruleTexts = new QVBoxLayout;
    _ruleTitle = new PlainLabel(rule);
    _ruleSubtitle = new PlainLabel(rule);
    _ruleSubtitle->setWordWrap(true);
    ruleTexts->addWidget(_ruleTitle);
    ruleTexts->addWidget(_ruleSubtitle);
    ruleRow->addLayout(ruleTexts, 1);
    _ruleChip = new PlainLabel(rule);
    _ruleChip->setObjectName(name + QStringLiteral("_perishable_chip"));
    ruleRow->addWidget(_ruleChip);
    column->addWidget(rule);

    _fields = new QVBoxLayout;
    _fields->setSpacing(12);
    column->addLayout(_fields);

    auto* buttons = new QHBoxLayout;
    _test = new QPushButton(body);
    _test->setObjectName(name + QStringLiteral("_test"));
    _save = new QPushButton(body);
    _save->setObjectName(name + QStringLiteral("_save"));
    _save->setDefault(true);
    buttons->addWidget(_test);
    buttons->addStretch(1);
    buttons->addWidget(_save);
    column->addLayout(buttons);

    _resultLine = new QWidget(body);
    _resultLine->setObjectName(name + QStringLiteral("_result"));
    auto* resultRow = new QHBoxLayout(_resultLine);
    resultRow->setContentsMargins(0, 0, 0, 0);
    _resultIcon = new PlainLabel(_resultLine);
    _resultText = new PlainLabel(_resultLine);
    _resultText->setObjectName(name + QStringLiteral("_result_text"));
    _resultText->setWordWrap(true);
    resultRow->addWidget(_resultIcon);
    resultRow->addWidget(_resultText, 1);
    _resultLine->hide();
    column->addWidget(_resultLine);
    column->addStretch(1);
    _stack->addWidget(body);

    // The conditions of refresh() are checked again at the click, since the enabled state dates
    // from the last refresh. For saving, this also asks for the right anew, in case it changed in
    // between.
    connect(_test, &QPushButton::clicked, this, [this] {
        if (credentialsComplete() && !_testing) test();
    });
    connect(_save, &QPushButton::clicked, this, [this] {
        if (credentialsComplete() && !_saving && maySave()) save();
    });
    // The buttons are set by the sections once their fields exist.
    retranslate();
}

// The order counts for the last call: refresh() writes the tooltip of the save button, which is
// translated text too. A result line already on screen keeps the wording it was given.
void CarrierSection::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
        retranslateFields();
        refresh();
    }
    QWidget::changeEvent(event);
}

void CarrierSection::retranslate() {
    _title->setText(translate(_titleKey));
    _intro->setText(translate(_introKey));
    setTone(_intro, Tone::muted);
    _enabled->setText(translate(_switchKey));
    _ruleTitle->setText(translate(QStringLiteral("carrier.perishable")));
    _ruleSubtitle->setText(translate(QStringLiteral("carrier.perishable_fixed")));
    setTone(_ruleSubtitle, Tone::muted);
    _ruleChip->setText(translate(CarrierRules::acceptsPerishable(_carrier)
                                     ? QStringLiteral("carrier.perishable_yes")
                                     : QStringLiteral("carrier.perishable_no")));
    // While a test runs the button shows only dots, so its accessible name is set apart and keeps
    // the real wording for screen readers.
    _test->setText(_testing ? QStringLiteral("…") : translate(QStringLiteral("deliveryp.test")));
    _test->setAccessibleName(translate(QStringLiteral("deliveryp.test")));
    _save->setText(translate(QStringLiteral("common.save")));
    _save->setAccessibleName(_save->text());
}

bool CarrierSection::maySave() const {
    return _services.permissions.hasPermission(kManageSettings);
}

bool CarrierSection::loading() const {
    return _stack->currentIndex() == 0;
}

// To be called once by the derived constructor, before it connects its own handler and starts the
// load. Qt runs slots in the order of connection, so the form is revealed first and filled by the
// derived handler next, within the same signal.
void CarrierSection::followLoad(LoadingHolder& holder) {
    // "<section>_load_status", "_load_error", "_load_retry", "_load_busy".
    _column->insertWidget(2, StatusBar::boundTo(holder, objectName() + QStringLiteral("_load"),
                                                _column->parentWidget()));
    connect(&holder, &LoadingHolder::changed, this, [this, &holder] {
        // The signal also comes when a load begins. Leaving here keeps the spinner on the first
        // read, and keeps the form in view on a retry, as nothing sets the stack back to 0. A
        // failed read passes on and reveals the form, so the access can still be typed.
        if (holder.loadState().loading) return;
        _stack->setCurrentIndex(1);
        refresh();
    });
}

void CarrierSection::setSaving(bool saving) {
    _saving = saving;
    refresh();
}

// The label of the test button depends on _testing, hence the retranslate() that setSaving() does
// without.
void CarrierSection::setTesting(bool testing) {
    _testing = testing;
    retranslate();
    refresh();
}

// No text hides the line, which is how a new test removes the result of the one before; passed
// then has no visible effect. Otherwise passed picks the icon and its tone.
void CarrierSection::setResult(std::optional<QString> text, bool passed) {
    _result = std::move(text);
    _passed = passed;
    _resultLine->setVisible(_result.has_value());
    _resultText->setText(_result.value_or(QString()));
    _resultIcon->setText(passed ? QStringLiteral("✓") : QStringLiteral("⚠"));
    setTone(_resultIcon, passed ? Tone::success : Tone::danger);
}

// Must run after any change to the fields, the busy flags or the right, as the buttons do not
// follow these by themselves. A test and a save block only their own button, so one may start
// while the other runs.
void CarrierSection::refresh() {
    const bool complete = credentialsComplete();
    _test->setEnabled(complete && !_testing);
    _save->setEnabled(complete && !_saving && maySave());
    _save->setToolTip(maySave() ? QString() : translate(QStringLiteral("settings.no_permission")));
}

// The section whose only credential is a key. The order is fixed: field, first refresh(),
// followLoad(), the filling handler, and load() last so that both handlers are connected before
// any signal of the read.
DeliveryAccessSection::DeliveryAccessSection(ScreenServices& services, QWidget* parent)
    : CarrierSection(services, QStringLiteral("velkar_section"), QStringLiteral("deliveryp.title"),
                     QStringLiteral("deliveryp.intro"), QStringLiteral("deliveryp.enabled"),
                     QStringLiteral("Velkar"), parent) {
    _key = new SecretField(QStringLiteral("velkar_key"), QStringLiteral("deliveryp.api_key"),
                           QStringLiteral("deliveryp.api_key_help"), this);
    fieldsLayout()->addWidget(_key);
    connect(_key, &SecretField::edited, this, &DeliveryAccessSection::refresh);
    refresh();
    // The tasks reach the services through this pointer and do not use the section's widgets. The
    // services must therefore still exist when a task runs.
    ScreenServices* held = &services;
    auto* holder = new RecordHolder<std::optional<DeliveryIntegration>>(
        [held]() -> QCoro::Task<std::optional<DeliveryIntegration>> {
            co_return co_await DeliveryIntegrationStore(held->database, held->seams.clock).get();
        },
        QStringLiteral("Reading the platform access"), this);
    followLoad(*holder);
    // What was stored fills the fields once read.
    connect(holder, &LoadingHolder::changed, this, [this, holder] {
        const LoadState& state = holder->loadState();
        // Three cases leave the field as it is: still loading, failed, or no value held. A value
        // can itself be an empty optional, meaning that the read went well but nothing is stored;
        // the test below handles that one.
        if (state.loading || !state.error.isEmpty() || !holder->hasValue()) return;
        if (const std::optional<DeliveryIntegration>& read = *holder->value()) {
            _key->edit()->setText(read->apiKey);
            enabledSwitch()->setChecked(read->enabled);
        }
        refresh();
    });
    holder->load();
}

bool DeliveryAccessSection::credentialsComplete() const {
    // Trimmed as in save() and test(), so a key made only of spaces counts as missing and never
    // reaches either of them.
    return !_key->edit()->text().trimmed().isEmpty();
}

void DeliveryAccessSection::save() {
    setSaving(true);
    // The record is filled before the task starts and copied into it, so typing during the save
    // does not alter what is written.
    DeliveryIntegration access;
    access.apiKey = _key->edit()->text().trimmed();
    access.enabled = enabledSwitch()->isChecked();
    ScreenServices* held = &_services;
    startDetached(
        this,
        [held, access]() -> QCoro::Task<void> {
            co_await DeliveryIntegrationStore(held->database, held->seams.clock).save(access);
        },
        QStringLiteral("Saving the platform access"),
        [this](Outcome<void>&& saved) {
            // Runs for success and failure alike, otherwise the button would stay disabled after a
            // failed save. Only a success goes on to mask the key and show the message.
            setSaving(false);
            if (!saved.ok()) return;
            _key->setObscured(true);
            UIHelper::showSuccessSnackBar(translate(QStringLiteral("deliveryp.saved")));
        });
}

// Tries the key as typed, saved or not, and stores nothing. The account returned by the service
// serves only to name its owner in the result line.
void DeliveryAccessSection::test() {
    setTesting(true);
    setResult(std::nullopt, false);
    const QString key = _key->edit()->text().trimmed();
    ScreenServices* held = &_services;
    startDetached(
        this,
        [held, key]() -> QCoro::Task<QJsonObject> {
            DeliveryPlatformApi api(Config::velkarApi(), key, held->http);
            co_return co_await api.me();
        },
        QStringLiteral("Testing the platform access"),
        [this](Outcome<QJsonObject>&& account) {
            if (account.ok()) {
                const QJsonObject& me = account.value();
                QString name = me.value(QStringLiteral("full_name")).toString();
                // A missing or non-text "full_name" reads as an empty string, and the e-mail then
                // stands in for it.
                if (name.isEmpty()) name = me.value(QStringLiteral("email")).toString();
                setResult(translate(QStringLiteral("deliveryp.test_ok"),
                                    {{QStringLiteral("account"), name}}),
                          true);
            } else {
                setResult(translate(QStringLiteral("deliveryp.test_failed"),
                                    {{QStringLiteral("error"), failureMessage(account.failure())}}),
                          false);
            }
            setTesting(false);
        });
}

// The section with two credentials and a departure wilaya. All the widgets must exist before
// retranslateFields() and rebuildWilayas(), which use them without testing for null.
YalidineAccessSection::YalidineAccessSection(ScreenServices& services, QWidget* parent)
    : CarrierSection(services, QStringLiteral("yalidine_section"), QStringLiteral("yal.title"),
                     QStringLiteral("yal.intro"), QStringLiteral("yal.enabled"),
                     QStringLiteral("Yalidine"), parent) {
    _idLabel = new PlainLabel(this);
    fieldsLayout()->addWidget(_idLabel);
    _id = new QLineEdit(this);
    _id->setObjectName(QStringLiteral("yalidine_id"));
    // Only a hint to the input method, such as an on-screen keyboard. No validator is set, so
    // other characters can still be pasted.
    _id->setInputMethodHints(Qt::ImhDigitsOnly);
    fieldsLayout()->addWidget(_id);
    _token = new SecretField(QStringLiteral("yalidine_token"), QStringLiteral("yal.api_token"), {},
                             this);
    fieldsLayout()->addWidget(_token);
    _wilayaLabel = new PlainLabel(this);
    fieldsLayout()->addWidget(_wilayaLabel);
    _wilaya = new QComboBox(this);
    _wilaya->setObjectName(QStringLiteral("yalidine_wilaya"));
    fieldsLayout()->addWidget(_wilaya);
    _wilayaHint = new PlainLabel(this);
    _wilayaHint->setWordWrap(true);
    fieldsLayout()->addWidget(_wilayaHint);
    connect(_id, &QLineEdit::textChanged, this, &YalidineAccessSection::refresh);
    connect(_token, &SecretField::edited, this, &YalidineAccessSection::refresh);
    // activated comes only from a choice by the user, so filling or resetting the list in code
    // cannot change _fromWilaya.
    connect(_wilaya, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) _fromWilaya = _wilaya->itemText(index);
    });
    retranslateFields();
    rebuildWilayas();
    refresh();
    ScreenServices* held = &services;
    auto* holder = new RecordHolder<std::optional<YalidineIntegration>>(
        [held]() -> QCoro::Task<std::optional<YalidineIntegration>> {
            co_return co_await YalidineIntegrationStore(held->database, held->seams.clock).get();
        },
        QStringLiteral("Reading the Yalidine access"), this);
    followLoad(*holder);
    // What was stored fills the fields once read; the wilayas are drawn whatever the answer.
    connect(holder, &LoadingHolder::changed, this, [this, holder] {
        const LoadState& state = holder->loadState();
        if (state.loading) return;
        if (state.error.isEmpty() && holder->hasValue())
            if (const std::optional<YalidineIntegration>& read = *holder->value()) {
                _id->setText(read->apiId);
                _token->edit()->setText(read->apiToken);
                _fromWilaya = read->fromWilaya;
                enabledSwitch()->setChecked(read->enabled);
            }
        rebuildWilayas();
        refresh();
    });
    holder->load();
}

void YalidineAccessSection::retranslateFields() {
    _idLabel->setText(translate(QStringLiteral("yal.api_id")));
    _id->setAccessibleName(_idLabel->text());
    _wilayaLabel->setText(translate(QStringLiteral("yal.from_wilaya")));
    _wilaya->setAccessibleName(_wilayaLabel->text());
    // The help text depends on whether the list has entries, which is why rebuildWilayas() calls
    // this method after filling it.
    _wilayaHint->setText(translate(_wilaya->count() > 0 ? QStringLiteral("yal.from_wilaya_help")
                                                        : QStringLiteral("yal.from_wilaya_test")));
    setTone(_wilayaHint, Tone::muted);
}

// Joins the names of the last successful test, without repeats, and the chosen wilaya if they lack
// it. With Alger, Oran, Alger tested and Blida chosen, the result is Alger, Oran, Blida. Before
// any test, a stored wilaya is thus the single entry.
QStringList YalidineAccessSection::wilayaChoices() const {
    QStringList choices;
    for (const QString& name : _tested)
        if (!choices.contains(name)) choices << name;
    if (_fromWilaya && !_fromWilaya->isEmpty() && !choices.contains(*_fromWilaya))
        choices << *_fromWilaya;
    return choices;
}

void YalidineAccessSection::rebuildWilayas() {
    const QStringList choices = wilayaChoices();
    const QSignalBlocker quiet(_wilaya);
    _wilaya->clear();
    _wilaya->addItems(choices);
    const int chosen = _fromWilaya ? choices.indexOf(*_fromWilaya) : -1;
    // Adding items to an empty box selects the first one by itself. Setting the index, even to -1,
    // keeps the box from showing a wilaya nobody chose. In the example of Alger, Oran, Blida with
    // Blida chosen, the index is 2.
    _wilaya->setCurrentIndex(chosen);
    _wilaya->setEnabled(!choices.isEmpty());
    retranslateFields();
}

bool YalidineAccessSection::credentialsComplete() const {
    // The wilaya is not required: an access can be tested and saved without one, and the test is
    // what brings the list to choose from.
    return !_id->text().trimmed().isEmpty() && !_token->edit()->text().trimmed().isEmpty();
}

void YalidineAccessSection::save() {
    setSaving(true);
    YalidineIntegration access;
    access.apiId = _id->text().trimmed();
    access.apiToken = _token->edit()->text().trimmed();
    // Taken from the member and not from the box. It stays empty as long as nothing was stored or
    // chosen.
    access.fromWilaya = _fromWilaya;
    access.enabled = enabledSwitch()->isChecked();
    ScreenServices* held = &_services;
    startDetached(
        this,
        [held, access]() -> QCoro::Task<void> {
            co_await YalidineIntegrationStore(held->database, held->seams.clock).save(access);
        },
        QStringLiteral("Saving the Yalidine access"),
        [this](Outcome<void>&& saved) {
            setSaving(false);
            if (!saved.ok()) return;
            _token->setObscured(true);
            UIHelper::showSuccessSnackBar(translate(QStringLiteral("yal.saved")));
        });
}

void YalidineAccessSection::test() {
    setTesting(true);
    setResult(std::nullopt, false);
    const QString id = _id->text().trimmed();
    const QString token = _token->edit()->text().trimmed();
    ScreenServices* held = &_services;
    startDetached(
        this,
        [held, id, token]() -> QCoro::Task<QList<YalidinePlace>> {
            YalidineApi api = YalidineApi::forPlatform(id, token, held->http);
            co_return co_await api.wilayas();
        },
        QStringLiteral("Testing the Yalidine access"),
        [this](Outcome<QList<YalidinePlace>>&& wilayas) {
            if (wilayas.ok()) {
                // The names replace those of the previous test, while the current choice survives
                // through wilayaChoices(). A failed test does not come here, so the list already
                // offered remains. The count in the message is of the places received, before
                // repeats are dropped.
                _tested.clear();
                for (const YalidinePlace& place : wilayas.value()) _tested << place.name;
                rebuildWilayas();
                setResult(
                    translate(QStringLiteral("yal.test_ok"),
                              {{QStringLiteral("count"), QString::number(wilayas.value().size())}}),
                    true);
            } else {
                setResult(translate(QStringLiteral("deliveryp.test_failed"),
                                    {{QStringLiteral("error"), failureMessage(wilayas.failure())}}),
                          false);
            }
            setTesting(false);
        });
}

// Stacks the two sections in one scrolling column. Each has its own holder, flags and buttons, so
// a slow or failed read of one does not hold back the other.
DeliveryPlatformSettingPage::DeliveryPlatformSettingPage(ScreenServices& services,
                                                         RouterLocation& router, QWidget* parent)
    : QWidget(parent) {
    Q_UNUSED(router);
    setObjectName(QStringLiteral("delivery_platform_setting_page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(24);
    _delivery = new DeliveryAccessSection(services, content);
    _yalidine = new YalidineAccessSection(services, content);
    column->addWidget(_delivery);
    auto* divider = new QFrame(content);
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    column->addWidget(_yalidine);
    column->addStretch(1);
    // Done once the layout is in place, as QScrollArea requires; the scroll area also takes
    // ownership of content, which was created without a parent.
    scroll->setWidget(content);
    outer->addWidget(scroll);
}

}  // namespace kordavel
