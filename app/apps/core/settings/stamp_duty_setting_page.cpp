/*
 * Shows the stamp duty rules in force in an editable form above the stored versions, and saves an
 * edit as a version starting on a chosen day. The holder's first good value fills and reveals the
 * form; later ones redraw the history and leave the typed text alone. Typing runs refresh(), where
 * rules() turns the texts into a rule set or an error key, and the page shows a sample duty or
 * that error. Saving and deleting build a changed copy of the settings, store it in a detached
 * task and give it to the holder only on success.
 */
#include "apps/core/settings/stamp_duty_setting_page.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/settings_widgets.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/errors/error_text.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/screen/status_bar.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"
#include "core/services/management/tax_service/stamp_duty_service.h"

#include <QCheckBox>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kordavel {

namespace {

const QString kManage = QStringLiteral("manage_companysettings()");
const QString kNoValue = QStringLiteral("\u2014");

// A fixed form, whatever the language, since the text also goes into the object names of the
// history lines and their delete buttons.
QString dayText(const QDate& day) {
    return day.toString(QStringLiteral("yyyy-MM-dd"));
}

QFrame* cardFrame() {
    return settingsCard();
}

// None becomes an empty text, which rules() reads back as none, so an unset amount survives a trip
// through the form.
QString amountText(const std::optional<Decimal>& value) {
    return value ? value->toString() : QString();
}

}  // namespace

