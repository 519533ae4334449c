/*
 * Shows the summary of the open document: its amounts, discount, total, amount paid and save
 * button. The fixed widgets are made once, while the amount rows are rebuilt from the editor's
 * state on each sync, set off by the editor's changed signal or a change of language. Typing in
 * the discount field goes the other way, into the editor, which may refuse the value with a reason
 * shown under the field. The amount paid comes from the payment service in the background and is
 * kept under a key made from the invoice, so that a sync with nothing new about the invoice does
 * not read it again.
 */
#include "apps/core/sales_editor/info_card.h"
#include "core/models/format/display_format.h"

#include "apps/core/sales_editor/order_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/errors/error_text.h"
#include "core/components/fields/bounded_number.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/services/localization/localization.h"
#include "core/services/management/payment/payment_service.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

QString editorMoney(const Decimal& amount) {
    return display::fixed(amount, 2);
}

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    return line;
}

// Adds up an invoice's payments, leaving out canceled ones: 500 and 300 with a canceled 200 give
// 800, and no payments give zero. The service is held by reference across the wait, so it must
// outlive the read.
QCoro::Task<Decimal> amountPaid(PaymentService& payments, qint64 invoiceId) {
    Decimal paid;
    for (const PaymentModel& payment : co_await payments.listPaymentsByInvoice(invoiceId))
        if (payment.state() != PaymentState::canceled) paid += payment.amount();
    co_return paid;
}

}  // namespace

InfoCard::InfoCard(OrderProvider& editor, PaymentService& payments, DeviceSize size,
                   QWidget* parent)
    : QWidget(parent), _editor(editor), _payments(payments) {
    setObjectName(QStringLiteral("summary-card"));
    // The same width as the summary column in editor_page.cpp, which sizes its scroll area and
    // action bar to match.
    if (size == DeviceSize::desktop) setFixedWidth(220);
    auto* column = new QVBoxLayout(this);
    _title = new PlainLabel(this);
    AppFonts::apply(_title, 16, QFont::Bold);
    column->addWidget(_title);
    _rows = new QVBoxLayout();
    column->addLayout(_rows);
    column->addWidget(divider(this));
    _discountLabel = new PlainLabel(this);
    column->addWidget(_discountLabel);
    auto* discountRow = new QHBoxLayout();
    _discount = new QLineEdit(this);
    _discount->setObjectName(QStringLiteral("summary-discount"));
    _discount->setPlaceholderText(QStringLiteral("0.00"));
    _discount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    discountRow->addWidget(_discount, 1);
    discountRow->addWidget(new PlainLabel(display::currency(), this));
    column->addLayout(discountRow);
    _discountError = new PlainLabel(this);
    _discountError->setObjectName(QStringLiteral("summary-discount-error"));
    _discountError->hide();
    column->addWidget(_discountError);
    // The message arrives ready to show, whereas the refusals in discountEdited() are keys that
    // still have to be translated.
    boundNumberField(_discount, NumberBound::money, [this](const QString& message) {
        _discountError->setText(message);
        _discountError->show();
    });
    auto* totalRow = new QHBoxLayout();
    _totalLabel = new PlainLabel(this);
    _total = new PlainLabel(this);
    _total->setObjectName(QStringLiteral("summary-total"));
    AppFonts::apply(_totalLabel, 15, QFont::Bold);
    AppFonts::apply(_total, 15, QFont::Bold);
    totalRow->addWidget(_totalLabel);
    totalRow->addStretch();
    totalRow->addWidget(_total);
    column->addLayout(totalRow);
    column->addWidget(divider(this));
    auto* paidRow = new QHBoxLayout();
    _paidLabel = new PlainLabel(this);
    _paid = new PlainLabel(this);
    _paid->setObjectName(QStringLiteral("summary-paid"));
    paidRow->addWidget(_paidLabel);
    paidRow->addStretch();
    paidRow->addWidget(_paid);
    column->addLayout(paidRow);
    _save = new QPushButton(this);
    _save->setObjectName(QStringLiteral("summary-save"));
    column->addWidget(_save);
    column->addStretch();

    _discount->setText(editor.state().discount() ? editor.state().discount()->toString()
                                                 : QString());
    // textEdited fires for the user's typing but not for setText(), so sync() can rewrite the
    // field without sending the value back to the editor.
    connect(_discount, &QLineEdit::textEdited, this, &InfoCard::discountEdited);
    connect(_save, &QPushButton::clicked, this, &InfoCard::save);
    connect(&editor, &OrderProvider::changed, this, &InfoCard::sync);
    retranslate();
    sync();
}

