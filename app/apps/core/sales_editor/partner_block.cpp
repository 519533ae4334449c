/*
 * Shows the partner of the open sales document and lets the user choose, edit or remove it.
 * ClientDetail redraws itself from the editor's state whenever the editor signals a change, and
 * reads the partner again when the document names another id. User actions go through a
 * PartnerPicker, whose answer arrives later and is then written back to the editor along with the
 * partner's default address. Two fields steer this: _shownFor is the id the held partner belongs
 * to, and _shown is a key of what was last drawn. Code that replaces the partner must clear
 * _shown, or the old text may stay on screen.
 */
#include "apps/core/sales_editor/partner_block.h"

#include "apps/core/sales_editor/order_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/partner/partner_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Text made only of spaces counts as missing, so it does not produce a line with a caption and no
// value.
bool filled(const std::optional<QString>& text) {
    return text && !text->trimmed().isEmpty();
}

// The id is taken by value, so the task keeps its own copy after the caller returns. The service
// is held by reference and must outlive the task.
QCoro::Task<std::optional<PartnerModel>> partnerOf(PartnerService& partners, qint64 id) {
    co_return co_await partners.getPartner(id);
}

}  // namespace

// Offers the partners of the wanted type in a dialog and answers with the chosen one, or with
// nothing when the dialog is cancelled or accepted without a selection. The title is taken by
// value because it is still needed after the first wait.
QCoro::Task<std::optional<PartnerModel>> ListPartnerPicker::pick(QWidget* context, QString title,
                                                                 PartnerType type) {
    const Pagination<PartnerModel> page = co_await _partners.listPartners(200);
    QList<PartnerModel> offered;
    // A partner without any type is treated as having an empty list and is not offered.
    for (const PartnerModel& p : page.items())
        if (p.partnerType().value_or(QList<PartnerType>()).contains(type)) offered.append(p);
    auto* dialog = new AppDialog(context, plainText(title));
    dialog->setObjectName(QStringLiteral("partner-picker"));
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("partner-picker-list"));
    list->setAccessibleName(title);
    // Rows are added in the order of the offered list and must stay so, because the selected row
    // number is used below as an index into that list.
    for (const PartnerModel& p : offered) list->addItem(p.displayName());
    dialog->setContent(list);
    dialog->addButton({.objectName = QStringLiteral("partner-picker-cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("partner-picker-ok"),
                       .label = trText(QStringLiteral("common.ok")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    QObject::connect(list, &QListWidget::itemDoubleClicked, dialog,
                     [dialog] { dialog->finish(QDialog::Accepted); });
    dialog->open();
    // The list widget belongs to the dialog and may be destroyed while this coroutine waits, so it
    // is watched by a guarded pointer that then turns null.
    QPointer<QListWidget> field(list);
    const int result = co_await closed(dialog);
    std::optional<PartnerModel> chosen;
    // currentRow() is -1 when nothing is selected, so accepting the dialog without a selection
    // chooses nobody.
    if (result == QDialog::Accepted && field && field->currentRow() >= 0 &&
        field->currentRow() < offered.size())
        chosen = offered[field->currentRow()];
    // The dialog goes only after the selected row has been read from its list.
    dialog->deleteLater();
    // The chosen partner is read again by its id, and that answer replaces the listed entry; if it
    // comes back empty, the result is that nobody was chosen.
    if (chosen && chosen->id()) chosen = co_await _partners.getPartner(*chosen->id());
    co_return chosen;
}

QCoro::Task<std::optional<PartnerModel>> ListPartnerPicker::create(QWidget*, PartnerType) {
    co_return std::nullopt;
}

QCoro::Task<std::optional<PartnerModel>> ListPartnerPicker::edit(QWidget*, PartnerModel) {
    co_return std::nullopt;
}

ClientDetail::ClientDetail(OrderProvider& editor, PartnerService& partners, PartnerPicker& picker,
                           DeviceSize size, QWidget* parent)
    : QWidget(parent), _editor(editor), _partners(partners), _picker(picker) {
    setObjectName(QStringLiteral("partner-block"));
    const int margin = size == DeviceSize::mobile ? 16 : 0;
    _lines = new QVBoxLayout(this);
    _lines->setContentsMargins(margin, 0, margin, 0);
    connect(&editor, &OrderProvider::changed, this, &ClientDetail::sync);
    // Loading comes first because it records the document's partner id in _shownFor; sync then
    // sees a matching id and does not start a second read.
    loadPartner();
    sync();
}

void ClientDetail::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) {
        // The key holds ids and flags but no text, so a new language alone would not change it. An
        // empty _shown never equals a key, which forces the redraw.
        _shown.clear();
        sync();
    }
    QWidget::changeEvent(event);
}

bool ClientDetail::purchase() const {
    return _editor.state().type() == OrderType::buy;
}

// The partner may be replaced only while the document has no status yet or is a draft, and the
// editor is not locked.
bool ClientDetail::changeable() const {
    const std::optional<OrderStatus>& status = _editor.state().orderState();
    return (!status || status == OrderStatus::draft) && !_editor.isLocked();
}

void ClientDetail::loadPartner() {
    const std::optional<qint64> id = _editor.state().partnerID();
    // Set before the read starts, so editor changes that arrive while it runs do not start the
    // same read again.
    _shownFor = id;
    if (!id) {
        _partner.reset();
        return;
    }
    startDetached(this, partnerOf(_partners, *id), QStringLiteral("Reading the partner"),
                  [this, id](Outcome<std::optional<PartnerModel>> outcome) {
                      // An answer that comes too late is dropped: if partner 7 was asked for and
                      // the document has since moved to 9, the result for 7 must not be shown.
                      if (!outcome.ok() || _editor.state().partnerID() != id) return;
                      _partner = outcome.value();
                      _shown.clear();
                      sync();
                  });
}

// Runs on every editor change, so it returns early unless something visible has changed; otherwise
// it clears the layout and builds it anew.
void ClientDetail::sync() {
    const OrderState& s = _editor.state();
    if (s.partnerID() != _shownFor) loadPartner();
    // Partner 7 on an unlocked draft sale without a delivery address gives "7|1|0|0|0". Of the
    // partner only the id is included, so a change to its name or phone goes unseen unless _shown
    // is cleared first.
    const QString key = QStringLiteral("%1|%2|%3|%4|%5")
                            .arg(_partner ? _partner->id().value_or(0) : 0)
                            .arg(changeable())
                            .arg(purchase())
                            .arg(_editor.isLocked())
                            .arg(s.deliveryAddressID().value_or(0));
    if (key == _shown) return;
    _shown = key;
    // takeAt hands over the layout item, and deleting it does not delete its widget, so the two
    // are disposed of separately. The widgets are hidden at once and deleted later, because the
    // redraw may have been started by a click on one of these very buttons. Only one level of
    // nested layout is emptied, which matches the single button row built below.
    while (QLayoutItem* item = _lines->takeAt(0)) {
        if (QLayout* inner = item->layout())
            while (QLayoutItem* cell = inner->takeAt(0)) {
                if (QWidget* w = cell->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete cell;
            }
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const auto text = [this](const QString& value, const QString& name = {}) {
        auto* label = new PlainLabel(value, this);
        if (!name.isEmpty()) label->setObjectName(name);
        label->setWordWrap(true);
        alignWithPage(label);
        _lines->addWidget(label);
        return label;
    };
    const auto button = [this](const QString& name, const QString& key, auto slot,
                               QHBoxLayout* row) {
        auto* b = new QPushButton(translate(key), this);
        b->setObjectName(name);
        b->setAccessibleName(b->text());
        connect(b, &QPushButton::clicked, this, slot);
        row->addWidget(b);
    };
    text(translate(purchase() ? QStringLiteral("customer.supplier_label")
                              : QStringLiteral("customer.customer_label")),
         QStringLiteral("partner-caption"));
    // The row has no owner until it is added to the layout at the end, which also places the
    // buttons below the text lines. Every path from here must reach that call.
    auto* actions = new QHBoxLayout();
    if (!_partner) {
        if (changeable()) {
            button(QStringLiteral("partner-choose"),
                   purchase() ? QStringLiteral("customer.choose_supplier")
                              : QStringLiteral("customer.choose"),
                   &ClientDetail::choose, actions);
            button(QStringLiteral("partner-new"), QStringLiteral("customer.new"),
                   &ClientDetail::create, actions);
        } else {
            text(translate(QStringLiteral("customer.none_on_document")),
                 QStringLiteral("partner-none"));
        }
    } else {
        const PartnerModel& p = *_partner;
        QLabel* name = text(
            p.displayName().isEmpty() ? translate(QStringLiteral("doc.customer")) : p.displayName(),
            QStringLiteral("partner-name"));
        AppFonts::apply(name, 15, QFont::Bold);
        // The company line is for a person who works for a company; a partner that is itself a
        // company skips it. An unknown flag counts as a person.
        if (!p.isCompany().value_or(false) && filled(p.companyName()))
            text(translate(QStringLiteral("doc.company_line"), {{"value", *p.companyName()}}));
        if (filled(p.phoneNumber()))
            text(translate(QStringLiteral("doc.phone_line"), {{"value", *p.phoneNumber()}}));
        if (filled(p.email()))
            text(translate(QStringLiteral("doc.email_line"), {{"value", *p.email()}}));
        if (p.defaultAddress()) {
            const QString address = p.defaultAddress()->toFormattedString();
            if (!address.isEmpty()) text(address, QStringLiteral("partner-address"));
        }
        if (filled(p.nif())) text(QStringLiteral("NIF : ") + *p.nif());
        if (filled(p.nis())) text(QStringLiteral("NIS : ") + *p.nis());
        if (filled(p.rc())) text(QStringLiteral("RC : ") + *p.rc());
        if (filled(p.art())) text(QStringLiteral("ART : ") + *p.art());
        // Shown only when the goods go somewhere other than the default address, which is already
        // printed above. With default 3 and delivery 5, the text of address 5 is added; with
        // delivery 3, nothing is.
        if (s.deliveryAddressID() && s.deliveryAddressID() != p.defaultAddressID()) {
            for (const AddressModel& a : p.addresses().value_or(QList<AddressModel>()))
                if (a.id() == s.deliveryAddressID() && !a.toFormattedString().isEmpty())
                    text(translate(QStringLiteral("doc.delivery_line"),
                                   {{"value", a.toFormattedString()}}),
                         QStringLiteral("partner-delivery"));
        }
        // Editing the partner's details needs only an unlocked editor, while changing or removing
        // the partner also needs a draft. An unlocked document past draft therefore offers just
        // the edit button.
        if (!_editor.isLocked()) {
            button(QStringLiteral("partner-edit"), QStringLiteral("customer.edit"),
                   &ClientDetail::edit, actions);
            if (changeable()) {
                button(QStringLiteral("partner-change"), QStringLiteral("customer.change"),
                       &ClientDetail::choose, actions);
                button(QStringLiteral("partner-remove"), QStringLiteral("customer.remove"),
                       &ClientDetail::remove, actions);
            }
        }
    }
    actions->addStretch();
    _lines->addLayout(actions);
}

// The local fields are set before the editor is told, so a sync raised by the setters finds the
// matching id and does not read the partner again.
void ClientDetail::select(const PartnerModel& partner) {
    _partner = partner;
    _shownFor = partner.id();
    _shown.clear();
    _editor.setPartnerID(partner.id());
    // Both addresses follow the new partner. One without a default address empties them, so no
    // address of the previous partner stays on the document.
    addressOnOrder(partner.defaultAddressID());
}

void ClientDetail::addressOnOrder(std::optional<qint64> id) {
    _editor.setDeliveryAddressID(id);
    _editor.setInvoiceAddressID(id);
}

void ClientDetail::choose() {
    const QString title = translate(purchase() ? QStringLiteral("customer.pick_supplier")
                                               : QStringLiteral("customer.pick_title"));
    // Whether a supplier or a customer is wanted is settled when the picker opens. A failed or
    // empty answer leaves the document as it is.
    startDetached(
        this, _picker.pick(this, title, purchase() ? PartnerType::provider : PartnerType::customer),
        QStringLiteral("Choosing a partner"), [this](Outcome<std::optional<PartnerModel>> outcome) {
            if (outcome.ok() && outcome.value()) select(*outcome.value());
        });
}

void ClientDetail::create() {
    startDetached(
        this, _picker.create(this, purchase() ? PartnerType::provider : PartnerType::customer),
        QStringLiteral("Creating a partner"), [this](Outcome<std::optional<PartnerModel>> outcome) {
            if (outcome.ok() && outcome.value()) select(*outcome.value());
        });
}

void ClientDetail::edit() {
    if (!_partner) return;
    // Both ids are copied now because _partner may be replaced or removed while the form is open.
    const std::optional<qint64> before = _partner->defaultAddressID();
    const std::optional<qint64> edited = _partner->id();
    startDetached(
        this, _picker.edit(this, *_partner), QStringLiteral("Editing a partner"),
        [this, before, edited](Outcome<std::optional<PartnerModel>> outcome) {
            if (!outcome.ok() || !outcome.value()) return;
            // Removed or changed while the form's answer was on its way: that choice stands.
            if (!_partner || _partner->id() != edited) return;
            _partner = outcome.value();
            _shown.clear();
            const std::optional<OrderStatus>& status = _editor.state().orderState();
            // The status is read afresh, since it may have changed while the form was open. If the
            // default address of a draft's partner goes from 3 to 8, both addresses become 8; if
            // it stays 3, a delivery address picked separately survives. Past draft, the document
            // keeps its addresses.
            if ((!status || status == OrderStatus::draft) && _partner->defaultAddressID() != before)
                addressOnOrder(_partner->defaultAddressID());
            // Needed even when no address moved: the edited partner usually keeps its id, and then
            // the editor has nothing to signal.
            sync();
        });
}

// Also cancels the effect of a partner read still under way: its answer is dropped because the
// document no longer names that id.
void ClientDetail::remove() {
    _partner.reset();
    _shownFor.reset();
    _shown.clear();
    _editor.setPartnerID(std::nullopt);
    addressOnOrder(std::nullopt);
}

}  // namespace kordavel
