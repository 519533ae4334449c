/*
 * Shows and edits the record of the current company: logo, contact details, identifiers and, under
 * the IFU regime, two tax figures. A holder reads the record; its first answer builds the form,
 * and later good reads refill it. Saving validates the fields, merges them into the held model,
 * and stores that in a detached task whose result goes back into the holder, which refreshes the
 * form. The table of fields, keyed by fixed names, is shared by building, filling, validating,
 * translating and saving, and its being empty means that the form isn't built yet. Without the
 * right to manage company settings, nothing can be saved.
 */
#include "apps/core/settings/company_information_page.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/company_identity_panel.h"
#include "apps/core/settings/reset_company_section.h"
#include "apps/core/settings/settings_parts.h"
#include "core/components/basics/app_icons.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/errors/error_text.h"
#include "core/components/fields/entered_text.h"
#include "core/components/images/avatar_widgets.h"
#include "core/components/screen/status_bar.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/accountant/accountant_models.h"
#include "core/models/accounting/ifu_declaration_model.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/localization/localization.h"
#include "core/services/management/company/company_service.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"
#include "core/services/sync_service/company_sync/company_settings_save.h"
#include "core/services/sync_service/company_sync/company_sync.h"

#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// These texts are keys of _fields and the source of the object names, not only labels, so changing
// one changes both. What the user reads comes from the label keys passed to makeField, save for
// NIF and NIS, whose key is also their label.
const QString kName = QStringLiteral("Company Name");
const QString kPhone = QStringLiteral("Company Phone Number");
const QString kAddress = QStringLiteral("Company Address");
const QString kEmail = QStringLiteral("Company Email");
const QString kWebsite = QStringLiteral("Web Site");
const QString kNif = QStringLiteral("NIF");
const QString kNis = QStringLiteral("NIS");
const QString kRc = QStringLiteral("RC");
const QString kArt = QStringLiteral("Article (ART)");
const QString kThreshold = QStringLiteral("IFU threshold");
const QString kMinimum = QStringLiteral("IFU minimum tax");
// The right that allowed() asks for; it governs the save button, the logo button and the starts of
// save() and pickLogo().
const QString kRight = QStringLiteral("manage_company_settings");

QColor muted() {
    return AppColors::textMuted();
}

// Each run of characters other than ASCII letters becomes one underscore: "Company Phone Number"
// gives "companyField_Company_Phone_Number", and "Article (ART)" gives
// "companyField_Article_ART_", with a trailing underscore from the closing bracket. The error
// label adds "_error" to the same name.
QString objectNameOf(const QString& field) {
    QString name = field;
    name.replace(QRegularExpression(QStringLiteral("[^A-Za-z]+")), QStringLiteral("_"));
    return QStringLiteral("companyField_") + name;
}

// The result holds a value even for empty text. In the changes given to copyWith an absent value
// keeps the stored one, so an emptied field has to arrive as an empty text to replace what was
// there.
std::optional<QString> optionalText(const QString& text) {
    return text;
}

// The model without a logo, so that a save without a new picture writes no file.
CompanyModel withoutLogo(const CompanyModel& c) {
    // A logo left unset in the changes would keep the held one, so copyWith can't drop it and the
    // model is rebuilt field by field instead. A field added to CompanyModel has to be listed here
    // too, or each save starts from its default instead of the held value.
    return CompanyModel(CompanyModel::Fields{.id = c.id(),
                                             .nif = c.nif(),
                                             .nis = c.nis(),
                                             .logo = std::nullopt,
                                             .rc = c.rc(),
                                             .art = c.art(),
                                             .adminUser = c.adminUser(),
                                             .companyName = c.companyName(),
                                             .address = c.address(),
                                             .phone = c.phone(),
                                             .email = c.email(),
                                             .website = c.website(),
                                             .code = c.code(),
                                             .activityCategory = c.activityCategory(),
                                             .currencySymbol = c.currencySymbol(),
                                             .defaultAddressID = c.defaultAddressID(),
                                             .addressesIDs = c.addressesIDs(),
                                             .taxRegime = c.taxRegime(),
                                             .ifuActivity = c.ifuActivity(),
                                             .ifuThreshold = c.ifuThreshold(),
                                             .ifuMinimumTax = c.ifuMinimumTax()});
}

}  // namespace

bool CompanyInformationPage::validEmail(const QString& text) {
    if (text.isEmpty()) return true;
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\\.[a-zA-Z]{2,}$"));
    return pattern.match(text).hasMatch();
}

