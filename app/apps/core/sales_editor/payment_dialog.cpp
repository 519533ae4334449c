#include "apps/core/sales_editor/payment_dialog.h"

#include "core/components/dialogs/app_dialog.h"
#include "core/components/seams/date_picker.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/services/localization/localization.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimeZone>
#include <QVBoxLayout>

namespace kordavel {

std::optional<QString> paymentAmountRefusal(const QString& text, const Decimal& total) {
    const std::optional<Decimal> amount = Decimal::tryParseInput(text);
    if (!amount || amount->sign() <= 0) return QStringLiteral("pay.amount_invalid");
    if (*amount > total) return QStringLiteral("pay.amount_too_high");
    return std::nullopt;
}

QCoro::Task<std::optional<RecordPaymentResult>> RecordPaymentDialog::show(
    QWidget* context, Decimal total, bool purchase, DatePicker& dates, Clock& clock) {
    Q_UNUSED(purchase);
    auto* dialog = new AppDialog(context, trText(QStringLiteral("doc.record_payment")));
    dialog->setObjectName(QStringLiteral("payment-dialog"));
    auto* content = new QWidget(dialog);
    auto* form = new QFormLayout(content);
    auto* amount = new QLineEdit(content);
    amount->setObjectName(QStringLiteral("pay-amount"));
    amount->setAccessibleName(translate(QStringLiteral("pay.amount")));
    amount->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    form->addRow(translate(QStringLiteral("pay.amount")), amount);
    auto* error = new QLabel(content);
    error->setObjectName(QStringLiteral("pay-amount-error"));
    QPalette palette = error->palette();
    palette.setColor(QPalette::WindowText, AppColors::dangerText());
    error->setPalette(palette);
    error->hide();
    form->addRow(QString(), error);
    auto date = std::make_shared<QDateTime>(clock.now());
    auto* dateButton = new QPushButton(date->toString(QStringLiteral("yyyy-MM-dd")), content);
    dateButton->setObjectName(QStringLiteral("pay-date"));
    dateButton->setAccessibleName(translate(QStringLiteral("pay.date")));
    form->addRow(translate(QStringLiteral("pay.date")), dateButton);
    auto* mode = new QComboBox(content);
    mode->setObjectName(QStringLiteral("pay-method"));
    mode->setAccessibleName(translate(QStringLiteral("pay.method")));
    for (PaymentMode m : {PaymentMode::cash, PaymentMode::bank, PaymentMode::virement,
                          PaymentMode::check, PaymentMode::creditCard, PaymentMode::others})
        mode->addItem(label(m), enumName(m));
    form->addRow(translate(QStringLiteral("pay.method")), mode);
    dialog->setContent(content);
    QObject::connect(dateButton, &QPushButton::clicked, dialog, [=, &dates] {
        startDetached(dialog,
                      dates.pickDate(dialog, translate(QStringLiteral("pay.date")), date->date(),
                                     QDate(2000, 1, 1), QDate(2100, 1, 1)),
                      QStringLiteral("Choosing the payment date"),
                      [=](Outcome<std::optional<QDate>> picked) {
                          if (!picked.ok() || !picked.value()) return;
                          *date = QDateTime(*picked.value(), date->time(), date->timeZone());
                          dateButton->setText(date->toString(QStringLiteral("yyyy-MM-dd")));
                      });
    });
    dialog->addButton({.objectName = QStringLiteral("pay-cancel"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton(
        {.objectName = QStringLiteral("pay-record"),
         .label = trText(QStringLiteral("doc.record_payment")),
         .kind = DialogButton::Kind::filled,
         .onPressed =
             [=](AppDialog& d) {
                 const std::optional<QString> refusal = paymentAmountRefusal(amount->text(), total);
                 if (refusal) {
                     error->setText(translate(*refusal, {{"total", total.toString()}}));
                     error->show();
                     return;
                 }
                 d.finish(QDialog::Accepted);
             },
         .isDefault = true});
    dialog->open();
    amount->setFocus();
    QPointer<QLineEdit> amountField(amount);
    QPointer<QComboBox> modeField(mode);
    const int result = co_await closed(dialog);
    std::optional<RecordPaymentResult> answer;
    if (result == QDialog::Accepted && amountField && modeField)
        answer = RecordPaymentResult{*Decimal::tryParseInput(amountField->text()), *date,
                                     enumByName<PaymentMode>(modeField->currentData().toString())};
    dialog->deleteLater();
    co_return answer;
}

}  // namespace kordavel