void InfoCard::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

void InfoCard::retranslate() {
    _title->setText(translate(QStringLiteral("doc.summary")));
    _discountLabel->setText(translate(QStringLiteral("doc.discount")));
    _discount->setAccessibleName(translate(QStringLiteral("doc.discount")));
    _totalLabel->setText(translate(QStringLiteral("common.total")));
    _paidLabel->setText(translate(QStringLiteral("doc.amount_paid")));
    _save->setText(translate(QStringLiteral("doc.save_caps")));
    _save->setAccessibleName(_save->text());
    // The amount rows and money texts are made in sync(), so they need a rebuild to follow the new
    // language.
    sync();
}

void InfoCard::sync() {
    const OrderState& s = _editor.state();
    // Takes the old rows apart. Deleting a row's layout does not delete the labels in it, so they
    // are hidden and released on their own.
    while (QLayoutItem* item = _rows->takeAt(0)) {
        if (QLayout* row = item->layout()) {
            while (QLayoutItem* cell = row->takeAt(0)) {
                if (QWidget* w = cell->widget()) {
                    w->hide();
                    w->deleteLater();
                }
                delete cell;
            }
        }
        delete item;
    }
    int index = 0;
    for (const QVariantMap& entry : s.itemsInfoCard()) {
        auto* row = new QHBoxLayout();
        // A row named by a key is named in the language shown now, not in the one it was made in.
        const QString key = entry.value(QStringLiteral("key")).toString();
        // A tax's row is named by its code ("TVA_19"): shown as the tax's translated label.
        QString shown = entry.value(QStringLiteral("name")).toString();
        // A key wins over an id, and an entry with neither is shown under its stored name.
        if (!key.isEmpty())
            shown = translate(key);
        else if (entry.contains(QStringLiteral("id")))
            shown = label(
                TaxModel({.id = entry.value(QStringLiteral("id")).toLongLong(), .name = shown}));
        auto* name = new PlainLabel(shown, this);
        name->setObjectName(QStringLiteral("summary-row-name-%1").arg(index));
        // A long translated name wraps in the column; the amount keeps its line whole.
        name->setWordWrap(true);
        // Ignored means the name's own length does not count towards the width, so a long one
        // cannot push the amount out of the column.
        name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        alignWithPage(name);
        // The price is stored as a floating-point number. Going through text with two decimals
        // drops the binary remainder: 0.30000000000000004 becomes "0.30" before it is made a
        // Decimal.
        auto* price = new PlainLabel(display::money(Decimal::parse(QString::number(
                                         entry.value(QStringLiteral("price")).toDouble(), 'f', 2))),
                                     this);
        // The number is raised here, after the name has used it, so a row's name and amount carry
        // the same index.
        price->setObjectName(QStringLiteral("summary-row-%1").arg(index++));
        price->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Preferred);
        price->setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
        row->addWidget(name, 1);
        row->addWidget(price);
        _rows->addLayout(row);
    }
    const bool blocked = s.orderState() == OrderStatus::blocked;
    _discount->setEnabled(!blocked && !_editor.isLocked());
    // While the field has the focus its text is left alone, so a sync set off by a keystroke does
    // not rewrite what is being typed.
    if (!_discount->hasFocus()) {
        const std::optional<Decimal> typed = parseQuantity(_discount->text());
        // Values are compared, not texts: "12,5" stays as typed when the discount is 12.5. A typed
        // zero also stays when the document has no discount, since both mean the same amount.
        if (typed != s.discount() && !(typed && typed->isZero() && !s.discount()))
            _discount->setText(s.discount() ? s.discount()->toString() : QString());
    }
    _total->setText(display::money(s.totalAmount().value_or(Decimal())));
    _save->setEnabled(s.isButtonEnabled() && !blocked && !_editor.isLocked());
    // Cheap enough to call on each sync, because the key in refreshPaid() stops repeated reads.
    refreshPaid();
}

