/*
 * Creates and edits a customer in a dialog, from stored partner to form values and back.
 * CustomerForm::of fills plain strings from the partner, the content widget writes each edit
 * straight into that form, and pressing save runs boundProblem, then validate, then saveCustomer.
 * Saving stores the address first, because the partner record carries its id, then writes the
 * partner and reads it back. The dialog closes only on success or cancel; a failed save shows its
 * error and keeps what was entered. The result is empty when nothing was saved.
 */
#include "apps/core/partners/customer/customer_form.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/errors/error_text.h"
#include "core/components/fields/entered_text.h"
#include "core/components/responsive/flow_layout.h"
#include "core/components/theme/tone.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/resources/resources_service.h"

#include <QButtonGroup>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyle>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

// Blank text becomes an absent value, so a field holding only spaces is stored as not given rather
// than as an empty string.
std::optional<QString> valueOf(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return std::nullopt;
    return trimmed;
}

// The NIF and NIS fields accept spaces between digits; this drops them before storing, so "123
// 456" becomes "123456".
QString withoutSpaces(QString text) {
    return text.remove(QRegularExpression(QStringLiteral("\\s")));
}

bool filled(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}

}  // namespace

// Without a partner only the first name is prefilled, which opens the form as a person. With one,
// absent values become empty strings, since the line edits and the checks below work on plain
// text.
CustomerForm CustomerForm::of(const std::optional<PartnerModel>& partner,
                              const QString& initialName) {
    CustomerForm form;
    if (!partner) {
        form.firstName = initialName;
        return form;
    }
    const PartnerModel& p = *partner;
    // The stored flag defaults to false, so false may mean "never set": a company name without a
    // first name then opens as a company too.
    form.isCompany =
        p.isCompany().value_or(false) || (filled(p.companyName()) && !filled(p.firstName()));
    form.companyName = p.companyName().value_or(QString());
    form.firstName = p.firstName().value_or(QString());
    form.lastName = p.lastName().value_or(QString());
    form.phone = p.phoneNumber().value_or(QString());
    form.email = p.email().value_or(QString());
    form.nif = p.nif().value_or(QString());
    form.nis = p.nis().value_or(QString());
    form.rc = p.rc().value_or(QString());
    form.art = p.art().value_or(QString());
    if (const std::optional<AddressModel>& a = p.defaultAddress()) {
        form.address = a->address1().value_or(QString());
        form.city = a->city().value_or(QString());
        form.state = a->state().value_or(QString());
        form.postalCode = a->postalCode().value_or(QString());
        // The coordinates are taken as a pair: an address with only one of them opens without a
        // point.
        if (a->latitude() && a->longitude()) {
            form.latitude = a->latitude();
            form.longitude = a->longitude();
        }
    }
    return form;
}

// Returns the translation key of the first problem, not its text, so the caller must translate it.
// A person needs a first or a last name, while a company needs its company name.
std::optional<QString> CustomerForm::validate() const {
    if (isCompany) {
        if (companyName.trimmed().isEmpty()) return QStringLiteral("customer.company_required");
    } else if (firstName.trimmed().isEmpty() && lastName.trimmed().isEmpty()) {
        return QStringLiteral("customer.name_required");
    }
    if (!email.trimmed().isEmpty() && !partner_fields::emailValid(email.trimmed()))
        return QStringLiteral("customer.email_invalid");
    // Both numbers are optional: a blank one is skipped, and the first invalid one ends the check
    // with a message shared by the two.
    for (const QString& id : {nif, nis}) {
        if (!id.trimmed().isEmpty() && !partner_fields::taxNumberValid(id))
            return QStringLiteral("customer.id_invalid");
    }
    if (!rc.trimmed().isEmpty() && !partner_fields::rcValid(rc))
        return QStringLiteral("customer.rc_invalid");
    if (!art.trimmed().isEmpty() && !partner_fields::artValid(art))
        return QStringLiteral("customer.art_invalid");
    // The address store needs its first line: say so here rather than fail in the store.
    if (hasAddress() && address.trimmed().isEmpty())
        return QStringLiteral("customer.address_line_required");
    return std::nullopt;
}