// Empty passes, and so does zero; text that doesn't parse and negative amounts fail. The parsed
// value is tested before it is read, so a failed parse gives false.
bool CompanyInformationPage::validAmount(const QString& text) {
    if (text.isEmpty()) return true;
    const std::optional<Decimal> value = Decimal::tryParseInput(text);
    return value && !(*value < Decimal());
}

// Only the frame is made here: the status bar sits above the scroll area, so it stays in view
// while the form scrolls, and _column stays without the form until the first read ends. The change
// handler is connected before loadCompany() so that no answer of the holder is missed.
CompanyInformationPage::CompanyInformationPage(ScreenServices& services, RouterLocation&,
                                               QWidget* parent)
    : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("companyInformationPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("companyInformationScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    _column = new QVBoxLayout(inner);
    _column->setContentsMargins(20, 16, 20, 24);
    _column->setSpacing(12);
    scroll->setWidget(inner);
    CompanyService& companies = _services.companies;
    // Two levels of "nothing" are kept apart: the holder without a value means that no read has
    // succeeded yet, while a value that is an empty optional means that the read went well and
    // there is no company row.
    _holder = new RecordHolder<std::optional<CompanyModel>>(
        [&companies] { return companies.getCompany(); }, QStringLiteral("Loading the company"),
        this);
    // "company_status", "company_busy", "company_error" and "company_retry".
    outer->addWidget(StatusBar::boundTo(*_holder, QStringLiteral("company"), this));
    outer->addWidget(scroll);
    connect(_holder, &LoadingHolder::changed, this, [this] {
        if (_holder->loadState().loading) return;
        // The first answer builds the form; a failed read shows it empty (saving it creates the
        // company's row). A later read that ends well shows what it read.
        if (_fields.isEmpty()) {
            // buildForm() must come before showCompany(), which writes into the fields and widgets
            // it makes. Once it has run, _fields is no longer empty, so this branch isn't taken
            // again.
            clearLayout(_column);
            buildForm();
            showCompany();
        } else if (_holder->loadState().error.isEmpty()) {
            // Refilling replaces whatever is typed in the fields. A failed later read skips this,
            // so the form keeps its texts while the status bar reports the error.
            showCompany();
        }
    });
    loadCompany();
}

// True only until the first read yields a value or an error; a reload over a record already held
// doesn't count as loading here.
bool CompanyInformationPage::loading() const {
    return !_holder->hasValue() && _holder->loadState().error.isEmpty();
}

// Returns a reference, so the empty case needs an object that outlives the call, hence the static
// one. Callers get an empty optional both before the first good read and when there is no company
// row.
const std::optional<CompanyModel>& CompanyInformationPage::company() const {
    static const std::optional<CompanyModel> none;
    return _holder->hasValue() ? *_holder->value() : none;
}

// The name is one of the fixed keys, such as "Company Email", not the translated label. The result
// is null for an unknown name and for every name until the form is built.
QLineEdit* CompanyInformationPage::field(const QString& name) const {
    const auto it = _fields.constFind(name);
    return it == _fields.constEnd() ? nullptr : it->edit;
}

void CompanyInformationPage::loadCompany() {
    _holder->load();
}

// Builds label, input and hidden error line in one box and registers them in _fields under the
// name. The box has no parent yet: the caller must place it in a layout or give it a parent. With
// fixedLabel the name itself is shown, and the empty labelKey makes retranslate() skip the field.
QWidget* CompanyInformationPage::makeField(const QString& name, const QString& labelKey,
                                           bool fixedLabel) {
    Field field;
    field.name = name;
    field.labelKey = fixedLabel ? QString() : labelKey;
    auto* box = new QWidget;
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    field.label = settingsLabel(fixedLabel ? name : QString(), 13, QFont::DemiBold);
    column->addWidget(field.label);
    field.edit = new QLineEdit;
    field.edit->setObjectName(objectNameOf(name));
    if (fixedLabel) {
        field.edit->setPlaceholderText(name);
        field.edit->setAccessibleName(name);
    }
    column->addWidget(field.edit);
    field.error = settingsLabel(QString(), 12, QFont::Normal, [] { return AppColors::danger(); });
    field.error->setObjectName(objectNameOf(name) + QStringLiteral("_error"));
    field.error->hide();
    column->addWidget(field.error);
    // textEdited comes from the user's typing and not from setText, so filling the form doesn't
    // pass through here; showCompany() hides the errors itself.
    connect(field.edit, &QLineEdit::textEdited, field.error,
            [error = field.error] { error->hide(); });
    _fields.insert(name, field);
    return box;
}

