/*
 * Lets the user fill in one Yalidine parcel and sends it to the carrier. The constructor builds
 * the form, then starts firstLoad(), which fetches the wilayas and passes the one closest to the
 * order's state or city to pickWilaya(), which in turn loads its communes and offices. User
 * choices and replies change the members, and render() redraws the boxes, errors and buttons from
 * them. Network steps started by the dialog go through run(), which holds the busy flag and turns
 * a failure into error text. On success create() stores the parcel and finishes the dialog, and
 * show() hands the result to its caller.
 */
#include "apps/core/delivery/presentation/yalidine/yalidine_parcel_dialog.h"

#include "apps/core/delivery/components/kept_texts.h"
#include "core/components/basics/plain_label.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// A width of 0 leaves the sizing to the layout; a positive one fixes it.
QLineEdit* field(const QString& name, const QString& key, const QString& text, QWidget* parent,
                 int width = 0) {
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    keepPlaceholder(edit, key);
    if (width > 0) edit->setFixedWidth(width);
    return edit;
}

// A whole number of dinars; none for an amount with decimals or that is no number. Blank is 0.
std::optional<qint64> wholeDinars(const QString& typed) {
    // The whole text must parse as an integer: "1500" gives 1500, while "1500.50", "abc" or a
    // number too large for 64 bits gives none. Callers must therefore test for presence, not for a
    // nonzero value, since a blank field is a valid 0.
    const QString text = typed.trimmed();
    if (text.isEmpty()) return 0;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (ok) return value;
    return std::nullopt;
}

QStringList namesOf(const QList<YalidinePlace>& places) {
    QStringList names;
    for (const YalidinePlace& place : places) names << place.name;
    return names;
}

}  // namespace

// A single word goes entirely to the first name: "Ali" gives ("Ali", ""). A blank name gives two
// empty strings, and complete() then holds the form back until a first name is typed.
QPair<QString, QString> YalidineParcelDialog::split(const QString& name) {
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList words = name.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (words.size() < 2) return {name.trimmed(), QString()};
    return {words.first(), words.mid(1).join(u' ')};
}