// Unlike validate, this returns finished text ready to show, because the message is put together
// from a caption and the problem. The first field in the table with a problem decides the result.
std::optional<QString> CustomerForm::boundProblem() const {
    using namespace entered_text;
    // Each text with its caption's key and its bound, in the order of the form.
    const struct {
        // Points at this form's own strings, so the table is valid only during the call.
        const QString* text;
        // Null where the form has no translated caption (NIF, NIS and RC); the problem is then
        // shown without a prefix.
        const char* caption;
        int bound;
    } fields[] = {
        {&companyName, "customer.company_name", kName},
        {&firstName, "customer.first_name", kName},
        {&lastName, "customer.last_name", kName},
        {&phone, "customer.phone", kPhone},
        {&email, "customer.email", kEmail},
        {&address, "customer.address", kAddressLine},
        {&city, "customer.city", kCity},
        {&state, "customer.state", kCity},
        {&postalCode, "customer.postal_code", kPostalCode},
        {&nif, nullptr, kName},
        {&nis, nullptr, kName},
        {&rc, nullptr, kName},
        {&art, "customer.art", kName},
    };
    for (const auto& field : fields) {
        const std::optional<QString> problem = problemText(*field.text, field.bound);
        if (!problem) continue;
        const QString caption =
            field.caption ? translate(QString::fromLatin1(field.caption)) : QString();
        // With a caption the result reads "caption: problem", otherwise just the problem.
        return caption.isEmpty() ? *problem : caption + QStringLiteral(": ") + *problem;
    }
    return std::nullopt;
}

// Only typed text counts. A map point alone does not make an address, so a form with a point and
// four blank fields stores none.
bool CustomerForm::hasAddress() const {
    return !address.trimmed().isEmpty() || !city.trimmed().isEmpty() ||
           !state.trimmed().isEmpty() || !postalCode.trimmed().isEmpty();
}

// The country is fixed to "DZ", as the form has no field for it. Coordinates are added only as a
// complete pair, and blank parts are left absent.
std::optional<AddressModel> CustomerForm::addressModel() const {
    if (!hasAddress()) return std::nullopt;
    AddressModel::Fields f{.address1 = valueOf(address),
                           .city = valueOf(city),
                           .state = valueOf(state),
                           .countryId = QStringLiteral("DZ"),
                           .postalCode = valueOf(postalCode)};
    if (latitude && longitude) {
        f.latitude = latitude;
        f.longitude = longitude;
    }
    return AddressModel(f);
}

// Compares the four text parts and leaves the point out, because saveCustomer treats a moved point
// differently from changed text. Only the form's side is trimmed: " Oran " typed matches "Oran"
// stored. False without a stored address, so a true result also tells the caller that stored has a
// value.
bool CustomerForm::sameAddress(const std::optional<AddressModel>& stored) const {
    if (!stored) return false;
    return stored->address1().value_or(QString()) == address.trimmed() &&
           stored->city().value_or(QString()) == city.trimmed() &&
           stored->state().value_or(QString()) == state.trimmed() &&
           stored->postalCode().value_or(QString()) == postalCode.trimmed();
}

// Joins the non-blank parts: "12 Main St", "" and "Oran" give "12 Main St, Oran". The postal code
// is not part of it, so editing that field needs no label update.
QString CustomerForm::pointLabel() const {
    QStringList parts;
    for (const QString& part : {address, city, state})
        if (!part.trimmed().isEmpty()) parts.append(part.trimmed());
    return parts.join(QStringLiteral(", "));
}

