/*
 * Builds the page that adds a partner: a picture, the person's or company's fields, and a foldable
 * part with types, contact and address. The fields go through addField() into one list, which
 * text(), validate() and retranslate() walk by name, so a field needs just one entry there. The
 * company choice is kept in the provider and decides which fields show and are checked. Saving
 * runs validate(), then the permission test, then builds the partner and its address, and waits
 * for the provider before showing the outcome and leaving for the partner list.
 */
#include "apps/core/partners/form/add_partner_page.h"

#include "apps/core/partners/address/address_point_field.h"
#include "apps/core/partners/state/partner_provider.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/errors/error_text.h"
#include "core/components/fields/entered_text.h"
#include "core/components/responsive/device_size.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/enums/enum_support.h"
#include "core/services/localization/localization.h"
#include "core/services/permissions/permission_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QEvent>
#include <QHash>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>

namespace kordavel {

namespace {

using Check = std::function<std::optional<QString>(const QString&)>;
using Rule = bool (*)(const QString&);

// Text of spaces counts as missing. The message returned is already translated, so it is in the
// language of the moment of the check.
std::optional<QString> required(const QString& text) {
    if (text.trimmed().isEmpty()) return translate(QStringLiteral("partner.required"));
    return std::nullopt;
}

// Required, then the rule; the example shown when it fails, or the plain message.
Check requiredMatching(Rule rule, QString example = {}) {
    // An empty field gets the "required" message before the rule is asked, so the format message
    // appears just for text that is there but does not fit.
    return [rule, example](const QString& text) -> std::optional<QString> {
        if (std::optional<QString> missing = required(text)) return missing;
        if (rule(text)) return std::nullopt;
        if (example.isEmpty()) return translate(QStringLiteral("partner.invalid_format"));
        return translate(QStringLiteral("partner.invalid_format_ex"),
                         {{QStringLiteral("example"), example}});
    };
}

// A blank text passes; anything else is trimmed before the rule sees it.
Check optionalMatching(Rule rule) {
    return [rule](const QString& text) -> std::optional<QString> {
        if (text.trimmed().isEmpty() || rule(text.trimmed())) return std::nullopt;
        return translate(QStringLiteral("partner.invalid_format"));
    };
}

// The longest text each field takes; the identifiers are bounded by their forms as well.
int boundOf(const QString& field) {
    using namespace entered_text;
    static const QHash<QString, int> bounds{
        {QStringLiteral("partner_address"), kAddressLine},
        {QStringLiteral("partner_city"), kCity},
        {QStringLiteral("partner_postal_code"), kPostalCode},
        {QStringLiteral("partner_phone"), kPhone},
        {QStringLiteral("partner_email"), kEmail},
    };
    // Names, identifiers and the remaining fields are not in the table and take the bound of a
    // name.
    return bounds.value(field, kName);
}

// Removes inner spaces as well as outer ones: "123 456 789 01234 5" becomes "123456789012345".
// Used on the NIF and NIS, which may be typed in groups as their placeholders show.
QString withoutSpaces(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

// Returns the box to place in the parent and hands out its layout, which the caller fills. The
// layout is given as a QBoxLayout so that its direction can be turned later, as placeBlocks() does
// with the city row.
QWidget* row(QWidget* parent, QBoxLayout** layout) {
    auto* box = new QWidget(parent);
    auto* line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(12);
    *layout = line;
    return box;
}

}  // namespace

// The provider and the services are kept by reference and must outlive the page. The order of
// building matters: placeCompany() and retranslate() touch widgets from all over the page, so they
// are called once these exist.
AddPartnerPage::AddPartnerPage(PartnerProvider& provider, ScreenServices& services,
                               PageNavigation navigation, QWidget* parent)
    : QWidget(parent),
      _provider(provider),
      _services(services),
      _navigation(std::move(navigation)) {
    setObjectName(QStringLiteral("add_partner_page"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    outer->addWidget(scroll);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("add_partner_content"));
    page->setMaximumWidth(900);
    auto* pageColumn = new QVBoxLayout(page);
    pageColumn->setContentsMargins(20, 20, 20, 20);
    pageColumn->setSpacing(16);
    // The holder takes the full width of the scroll area, and the page inside it, at most 900
    // wide, sits in the middle of what is left on a wide window.
    auto* holder = new QWidget;
    auto* centred = new QHBoxLayout(holder);
    centred->setContentsMargins(0, 0, 0, 0);
    centred->addWidget(page);
    scroll->setWidget(holder);

    _title = new PlainLabel(page);
    _title->setObjectName(QStringLiteral("add_partner_title"));
    AppFonts::apply(_title, 20, QFont::Bold);
    pageColumn->addWidget(_title);

    // Starts side by side; placeBlocks() stacks the two blocks on a phone.
    _blocks = new QBoxLayout(QBoxLayout::LeftToRight);
    _blocks->setSpacing(20);
    pageColumn->addLayout(_blocks);
    pageColumn->addStretch(1);

    // The picture block.
    _pictureButton = new QPushButton(page);
    _pictureButton->setObjectName(QStringLiteral("partner_picture"));
    _pictureButton->setProperty("variant", QStringLiteral("outlined"));
    _pictureButton->setMinimumHeight(160);
    _pictureButton->setIconSize(QSize(140, 140));
    // Its invitation wraps in labels of its own: a button's text is one line that would keep the
    // block wider than a phone.
    _pictureButton->setSizePolicy(QSizePolicy::Ignored,
                                  _pictureButton->sizePolicy().verticalPolicy());
    auto* invitation = new QVBoxLayout(_pictureButton);
    invitation->setContentsMargins(16, 12, 16, 12);
    invitation->addStretch(1);
    // The loop runs over the addresses of the two members, so it creates and assigns both labels.
    // They let mouse events through, otherwise a click on the text would not reach the button
    // beneath.
    for (QLabel** line : {&_pictureTitle, &_pictureHint}) {
        *line = new PlainLabel(_pictureButton);
        (*line)->setWordWrap(true);
        (*line)->setAlignment(Qt::AlignCenter);
        (*line)->setAttribute(Qt::WA_TransparentForMouseEvents);
        invitation->addWidget(*line);
    }
    _pictureTitle->setObjectName(QStringLiteral("partner_picture_title"));
    _pictureHint->setObjectName(QStringLiteral("partner_picture_hint"));
    AppFonts::apply(_pictureTitle, 14, QFont::Bold);
    invitation->addStretch(1);
    connect(_pictureButton, &QPushButton::clicked, this, &AddPartnerPage::pickPicture);
    _blocks->addWidget(_pictureButton, 1, Qt::AlignTop);

    // The form block.
    auto* form = new QWidget(page);
    auto* column = new QVBoxLayout(form);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    // With stretch 2 against the picture's 1, the form takes about two thirds of the width.
    _blocks->addWidget(form, 2);

    _companyCaption = new PlainLabel(form);
    column->addWidget(_companyCaption);
    auto* choice = new QHBoxLayout;
    _yes = new QRadioButton(form);
    _yes->setObjectName(QStringLiteral("partner_is_company_yes"));
    _no = new QRadioButton(form);
    _no->setObjectName(QStringLiteral("partner_is_company_no"));
    // The group is exclusive, so checking one button unchecks the other.
    auto* group = new QButtonGroup(form);
    group->addButton(_yes);
    group->addButton(_no);
    choice->addWidget(_yes);
    choice->addWidget(_no);
    choice->addStretch(1);
    column->addLayout(choice);
    // The choice starts from the kept flag, the one the company block and the save follow.
    (_provider.isCompany() ? _yes : _no)->setChecked(true);
    // One connection covers both answers, because choosing "no" unchecks "yes" and toggles it to
    // false. It is made after the starting choice is set: earlier, that setChecked() would call
    // placeCompany() before the company block and the type boxes exist.
    connect(_yes, &QRadioButton::toggled, this, [this](bool company) {
        _provider.setIsCompany(company);
        placeCompany();
    });

    QBoxLayout* names = nullptr;
    column->addWidget(row(form, &names));
    addField(names, QStringLiteral("partner_first_name"), QStringLiteral("partner.first_name"),
             QStringLiteral("partner.first_name"), required);
    // No rule is passed, so the last name may stay empty; its length and characters are still
    // checked through the field's bound.
    addField(names, QStringLiteral("partner_last_name"), QStringLiteral("partner.last_name"),
             QStringLiteral("partner.last_name"), {});

    _companyBlock = new QWidget(form);
    auto* company = new QVBoxLayout(_companyBlock);
    company->setContentsMargins(0, 0, 0, 0);
    company->setSpacing(10);
    addField(company, QStringLiteral("partner_company_name"),
             QStringLiteral("partner.company_name"), QStringLiteral("partner.company_name_hint"),
             required);
    addField(
        company, QStringLiteral("partner_rc"), QStringLiteral("partner.rc"), QString(),
        requiredMatching(partner_fields::rcValid, QString::fromLatin1(partner_fields::kRcExample)));
    // NIS, NIF, RIB and ART have no caption key. The abbreviation given last is shown unchanged in
    // each language.
    addField(company, QStringLiteral("partner_nis"), QString(), QString(),
             requiredMatching(partner_fields::taxNumberValid,
                              QString::fromLatin1(partner_fields::kNisExample)),
             QStringLiteral("NIS"));
    addField(company, QStringLiteral("partner_nif"), QString(), QString(),
             requiredMatching(partner_fields::taxNumberValid,
                              QString::fromLatin1(partner_fields::kNifExample)),
             QStringLiteral("NIF"));
    addField(company, QStringLiteral("partner_rib"), QString(), QString(),
             requiredMatching(partner_fields::ribValid), QStringLiteral("RIB"));
    addField(company, QStringLiteral("partner_art"), QString(), QString(),
             requiredMatching(partner_fields::artValid), QStringLiteral("ART"));
    QBoxLayout* sectorRow = nullptr;
    company->addWidget(row(_companyBlock, &sectorRow));
    addField(sectorRow, QStringLiteral("partner_sector"), QStringLiteral("partner.sector"),
             QStringLiteral("partner.sector_hint"), required);
    auto* legalBox = new QWidget(_companyBlock);
    auto* legalColumn = new QVBoxLayout(legalBox);
    legalColumn->setContentsMargins(0, 0, 0, 0);
    legalColumn->setSpacing(2);
    _legalCaption = new PlainLabel(legalBox);
    _legal = new QComboBox(legalBox);
    _legal->setObjectName(QStringLiteral("partner_legal"));
    // The item shows the name in capitals while its data keeps the name as enumName() gives it,
    // which submit() turns back into the enum.
    for (CompanyLegal legal : enumValues<CompanyLegal>())
        _legal->addItem(enumName(legal).toUpper(), enumName(legal));
    // Drawn as a field, as the country is; the text itself is not typed.
    _legal->setEditable(true);
    _legal->lineEdit()->setReadOnly(true);
    // No legal form is chosen at first, so the placeholder shows and validate() can tell from the
    // negative index that the choice is missing.
    _legal->setCurrentIndex(-1);
    _legalError = new PlainLabel(legalBox);
    _legalError->setObjectName(QStringLiteral("partner_legal_error"));
    _legalError->hide();
    legalColumn->addWidget(_legalCaption);
    legalColumn->addWidget(_legal);
    legalColumn->addWidget(_legalError);
    sectorRow->addWidget(legalBox, 1);
    column->addWidget(_companyBlock);

    _detailsButton = new QPushButton(form);
    _detailsButton->setObjectName(QStringLiteral("partner_more_details"));
    _detailsButton->setProperty("variant", QStringLiteral("text"));
    column->addWidget(_detailsButton, 0, Qt::AlignTrailing);
    // _moreDetails follows the fold, whereas _detailsShown stays true once the part has been
    // opened; submit() passes a list of types just in that case. retranslate() is called for the
    // arrow on the button.
    connect(_detailsButton, &QPushButton::clicked, this, [this] {
        _moreDetails = !_moreDetails;
        _detailsShown = _detailsShown || _moreDetails;
        _details->setVisible(_moreDetails);
        retranslate();
    });

    _details = new QWidget(form);
    auto* details = new QVBoxLayout(_details);
    details->setContentsMargins(0, 0, 0, 0);
    details->setSpacing(10);
    _typesCaption = new PlainLabel(_details);
    details->addWidget(_typesCaption);
    auto* types = new QHBoxLayout;
    // The boxes are appended in the order of enumValues(), and other methods find them by
    // enumIndex(), so both orders have to agree.
    for (PartnerType type : enumValues<PartnerType>()) {
        auto* box = new QCheckBox(_details);
        box->setObjectName(QStringLiteral("partner_type_") + enumName(type));
        types->addWidget(box);
        _types.append(box);
    }
    types->addStretch(1);
    details->addLayout(types);
    // The same RIB as in the company block, but optional here. submit() reads the field of the
    // company block, so this one counts through the mirroring set up below.
    Field& rib = addField(details, QStringLiteral("partner_rib_details"), QString(), QString(),
                          optionalMatching(partner_fields::ribValid), QStringLiteral("RIB"));
    QLineEdit* companyRib = nullptr;
    for (Field& f : _fields)
        if (f.key == QLatin1String("partner_rib")) companyRib = f.edit;
    // The edit is taken out of the reference right away: the next addField() appends to the list
    // and may move its elements.
    QLineEdit* detailsRib = rib.edit;
    // One RIB shown twice: what is typed in one is the other's text.
    connect(companyRib, &QLineEdit::textEdited, detailsRib, &QLineEdit::setText);
    // textEdited is sent for the user's typing and not for setText(), so the two connections do
    // not call each other in a loop.
    connect(detailsRib, &QLineEdit::textEdited, companyRib, &QLineEdit::setText);
    QBoxLayout* contact = nullptr;
    details->addWidget(row(_details, &contact));
    addField(contact, QStringLiteral("partner_email"), QStringLiteral("common.email"),
             QStringLiteral("partner.email_hint"), optionalMatching(partner_fields::emailValid));
    addField(contact, QStringLiteral("partner_phone"), QStringLiteral("common.phone"),
             QStringLiteral("partner.phone_hint"), {});
    // The address line has a row of its own; the city, the country and the postal code share
    // the next one, stacked on a phone.
    QBoxLayout* street = nullptr;
    details->addWidget(row(_details, &street));
    addField(street, QStringLiteral("partner_address"), QStringLiteral("common.address"),
             QStringLiteral("partner.address_hint"), {});
    QBoxLayout* place = nullptr;
    details->addWidget(row(_details, &place));
    // Kept so that placeBlocks() can stack the city, the country and the postal code.
    _placeRow = place;
    addField(place, QStringLiteral("partner_city"), QStringLiteral("doc.city"),
             QStringLiteral("partner.city_hint"), {});
    auto* countryBox = new QWidget(_details);
    auto* countryColumn = new QVBoxLayout(countryBox);
    countryColumn->setContentsMargins(0, 0, 0, 0);
    countryColumn->setSpacing(2);
    _countryCaption = new PlainLabel(countryBox);
    _country = new QComboBox(countryBox);
    _country->setObjectName(QStringLiteral("partner_country"));
    _country->setEditable(true);
    // Typed text only searches the list. Without this, Enter would add it as a new item that has
    // no country id.
    _country->setInsertPolicy(QComboBox::NoInsert);
    _country->setMaxVisibleItems(10);
    // Sized like the fields beside it, not by the longest country's name.
    _country->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _country->setMinimumContentsLength(8);
    // Matches inside the name too: "ger" offers Algeria as well as Germany.
    _country->completer()->setFilterMode(Qt::MatchContains);
    _country->completer()->setCompletionMode(QCompleter::PopupCompletion);
    _countryError = new PlainLabel(countryBox);
    _countryError->setObjectName(QStringLiteral("partner_country_error"));
    _countryError->hide();
    countryColumn->addWidget(_countryCaption);
    countryColumn->addWidget(_country);
    countryColumn->addWidget(_countryError);
    place->addWidget(countryBox, 1);
    addField(place, QStringLiteral("partner_postal_code"), QStringLiteral("doc.postal_code"),
             QStringLiteral("partner.postal_code_hint"), {});
    // The callback uses _point, which is assigned when this constructor returns, so it relies on
    // being called later, on a choice of the user.
    _point = new AddressPointField(
        std::nullopt, std::nullopt, QString(),
        [this](const std::optional<MapPoint>& point) {
            // A removed point clears both coordinates, so they are set or absent together.
            _latitude = point ? std::optional<double>(point->latitude) : std::nullopt;
            _longitude = point ? std::optional<double>(point->longitude) : std::nullopt;
            // The label of the chosen point fills the address line just when that line is blank;
            // an address already typed is kept.
            for (Field& f : _fields)
                if (f.key == QLatin1String("partner_address") && point && point->label &&
                    f.edit->text().trimmed().isEmpty())
                    f.edit->setText(*point->label);
            // Hands the kept coordinates back to the field, so that it shows what submit() will
            // send.
            _point->setPoint(_latitude, _longitude);
        },
        addressMapOf(services), _details);
    details->addWidget(_point);
    for (const char* name : {"partner_address", "partner_city"})
        for (Field& f : _fields)
            if (f.key == QLatin1String(name))
                connect(f.edit, &QLineEdit::textChanged, this, [this] {
                    // The point's label follows the typed address: "12 Main Street" and "Oran"
                    // give "12 Main Street, Oran", and with one of them empty the other stands
                    // without a comma.
                    QStringList parts;
                    for (const QString& part : {text(QStringLiteral("partner_address")),
                                                text(QStringLiteral("partner_city"))})
                        if (!part.isEmpty()) parts.append(part);
                    _point->setLabel(parts.join(QStringLiteral(", ")));
                });
    // Folded at first. The fields inside exist all the same, and text() reads them whether they
    // show or not.
    _details->hide();
    column->addWidget(_details);

    _save = new QPushButton(form);
    _save->setObjectName(QStringLiteral("partner_save"));
    column->addWidget(_save, 0, Qt::AlignTrailing);
    connect(_save, &QPushButton::clicked, this,
            [this] { startDetached(this, submit(), QStringLiteral("Adding a partner")); });

    placeCompany();
    retranslate();
    // retranslate() also sets the tone of the error labels again, which is why a change of theme
    // runs it too.
    followThemeMode(this, [this] { retranslate(); });
    // The countries, once the page is up.
    startDetached(
        this, [&provider] { return provider.getAllCountries(); }, QStringLiteral("Countries"),
        [this](Outcome<QList<CountryModel>> outcome) {
            // A failed load leaves the country list as it is, without a message.
            if (!outcome.ok()) return;
            _countries = outcome.value();
            _country->clear();
            // The label is what the user sees and searches; the id stored with it is what submit()
            // sends.
            for (const CountryModel& c : _countries) _country->addItem(c.label(), c.id());
            // A combo box selects its first item when it is filled from empty. Resetting the index
            // keeps that country from being taken as the user's choice.
            _country->setCurrentIndex(-1);
        });
}

// Makes a caption, an edit and a hidden error line in one box and records them under the name. The
// two translation keys are stored as properties of the edit; the texts themselves appear when
// retranslate() next runs, so a field added after the constructor's call would stay without them.
AddPartnerPage::Field& AddPartnerPage::addField(
    QLayout* row, const QString& name, const QString& key, const QString& hint,
    std::function<std::optional<QString>(const QString&)> check, const QString& plainCaption) {
    // A layout already set on a widget gives that widget as parent; one that has none yet falls
    // back to the page.
    auto* box = new QWidget(row->parentWidget() ? row->parentWidget() : this);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    Field field;
    field.key = name;
    field.box = box;
    field.caption = new PlainLabel(box);
    field.caption->setObjectName(name + QStringLiteral("_label"));
    field.edit = new QLineEdit(box);
    field.edit->setObjectName(name);
    field.edit->setProperty("captionKey", key);
    field.edit->setProperty("hintKey", hint);
    field.error = new PlainLabel(box);
    field.error->setObjectName(name + QStringLiteral("_error"));
    field.error->setWordWrap(true);
    field.error->hide();
    field.captionText = plainCaption;
    // The checks below capture the edit's pointer and not the local field: the field is copied
    // into the list and its original ends with this method.
    QLineEdit* edit = field.edit;
    // Every field is bounded, also one without a rule of its own (a pasted 10,000 characters, a
    // NUL, a right-to-left override in a name).
    const int bound = boundOf(name);
    field.bound = [edit, bound] { return entered_text::problemText(edit->text(), bound); };
    // Without a rule the function stays empty, which validate() tests before calling it.
    if (check) field.check = [edit, check] { return check(edit->text()); };
    column->addWidget(field.caption);
    column->addWidget(field.edit);
    column->addWidget(field.error);
    // Equal stretch lets the fields of one row share its width evenly.
    if (auto* line = qobject_cast<QBoxLayout*>(row))
        line->addWidget(box, 1);
    else
        row->addWidget(box);
    _fields.append(field);
    // The reference points into the list, so it is to be used before the next field is added.
    return _fields.last();
}

// Looks the field up by name and gives its trimmed text, also when it is hidden. An unknown name
// gives an empty string and no warning, so a misspelt name would go unnoticed.
QString AddPartnerPage::text(const QString& name) const {
    for (const Field& f : _fields)
        if (f.key == name) return f.edit->text().trimmed();
    return {};
}

// Follows the flag in the provider, not the radio buttons, so the flag must be set before the
// call. Hiding a block also takes its fields out of the rule checks in validate(), while their
// text stays.
void AddPartnerPage::placeCompany() {
    const bool company = _provider.isCompany();
    _companyBlock->setVisible(company);
    // A person is not offered the supplier type.
    _types[enumIndex(PartnerType::provider)]->setVisible(company);
}

// Goes by the width of the whole window rather than of the page, so a side panel next to the page
// does not change the layout.
void AddPartnerPage::placeBlocks() {
    const bool phone = deviceSizeForWidth(window()->width()) == DeviceSize::mobile;
    _blocks->setDirection(phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    if (_placeRow)
        _placeRow->setDirection(phone ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    // Found by the object name given in the constructor; renaming it there would silently switch
    // off the margins and the minimum width.
    if (QWidget* content = findChild<QWidget*>(QStringLiteral("add_partner_content"))) {
        const int margin = phone ? 12 : 20;
        content->layout()->setContentsMargins(margin, margin, margin, margin);
        // On a desktop window the content is held between 820 and the 900 set in the constructor;
        // on smaller ones it may shrink freely.
        content->setMinimumWidth(deviceSizeForWidth(window()->width()) == DeviceSize::desktop ? 820
                                                                                              : 0);
    }
}

void AddPartnerPage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeBlocks();
}

void AddPartnerPage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

// Sets each caption, hint and accessible name again from its key and leaves the entered values
// alone, so it can run at any moment. The constructor calls it for the first texts as well.
void AddPartnerPage::retranslate() {
    _title->setText(translate(QStringLiteral("partner.add")));
    _companyCaption->setText(translate(QStringLiteral("partner.is_company")));
    _yes->setText(translate(QStringLiteral("common.yes")));
    _yes->setAccessibleName(_companyCaption->text() + u' ' + _yes->text());
    _no->setText(translate(QStringLiteral("common.no")));
    _no->setAccessibleName(_companyCaption->text() + u' ' + _no->text());
    for (Field& f : _fields) {
        const QString key = f.edit->property("captionKey").toString();
        const QString hint = f.edit->property("hintKey").toString();
        // A field without a key keeps its fixed caption, such as "NIF".
        f.caption->setText(key.isEmpty() ? f.captionText : translate(key));
        f.edit->setAccessibleName(f.caption->text());
        // A translated hint comes first, then the fixed digit patterns. The "partner_rib" prefix
        // covers both RIB fields; the RC has neither and shows no placeholder.
        if (!hint.isEmpty())
            f.edit->setPlaceholderText(translate(hint));
        else if (f.key == QLatin1String("partner_nis") || f.key == QLatin1String("partner_nif"))
            f.edit->setPlaceholderText(QStringLiteral("xxx xxx xxx xxxxx x"));
        else if (f.key.startsWith(QLatin1String("partner_rib")))
            f.edit->setPlaceholderText(QStringLiteral("xxx xxx xxxxxxxxxxxxx x"));
        else if (f.key == QLatin1String("partner_art"))
            f.edit->setPlaceholderText(QStringLiteral("xxxxx xxxxxx"));
        setTone(f.error, Tone::danger);
    }
    _legalCaption->setText(translate(QStringLiteral("partner.legal_type")));
    _legal->lineEdit()->setPlaceholderText(translate(QStringLiteral("partner.legal_type_hint")));
    _legal->setAccessibleName(_legalCaption->text());
    _detailsButton->setIcon(
        QIcon::fromTheme(_moreDetails ? QStringLiteral("go-up") : QStringLiteral("go-down")));
    _detailsButton->setText(_moreDetails ? QStringLiteral("▲") : QStringLiteral("▼"));
    _detailsButton->setAccessibleName(translate(QStringLiteral("partner.type")));
    _typesCaption->setText(translate(QStringLiteral("partner.type")));
    for (PartnerType type : enumValues<PartnerType>()) {
        QCheckBox* box = _types[enumIndex(type)];
        box->setText(translate(QStringLiteral("enum.partner_type.") + enumName(type)));
        box->setAccessibleName(box->text());
    }
    _countryCaption->setText(translate(QStringLiteral("doc.country")));
    _country->lineEdit()->setPlaceholderText(translate(QStringLiteral("partner.country_hint")));
    _country->setAccessibleName(_countryCaption->text());
    for (QLabel* error : {_legalError, _countryError}) setTone(error, Tone::danger);
    _save->setText(translate(QStringLiteral("common.save")));
    _save->setAccessibleName(_save->text());
    _pictureTitle->setText(translate(QStringLiteral("product.add_image")));
    _pictureHint->setText(translate(QStringLiteral("product.add_image_hint")));
    // Once a picture is chosen the invitation stays hidden; without this test a language change
    // would draw it over the picture.
    for (QLabel* line : {_pictureTitle, _pictureHint}) line->setVisible(!_picture);
    _pictureButton->setAccessibleName(translate(QStringLiteral("product.add_image")));
}

void AddPartnerPage::pickPicture() {
    startDetached(
        this,
        _services.seams.images.pickImage(this, translate(QStringLiteral("product.add_image"))),
        QStringLiteral("Picking a partner picture"),
        [this](Outcome<std::optional<PickedImage>> outcome) {
            // A failed or cancelled choice changes nothing, so an earlier picture remains.
            if (!outcome.ok() || !outcome.value()) return;
            QPixmap shown;
            // The bytes are decoded before they are kept: a file that cannot be shown gives a
            // message and does not replace the earlier picture.
            if (!shown.loadFromData(outcome.value()->bytes)) {
                SnackBarWidget::show(this, translate(QStringLiteral("error.unexpected")),
                                     SnackBarType::error);
                return;
            }
            // The picked bytes themselves are saved. The scaled pixmap below is just the preview:
            // a 700 by 350 picture is drawn 140 by 70.
            _picture = outcome.value()->bytes;
            for (QLabel* line : {_pictureTitle, _pictureHint}) line->hide();
            _pictureButton->setIcon(
                QIcon(shown.scaled(140, 140, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
        });
}

// Checks the whole form in one pass and does not stop at the first problem, so each error shows at
// once. A field that has become correct loses its old message in the same pass. The focus goes to
// the first problem found, fields before the legal form and the country.
bool AddPartnerPage::validate() {
    QWidget* first = nullptr;
    for (Field& f : _fields) {
        // A hidden field's text is sent too: its bound holds whether it shows or not.
        std::optional<QString> problem = f.bound();
        if (!problem && f.check && f.box->isVisibleTo(this)) problem = f.check();
        f.error->setText(problem.value_or(QString()));
        f.error->setVisible(problem.has_value());
        if (problem && !first) first = f.edit;
    }
    // isVisibleTo(this) asks whether the block is hidden within the page, regardless of the page
    // itself being on screen, so a person is not asked for a legal form.
    const bool legalMissing = _companyBlock->isVisibleTo(this) && _legal->currentIndex() < 0;
    _legalError->setText(legalMissing ? translate(QStringLiteral("partner.required")) : QString());
    _legalError->setVisible(legalMissing);
    if (legalMissing && !first) first = _legal;
    // The country is required just while the details are unfolded; a partner can be added without
    // opening them.
    const bool countryMissing = _details->isVisibleTo(this) && _country->currentIndex() < 0;
    _countryError->setText(countryMissing ? translate(QStringLiteral("partner.select_country"))
                                          : QString());
    _countryError->setVisible(countryMissing);
    if (countryMissing && !first) first = _country;
    if (first) first->setFocus();
    return first == nullptr;
}

// Each refusal ends the coroutine before anything is stored, with the errors or a message on the
// page. Nothing suspends before the provider is called, so the values sent are the ones just
// validated.
QCoro::Task<void> AddPartnerPage::submit() {
    if (!validate()) {
        Logger::info(QStringLiteral("Form validation failed"));
        co_return;
    }
    if (!_services.permissions.hasPermission(QStringLiteral("manage_partners"))) {
        SnackBarWidget::show(this, translate(QStringLiteral("partner.no_permission")),
                             SnackBarType::error);
        co_return;
    }
    const bool company = _provider.isCompany();
    // None tells the provider that the details were never opened, which differs from an empty
    // list, where they were opened and no type was taken.
    std::optional<QList<PartnerType>> types;
    if (_detailsShown) {
        QList<PartnerType> checked;
        for (PartnerType type : enumValues<PartnerType>()) {
            QCheckBox* box = _types[enumIndex(type)];
            if (box->isChecked() && box->isVisibleTo(this)) checked.append(type);
        }
        types = checked;
    }
    // A person has no legal form; a company has the one chosen.
    std::optional<CompanyLegal> legal;
    // The item's data is the enum name stored by the constructor. validate() has already refused a
    // visible company block without a choice.
    if (company) legal = enumFromName<CompanyLegal>(_legal->currentData().toString());
    PartnerModel::Fields fields{.partnerType = types,
                                .companyName = text(QStringLiteral("partner_company_name")),
                                .firstName = text(QStringLiteral("partner_first_name")),
                                .lastName = text(QStringLiteral("partner_last_name")),
                                .logo = _picture,
                                .sectorOfActivity = text(QStringLiteral("partner_sector")),
                                .rib = text(QStringLiteral("partner_rib")),
                                .art = text(QStringLiteral("partner_art")),
                                .nif = withoutSpaces(text(QStringLiteral("partner_nif"))),
                                .nis = withoutSpaces(text(QStringLiteral("partner_nis"))),
                                .rc = text(QStringLiteral("partner_rc")),
                                .email = text(QStringLiteral("partner_email")),
                                .phoneNumber = text(QStringLiteral("partner_phone")),
                                .companyLegal = legal,
                                .isCompany = company};
    std::optional<AddressModel> address;
    const QString line = text(QStringLiteral("partner_address"));
    // The address depends on its line: when that is blank, none is passed, whatever the city or
    // the point holds.
    if (!line.isEmpty()) {
        // With no country selected the code is empty, and the address then gets no country id
        // instead of an empty one.
        const QString code =
            _country->currentIndex() >= 0 ? _country->currentData().toString() : QString();
        address =
            AddressModel({.address1 = line,
                          .city = text(QStringLiteral("partner_city")),
                          .countryId = code.isEmpty() ? std::nullopt : std::optional<QString>(code),
                          .postalCode = text(QStringLiteral("partner_postal_code")),
                          .latitude = _latitude,
                          .longitude = _longitude});
    }
    // The page may be destroyed while the provider works, and the coroutine would then resume with
    // a dangling this. The guarded pointer turns null in that case.
    QPointer<AddPartnerPage> self(this);
    // Disabled for the time of the request, so a second click cannot add the partner twice.
    _save->setEnabled(false);
    // capture() turns a failure into a value, so the code below runs after a failed request too
    // and can enable the button again.
    const Outcome<void> stored =
        co_await capture(_provider.addPartner(PartnerModel(fields), address));
    // Has to stay ahead of any use of a member after the wait.
    if (!self) co_return;
    _save->setEnabled(true);
    if (!stored.ok()) {
        const QString error = errorText(stored.failure(), QStringLiteral("Failed to add partner"));
        SnackBarWidget::show(
            this,
            translate(QStringLiteral("partner.add_failed"), {{QStringLiteral("error"), error}}),
            SnackBarType::error);
        // The page stays open with its values, so the user can correct them or save again.
        co_return;
    }
    SnackBarWidget::show(this, translate(QStringLiteral("partner.added")), SnackBarType::success);
    // The navigation function may be unset; the page then stays where it is after the success
    // message.
    if (_navigation.goNamed) _navigation.goNamed(QStringLiteral("partners"));
}

}  // namespace kordavel