// The order matters: build() hands the save button to the gate, and its closing retranslate() asks
// the holder whether a value is there. Both must exist by then.
StampDutySettingPage::StampDutySettingPage(ScreenServices& services, RouterLocation&,
                                           QWidget* parent)
    : QWidget(parent),
      _services(services),
      _gate(new SettingsWriteGate(services.permissions, services.bus, kManage, this)),
      _startDate(services.seams.clock.now().toLocalTime().date()) {
    setObjectName(QStringLiteral("stampDutySettingPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    StampDutyService* service = &services.stampDuty;
    _holder = new RecordHolder<StampDutySettings>([service] { return service->refresh(); },
                                                  QStringLiteral("Reading the stamp duty"), this);
    // "stamp_status", "stamp_busy", and "stamp_error" with "stamp_retry" should a read fail (the
    // service answers the settings in force when it cannot read them).
    outer->addWidget(StatusBar::boundTo(*_holder, QStringLiteral("stamp"), this));
    build();
    _content->hide();
    // A read that ends well puts its version in force in the form.
    connect(_holder, &LoadingHolder::changed, this, [this] {
        // Nothing is drawn while a read is running or when it ended without a value; the status
        // bar reports those states.
        if (_holder->loadState().loading || !_holder->hasValue()) return;
        // The form is filled only while it is still hidden, so a later value cannot wipe out
        // edits. isHidden() is false for a page that merely sits on a hidden parent, so coming
        // back to this tab does not fill it again.
        if (_content->isHidden()) {
            fill(settings().rulesAt(_services.seams.clock.now()));
            _content->show();
        }
        showHistory();
    });
    load();
}

// A failed read is not loading: it has no value but it has an error. Before the first read ends
// there is neither, which counts as loading.
bool StampDutySettingPage::loading() const {
    return !_holder->hasValue() && _holder->loadState().error.isEmpty();
}

// The fallback is static because a reference is returned; a local object would be gone once the
// caller used it.
const StampDutySettings& StampDutySettingPage::settings() const {
    static const StampDutySettings legacy = StampDutySettings::legacy();
    return _holder->hasValue() ? *_holder->value() : legacy;
}

QDate StampDutySettingPage::today() const {
    return _services.seams.clock.now().toLocalTime().date();
}

void StampDutySettingPage::load() {
    _holder->load();
}

// Creates the widgets once, without rules in them; fill() brings the values and retranslate() the
// texts. The scroll area is the part that stays hidden until a value arrives.
void StampDutySettingPage::build() {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(10);
    scroll->setWidget(body);
    _content = scroll;
    layout()->addWidget(scroll);

    _title = settingsTitle(22);
    column->addWidget(_title);
    _intro = settingsMuted(14);
    column->addWidget(_intro);

    QFrame* form = cardFrame();
    form->setObjectName(QStringLiteral("stampForm"));
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(16, 12, 16, 12);
    formColumn->setSpacing(8);
    _switch = new QCheckBox;
    _switch->setObjectName(QStringLiteral("stampEnabled"));
    AppFonts::apply(_switch, 15, QFont::DemiBold);
    // Runs when the user flips the switch. fill() blocks this signal and sets the same state
    // itself.
    connect(_switch, &QCheckBox::toggled, this, [this](bool on) {
        _enabled = on;
        _ratesBlock->setVisible(on);
        refresh();
    });
    formColumn->addWidget(_switch, 0, Qt::AlignLeading);
    _switchHelp = settingsMuted(12);
    formColumn->addWidget(_switchHelp);

    _ratesBlock = new QWidget;
    auto* rates = new QVBoxLayout(_ratesBlock);
    rates->setContentsMargins(0, 4, 0, 0);
    _ratesTitle = settingsTitle(14);
    // settingsTitle() makes the text bold; this second call brings it down to demi-bold at the
    // same size.
    AppFonts::apply(_ratesTitle, 14, QFont::DemiBold);
    rates->addWidget(_ratesTitle);
    _ratesHelp = settingsMuted(12);
    rates->addWidget(_ratesHelp);
    _rowsColumn = new QVBoxLayout;
    _rowsColumn->setContentsMargins(0, 0, 0, 0);
    rates->addLayout(_rowsColumn);
    _addRate = new QPushButton;
    _addRate->setObjectName(QStringLiteral("stampAddRate"));
    _addRate->setProperty("variant", QStringLiteral("text"));
    // The new line starts empty, and an empty rate is an error, so the refresh shows the rate
    // message until one is typed.
    connect(_addRate, &QPushButton::clicked, this, [this] {
        addRow(QString(), QString());
        refresh();
    });
    rates->addWidget(_addRate, 0, Qt::AlignLeading);
    auto* amounts = new QWidget;
    auto* flow = new FlowLayout(amounts, 12, 8);
    flow->setContentsMargins(0, 0, 0, 0);
    // Makes one of the three amounts that may be left empty. They share the helper text that says
    // so, and typing in one of them checks the whole form again.
    auto optional = [this, flow](const QString& name, const QString& label) {
        auto* field = new SettingsField(name, {.label = label,
                                               .suffix = display::currency(),
                                               .helper = QStringLiteral("stamp.optional")});
        field->acceptAmounts();
        field->setFixedWidth(200);
        connect(field->edit(), &QLineEdit::textChanged, this, [this] { refresh(); });
        flow->addWidget(field);
        return field;
    };
    _exempt = optional(QStringLiteral("stampExemptBelow"), QStringLiteral("stamp.exempt_below"));
    _minimum = optional(QStringLiteral("stampMinimum"), QStringLiteral("stamp.minimum"));
    _cap = optional(QStringLiteral("stampCap"), QStringLiteral("stamp.cap"));
    rates->addWidget(amounts);
    auto* exampleRow = new QHBoxLayout;
    _example = new SettingsField(
        QStringLiteral("stampExample"),
        {.label = QStringLiteral("stamp.example"), .suffix = display::currency()});
    _example->acceptAmounts();
    _example->setFixedWidth(200);
    // Set before the signal is connected: a refresh at this point would reach the result label and
    // the error line, which are not made yet.
    _example->setText(QStringLiteral("10000"));
    connect(_example->edit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    exampleRow->addWidget(_example);
    _exampleResult = new PlainLabel;
    _exampleResult->setObjectName(QStringLiteral("stampExampleResult"));
    AppFonts::apply(_exampleResult, 14, QFont::DemiBold);
    exampleRow->addWidget(_exampleResult, 1, Qt::AlignBottom);
    rates->addLayout(exampleRow);
    formColumn->addWidget(_ratesBlock);

    auto* dateRow = new QHBoxLayout;
    _appliesFrom = new PlainLabel;
    dateRow->addWidget(_appliesFrom);
    _date = new QPushButton;
    _date->setObjectName(QStringLiteral("stampDate"));
    _date->setProperty("variant", QStringLiteral("outlined"));
    connect(_date, &QPushButton::clicked, this, [this] { pickDate(); });
    dateRow->addWidget(_date);
    dateRow->addStretch(1);
    formColumn->addLayout(dateRow);
    _appliesHelp = settingsMuted(12);
    formColumn->addWidget(_appliesHelp);
    _errorLine = new PlainLabel;
    _errorLine->setObjectName(QStringLiteral("stampError"));
    _errorLine->setWordWrap(true);
    auto colourError = [this] { setTone(_errorLine, Tone::danger); };
    colourError();
    followThemeMode(_errorLine, colourError);
    _errorLine->hide();
    formColumn->addWidget(_errorLine);
    _save = new QPushButton;
    _save->setObjectName(QStringLiteral("stampSave"));
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    _gate->guard(_save);
    formColumn->addWidget(_save, 0, Qt::AlignTrailing);
    column->addWidget(form);

    _historyTitle = settingsTitle(15);
    AppFonts::apply(_historyTitle, 15, QFont::DemiBold);
    column->addWidget(_historyTitle);
    _history = new QWidget;
    _history->setObjectName(QStringLiteral("stampHistory"));
    _historyColumn = new QVBoxLayout(_history);
    _historyColumn->setContentsMargins(0, 0, 0, 0);
    column->addWidget(_history);
    column->addStretch(1);
    // Comes last because it writes to the widgets made above and ends in refresh(), which reads
    // the fields and the error line.
    retranslate();
}

// Puts a rule set into the form and replaces its rate lines. The start date is left as it is, so
// the values shown can belong to a version that began on another day.
void StampDutySettingPage::fill(const StampDutyRules& rules) {
    _enabled = rules.enabled();
    {
        // Without the blocker a change of the switch would run its handler, and with it refresh(),
        // while the amounts and rates still belong to the old rules.
        const QSignalBlocker quiet(_switch);
        _switch->setChecked(_enabled);
    }
    _ratesBlock->setVisible(_enabled);
    // Setting a text that differs fires textChanged and so refresh(), here still with the old rate
    // lines. What that shows is passing; the refresh at the end settles it.
    _exempt->setText(amountText(rules.exemptBelow()));
    _minimum->setText(amountText(rules.minimum()));
    _cap->setText(amountText(rules.cap()));
    clearRows();
    for (const StampDutyBracket& bracket : rules.brackets())
        addRow(bracket.from().toString(), bracket.rate().toString());
    // Keeps at least one rate line in the form: with no brackets it offers 1 % from 0.
    if (rules.brackets().isEmpty()) addRow(QStringLiteral("0"), QStringLiteral("1"));
    // Needed because addRow() sets its texts before it connects them and so starts no refresh of
    // its own.
    refresh();
}

// Adds one rate line at the end and does not refresh; callers do that once their lines are in
// place. The texts go in before the signals are connected, so filling several lines does not check
// a half-built list.
StampDutySettingPage::BracketRow StampDutySettingPage::addRow(const QString& from,
                                                              const QString& rate) {
    const int index = int(_rows.size());
    auto* line = new QWidget;
    line->setObjectName(QStringLiteral("stampBracket_%1").arg(index));
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    auto* start = new SettingsField(
        QStringLiteral("stampFrom_%1").arg(index),
        {.label = QStringLiteral("stamp.from_amount"), .suffix = display::currency()});
    start->acceptAmounts();
    start->setText(from);
    auto* percent =
        new SettingsField(QStringLiteral("stampRate_%1").arg(index),
                          {.label = QStringLiteral("stamp.rate"), .suffix = QStringLiteral("%")});
    percent->acceptAmounts();
    percent->setText(rate);
    auto* remove = new QToolButton;
    remove->setObjectName(QStringLiteral("stampRemoveRate_%1").arg(index));
    remove->setText(QStringLiteral("\u2715"));
    remove->setAutoRaise(true);
    row->addWidget(start, 1);
    row->addWidget(percent, 1);
    row->addWidget(remove, 0, Qt::AlignBottom);
    connect(start->edit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(percent->edit(), &QLineEdit::textChanged, this, [this] { refresh(); });
    // Captures the line widget and not its index, since indexes shift when an earlier line is
    // removed.
    connect(remove, &QToolButton::clicked, this, [this, line] { removeRow(line); });
    _rowsColumn->addWidget(line);
    const BracketRow made{line, start, percent, remove};
    _rows.append(made);
    remove->setToolTip(translate(QStringLiteral("common.delete")));
    remove->setAccessibleName(remove->toolTip());
    return made;
}

void StampDutySettingPage::removeRow(QWidget* line) {
    // The last line stays, even if its button is pressed.
    if (_rows.size() <= 1) return;
    for (int i = 0; i < _rows.size(); ++i) {
        if (_rows.at(i).line != line) continue;
        _rows.removeAt(i);
        // The click comes from a button inside this line, so the line must outlive the signal. It
        // is hidden now and deleted when the event loop gets to it.
        line->hide();
        line->deleteLater();
        break;
    }
    refresh();
}

// The list is emptied at once although the widgets live a little longer, so rules() no longer
// reads the old lines.
void StampDutySettingPage::clearRows() {
    for (const BracketRow& row : _rows) {
        row.line->hide();
        row.line->deleteLater();
    }
    _rows.clear();
}

// Reads the form into a rule set, or returns none and leaves the key of the first error found in
// _formError. Rates are checked before amounts, so with both wrong only the rate error shows. A
// good result clears the key. It draws nothing: refresh() shows the outcome.
std::optional<StampDutyRules> StampDutySettingPage::rules() {
    auto fail = [this](const char* key) -> std::optional<StampDutyRules> {
        _formError = QString::fromLatin1(key);
        return std::nullopt;
    };
    QList<StampDutyBracket> brackets;
    QList<Decimal> starts;
    for (const BracketRow& row : _rows) {
        // An empty start counts as 0, so a single line with just a rate applies from the first
        // amount.
        const Decimal from = typedAmount(row.from->text()).value_or(Decimal());
        const std::optional<Decimal> rate = typedAmount(row.rate->text());
        // Both ends are allowed: 0 and 100 pass, 100.5 fails. An empty or unreadable rate fails as
        // well.
        if (!rate || *rate < Decimal() || *rate > Decimal::parse(u"100"))
            return fail("stamp.err.rate");
        // Two lines may not start at the same amount. An empty start next to a typed 0 is such a
        // pair.
        if (starts.contains(from)) return fail("stamp.err.duplicate");
        starts.append(from);
        brackets.append(StampDutyBracket(from, *rate));
    }
    std::optional<Decimal> amounts[3];
    SettingsField* fields[] = {_exempt, _minimum, _cap};
    for (int i = 0; i < 3; ++i) {
        const QString text = fields[i]->text().trimmed();
        // Empty means the amount is not set. The test comes before the parsing because
        // typedAmount() gives none for unreadable text too, and that must be an error.
        if (text.isEmpty()) continue;
        amounts[i] = typedAmount(text);
        if (!amounts[i]) return fail("stamp.err.amount");
    }
    // Compared only when both are set. A minimum of 50 with a cap of 20 is refused; 50 with 50
    // passes.
    if (amounts[1] && amounts[2] && *amounts[1] > *amounts[2]) return fail("stamp.err.minimum_cap");
    _formError.reset();
    return StampDutyRules({.from = _startDate,
                           .enabled = _enabled,
                           .exemptBelow = amounts[0],
                           .minimum = amounts[1],
                           .cap = amounts[2],
                           .brackets = brackets});
}

// Brings what depends on the input up to date: the remove buttons, the sample duty, the error line
// and the help under the switch. It changes no input field, so it can run from textChanged without
// setting itself off again.
void StampDutySettingPage::refresh() {
    const std::optional<StampDutyRules> edited = rules();
    for (const BracketRow& row : _rows) row.remove->setEnabled(_rows.size() > 1);
    const std::optional<Decimal> example = typedAmount(_example->text());
    // The sample needs both a valid form and a readable amount; without either, the dash takes the
    // place of the duty.
    const QString duty = edited && example ? display::money(edited->on(*example)) : kNoValue;
    _exampleResult->setText(
        translate(QStringLiteral("stamp.example_result"), {{QStringLiteral("amount"), duty}}));
    _errorLine->setVisible(_formError.has_value());
    _errorLine->setText(_formError ? translate(*_formError) : QString());
    _switchHelp->setText(translate(_enabled ? QStringLiteral("stamp.enabled_help")
                                            : QStringLiteral("stamp.disabled_help")));
}

// Sums up a version in one line, rates first and then the amounts that are set. Brackets of 1 from
// 0 and 2 from 30000 read "1 %, 2 % ≥" and 30000 as money; a cap follows after a middle dot. A
// version that is switched off gets its own text and no figures.
QString StampDutySettingPage::describe(const StampDutyRules& rules) {
    if (!rules.enabled()) return translate(QStringLiteral("stamp.summary_off"));
    QStringList rates;
    for (const StampDutyBracket& bracket : rules.brackets()) {
        rates << (bracket.from().isZero()
                      ? QStringLiteral("%1 %").arg(bracket.rate().toString())
                      : QStringLiteral("%1 % \u2265 %2")
                            .arg(display::number(bracket.rate()), display::money(bracket.from())));
    }
    QStringList parts;
    if (!rates.isEmpty()) parts << rates.join(QStringLiteral(", "));
    auto part = [&parts](const char* key, const std::optional<Decimal>& amount) {
        if (amount)
            parts << translate(QString::fromLatin1(key),
                               {{QStringLiteral("amount"), display::money(*amount)}});
    };
    part("stamp.summary_exempt", rules.exemptBelow());
    part("stamp.summary_minimum", rules.minimum());
    part("stamp.summary_cap", rules.cap());
    return parts.join(QStringLiteral(" \u00B7 "));
}

// Builds the list again from the holder's settings on each call, as its texts are translated only
// when a line is made. Old widgets are deleted later because a press on one of their buttons can
// lead here.
void StampDutySettingPage::showHistory() {
    while (QLayoutItem* item = _historyColumn->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    // Settings equal to the built-in legacy ones are shown as one sentence about the default rule,
    // without a list of versions.
    if (settings() == StampDutySettings::legacy()) {
        QLabel* rule = settingsMuted(13);
        rule->setObjectName(QStringLiteral("stampDefaultRule"));
        rule->setText(translate(QStringLiteral("stamp.default_rule")));
        _historyColumn->addWidget(rule);
        return;
    }
    QFrame* list = cardFrame();
    list->setObjectName(QStringLiteral("stampVersions"));
    auto* lines = new QVBoxLayout(list);
    lines->setContentsMargins(8, 4, 8, 4);
    const QDateTime now = _services.seams.clock.now();
    const StampDutyRules& inForce = settings().rulesAt(now);
    const QDate day = today();
    QList<StampDutyRules> versions = settings().versions();
    // Works on a copy, so the order kept in the settings is not touched.
    std::reverse(versions.begin(), versions.end());
    for (const StampDutyRules& version : versions) {
        auto* line = new QWidget;
        line->setObjectName(QStringLiteral("stampVersion_") + dayText(version.from()));
        auto* row = new QHBoxLayout(line);
        row->setContentsMargins(0, 2, 0, 2);
        auto* icon = new PlainLabel(version.enabled() ? QStringLiteral("\U0001F9FE")
                                                      : QStringLiteral("\u2298"));
        icon->setObjectName(version.enabled() ? QStringLiteral("stampIconOn")
                                              : QStringLiteral("stampIconOff"));
        row->addWidget(icon);
        auto* texts = new QVBoxLayout;
        auto* title =
            new PlainLabel(translate(QStringLiteral("stamp.from_date"),
                                     {{QStringLiteral("date"), dayText(version.from())}}));
        title->setObjectName(QStringLiteral("stampVersionTitle"));
        AppFonts::apply(title, 14, QFont::DemiBold);
        texts->addWidget(title);
        QLabel* summary = settingsMuted(12);
        summary->setObjectName(QStringLiteral("stampVersionSummary"));
        summary->setText(describe(version));
        texts->addWidget(summary);
        row->addLayout(texts, 1);
        // Only a version that starts after today, and is not the sole one, can be deleted: on the
        // 10th, one from the 11th gets a button and one from the 10th does not. The in-force mark
        // is tested only for lines without a button.
        if (version.from() > day && settings().versions().size() > 1) {
            auto* remove = new QToolButton;
            remove->setObjectName(QStringLiteral("stampDelete_") + dayText(version.from()));
            remove->setText(QStringLiteral("\u2715"));
            remove->setAutoRaise(true);
            remove->setToolTip(translate(QStringLiteral("common.delete")));
            remove->setAccessibleName(remove->toolTip());
            _gate->guard(remove);
            // A copy for the click handler, because the list being looped over is gone when this
            // method returns.
            const StampDutyRules chosen = version;
            connect(remove, &QToolButton::clicked, this, [this, chosen] { removeVersion(chosen); });
            row->addWidget(remove);
        } else if (version == inForce) {
            auto* label = new PlainLabel(translate(QStringLiteral("stamp.in_force")));
            label->setObjectName(QStringLiteral("stampInForce"));
            AppFonts::apply(label, 12, QFont::DemiBold);
            row->addWidget(label);
        }
        lines->addWidget(line);
    }
    _historyColumn->addWidget(list);
}

// Stores the form as a version from the chosen day. Invalid input ends in a refresh, which shows
// the error, and nothing is sent. The task captures the service and the finished settings, not the
// page's fields, so typing on during the save does not change what is stored.
void StampDutySettingPage::save() {
    const std::optional<StampDutyRules> version = rules();
    if (!version) {
        refresh();
        return;
    }
    // The button state is not enough here: a permission event during a save makes the gate enable
    // the button again, and _saving then stops a second save.
    if (_saving || !_gate->allows()) return;
    _saving = true;
    _save->setEnabled(false);
    const StampDutySettings next = settings().withVersion(*version);
    StampDutyService* service = &_services.stampDuty;
    startDetached(
        this, [service, next] { return service->save(next); },
        QStringLiteral("Saving the stamp duty"),
        [this, next](Outcome<void> done) {
            _saving = false;
            // Sets the button by the permission held now, which may have changed during the save,
            // rather than simply enabling it.
            _gate->apply();
            if (!done.ok()) {
                UIHelper::showErrorSnackBar(translate(QStringLiteral("common.error"),
                                                      {{"error", errorText(done.failure())}}));
                return;
            }
            // Reached only after a successful save. On failure the holder keeps the earlier
            // settings and the form keeps its input, so the user can try again.
            _holder->setValue(next);
            UIHelper::showSuccessSnackBar(translate(QStringLiteral("stamp.saved")));
        });
}

// Repeats the conditions under which the button was drawn, since the list may be older than the
// click: one drawn before midnight can still offer a version that has started by now.
void StampDutySettingPage::removeVersion(const StampDutyRules& version) {
    // A version that has started is history that documents rely on.
    if (version.from() <= today() || settings().versions().size() <= 1) return;
    if (!_gate->allows()) return;
    const StampDutySettings next = settings().withoutVersion(version.from());
    StampDutyService* service = &_services.stampDuty;
    startDetached(
        this, [service, next] { return service->save(next); },
        QStringLiteral("Deleting a stamp duty version"),
        [this, next](Outcome<void> done) {
            if (!done.ok()) {
                UIHelper::showErrorSnackBar(translate(QStringLiteral("common.error"),
                                                      {{"error", errorText(done.failure())}}));
                return;
            }
            _holder->setValue(next);
            // Unlike a save, a deletion fills the form again with the rules now in force, which
            // drops unsaved edits.
            fill(next.rulesAt(_services.seams.clock.now()));
        });
}

// Asks for the start day in a detached task. The page is passed as a guarded pointer, which turns
// null should the page be deleted before the picker opens. Days from the start of 2000 to the
// start of 2100 are offered.
void StampDutySettingPage::pickDate() {
    DatePicker* dates = &_services.seams.dates;
    const QString title = translate(QStringLiteral("stamp.applies_from"));
    const QDate initial = _startDate;
    startDetached(
        this,
        [dates, title, initial, self = QPointer<QWidget>(this)] {
            return dates->pickDate(self, title, initial, QDate(2000, 1, 1), QDate(2100, 1, 1));
        },
        QStringLiteral("Picking the stamp duty date"),
        [this](Outcome<std::optional<QDate>> picked) {
            // A failed or cancelled pick leaves the earlier date in place.
            if (!picked.ok() || !picked.value()) return;
            _startDate = *picked.value();
            // The date is written on the button there, so the new day would not show without this
            // call.
            retranslate();
            refresh();
        });
}

// Writes the texts the page itself owns. The SettingsField inputs are left out because they handle
// the language change on their own.
void StampDutySettingPage::retranslate() {
    _title->setText(translate(QStringLiteral("settings.tab.stamp_duty")));
    _intro->setText(translate(QStringLiteral("stamp.intro")));
    _switch->setText(translate(QStringLiteral("stamp.enabled")));
    _switch->setAccessibleName(_switch->text());
    _ratesTitle->setText(translate(QStringLiteral("stamp.rates")));
    _ratesHelp->setText(translate(QStringLiteral("stamp.rates_help")));
    _addRate->setText(QStringLiteral("+ ") + translate(QStringLiteral("stamp.add_rate")));
    _addRate->setAccessibleName(translate(QStringLiteral("stamp.add_rate")));
    _appliesFrom->setText(translate(QStringLiteral("stamp.applies_from")));
    _date->setText(dayText(_startDate));
    _date->setAccessibleName(_appliesFrom->text());
    _appliesHelp->setText(translate(QStringLiteral("stamp.applies_from_help")));
    _save->setText(translate(QStringLiteral("common.save")));
    _save->setAccessibleName(_save->text());
    _historyTitle->setText(translate(QStringLiteral("stamp.history")));
    for (const BracketRow& row : _rows) {
        row.remove->setToolTip(translate(QStringLiteral("common.delete")));
        row.remove->setAccessibleName(row.remove->toolTip());
    }
    refresh();
    // History lines hold finished translations and so must be made again. This is skipped while
    // the first read is pending, which also covers the call at the end of build().
    if (!loading()) showHistory();
}

void StampDutySettingPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