// The widget pointers have no initial value, so each one render() touches must be created before
// the first render() call at the end. The signals are connected after the fields are built and
// filled, so prefilling does not trigger a render on a half-built form.
YalidineParcelDialog::YalidineParcelDialog(QWidget* parent, YalidineApi api,
                                           YalidineParcelInputs inputs)
    : AppDialog(parent, trText(QStringLiteral("yal.create_title")), false),
      _api(std::move(api)),
      _inputs(std::move(inputs)) {
    setObjectName(QStringLiteral("yalidine_parcel_dialog"));
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* body = new QWidget(scroll);
    body->setMinimumWidth(520);
    auto* column = new QVBoxLayout(body);
    auto* heading = new PlainLabel(body);
    keepText(heading, QStringLiteral("yal.recipient"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    column->addWidget(heading);
    const auto [first, last] = split(_inputs.recipientName);
    auto* people = new QHBoxLayout;
    _firstName = field(QStringLiteral("yal_first_name"), QStringLiteral("common.first_name"), first,
                       body, 160);
    _lastName =
        field(QStringLiteral("yal_last_name"), QStringLiteral("common.last_name"), last, body, 160);
    _phone = field(QStringLiteral("yal_phone"), QStringLiteral("common.phone"),
                   _inputs.recipientPhone, body, 160);
    people->addWidget(_firstName);
    people->addWidget(_lastName);
    people->addWidget(_phone);
    column->addLayout(people);
    auto* places = new QFormLayout;
    _wilayaBox = new QComboBox(body);
    _wilayaBox->setObjectName(QStringLiteral("yal_wilaya"));
    _communeBox = new QComboBox(body);
    _communeBox->setObjectName(QStringLiteral("yal_commune"));
    auto* wilayaLabel = new PlainLabel(body);
    keepText(wilayaLabel, QStringLiteral("yal.wilaya"));
    auto* communeLabel = new PlainLabel(body);
    keepText(communeLabel, QStringLiteral("yal.commune"));
    places->addRow(wilayaLabel, _wilayaBox);
    places->addRow(communeLabel, _communeBox);
    column->addLayout(places);
    _stopDesk = new QCheckBox(body);
    keepText(_stopDesk, QStringLiteral("yal.stop_desk"));
    _stopDesk->setObjectName(QStringLiteral("yal_stop_desk"));
    column->addWidget(_stopDesk);
    _officeBox = new QComboBox(body);
    _officeBox->setObjectName(QStringLiteral("yal_office"));
    _officeBox->setToolTip(translate(QStringLiteral("yal.center")));
    _officeBox->setAccessibleName(_officeBox->toolTip());
    column->addWidget(_officeBox);
    _address = field(QStringLiteral("yal_address"), QStringLiteral("common.address"),
                     _inputs.address, body);
    column->addWidget(_address);
    _products = field(QStringLiteral("yal_products"), QStringLiteral("yal.products"),
                      _inputs.products, body);
    column->addWidget(_products);
    auto* amounts = new QHBoxLayout;
    // The amount to collect prefills both the price and the declared value; the two fields are
    // edited independently afterwards.
    const QString amount = QString::number(_inputs.amountToCollect);
    _price = field(QStringLiteral("yal_price"), QStringLiteral("yal.cod"), amount, body);
    _declared =
        field(QStringLiteral("yal_declared"), QStringLiteral("yal.declared_value"), amount, body);
    _weight = field(QStringLiteral("yal_weight"), QStringLiteral("yal.weight"),
                    _inputs.weight ? _inputs.weight->toString() : QStringLiteral("1"), body, 120);
    amounts->addWidget(_price);
    amounts->addWidget(_declared);
    amounts->addWidget(_weight);
    column->addLayout(amounts);
    auto* help = new PlainLabel(body);
    keepText(help, QStringLiteral("yal.cod_help"));
    help->setWordWrap(true);
    column->addWidget(help);
    _priceError = new PlainLabel(body);
    keepText(_priceError, QStringLiteral("yal.cod_whole"));
    _priceError->setObjectName(QStringLiteral("yal_price_error"));
    column->addWidget(_priceError);
    _freeShipping = new QCheckBox(body);
    keepText(_freeShipping, QStringLiteral("yal.free_shipping"));
    _freeShipping->setObjectName(QStringLiteral("yal_free_shipping"));
    _insurance = new QCheckBox(body);
    keepText(_insurance, QStringLiteral("yal.insurance"));
    _insurance->setObjectName(QStringLiteral("yal_insurance"));
    column->addWidget(_freeShipping);
    column->addWidget(_insurance);
    _errorLabel = new PlainLabel(body);
    _errorLabel->setObjectName(QStringLiteral("yal_error"));
    _errorLabel->setWordWrap(true);
    column->addWidget(_errorLabel);
    scroll->setWidget(body);
    setContent(scroll);
    resize(600, 640);
    _cancel = addButton({.objectName = QStringLiteral("yal_cancel"),
                         .label = trText(QStringLiteral("common.cancel")),
                         .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                         .isCancel = true});
    _create = addButton({.objectName = QStringLiteral("yal_create"),
                         .label = trText(QStringLiteral("yal.create")),
                         .kind = DialogButton::Kind::filled,
                         .onPressed =
                             [this](AppDialog&) {
                                 // complete() covers the recipient and destination but not the
                                 // amounts, so request() is called here as well, only to see that
                                 // both are whole. create() builds the request again when it runs.
                                 if (!_busy && complete() && request())
                                     run([this] { return create(); });
                             },
                         .isDefault = true});
    // render() never writes into these fields, so rendering on each keystroke neither moves the
    // cursor nor loops back here.
    for (QLineEdit* edit :
         {_firstName, _lastName, _phone, _address, _products, _price, _declared, _weight})
        connect(edit, &QLineEdit::textChanged, this, [this] { render(); });
    connect(_stopDesk, &QCheckBox::toggled, this, [this] { render(); });
    // activated fires for a user's choice only, so the clearing and refilling done by render()
    // does not start a load. The index maps straight into _wilayas because render() adds the items
    // in that order.
    connect(_wilayaBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index < 0 || index >= _wilayas.size()) return;
        const YalidinePlace chosen = _wilayas.at(index);
        run([this, chosen] { return pickWilaya(chosen); });
    });
    // No network call is needed here, so this does not go through run(): the offices of the whole
    // wilaya are already loaded.
    connect(_communeBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        if (index >= 0 && index < _communes.size()) pickCommune(_communes.at(index));
    });
    // The box lists offered(), which may be shorter than _offices, so the index must be looked up
    // in the same filtered list.
    connect(_officeBox, qOverload<int>(&QComboBox::activated), this, [this](int index) {
        const QList<YalidineCenter> shown = offered();
        if (index >= 0 && index < shown.size()) _office = shown.at(index);
        render();
    });
    followLanguage(this, [this] { render(); });
    render();
    run([this] { return firstLoad(); });
}

