/*
 * Stores an order's delivery and runs the dialog that collects its address and date. The dialog
 * writes those two choices into the DeliveryDraft as soon as they are made, while partner changes
 * wait in a shared PartnerEdit until the user confirms. Confirming updates the partner if needed,
 * then asks the draft to save, which adds a delivery or rewrites the one it is editing. A new
 * address takes its own path: it is stored at once from its panel, becomes the partner's default
 * and is selected in the list. The coroutines guard against the editor or the parent widget
 * vanishing while they wait.
 */
#include "apps/core/sales_editor/delivery_form.h"

#include "apps/core/delivery/components/kept_looks.h"
#include "apps/core/sales_editor/order_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/seams/date_picker.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/management/delivery/delivery_service.h"
#include "core/services/management/partner/partner_service.h"
#include "core/services/management/resources/resources_service.h"
#include "core/services/management/stock_move/order_deliveries.h"

#include <QComboBox>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

// ---- the editor's delivery state ----

OrderDeliveryDraft::OrderDeliveryDraft(DeliveryDraftServices services, QObject* parent)
    : QObject(parent), _s(services) {}

// The guard pointer is checked after the wait because the draft may have been destroyed meanwhile.
// When no delivery is found, an address or date chosen earlier stays as it was; otherwise all
// three fields are replaced together, with no wait in between.
QCoro::Task<void> OrderDeliveryDraft::editMode(qint64 orderId) {
    QPointer<OrderDeliveryDraft> self(this);
    std::optional<DeliveryModel> delivery = co_await _s.deliveries.getDeliveryByOrderId(orderId);
    if (!self || !delivery) co_return;
    _editing = delivery;
    _addressId = delivery->deliveryAddressID();
    _date = delivery->deliveryDate();
}

// Whether this adds or rewrites depends only on _editing, so editMode must have finished first if
// an existing delivery is to be changed. A missing order is reported by exception, which reaches
// whoever awaits the save.
QCoro::Task<void> OrderDeliveryDraft::addOrEditNewDelivery() {
    QPointer<OrderDeliveryDraft> self(this);
    const std::optional<qint64> orderId = _s.editor.state().id();
    if (!orderId) throw AppException(QStringLiteral("Failed to save delivery: no order is open."));
    const std::optional<OrderModel> order = co_await _s.editor.getOrder(*orderId);
    if (!order) throw AppException(QStringLiteral("Order with ID %1 not found.").arg(*orderId));
    // From here on members are read, so a draft destroyed during the order lookup must stop before
    // touching _s.
    if (!self) co_return;
    DeliveryDraftServices& s = _s;
    const OrderDeliveryServices services{s.database, s.deliveries, s.stock, s.context};
    if (!_editing) {
        // A delivery saved without a chosen date is dated at the moment of saving.
        const QDateTime date = _date.value_or(s.clock.now());
        const qint64 id = co_await addNumberedDelivery(services, *order, _addressId, date);
        std::optional<DeliveryModel> stored = co_await s.deliveries.getDelivery(id);
        // Remembering the stored delivery turns the next save into an edit of it instead of a
        // second delivery for the same order.
        if (self) _editing = stored;
        co_return;
    }
    // Work goes on with a copy, since _editing belongs to an object that may be gone after the
    // next wait.
    DeliveryModel edited = *_editing;
    // A delivery that left keeps the lines that record what it carried.
    QList<DeliveryLineModel> lines;
    // Only these two states get their lines worked out again, from the order as it was just read.
    if (edited.state() == DeliveryStatus::draft || edited.state() == DeliveryStatus::pending)
        lines = co_await deliveryLinesOf(services, *order);
    if (!self) co_return;
    // Reference and state are carried over unchanged. The date falls back to the stored one when
    // the draft holds none.
    edited = edited.copyWith({.deliveryAddressID = _addressId,
                              .deliveryDate = _date.value_or(edited.deliveryDate()),
                              .deliveryLines = lines,
                              .deliveryRef = edited.deliveryRef(),
                              .state = edited.state()});
    co_await s.deliveries.updateDelivery(edited);
    // The id is dereferenced without a check, so the delivery being edited must be one that was
    // already stored.
    std::optional<DeliveryModel> stored = co_await s.deliveries.getDelivery(*edited.deliveryId());
    // If the read-back finds nothing, the previous copy is kept and the draft stays in edit mode.
    if (self && stored) _editing = stored;
}

// ---- the dialog ----