// Runs once, on the first answer of the holder. It lays out the widgets without any company data;
// showCompany() must follow to fill them and to place the two IFU boxes.
void CompanyInformationPage::buildForm() {
    _content = new QWidget;
    auto* column = new QVBoxLayout(_content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(20);
    _logoCaption = settingsLabel(QString(), 14, QFont::Normal, muted);
    column->addWidget(_logoCaption);
    auto* logoRow = new QHBoxLayout;
    logoRow->addStretch(1);
    _logo = new CompanyLogo(120, nullptr, std::nullopt, true);
    _logo->setObjectName(QStringLiteral("companyLogo"));
    logoRow->addWidget(_logo);
    logoRow->addSpacing(16);
    _changeLogo = new QPushButton;
    _changeLogo->setObjectName(QStringLiteral("companyChangeLogo"));
    _changeLogo->setProperty("variant", QStringLiteral("outlined"));
    _changeLogo->setIcon(appIcon(AppIcon::addPhoto, AppColors::primary(), 18));
    connect(_changeLogo, &QPushButton::clicked, this, [this] { pickLogo(); });
    logoRow->addWidget(_changeLogo, 0, Qt::AlignVCenter);
    logoRow->addStretch(1);
    column->addLayout(logoRow);

    auto row = [column](QList<QWidget*> fields) {
        auto* line = new QHBoxLayout;
        line->setSpacing(12);
        for (QWidget* f : fields) line->addWidget(f, 1, Qt::AlignBottom);
        column->addLayout(line);
    };
    row({makeField(kName, QStringLiteral("company.name")),
         makeField(kPhone, QStringLiteral("company.phone"))});
    row({makeField(kAddress, QStringLiteral("company.address")),
         makeField(kEmail, QStringLiteral("company.email"))});
    row({makeField(kWebsite, QStringLiteral("company.website"))});
    // The four identifiers share one line, two lines of two on a phone.
    _identifiers = new QGridLayout;
    _identifiers->setHorizontalSpacing(12);
    _identifiers->setVerticalSpacing(12);
    // The order of this list is the order on screen, as layoutIdentifiers() derives each box's row
    // and column from its index.
    _identifierBoxes = {makeField(kNif, QString(), true), makeField(kNis, QString(), true),
                        makeField(kRc, QStringLiteral("company.rc")),
                        makeField(kArt, QStringLiteral("company.art"))};
    column->addLayout(_identifiers);
    layoutIdentifiers();
    _extras = new QVBoxLayout;
    _extras->setSpacing(12);
    column->addLayout(_extras);
    // The IFU figures are fields of the form; the regime block shows them for IFU only.
    makeField(kThreshold, QStringLiteral("company.ifu_threshold"));
    // Neither IFU box is in a layout at this point. The showCompany() that follows makes them
    // hidden children of _content, and taxRegimeBlock() takes them in when the regime is IFU.
    makeField(kMinimum, QStringLiteral("company.ifu_minimum"));

    auto* saveRow = new QHBoxLayout;
    saveRow->addStretch(1);
    _save = new QPushButton;
    _save->setObjectName(QStringLiteral("companySave"));
    _save->setDefault(true);
    connect(_save, &QPushButton::clicked, this, [this] { save(); });
    saveRow->addWidget(_save);
    column->addLayout(saveRow);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setObjectName(QStringLiteral("companyDivider"));
    column->addWidget(divider);
    // The panel loads and submits its own record; save() neither reads nor writes it.
    _identity = new CompanyIdentityPanel(_services, {.showDetails = false});
    column->addWidget(_identity);
    // Created without a company name; showCompany() supplies it, and again after each refill.
    _reset = new ResetCompanySection(_services, std::nullopt);
    column->addWidget(_reset);
    column->addStretch(1);
    applyRight();
    _column->addWidget(_content);
    // Needs every makeField() call done, the IFU ones included, since it walks _fields. Enter
    // calls save() directly, whatever the state of the save button, which is why save() checks
    // _saving and the right itself.
    for (auto it = _fields.begin(); it != _fields.end(); ++it)
        connect(it->edit, &QLineEdit::returnPressed, this, [this] { save(); });
    retranslate();
}

QWidget* CompanyInformationPage::accountCodeBlock(const QString& code) {
    auto* box = new QFrame;
    box->setObjectName(QStringLiteral("companyAccountCode"));
    box->setProperty("variant", QStringLiteral("framed"));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(12, 10, 12, 10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(settingsLabel(translate(QStringLiteral("company.account_code")), 13,
                                   QFont::DemiBold, muted));
    // The same text is displayed and copied, so the clipboard receives the code in its display
    // form rather than the raw value passed in.
    const QString shown = displayCode(code);
    QLabel* value = settingsLabel(shown, 16, QFont::Bold);
    value->setObjectName(QStringLiteral("companyAccountCodeValue"));
    QFont mono = value->font();
    mono.setFamily(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    mono.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    value->setFont(mono);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    texts->addWidget(value);
    texts->addWidget(settingsLabel(translate(QStringLiteral("company.account_code_hint")), 12,
                                   QFont::Normal, muted));
    row->addLayout(texts, 1);
    auto* copy = new QToolButton;
    copy->setObjectName(QStringLiteral("companyAccountCodeCopy"));
    copy->setIcon(appIcon(AppIcon::receipt, AppColors::primary(), 18));
    copy->setToolTip(translate(QStringLiteral("common.copy")));
    copy->setAccessibleName(copy->toolTip());
    connect(copy, &QToolButton::clicked, this, [this, shown] {
        _services.seams.clipboard.setText(shown);
        UIHelper::showSnackBar(translate(QStringLiteral("common.copied")));
    });
    row->addWidget(copy, 0, Qt::AlignVCenter);
    return box;
}

// Needs a held company with a tax regime, as both are dereferenced at once; showCompany() calls it
// only when the model has one. The regime is read-only here, and save() leaves it out of its
// changes.
QWidget* CompanyInformationPage::taxRegimeBlock() {
    auto* block = new QWidget;
    block->setObjectName(QStringLiteral("companyTaxRegime"));
    auto* column = new QVBoxLayout(block);
    column->setContentsMargins(0, 0, 0, 20);
    column->setSpacing(8);
    const bool ifu = *company()->taxRegime() == TaxRegime::ifu;
    column->addWidget(
        settingsLabel(translate(QStringLiteral("company.tax_regime")), 13, QFont::DemiBold));
    auto* regime = new QLineEdit;
    regime->setObjectName(QStringLiteral("companyTaxRegimeValue"));
    regime->setReadOnly(true);
    regime->setAccessibleName(translate(QStringLiteral("company.tax_regime")));
    if (ifu) {
        const QString activity =
            company()->ifuActivity() ? label(*company()->ifuActivity()) : QString();
        regime->setText(translate(QStringLiteral("company.regime_ifu"),
                                  {{QStringLiteral("activity"), activity}}));
    } else {
        regime->setText(translate(QStringLiteral("company.regime_real")));
    }
    column->addWidget(regime);
    column->addWidget(settingsLabel(translate(QStringLiteral("company.tax_regime_fixed")), 12,
                                    QFont::Normal, muted));
    if (ifu) {
        auto* figures = new QHBoxLayout;
        figures->setSpacing(12);
        for (const QString& name : {kThreshold, kMinimum}) {
            // makeField() put the input straight into its box, so the input's parent is the box
            // with label and error. The block takes over that existing box instead of making a
            // second one, so _fields goes on pointing at the live input.
            QWidget* box = _fields[name].edit->parentWidget();
            figures->addWidget(box, 1, Qt::AlignTop);
            // showCompany() hid the box explicitly, and a widget hidden that way stays hidden when
            // its new parent is shown.
            box->show();
        }
        column->addLayout(figures);
    }
    return block;
}

// Writes the held company over the whole form, or blanks where there is none, and hides the
// errors. Typed text is lost unless the caller keeps it, as changeEvent() does; a picked logo that
// isn't saved yet survives.
void CompanyInformationPage::showCompany() {
    const CompanyModel company = this->company().value_or(CompanyModel());
    auto set = [this](const QString& name, const std::optional<QString>& value) {
        _fields[name].edit->setText(value.value_or(QString()));
        _fields[name].error->hide();
    };
    set(kName, company.companyName());
    set(kPhone, company.phone());
    set(kAddress, company.address() ? company.address()->address1() : std::nullopt);
    set(kEmail, company.email());
    set(kWebsite, company.website());
    set(kNif, company.nif());
    set(kNis, company.nis());
    set(kRc, company.rc());
    set(kArt, company.art());
    // The effective figures are shown, and for an IFU company save() parses these same fields, so
    // a figure the user leaves alone is still written as displayed. The threshold may be absent
    // and then shows as empty; the minimum tax has a value in every case.
    const std::optional<Decimal> threshold = company.effectiveIfuThreshold();
    set(kThreshold, threshold ? std::optional<QString>(threshold->toString()) : std::nullopt);
    set(kMinimum, company.effectiveIfuMinimumTax().toString());
    // A picture chosen but not yet saved wins over the stored logo, so a reload or a change of
    // language doesn't undo the preview.
    _logo->setLogo(_pickedLogo ? std::optional<QByteArray>(_pickedLogo->bytes) : company.logo());
    _reset->setCompanyName(company.companyName());

    // The IFU fields go back to the page until the regime block takes them again.
    for (const QString& name : {kThreshold, kMinimum}) {
        QWidget* box = _fields[name].edit->parentWidget();
        box->setParent(_content);
        box->hide();
    }
    // Has to come after the loop above: the IFU boxes may still sit inside the old regime block,
    // and they must be out of it before the block is cleared away.
    clearLayout(_extras);
    if (company.code() && !company.code()->isEmpty())
        _extras->addWidget(accountCodeBlock(*company.code()));
    if (company.taxRegime()) _extras->addWidget(taxRegimeBlock());
}

// Safe to call before the form exists, when it does nothing. It also serves setSaving(), since the
// text of the save button depends on _saving as well as on the language.
void CompanyInformationPage::retranslate() {
    if (!_content) return;
    _logoCaption->setText(translate(QStringLiteral("company.logo")));
    _changeLogo->setText(translate(QStringLiteral("company.change_logo")));
    for (auto it = _fields.begin(); it != _fields.end(); ++it) {
        if (it->labelKey.isEmpty()) continue;
        const QString text = translate(it->labelKey);
        it->label->setText(text);
        // RC keeps its short form as placeholder in every language, while its label and accessible
        // name are translated.
        it->edit->setPlaceholderText(it->name == kRc ? QStringLiteral("RC") : text);
        it->edit->setAccessibleName(text);
    }
    _save->setText(
        translate(_saving ? QStringLiteral("common.saving") : QStringLiteral("common.save")));
}

// Sets or clears the error line under each checked field and returns true only if all rules hold.
// It works in two passes, bounds first and then the rules of single fields, and the second runs
// only when the first finds nothing.
bool CompanyInformationPage::validate() {
    auto check = [this](const QString& name, bool ok, const QString& key) {
        Field& f = _fields[name];
        f.error->setText(ok ? QString() : translate(key));
        f.error->setVisible(!ok);
        return ok;
    };
    // Every text is bounded and holds no hidden control before any other rule: the names reach
    // the documents' PDFs, the files' names and the back end.
    const auto bounded = [this](const QString& name, int bound) {
        Field& f = _fields[name];
        const std::optional<QString> problem = entered_text::problemText(f.edit->text(), bound);
        f.error->setText(problem.value_or(QString()));
        f.error->setVisible(problem.has_value());
        return !problem;
    };
    // Two different constants share the name kName: on the left it is the key of a field, on the
    // right the bound from entered_text. The IFU figures aren't listed; validAmount() checks them
    // further down.
    const QHash<QString, int> bounds{
        {kName, entered_text::kName},
        {kPhone, entered_text::kPhone},
        {kAddress, entered_text::kAddressLine},
        {kEmail, entered_text::kEmail},
        {kWebsite, entered_text::kWebSite},
        {kNif, entered_text::kName},
        {kNis, entered_text::kName},
        {kRc, entered_text::kName},
        {kArt, entered_text::kName},
    };
    bool boundsHold = true;
    // The call stands before the && so that it runs for each field even after a failure, and all
    // problems show at once. Swapped round, the first failure would stop the later fields from
    // being checked.
    for (auto it = bounds.cbegin(); it != bounds.cend(); ++it)
        if (_fields.contains(it.key())) boundsHold = bounded(it.key(), it.value()) && boundsHold;
    // Going on would lose messages: check() empties and hides the error line of a field that
    // passes its own rule, so a name that is too long but not blank would have its bound error
    // wiped.
    if (!boundsHold) return false;
    bool ok = check(kName, !_fields[kName].edit->text().trimmed().isEmpty(),
                    QStringLiteral("generic_field_required"));
    ok = check(kEmail, validEmail(_fields[kEmail].edit->text()),
               QStringLiteral("invalid_characters_error")) &&
         ok;
    // The figures are visible only under IFU. Checked under another regime, a bad value would
    // block the save with an error nobody can see.
    if (company() && company()->taxRegime() == TaxRegime::ifu) {
        ok = check(kThreshold, validAmount(_fields[kThreshold].edit->text().trimmed()),
                   QStringLiteral("common.invalid_amount")) &&
             ok;
        ok = check(kMinimum, validAmount(_fields[kMinimum].edit->text().trimmed()),
                   QStringLiteral("common.invalid_amount")) &&
             ok;
    }
    return ok;
}

// The picture is only previewed and kept in _pickedLogo; nothing is stored until save(). A
// dismissed dialog gives an empty value and leaves an earlier choice in place.
void CompanyInformationPage::pickLogo() {
    if (!allowed()) return;
    ImagePicker& images = _services.seams.images;
    QPointer<CompanyInformationPage> self(this);
    startDetached(
        this,
        [&images, self] {
            return images.pickImage(self, translate(QStringLiteral("company.change_logo")));
        },
        QStringLiteral("Choosing the company logo"),
        [this](Outcome<std::optional<PickedImage>> outcome) {
            if (!outcome.ok()) {
                UIHelper::showErrorSnackBar(errorText(outcome.failure()));
                return;
            }
            if (!outcome.value()) return;
            _pickedLogo = outcome.value();
            _logo->setLogo(_pickedLogo->bytes);
        });
}

bool CompanyInformationPage::allowed() const {
    return _services.permissions.hasPermission(kRight);
}

void CompanyInformationPage::applyRight() {
    // A member whose role lacks the right sees the company and changes nothing.
    const bool allowed = this->allowed();
    _save->setEnabled(allowed && !_saving);
    _changeLogo->setEnabled(allowed);
}

// Enabling the button on the way out is provisional: applyRight() follows and disables it again if
// the right is missing. It reads _saving, so the flag has to be set first.
void CompanyInformationPage::setSaving(bool saving) {
    _saving = saving;
    _save->setEnabled(!saving);
    if (!saving) applyRight();
    retranslate();
}

// Takes everything it needs as arguments and touches no member of the page. The steps run in
// order: a failed save throws before the sync request and the context change, and the data-changed
// event goes out last, once the new name is in the saved context. The result is the company as
// read back, or the given model if that read finds none.
QCoro::Task<CompanyModel> CompanyInformationPage::store(ScreenServices& services,
                                                        CompanyModel model,
                                                        std::optional<AddressModel> address) {
    CompanyService& companies = services.companies;
    co_await saveCompanySettings(services.database, companies, services.companySync, model,
                                 std::move(address));
    services.bus.fireEvent(SyncRequestedEvent());
    services.context.setComapnyName(model.companyName());
    co_await services.context.save();
    std::optional<CompanyModel> stored = co_await companies.getCompany();
    services.bus.fireEvent(DataChangedEvent({QStringLiteral("company")}));
    co_return stored.value_or(model);
}

void CompanyInformationPage::save() {
    if (_saving || !_content || !allowed()) return;
    if (!validate()) return;
    setSaving(true);
    const QString addressText = _fields[kAddress].edit->text();
    std::optional<AddressModel> address =
        !addressText.isEmpty() ? std::optional<AddressModel>(
                                     AddressModel(AddressModel::Fields{.address1 = addressText}))
                               : (company() ? company()->address() : std::nullopt);
    std::optional<QByteArray> logo;
    // A logo file that can't be read doesn't end the save here. The exception is kept and thrown
    // inside the task, so it reaches the same handler as a storage failure, which resets the
    // button, shows the error and emits saved(false).
    std::exception_ptr failure;
    if (_pickedLogo) {
        // The file as it is now: what the preview showed may have been replaced since.
        QFile file(_pickedLogo->path);
        // Three cases: a path that opens gives the file's bytes, an empty path gives the bytes
        // held from the picker, and a path that doesn't open gives the failure. With no picture
        // chosen, logo stays unset and the model carries none.
        if (!_pickedLogo->path.isEmpty() && file.open(QIODevice::ReadOnly))
            logo = file.readAll();
        else if (_pickedLogo->path.isEmpty())
            logo = _pickedLogo->bytes;
        else
            failure = std::make_exception_ptr(
                AppException(QStringLiteral("Failed to read image: %1").arg(_pickedLogo->path)));
    }
    auto text = [this](const QString& name) { return optionalText(_fields[name].edit->text()); };
    CompanyModel::Changes changes{.address = address,
                                  .art = text(kArt),
                                  .companyName = text(kName),
                                  .email = text(kEmail),
                                  .logo = logo,
                                  .nif = text(kNif),
                                  .nis = text(kNis),
                                  .phone = text(kPhone),
                                  .rc = text(kRc),
                                  .website = text(kWebsite)};
    if (company() && company()->taxRegime() == TaxRegime::ifu) {
        // An emptied figure keeps the stored one.
        changes.ifuThreshold = Decimal::tryParseInput(_fields[kThreshold].edit->text());
        changes.ifuMinimumTax = Decimal::tryParseInput(_fields[kMinimum].edit->text());
    }
    // The held company is the base, so what the form doesn't edit, such as the id, code and tax
    // regime, passes through unchanged. With no company held, the base is a default model.
    const CompanyModel model = withoutLogo(company().value_or(CompanyModel())).copyWith(changes);
    ScreenServices& services = _services;
    startDetached(
        this,
        [&services, model, address, failure]() -> QCoro::Task<CompanyModel> {
            // Thrown before store() starts, so an unreadable logo means that none of the other
            // changes are stored either.
            if (failure) std::rethrow_exception(failure);
            co_return co_await store(services, model, address);
        },
        QStringLiteral("Saving the company"),
        [this](Outcome<CompanyModel> outcome) {
            // Done first and for both outcomes, so a failed save leaves the form usable with its
            // texts and picked logo intact for another try.
            setSaving(false);
            if (!outcome.ok()) {
                SnackBarWidget::show(
                    this,
                    translate(QStringLiteral("common.error"),
                              {{QStringLiteral("error"), errorText(outcome.failure())}}),
                    SnackBarType::error);
                emit saved(false);
                return;
            }
            // Must precede setValue(): that call triggers showCompany(), which would otherwise go
            // on showing the picked picture instead of the stored logo.
            _pickedLogo.reset();
            // Shown by the holder's change.
            _holder->setValue(outcome.value());
            SnackBarWidget::show(this, translate(QStringLiteral("company.saved")),
                                 SnackBarType::success);
            emit saved(true);
        });
}

// Up to and including a width of 480 the four boxes form two rows of two, above that a single row.
// The third box (index 2) goes to row 1, column 0 when narrow, and to row 0, column 2 when wide.
void CompanyInformationPage::layoutIdentifiers() {
    if (!_identifiers) return;
    const bool narrow = width() <= 480;
    // The mode alone isn't enough to skip the work: on the first call the grid is still empty,
    // whatever _identifiersNarrow holds, and the count makes sure that the boxes are placed.
    if (_identifiersNarrow == narrow && _identifiers->count() == _identifierBoxes.size()) return;
    _identifiersNarrow = narrow;
    for (QWidget* box : _identifierBoxes) _identifiers->removeWidget(box);
    for (int i = 0; i < _identifierBoxes.size(); ++i)
        _identifiers->addWidget(_identifierBoxes[i], narrow ? i / 2 : 0, narrow ? i % 2 : i,
                                Qt::AlignBottom);
}

// Resizes can arrive before the form is built; layoutIdentifiers() returns at once while there is
// no grid.
void CompanyInformationPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutIdentifiers();
}

void CompanyInformationPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange && _content) {
        retranslate();
        // The regime and account-code texts are built from the company: build them again.
        const QMap<QString, QString> edited = [this] {
            QMap<QString, QString> texts;
            for (auto it = _fields.cbegin(); it != _fields.cend(); ++it)
                texts.insert(it.key(), it->edit->text());
            return texts;
        }();
        // Rebuilding the blocks through showCompany() also resets each input to the held company,
        // so the texts copied above are put back afterwards and unsaved typing survives a change
        // of language. Error lines shown at that moment are hidden.
        showCompany();
        for (auto it = edited.cbegin(); it != edited.cend(); ++it)
            _fields[it.key()].edit->setText(it.value());
    }
    QWidget::changeEvent(event);
}

}  // namespace kordavel