QCoro::Task<std::optional<YalidineParcel>> YalidineParcelDialog::show(QWidget* parent,
                                                                      YalidineApi api,
                                                                      YalidineParcelInputs inputs) {
    auto* dialog = new YalidineParcelDialog(parent, std::move(api), std::move(inputs));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Read when it finishes: closing deletes the dialog before this task resumes.
    auto parcel = std::make_shared<std::optional<YalidineParcel>>();
    // The shared pointer keeps the copied result alive after the dialog is gone. It stays empty on
    // cancel, because _result is set only by create().
    QObject::connect(dialog, &QDialog::finished, dialog,
                     [dialog, parcel] { *parcel = dialog->result(); });
    dialog->open();
    co_await closed(dialog);
    co_return *parcel;
}

// Runs one step with the form marked busy and any earlier error cleared. There is no queue and no
// busy check here: callers rely on the disabled boxes and on the create button's own test to avoid
// overlapping steps.
void YalidineParcelDialog::run(std::function<QCoro::Task<void>()> step) {
    _busy = true;
    _error.clear();
    render();
    // The outcome is nested: the outer level belongs to the detached task, the inner one to the
    // step wrapped by capture(). Both are checked so a failure at either level reaches the error
    // label, and the busy flag is cleared in every case so the form becomes usable again.
    startDetached(this, capture(step), QStringLiteral("Yalidine parcel"),
                  [this](Outcome<Outcome<void>> ended) {
                      if (!ended.ok())
                          _error = UIHelper::failureText(ended.failure());
                      else if (!ended.value().ok())
                          _error = UIHelper::failureText(ended.value().failure());
                      _busy = false;
                      render();
                  });
}

// Keeps only the deliverable wilayas, then tries to preselect one. When no name matches, the
// wilaya stays unset, and the render() at the end of run() shows the list for the user to choose
// from.
QCoro::Task<void> YalidineParcelDialog::firstLoad() {
    // The dialog can be deleted while a reply is pending, so members may be touched after an await
    // only once this pointer has been checked. The API object is copied into the coroutine for the
    // same reason: the call must not depend on a member of a deleted dialog.
    QPointer<YalidineParcelDialog> self(this);
    YalidineApi api = _api;
    const QList<YalidinePlace> all = co_await api.wilayas();
    if (!self) co_return;
    _wilayas.clear();
    for (const YalidinePlace& place : all)
        if (place.deliverable) _wilayas.append(place);
    const QString hint = _inputs.state.trimmed().isEmpty() ? _inputs.city : _inputs.state;
    const std::optional<QString> name = closestName(namesOf(_wilayas), hint);
    if (!name) co_return;
    for (const YalidinePlace& place : _wilayas)
        if (place.name == *name) {
            // The coroutine returns right after this await, so the loop never goes back to
            // _wilayas, which may no longer exist by then.
            co_await pickWilaya(place);
            co_return;
        }
}