namespace {

// A company name wins over the personal names: with a company "Acme" and a first name "Ana" the
// result is "Acme"; without the company, "Ana" and "Diaz" give "Ana Diaz".
QString partnerName(const PartnerModel& partner) {
    if (partner.companyName()) return *partner.companyName();
    return partner.firstName().value_or(QString()) + QLatin1Char(' ') +
           partner.lastName().value_or(QString());
}

QString oneLine(const std::optional<AddressModel>& address) {
    return address ? address->toFormattedString() : QString();
}

// The label starts hidden and without text; the caller places it in a layout, and sets the message
// when a check or a save fails. The colour goes through a copy of the palette because a widget's
// own palette can't be changed in place.
QLabel* fieldError(QWidget* parent, const QString& name) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(name);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, AppColors::dangerText());
    label->setPalette(palette);
    label->hide();
    return label;
}

// The new address stored, then the partner with it as its default address.
QCoro::Task<qint64> storeAddress(PartnerService& partners, ResourcesService& resources,
                                 PartnerModel partner, AddressModel address) {
    // The address has to be stored first: the id returned here is what the partner's id list and
    // default refer to.
    const qint64 id = co_await resources.addAddress(address);
    // The model is rebuilt from its fields because the one passed in was made before the id
    // existed.
    const AddressModel stored =
        AddressModel(AddressModel::Fields{.id = id,
                                          .address1 = address.address1(),
                                          .city = address.city(),
                                          .state = address.state(),
                                          .countryId = address.countryId(),
                                          .postalCode = address.postalCode()});
    // A partner without lists is treated as having empty ones. The address list and the id list
    // must grow together: ids 3 and 5 with a new id 9 become 3, 5, 9, and 9 is the default.
    QList<AddressModel> addresses = partner.addresses().value_or(QList<AddressModel>());
    addresses.append(stored);
    QList<qint64> ids = partner.addressesIDs().value_or(QList<qint64>());
    ids.append(id);
    PartnerModel withAddress = partner.copyWith({.addresses = addresses,
                                                 .addressesIDs = ids,
                                                 .defaultAddress = stored,
                                                 .defaultAddressID = id});
    co_await partners.updatePartner(std::move(withAddress));
    co_return id;
}

// What the form edits of the partner while it is open.
struct PartnerEdit {
    // The partner as loaded when the dialog opened; it stays unchanged as the baseline that
    // confirming compares against.
    std::optional<PartnerModel> opened;
    // The partner as it stands now, replaced after a new address is stored and after confirming,
    // so later steps build on the latest version.
    std::optional<PartnerModel> selected;
    // Set only when the user edits the phone field.
    std::optional<QString> phoneNumber;
};

}  // namespace