// Sends the typed discount to the editor and shows any refusal. Text that is not a number does not
// reach the editor, so after "abc" the document still has its earlier discount.
void InfoCard::discountEdited(const QString& text) {
    // Read like the grid reads its numbers: "12,5" is 12.5; an empty field is no discount.
    std::optional<Decimal> value;
    QString refusal;
    if (!text.trimmed().isEmpty()) {
        value = parseQuantity(text);
        if (!value) refusal = QStringLiteral("doc.discount_not_number");
    }
    if (refusal.isEmpty()) {
        // No answer means the value was accepted; otherwise the answer is the translation key of
        // the reason.
        const std::optional<QString> refused = _editor.setDiscount(value);
        if (refused) refusal = *refused;
    }
    _discountError->setText(refusal.isEmpty() ? QString() : translate(refusal));
    QPalette palette = _discountError->palette();
    palette.setColor(QPalette::WindowText, AppColors::dangerText());
    _discountError->setPalette(palette);
    // Also hides the line again once a valid value, or an empty field, follows a refused one.
    _discountError->setVisible(!refusal.isEmpty());
}

void InfoCard::save() {
    startDetached(this, _editor.addOrEditNewOrder(), QStringLiteral("Saving the document"),
                  [](const Outcome<void>& outcome) {
                      // Only a failure is reported here; a successful save needs nothing further
                      // from this card.
                      if (!outcome.ok()) UIHelper::showErrorSnackBar(errorText(outcome.failure()));
                  });
}

// Shows what has been paid on the document's invoice, reading the payments only when the invoice's
// id, status or total differs from last time.
void InfoCard::refreshPaid() {
    const OrderState& s = _editor.state();
    if (!s.invoice() || !s.invoice()->id()) {
        // With no stored invoice there is nothing to have paid. Clearing the key makes the next
        // invoice count as new, even if it is the same one as before.
        _paidKey.clear();
        _paidAmount = Decimal();
        _paid->setText(display::money(_paidAmount));
        return;
    }
    const InvoiceModel& invoice = *s.invoice();
    // An invoice total of zero or less is replaced by the document's own total, or by zero if that
    // is missing too.
    const Decimal total = invoice.totalAmount().sign() > 0 ? invoice.totalAmount()
                                                           : s.totalAmount().value_or(Decimal());
    const QString key = QStringLiteral("%1|%2|%3")
                            .arg(*invoice.id())
                            .arg(enumName(invoice.invoiceStatus()), total.toString());
    if (key == _paidKey) {
        _paid->setText(display::money(_paidAmount));
        return;
    }
    // Set before the read starts, so that syncs arriving in the meantime find the key unchanged
    // and do not start a second read.
    _paidKey = key;
    // Shows zero until the answer comes, so an amount from another invoice does not linger; a
    // failed read leaves it at zero.
    _paidAmount = Decimal();
    _paid->setText(display::money(_paidAmount));
    if (invoice.invoiceStatus() == InvoiceStatus::paid) {
        // A paid invoice is taken as paid in full: with a total of 1500 it shows 1500 without
        // reading its payments.
        _paidAmount = total;
        _paid->setText(display::money(_paidAmount));
        return;
    }
    // Numbers the reads. If read 2 starts while read 1 is under way, the answer to read 1 no
    // longer matches and is dropped, whichever of them finishes first.
    const int generation = ++_paidGeneration;
    startDetached(this, amountPaid(_payments, *invoice.id()),
                  QStringLiteral("Reading the amount paid"),
                  [this, generation](Outcome<Decimal> outcome) {
                      if (generation != _paidGeneration || !outcome.ok()) return;
                      _paidAmount = outcome.value();
                      _paid->setText(display::money(_paidAmount));
                  });
}

}  // namespace kordavel