// Takes the place by value, since a reference into _wilayas might not outlive the awaits. The
// order matters: the commune can only be matched once the communes are in, and the office depends
// on both the commune and the office list.
QCoro::Task<void> YalidineParcelDialog::pickWilaya(YalidinePlace wilaya) {
    QPointer<YalidineParcelDialog> self(this);
    // Everything that depends on the previous wilaya is dropped and redrawn before the first
    // await, so an old commune or office is never shown under the new wilaya, even if loading then
    // fails.
    _wilaya = wilaya;
    _commune.reset();
    _office.reset();
    _communes.clear();
    _offices.clear();
    render();
    YalidineApi api = _api;
    const QList<YalidinePlace> communes = co_await api.communes(wilaya.id);
    if (!self) co_return;
    for (const YalidinePlace& place : communes)
        if (place.deliverable) _communes.append(place);
    const QList<YalidineCenter> offices = co_await api.centers(wilaya.id);
    if (!self) co_return;
    _offices = offices;
    // Without a match for the recipient's city the commune stays unset, and complete() stays false
    // until the user picks one.
    if (const std::optional<QString> name = closestName(namesOf(_communes), _inputs.city))
        for (const YalidinePlace& place : _communes)
            if (place.name == *name) {
                _commune = place;
                break;
            }
    _office.reset();
    // The first office in the matched commune wins. If there is none, the wilaya's first office is
    // taken, which is consistent with offered() listing all offices in that case.
    if (_commune)
        for (const YalidineCenter& office : _offices)
            if (office.communeName == _commune->name) {
                _office = office;
                break;
            }
    if (!_office && !_offices.isEmpty()) _office = _offices.first();
    render();
}

// When the new commune has no office, the previous choice is kept. It remains visible, because
// offered() then falls back to the full list.
void YalidineParcelDialog::pickCommune(const YalidinePlace& commune) {
    _commune = commune;
    for (const YalidineCenter& office : _offices)
        if (office.communeName == commune.name) {
            _office = office;
            break;
        }
    render();
}

// Offices of the chosen commune, or all of the wilaya's when no commune is set or it has none.
// With offices in communes A, A and B, choosing A offers two, B offers one, and C offers all
// three.
QList<YalidineCenter> YalidineParcelDialog::offered() const {
    QList<YalidineCenter> shown;
    for (const YalidineCenter& office : _offices)
        if (!_commune || office.communeName == _commune->name) shown.append(office);
    return shown.isEmpty() ? _offices : shown;
}

// A stop desk parcel needs an office and a home delivery needs a typed address. The last name,
// products and weight may stay blank, and the amounts are judged separately through wholeDinars().
bool YalidineParcelDialog::complete() const {
    if (!_wilaya || !_commune) return false;
    if (_firstName->text().trimmed().isEmpty() || _phone->text().trimmed().isEmpty()) return false;
    if (_stopDesk->isChecked()) return _office.has_value();
    return !_address->text().trimmed().isEmpty();
}

// Reads the form as it stands without calling complete(): an unset wilaya or commune becomes an
// empty name, so a caller that sends the request must check complete() first.
std::optional<YalidineParcelRequest> YalidineParcelDialog::request() const {
    const std::optional<qint64> price = wholeDinars(_price->text());
    const std::optional<qint64> declared = wholeDinars(_declared->text());
    if (!price || !declared) return std::nullopt;
    YalidineParcelRequest r;
    r.orderId = _inputs.orderId;
    r.fromWilayaName = _inputs.fromWilaya;
    r.firstname = _firstName->text().trimmed();
    r.familyname = _lastName->text().trimmed();
    r.contactPhone = _phone->text().trimmed();
    // For a stop desk the office's address replaces the typed one, whose field is hidden but keeps
    // its text.
    r.address = _stopDesk->isChecked() && _office ? _office->address : _address->text().trimmed();
    r.toWilayaName = _wilaya ? _wilaya->name : QString();
    r.toCommuneName = _commune ? _commune->name : QString();
    const QString products = _products->text().trimmed();
    // A blank product list is sent as the order id.
    r.productList = products.isEmpty() ? _inputs.orderId : products;
    r.price = *price;
    r.declaredValue = *declared;
    bool ok = false;
    const double weight = _weight->text().trimmed().replace(u',', u'.').toDouble(&ok);
    r.weight = ok ? weight : 1;
    r.isStopdesk = _stopDesk->isChecked();
    if (_stopDesk->isChecked() && _office) r.stopdeskId = _office->centerId;
    r.freeshipping = _freeShipping->isChecked();
    r.doInsurance = _insurance->isChecked();
    return r;
}