// The form and the partner are taken by value, so the coroutine keeps its own copies across the
// waits while the dialog's form may change. The two services are held by reference and must
// outlive the save. An exception from an address step leaves the partner record unwritten.
QCoro::Task<PartnerModel> saveCustomer(PartnerService& partners, ResourcesService& resources,
                                       CustomerForm form, std::optional<PartnerModel> partner,
                                       PartnerType type) {
    // Both start from the stored ids, so a save that adds no address writes them back unchanged.
    std::optional<qint64> defaultAddressId = partner ? partner->defaultAddressID() : std::nullopt;
    QList<qint64> addressIds =
        partner ? partner->addressesIDs().value_or(QList<qint64>()) : QList<qint64>();
    const std::optional<AddressModel> stored = partner ? partner->defaultAddress() : std::nullopt;
    const std::optional<AddressModel> address = form.addressModel();
    const bool same = form.sameAddress(stored);
    const bool formPoint = form.latitude && form.longitude;
    const bool storedPoint = stored && stored->latitude() && stored->longitude();
    // Same text with a point in the form: the stored address is located in place and keeps its id.
    // When the coordinates are equal too, nothing is written for the address. Reading stored is
    // valid here because same is true only when it has a value.
    if (address && same && stored->id() && formPoint) {
        if (stored->latitude() != form.latitude || stored->longitude() != form.longitude) {
            const bool placed = co_await resources.setAddressLocation(*stored->id(), *form.latitude,
                                                                      *form.longitude);
            // A false result means the location was not set, so the save stops here with an error
            // instead of going on to the partner.
            if (!placed)
                throw AppException(
                    QStringLiteral("Address with ID %1 not found.").arg(*stored->id()));
        }
    } else if (address && (!same || storedPoint)) {
        // Reached when the text changed, or when the text is the same but the stored point was
        // removed in the form. A new address is added and becomes the default, while the earlier
        // ones stay listed: ids [4] and a new id 9 give default 9 and ids [4, 9]. Unchanged text
        // with no point on either side skips this.
        const qint64 id = co_await resources.addAddress(*address);
        defaultAddressId = id;
        addressIds.append(id);
    }

    QList<PartnerType> types =
        partner ? partner->partnerType().value_or(QList<PartnerType>()) : QList<PartnerType>();
    // An existing partner keeps its own types; the type passed in is used only when there are
    // none.
    if (types.isEmpty()) types = {type};
    // The model is built whole, so each value the form does not edit, such as the logo or the RIB,
    // has to be copied from the stored partner or it would be missing from the update. For a
    // company the first and last names are dropped, even if they were typed before switching.
    PartnerModel::Fields f{.id = partner ? partner->id() : std::nullopt,
                           .partnerType = types,
                           .companyName = valueOf(form.companyName),
                           .firstName = form.isCompany ? std::nullopt : valueOf(form.firstName),
                           .lastName = form.isCompany ? std::nullopt : valueOf(form.lastName),
                           .logo = partner ? partner->logo() : std::nullopt,
                           .sectorOfActivity = partner ? partner->sectorOfActivity() : std::nullopt,
                           .rib = partner ? partner->rib() : std::nullopt,
                           .art = valueOf(form.art),
                           .nif = valueOf(withoutSpaces(form.nif)),
                           .nis = valueOf(withoutSpaces(form.nis)),
                           .rc = valueOf(form.rc),
                           .email = valueOf(form.email),
                           .phoneNumber = valueOf(form.phone),
                           .activityCategory = partner ? partner->activityCategory() : std::nullopt,
                           .defaultAddressID = defaultAddressId,
                           .addressesIDs = addressIds,
                           .companyLegal = partner ? partner->companyLegal() : std::nullopt,
                           .isCompany = form.isCompany};
    const PartnerModel built(f);
    qint64 id = 0;
    // The id carried over from the stored partner decides between update and insert.
    if (built.id()) {
        id = *built.id();
        co_await partners.updatePartner(built);
    } else {
        id = co_await partners.addPartner(built);
    }
    // Read back so that the caller gets the record as the service now returns it. If that finds
    // nothing, the model that was sent is returned instead.
    const std::optional<PartnerModel> read = co_await partners.getPartner(id);
    if (read) co_return *read;
    co_return built;
}