// The result is true only once the success callback has run. The texts pointer is dereferenced
// unchecked and must not be null, and the services are held by pointer in the slots, so they must
// outlive the dialog and the work it starts.
QCoro::Task<bool> DeliveryFormDialog::show(QWidget* context, DeliveryFormServices services,
                                           std::optional<qint64> partnerId,
                                           std::shared_ptr<DeliveryFormTexts> texts) {
    QPointer<QWidget> guard(context);
    // Shared ownership lets the slots and the confirm coroutine see the same edits, however long
    // each of them lives.
    auto edit = std::make_shared<PartnerEdit>();
    if (partnerId) edit->opened = co_await services.partners.getPartner(*partnerId);
    const Pagination<CountryModel> countries = co_await services.resources.listCountries();
    // The parent may have been closed during the two lookups; nothing has been built or written to
    // the texts yet, so leaving here needs no cleanup.
    if (!guard) co_return false;
    edit->selected = edit->opened;
    if (edit->opened) {
        texts->partner = partnerName(*edit->opened);
        texts->address = oneLine(edit->opened->defaultAddress());
        texts->phone = edit->opened->phoneNumber().value_or(QString());
        // This must come before the address list is filled, since the filling preselects the entry
        // whose id the draft holds.
        services.delivery.setDeliveryAddressID(edit->opened->defaultAddressID());
    }
    // Without a date in the draft, the text left from the previous opening is shown.
    if (const std::optional<QDateTime> date = services.delivery.deliveryDate())
        texts->date = date->toString(QStringLiteral("yyyy-MM-dd"));

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("delivery-form"));
    content->setMaximumWidth(400);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    // Ties the title to its field both as keyboard buddy and as accessible name, so a field added
    // without this helper needs both set by hand, as the address box does.
    const auto labelled = [content, column](const QString& key, QWidget* field) {
        auto* title = new PlainLabel(translate(key), content);
        title->setBuddy(field);
        column->addWidget(title);
        column->addWidget(field);
        field->setAccessibleName(title->text());
    };
    auto* partner = new QLineEdit(texts->partner, content);
    partner->setObjectName(QStringLiteral("delivery-partner"));
    partner->setReadOnly(true);
    labelled(QStringLiteral("doc.partner"), partner);
    QLabel* partnerError = fieldError(content, QStringLiteral("delivery-partner-error"));
    column->addWidget(partnerError);
    auto* phone = new QLineEdit(texts->phone, content);
    phone->setObjectName(QStringLiteral("delivery-phone"));
    // This only guides the input method; the check on confirming merely requires the phone not to
    // be blank.
    phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    labelled(QStringLiteral("doc.phone_number"), phone);
    QLabel* phoneError = fieldError(content, QStringLiteral("delivery-phone-error"));
    column->addWidget(phoneError);

    auto* addressTitle = new PlainLabel(translate(QStringLiteral("common.address")), content);
    column->addWidget(addressTitle);
    auto* addressRow = new QHBoxLayout();
    auto* address = new QComboBox(content);
    address->setObjectName(QStringLiteral("delivery-address"));
    address->setAccessibleName(addressTitle->text());
    // The width comes from the 20 characters set below and not from the longest address, which
    // could otherwise push the form past its maximum width.
    address->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    address->setMinimumContentsLength(20);
    addressTitle->setBuddy(address);
    auto* toggle = new QToolButton(content);
    toggle->setObjectName(QStringLiteral("delivery-new-address-toggle"));
    toggle->setText(QStringLiteral("+"));
    toggle->setAccessibleName(translate(QStringLiteral("doc.save_address")));
    addressRow->addWidget(address, 1);
    addressRow->addWidget(toggle);
    column->addLayout(addressRow);
    QLabel* addressError = fieldError(content, QStringLiteral("delivery-address-error"));
    column->addWidget(addressError);

    // The new address: five fields and its own button.
    auto* newAddress = new QFrame(content);
    newAddress->setObjectName(QStringLiteral("delivery-new-address"));
    newAddress->setFrameShape(QFrame::StyledPanel);
    auto* newForm = new QFormLayout(newAddress);
    newForm->setVerticalSpacing(10);
    const auto newField = [newAddress, newForm](const QString& key, const QString& name) {
        auto* field = new QLineEdit(newAddress);
        field->setObjectName(name);
        field->setAccessibleName(translate(key));
        field->setMinimumWidth(180);
        newForm->addRow(new PlainLabel(translate(key)), field);
        return field;
    };
    QLineEdit* line1 = newField(QStringLiteral("doc.address1"), QStringLiteral("new-address1"));
    QLabel* line1Error = fieldError(newAddress, QStringLiteral("new-address1-error"));
    newForm->addRow(QString(), line1Error);
    QLineEdit* city = newField(QStringLiteral("doc.city"), QStringLiteral("new-city"));
    QLineEdit* state = newField(QStringLiteral("doc.state"), QStringLiteral("new-state"));
    // The stored address keeps a country by its id: the country is chosen among the stored ones.
    auto* country = new QComboBox(newAddress);
    country->setObjectName(QStringLiteral("new-country"));
    country->setAccessibleName(translate(QStringLiteral("doc.country")));
    country->setMinimumWidth(180);
    // The blank first entry carries invalid data and means no country; the reset after a save
    // relies on it being at index 0.
    country->addItem(QString(), QVariant());
    for (const CountryModel& c : countries.items()) country->addItem(c.label(), c.id());
    newForm->addRow(new PlainLabel(translate(QStringLiteral("doc.country"))), country);
    QLineEdit* postal =
        newField(QStringLiteral("doc.postal_code"), QStringLiteral("new-postal-code"));
    auto* saveAddress = new QPushButton(translate(QStringLiteral("doc.save_address")), newAddress);
    saveAddress->setObjectName(QStringLiteral("delivery-save-address"));
    saveAddress->setAccessibleName(saveAddress->text());
    newForm->addRow(QString(), saveAddress);
    newAddress->hide();
    column->addWidget(newAddress);

    auto* dateTitle = new PlainLabel(translate(QStringLiteral("common.date")), content);
    column->addWidget(dateTitle);
    auto* date = new QPushButton(texts->date, content);
    keepIcon(
        date, AppIcon::calendar, [date] { return date->palette().color(QPalette::ButtonText); },
        18);
    date->setObjectName(QStringLiteral("delivery-date"));
    date->setAccessibleName(dateTitle->text());
    column->addWidget(date);

    // The addresses of the partner selected, the default one chosen; told apart by their id.
    DeliveryDraft* draft = &services.delivery;
    // Rerun whenever the selected partner changes. It reads the draft's address id, so the draft
    // has to be updated beforehand.
    const auto fillAddresses = [=] {
        address->clear();
        // The blank entry becomes current as the first item of an emptied box and stays so when no
        // id matches, which makes the address check fail until the user picks one.
        address->addItem(QString(), QVariant());
        if (!edit->selected) return;
        texts->address = oneLine(edit->selected->defaultAddress());
        for (const AddressModel& a : edit->selected->addresses().value_or(QList<AddressModel>())) {
            address->addItem(a.toFormattedString(), a.id() ? QVariant(*a.id()) : QVariant());
            // The entry just added is the last one. With a draft id of 7 and addresses 4 and 7,
            // the blank is index 0, address 4 index 1 and address 7 index 2, so count 3 minus 1
            // selects it. Testing a.id() first keeps a missing id from matching a draft without an
            // address.
            if (a.id() && a.id() == draft->deliveryAddressID())
                address->setCurrentIndex(address->count() - 1);
        }
    };
    fillAddresses();
    // The activated signal comes only from user choices, so refilling the list never writes back
    // into the draft.
    QObject::connect(address, &QComboBox::activated, content, [=](int index) {
        const QVariant id = address->itemData(index);
        // Choosing the blank entry leaves the draft's previous id in place; confirming is still
        // blocked, because validation looks at the box and not at the draft.
        if (id.isValid()) draft->setDeliveryAddressID(id.toLongLong());
    });
    // Unlike textChanged, textEdited isn't sent for text set by code, so an untouched phone stays
    // unset here.
    QObject::connect(phone, &QLineEdit::textEdited, content,
                     [edit](const QString& text) { edit->phoneNumber = text; });
    QObject::connect(toggle, &QToolButton::clicked, content, [=] {
        newAddress->setVisible(!newAddress->isVisible());
        toggle->setText(newAddress->isVisible() ? QStringLiteral("−") : QStringLiteral("+"));
    });
    PartnerService* partners = &services.partners;
    ResourcesService* resources = &services.resources;
    QObject::connect(saveAddress, &QPushButton::clicked, content, [=] {
        // The first address line is the only mandatory part; the other fields may stay empty.
        if (line1->text().trimmed().isEmpty()) {
            line1Error->setText(translate(QStringLiteral("doc.address_required")));
            line1Error->show();
            return;
        }
        line1Error->hide();
        if (!edit->selected) return;
        // Turns blank input into no value, so that "  Lyon " is stored as "Lyon" and a field of
        // spaces as absent.
        const auto part = [](QLineEdit* field) -> std::optional<QString> {
            const QString text = field->text().trimmed();
            return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
        };
        const AddressModel made(AddressModel::Fields{
            .address1 = part(line1),
            .city = part(city),
            .state = part(state),
            .countryId = country->currentData().isValid()
                             ? std::optional<QString>(country->currentData().toString())
                             : std::nullopt,
            .postalCode = part(postal)});
        const PartnerModel owner = *edit->selected;
        // Disabled while the save runs, so that a second click can't store the same address twice;
        // the callback enables it again on success and on failure.
        saveAddress->setEnabled(false);
        startDetached(
            content,
            [partners, resources, owner, made]() -> QCoro::Task<PartnerModel> {
                // The values are passed as parameters because a coroutine keeps its parameters in
                // its own frame, while a lambda's captures live in the lambda object and would
                // dangle if that were destroyed during a wait.
                return [](PartnerService& p, ResourcesService& r, PartnerModel o,
                          AddressModel a) -> QCoro::Task<PartnerModel> {
                    const qint64 id = co_await storeAddress(p, r, o, a);
                    // Reading the partner back gives the form the address list as it was stored.
                    const std::optional<PartnerModel> stored = co_await p.getPartner(*o.id());
                    co_return stored ? *stored : o.copyWith({.defaultAddressID = id});
                }(*partners, *resources, owner, made);
            },
            QStringLiteral("Saving a new address"),
            [=](Outcome<PartnerModel> outcome) {
                saveAddress->setEnabled(true);
                // On failure the panel stays open with what was typed, so the user can try again.
                if (!outcome.ok()) {
                    line1Error->setText(UIHelper::failureText(outcome.failure()));
                    line1Error->show();
                    return;
                }
                edit->selected = outcome.value();
                // Selecting the new default in the draft before refilling is what makes the new
                // address the current entry.
                draft->setDeliveryAddressID(edit->selected->defaultAddressID());
                for (QLineEdit* field : {line1, city, state, postal}) field->clear();
                country->setCurrentIndex(0);
                newAddress->hide();
                toggle->setText(QStringLiteral("+"));
                fillAddresses();
            });
    });
    DatePicker* dates = &services.dates;
    Clock* clock = &services.clock;
    QObject::connect(date, &QPushButton::clicked, content, [=] {
        // The clock is read at each click, so a dialog left open past midnight offers the new day.
        const QDate today = clock->now().toLocalTime().date();
        startDetached(content,
                      dates->pickDate(content, translate(QStringLiteral("common.date")), today,
                                      today, QDate(2100, 1, 1)),
                      QStringLiteral("Choosing the delivery date"),
                      [=](Outcome<std::optional<QDate>> picked) {
                          // A failed or abandoned choice leaves the earlier date in the draft and
                          // on the button.
                          if (!picked.ok() || !picked.value()) return;
                          // The picker returns only a day, so the current local time completes it:
                          // a day picked at 14:30 is stored as that day at 14:30.
                          const QDateTime chosen(*picked.value(),
                                                 clock->now().toLocalTime().time());
                          draft->setDeliveryDate(chosen);
                          texts->date = chosen.toString(QStringLiteral("yyyy-MM-dd"));
                          date->setText(texts->date);
                      });
    });

    // The date isn't checked, since the draft's save supplies one when none was chosen.
    const auto validate = [=] {
        const auto check = [](QLabel* error, bool ok, const QString& key) {
            error->setText(translate(key));
            error->setVisible(!ok);
            return ok;
        };
        bool ok =
            check(partnerError, !partner->text().isEmpty(), QStringLiteral("doc.partner_required"));
        // The check stands left of && so that it runs even after an earlier failure; with ok
        // first, an empty partner would hide the message for an empty phone.
        ok = check(phoneError, !phone->text().trimmed().isEmpty(),
                   QStringLiteral("doc.phone_required")) &&
             ok;
        ok = check(addressError, address->currentData().isValid(),
                   QStringLiteral("doc.address_required")) &&
             ok;
        return ok;
    };
    // Shared with the success callback, which is the only place that sets it; a dialog that is
    // cancelled or fails therefore returns false.
    auto confirmed = std::make_shared<bool>(false);
    std::function<QCoro::Task<QString>()> confirm = [=]() -> QCoro::Task<QString> {
        // As with the address save, parameters keep the shared edit alive in the coroutine's frame
        // across its waits.
        return [](PartnerService& p, DeliveryDraft& d,
                  std::shared_ptr<PartnerEdit> e) -> QCoro::Task<QString> {
            const bool same =
                !e->opened || (e->opened->defaultAddressID() == d.deliveryAddressID() &&
                               e->opened->phoneNumber() == e->phoneNumber);
            if (!same && e->selected) {
                // The change starts from the selected partner, not the opened one, so an address
                // added in this dialog isn't overwritten by the older lists.
                PartnerModel changed =
                    e->selected->copyWith({.defaultAddressID = d.deliveryAddressID()});
                // An untouched phone is left out of the change, so the partner keeps the stored
                // number.
                if (e->phoneNumber) changed = changed.copyWith({.phoneNumber = e->phoneNumber});
                co_await p.updatePartner(changed);
                std::optional<PartnerModel> stored = co_await p.getPartner(*changed.id());
                e->selected = stored ? *stored : changed;
            }
            // The delivery is saved last: if updating the partner throws, no delivery is added or
            // rewritten.
            co_await d.addOrEditNewDelivery();
            co_return QStringLiteral("Form submitted successfully");
        }(*partners, *draft, edit);
    };
    // g++ 12: the options are made before the co_await, not inside it.
    UIHelper::ActionDialogOptions options;
    options.actionLabel = trText(QStringLiteral("common.confirm"));
    options.validate = validate;
    std::function<void(std::exception_ptr)> failed;
    std::function<void(QString)> succeeded = [confirmed](QString) { *confirmed = true; };
    QCoro::Task<void> dialog = UIHelper::showActionDialog<QString>(
        content, guard, confirm, std::move(failed), std::move(succeeded), std::move(options));
    co_await std::move(dialog);
    // Only shared state is read once the dialog has ended, not its widgets. This runs after a
    // cancel too, so an edited phone stays in the texts either way.
    texts->phone = edit->phoneNumber.value_or(texts->phone);
    co_return *confirmed;
}

}  // namespace kordavel