// The request is captured before the await, so edits made while the carrier answers do not change
// what was sent. If the call throws, _result stays empty and the dialog stays open with the error
// shown by run().
QCoro::Task<void> YalidineParcelDialog::create() {
    const std::optional<YalidineParcelRequest> asked = request();
    if (!asked) co_return;
    QPointer<YalidineParcelDialog> self(this);
    YalidineApi api = _api;
    const YalidineParcel parcel = co_await api.createParcel(*asked);
    if (!self) co_return;
    // Must be set before finish(), because show() copies the result in its handler of the finished
    // signal.
    _result = parcel;
    finish(QDialog::Accepted);
}

// Rebuilds the boxes from the members rather than patching them, so a changed list or choice only
// needs a call here. The flag makes a nested call return at once instead of refilling boxes that
// are half filled.
void YalidineParcelDialog::render() {
    if (_rendering) return;
    _rendering = true;
    _wilayaBox->clear();
    for (const YalidinePlace& place : _wilayas)
        _wilayaBox->addItem(QStringLiteral("%1 - %2").arg(place.id).arg(place.name));
    // An index of -1 leaves the box without a selection, both when nothing is chosen and when the
    // choice is not in the list.
    _wilayaBox->setCurrentIndex(_wilaya ? int(_wilayas.indexOf(*_wilaya)) : -1);
    _wilayaBox->setEnabled(!_busy);
    _wilayaBox->setAccessibleName(translate(QStringLiteral("yal.wilaya")));
    _communeBox->clear();
    for (const YalidinePlace& place : _communes) _communeBox->addItem(place.name);
    _communeBox->setCurrentIndex(_commune ? int(_communes.indexOf(*_commune)) : -1);
    _communeBox->setEnabled(!_busy);
    _communeBox->setAccessibleName(translate(QStringLiteral("yal.commune")));
    _stopDesk->setEnabled(!_offices.isEmpty());
    const bool desk = _stopDesk->isChecked();
    _officeBox->setVisible(desk);
    _address->setVisible(!desk);
    _officeBox->clear();
    const QList<YalidineCenter> shown = offered();
    int current = -1;
    for (int i = 0; i < shown.size(); ++i) {
        _officeBox->addItem(shown[i].name + QStringLiteral(" · ") + shown[i].address);
        // The office is matched by its center id within the filtered list, as its position there
        // can differ from the one in _offices.
        if (_office && shown[i].centerId == _office->centerId) current = i;
    }
    _officeBox->setCurrentIndex(current);
    // Tests presence, not value, so blank amounts count as whole. The same result drives the field
    // error and the create button, which is how the user sees why creation is held back.
    const bool whole = wholeDinars(_price->text()) && wholeDinars(_declared->text());
    _priceError->setVisible(!whole);
    QPalette palette = _priceError->palette();
    palette.setColor(QPalette::WindowText, AppColors::danger());
    _priceError->setPalette(palette);
    _errorLabel->setPalette(palette);
    _errorLabel->setText(_error);
    _errorLabel->setVisible(!_error.isEmpty());
    _cancel->setEnabled(!_busy);
    _create->setEnabled(!_busy && complete() && whole);
    _rendering = false;
}

}  // namespace kordavel