namespace {

// The dialog's widgets and the values they edit.
class CustomerFormContent : public QWidget {
  public:
    // The parameter has the same name as the member and is moved from in the initializer list, so
    // the body must use this->form; plain form would read the emptied parameter.
    CustomerFormContent(CustomerForm form, AddressMap map, int width, QWidget* parent)
        : QWidget(parent), form(std::move(form)), _width(width) {
        setObjectName(QStringLiteral("customer_form"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(10);

        auto* segments = new QHBoxLayout;
        segments->setSpacing(0);
        _person = segment(QStringLiteral("customer_person"), QStringLiteral("customer.person"));
        _company = segment(QStringLiteral("customer_company"), QStringLiteral("customer.company"));
        auto* group = new QButtonGroup(this);
        group->setExclusive(true);
        group->addButton(_person);
        group->addButton(_company);
        segments->addWidget(_person);
        segments->addWidget(_company);
        segments->addStretch(1);
        column->addLayout(segments);
        // One handler covers both buttons: the group is exclusive, so choosing the person switches
        // the company button off and fires this with false.
        connect(_company, &QPushButton::toggled, this, [this](bool company) {
            this->form.isCompany = company;
            placeNames();
        });

        auto* names = new QWidget(this);
        auto* nameFlow = new FlowLayout(names, 12, 10);
        // At the full dialog width of 560 the content is 560 - 28 = 532 wide, so this field fills
        // a row; two default fields of 260 with the 12 passed to the flow also make 532.
        _companyName =
            field(nameFlow, QStringLiteral("customer_company_name"),
                  QStringLiteral("customer.company_name"), &CustomerForm::companyName, 532);
        _firstName = field(nameFlow, QStringLiteral("customer_first_name"),
                           QStringLiteral("customer.first_name"), &CustomerForm::firstName);
        _lastName = field(nameFlow, QStringLiteral("customer_last_name"),
                          QStringLiteral("customer.last_name"), &CustomerForm::lastName);
        QLineEdit* phone = field(nameFlow, QStringLiteral("customer_phone"),
                                 QStringLiteral("customer.phone"), &CustomerForm::phone);
        // Only a hint to on-screen keyboards; it does not restrict what can be typed.
        phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
        QLineEdit* email = field(nameFlow, QStringLiteral("customer_email"),
                                 QStringLiteral("customer.email"), &CustomerForm::email);
        email->setInputMethodHints(Qt::ImhEmailCharactersOnly);
        column->addWidget(names);

        column->addWidget(section(QStringLiteral("customer.address_section")));
        auto* address = new QWidget(this);
        auto* addressFlow = new FlowLayout(address, 12, 10);
        _address = field(addressFlow, QStringLiteral("customer_address"),
                         QStringLiteral("customer.address"), &CustomerForm::address, 532);
        field(addressFlow, QStringLiteral("customer_city"), QStringLiteral("customer.city"),
              &CustomerForm::city);
        field(addressFlow, QStringLiteral("customer_state"), QStringLiteral("customer.state"),
              &CustomerForm::state);
        QLineEdit* postal =
            field(addressFlow, QStringLiteral("customer_postal_code"),
                  QStringLiteral("customer.postal_code"), &CustomerForm::postalCode, 160);
        digitsOnly(postal);
        column->addWidget(address);
        // Created after the address fields, whose edit handlers use _point. Those handlers run on
        // user edits only, so none can run while it is still null. Its changes come back through
        // pointChanged, which updates both the form and the field.
        _point = new AddressPointField(
            this->form.latitude, this->form.longitude, this->form.pointLabel(),
            [this](const std::optional<MapPoint>& point) { pointChanged(point); }, std::move(map),
            this);
        _point->setFixedWidth(qMin(532, _width));
        column->addWidget(_point);

        column->addWidget(section(QStringLiteral("customer.legal_section")));
        auto* legal = new QWidget(this);
        auto* legalFlow = new FlowLayout(legal, 12, 10);
        // The empty key marks a caption that is not translated; retranslate looks its text up in
        // _plainCaptions by the edit's object name.
        digitsOnly(field(legalFlow, QStringLiteral("customer_nif"), QString(), &CustomerForm::nif));
        digitsOnly(field(legalFlow, QStringLiteral("customer_nis"), QString(), &CustomerForm::nis));
        field(legalFlow, QStringLiteral("customer_rc"), QString(), &CustomerForm::rc);
        field(legalFlow, QStringLiteral("customer_art"), QStringLiteral("customer.art"),
              &CustomerForm::art);
        // Must be filled before the retranslate call at the end of the constructor, or these three
        // captions would start out blank.
        _plainCaptions = {{QStringLiteral("customer_nif"), QStringLiteral("NIF")},
                          {QStringLiteral("customer_nis"), QStringLiteral("NIS")},
                          {QStringLiteral("customer_rc"), QStringLiteral("RC")}};
        column->addWidget(legal);

        error = new PlainLabel(this);
        error->setObjectName(QStringLiteral("customer_error"));
        error->setWordWrap(true);
        error->hide();
        column->addWidget(error);
        column->addStretch(1);

        (this->form.isCompany ? _company : _person)->setChecked(true);
        // Needed for a person: the company button then never changes state, so its toggled handler
        // does not run and the name fields would not be sorted out.
        placeNames();
        followLanguage(this, [this] { retranslate(); });
        followThemeMode(this, [this] { restyle(); });
        // Captions, section titles and buttons are created without text, so this first call is
        // what fills them in.
        retranslate();
        restyle();
    }

    // Empty text hides the label, which is how a new save attempt clears the previous error.
    void showError(const QString& text) {
        error->setText(text);
        error->setVisible(!text.isEmpty());
    }
    // Follows the current mode, because the other mode's name field is hidden and could not take
    // the focus.
    QWidget* firstField() const { return form.isCompany ? _companyName : _firstName; }

    // The live values: each user edit lands here at once, so the dialog reads this on save without
    // asking the widgets.
    CustomerForm form;
    QLabel* error = nullptr;

  private:
    // The button gets its text later, from retranslate, through the entry added to _keys.
    QPushButton* segment(const QString& name, const QString& key) {
        auto* button = new QPushButton(this);
        button->setObjectName(name);
        button->setCheckable(true);
        button->setProperty("variant", QStringLiteral("chip"));
        _keys.append({button, key});
        return button;
    }
    QLabel* section(const QString& key) {
        auto* label = new PlainLabel(this);
        // The object name is the part of the key after the dot: "customer.address_section" gives
        // "address_section".
        label->setObjectName(key.mid(key.indexOf(u'.') + 1));
        AppFonts::apply(label, 14, QFont::DemiBold);
        _keys.append({label, key});
        return label;
    }
    // Ties one line edit to one CustomerForm member through the member pointer: the member gives
    // the initial text and receives each edit. Returns the edit; its parent is the box that also
    // holds the caption, and placeNames hides that box as a whole.
    QLineEdit* field(FlowLayout* flow, const QString& name, const QString& key,
                     QString CustomerForm::*value, int width = 260) {
        auto* box = new QWidget;
        // Capped at the content's width: in the narrowest dialog, 280 - 28 = 252, so a 260 field
        // shrinks to 252.
        box->setFixedWidth(qMin(width, _width));
        auto* column = new QVBoxLayout(box);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(2);
        auto* caption = new PlainLabel(box);
        caption->setObjectName(name + QStringLiteral("_label"));
        AppFonts::apply(caption, 12);
        auto* edit = new QLineEdit(box);
        edit->setObjectName(name);
        edit->setText(form.*value);
        column->addWidget(caption);
        column->addWidget(edit);
        flow->addWidget(box);
        _captions.append({caption, edit, key});
        // textEdited fires for typing but not for setText, so code that sets a text itself must
        // also update the form, as pointChanged does.
        connect(edit, &QLineEdit::textEdited, this, [this, value](const QString& text) {
            form.*value = text;
            // These three members make up pointLabel, so the map field's caption and search text
            // follow them as they are typed.
            if (value == &CustomerForm::address || value == &CustomerForm::city ||
                value == &CustomerForm::state)
                _point->setLabel(form.pointLabel());
        });
        return edit;
    }
    // Lets digits and spaces through, and an empty field too. The validator is a child of the edit
    // and is deleted with it.
    static void digitsOnly(QLineEdit* edit) {
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9 ]*")), edit));
        edit->setInputMethodHints(Qt::ImhDigitsOnly);
    }
    void placeNames() {
        for (QPushButton* segment : {_person, _company}) {
            const bool selected = segment == (form.isCompany ? _company : _person);
            // A style sheet does not re-evaluate its property selectors when a dynamic property
            // changes, so the button is unpolished and polished again to show the new state.
            segment->setProperty("selected", selected);
            segment->style()->unpolish(segment);
            segment->style()->polish(segment);
        }
        // Hides the whole box, caption included, rather than clearing the text, so switching back
        // and forth keeps what was typed.
        _companyName->parentWidget()->setVisible(form.isCompany);
        _firstName->parentWidget()->setVisible(!form.isCompany);
        _lastName->parentWidget()->setVisible(!form.isCompany);
    }
    // Handles a placed, moved or removed point; without a point both coordinates are cleared
    // together.
    void pointChanged(const std::optional<MapPoint>& point) {
        form.latitude = point ? std::optional<double>(point->latitude) : std::nullopt;
        form.longitude = point ? std::optional<double>(point->longitude) : std::nullopt;
        // The place's name fills the address line only when that is blank, so a typed address is
        // never replaced. setText does not trigger the edit handler, hence the explicit update of
        // the form and of the label.
        if (point && point->label && form.address.trimmed().isEmpty()) {
            form.address = *point->label;
            _address->setText(form.address);
            _point->setLabel(form.pointLabel());
        }
        // The field does not change its own point, so without this call it would go on showing the
        // old one.
        _point->setPoint(form.latitude, form.longitude);
    }
    // Runs at construction and again on a language change. Widgets in _keys get their translated
    // text, and buttons an accessible name as well; each field caption also names its line edit,
    // which has no text of its own for assistive tools.
    void retranslate() {
        for (const auto& [widget, key] : _keys) {
            const QString text = translate(key);
            if (auto* button = qobject_cast<QPushButton*>(widget)) {
                button->setText(text);
                button->setAccessibleName(text);
            } else if (auto* label = qobject_cast<QLabel*>(widget)) {
                label->setText(text);
            }
        }
        for (const Caption& c : _captions) {
            const QString text =
                c.key.isEmpty() ? _plainCaptions.value(c.edit->objectName()) : translate(c.key);
            c.label->setText(text);
            c.edit->setAccessibleName(text);
        }
    }
    void restyle() { setTone(error, Tone::danger); }

    // A field's caption with its line edit and its translation key, which is empty for the
    // untranslated captions.
    struct Caption {
        QLabel* label;
        QLineEdit* edit;
        QString key;
    };
    QList<std::pair<QWidget*, QString>> _keys;
    QList<Caption> _captions;
    // Untranslated captions by the object name of their line edit; a name that is not listed gives
    // an empty caption.
    QMap<QString, QString> _plainCaptions;
    QPushButton* _person = nullptr;
    QPushButton* _company = nullptr;
    QLineEdit* _companyName = nullptr;
    QLineEdit* _firstName = nullptr;
    QLineEdit* _lastName = nullptr;
    QLineEdit* _address = nullptr;
    AddressPointField* _point = nullptr;
    // The most a field may take across. It is set in the initializer list because field already
    // reads it while the constructor builds the form.
    int _width;
};

}  // namespace

QCoro::Task<std::optional<PartnerModel>> CustomerFormDialog::show(QWidget* context,
                                                                  ScreenServices& services,
                                                                  Options options) {
    // The save handler captures both services by reference, so they have to outlive the dialog.
    PartnerService& partners = services.partners;
    ResourcesService& resources = services.resources;
    const bool editing = options.partner.has_value();
    // A map given in the options replaces the application's own.
    AddressMap map = options.map ? *options.map : addressMapOf(services);
    auto* dialog = new AppDialog(context,
                                 trText(editing ? QStringLiteral("customer.edit_title")
                                                : QStringLiteral("customer.new_title")),
                                 false);
    dialog->setObjectName(QStringLiteral("customer_form_dialog"));
    auto* scroll = new QScrollArea(dialog);
    scroll->setObjectName(QStringLiteral("customer_form_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // 560 wide, less on a narrow window.
    const int room = context && context->window() ? context->window()->width() - 64 : 560;
    // A window 1000 wide gives 936, cut to 560; one of 400 gives 336; one of 300 gives 236, raised
    // to 280. Without a window the full 560 is used.
    const int width = qBound(280, room, 560);
    // The horizontal scroll bar is switched off, so the content is kept 28 narrower than the
    // scroll area's minimum; wider fields would be cut off with no way to reach them.
    auto* content = new CustomerFormContent(CustomerForm::of(options.partner, options.initialName),
                                            std::move(map), width - 28, scroll);
    scroll->setWidget(content);
    scroll->setMinimumWidth(width);
    dialog->setContent(scroll);
    // Shared between the save's completion handler, which fills it, and this coroutine, which
    // reads it after the dialog has closed. It stays empty on cancel.
    auto result = std::make_shared<std::optional<PartnerModel>>();
    // The save handler needs the cancel and save buttons, which exist only once addButton has
    // returned. The button therefore gets this shared, still empty function, and the real handler
    // is put into it below, before the dialog opens.
    auto press = std::make_shared<std::function<void()>>();
    QPushButton* cancel = dialog->addButton({.objectName = QStringLiteral("customer_cancel"),
                                             .label = trText(QStringLiteral("common.cancel")),
                                             .isCancel = true});
    QPushButton* save = dialog->addButton({.objectName = QStringLiteral("customer_save"),
                                           .label = trText(QStringLiteral("common.save")),
                                           .kind = DialogButton::Kind::filled,
                                           .onPressed = [press](AppDialog&) { (*press)(); },
                                           .isDefault = true});
    const std::optional<PartnerModel> partner = options.partner;
    const PartnerType type = options.type;
    *press = [=, &partners, &resources] {
        // Lengths come first and arrive as finished text, while the problem from validate is a key
        // and has to be translated.
        if (const std::optional<QString> bound = content->form.boundProblem()) {
            content->showError(*bound);
            return;
        }
        if (const std::optional<QString> problem = content->form.validate()) {
            content->showError(translate(*problem));
            return;
        }
        content->showError(QString());
        // Neither button answers while the save runs: a second save would store it twice.
        save->setEnabled(false);
        cancel->setEnabled(false);
        save->setText(translate(QStringLiteral("common.saving")));
        // The form is copied into the save, so typing while it runs does not change what is
        // stored. The handler below runs with either the saved partner or the failure.
        startDetached(dialog, saveCustomer(partners, resources, content->form, partner, type),
                      QStringLiteral("Saving a customer"), [=](Outcome<PartnerModel> outcome) {
                          if (outcome.ok()) {
                              *result = outcome.value();
                              dialog->finish(QDialog::Accepted);
                              return;
                          }
                          // After a failure the dialog stays open with its entries, and both
                          // buttons work again so that the user can retry or leave.
                          save->setEnabled(true);
                          cancel->setEnabled(true);
                          save->setText(translate(QStringLiteral("common.save")));
                          content->showError(
                              errorText(outcome.failure(), QStringLiteral("Saving a customer")));
                      });
    };
    dialog->open();
    // Done after open, when the dialog is shown: a company starts in its company name, a person in
    // the first name.
    content->firstField()->setFocus();
    // Resumes however the dialog was closed. It is then deleted through the event loop rather than
    // at once, as its own closing code may still be running at this point.
    co_await closed(dialog);
    dialog->deleteLater();
    co_return *result;
}

}  // namespace kordavel
