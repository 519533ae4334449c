/*
 * Shows the cash rows read from the delivery platform, grouped by driver, and lets the user tick
 * and confirm those received. Control runs from show() to load(), then through the ticks to
 * confirm(), which ends by loading again. The methods share the rows, the set of ticked ids, the
 * busy flag and the error text; they change these and call render(), which rebuilds the list from
 * them. Confirming goes to the platform first, and only after it succeeds is each row recorded
 * through CashOnDelivery and handed to the caller's callback.
 */
#include "apps/core/delivery/presentation/cash/cash_to_receive_dialog.h"

#include "apps/core/delivery/components/kept_looks.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/format/display_format.h"
#include "core/services/localization/localization.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// The id ties a row to its tick, its check box and the confirmation request. Going through a
// variant gives the same text for a number and a string: 42 and "42" both become "42".
QString idOf(const QJsonObject& row) {
    return row.value(QStringLiteral("shipment_id")).toVariant().toString();
}

// A value that is not a string is converted through a variant; a missing or null one gives an
// empty text.
QString textOf(const QJsonValue& value) {
    return value.isString() ? value.toString() : value.toVariant().toString();
}

// Gives nothing when CodInfo cannot be made from the row. Such a row is still listed, with a dash
// for its amount, and adds nothing to the total.
std::optional<CodInfo> codOf(const QJsonObject& row) {
    return CodInfo::of(row.value(QStringLiteral("cod")));
}

QString money(const Decimal& amount, const QString& currency) {
    return amount.toString() + u' ' + currency;
}

// Serves both as the grouping key and as the heading shown. Two drivers with the same name but
// different phones stay apart, while rows with neither name nor phone share the "—" group.
QString driverKey(const QJsonObject& row) {
    const QJsonObject driver = row.value(QStringLiteral("driver")).toObject();
    QStringList parts;
    const QString name = textOf(driver.value(QStringLiteral("full_name"))).trimmed();
    const QString phone = textOf(driver.value(QStringLiteral("phone"))).trimmed();
    if (!name.isEmpty()) parts << name;
    if (!phone.isEmpty()) parts << phone;
    return parts.isEmpty() ? QStringLiteral("—") : parts.join(QStringLiteral(" · "));
}

// Takes the api by value so that the coroutine's own frame holds it for the whole request, even if
// the dialog is destroyed meanwhile.
QCoro::Task<QList<QJsonObject>> inboxOf(DeliveryPlatformApi api) {
    co_return co_await api.cashOnDelivery();
}

}  // namespace

// Builds the widgets once; the parts that change are left to render(). Nothing is fetched here:
// show() starts the first load.
CashToReceiveDialog::CashToReceiveDialog(QWidget* parent, DeliveryPlatformApi api,
                                         CashOnDelivery& cash, OnReceived onReceived)
    : AppDialog(parent, {}, true),
      _api(std::move(api)),
      _cash(cash),
      _onReceived(std::move(onReceived)) {
    setObjectName(QStringLiteral("cash_to_receive_dialog"));
    auto* body = new QWidget(this);
    body->setMinimumWidth(560);
    auto* column = new QVBoxLayout(body);
    auto* head = new QHBoxLayout;
    head->addWidget(new IconView(
        AppIcon::receipt, 22, [] { return AppColors::primary(); }, body));
    auto* title = new ElidedLabel(QString(), body);
    title->setObjectName(QStringLiteral("cod_inbox_title"));
    QFont titleFont = title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.2);
    title->setFont(titleFont);
    head->addWidget(title, 1);
    _spinner = new BusyIndicator(16, {}, body);
    _spinner->hide();
    head->addWidget(_spinner);
    _refresh = new QToolButton(body);
    _refresh->setObjectName(QStringLiteral("cod_inbox_refresh"));
    _refresh->setAutoRaise(true);
    keepIcon(
        _refresh, AppIcon::syncProblem, [] { return AppColors::textPrimary(); }, 20);
    connect(_refresh, &QToolButton::clicked, this,
            [this] { startDetached(this, load(), QStringLiteral("Drivers' cash")); });
    head->addWidget(_refresh);
    column->addLayout(head);
    auto* help = new ElidedLabel(QString(), body);
    help->setMaxLines(0);
    help->setColour([] { return AppColors::textSecondary(); });
    column->addWidget(help);
    auto* scroll = new QScrollArea(body);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setMinimumHeight(220);
    _list = new QWidget(scroll);
    _listLayout = new QVBoxLayout(_list);
    _listLayout->setContentsMargins(0, 0, 0, 0);
    scroll->setWidget(_list);
    column->addWidget(scroll, 1);
    _errorLabel = new PlainLabel(body);
    _errorLabel->setObjectName(QStringLiteral("cod_inbox_error"));
    _errorLabel->setWordWrap(true);
    column->addWidget(_errorLabel);
    setContent(body);
    _close = addButton({.objectName = QStringLiteral("cod_inbox_close"),
                        .label = trText(QStringLiteral("common.close")),
                        .isCancel = true});
    // The label is a function because the amount depends on the ticks. It may be asked before rows
    // have been read, which total() and currency() allow for.
    _confirm = addButton({.objectName = QStringLiteral("cod_inbox_confirm"),
                          .label =
                              [this] {
                                  return translate(
                                      QStringLiteral("deliveryp.cod_confirm"),
                                      {{QStringLiteral("amount"), money(total(), currency())}});
                              },
                          .kind = DialogButton::Kind::filled,
                          .onPressed =
                              [this](AppDialog&) {
                                  startDetached(this, confirm(), QStringLiteral("Drivers' cash"));
                              },
                          .isDefault = true});
    // A new language needs a full render(), since the row subtitles, the empty notice and the
    // confirm button hold translated texts of their own.
    followLanguage(this, [this, title, help] {
        title->setText(translate(QStringLiteral("deliveryp.cod_inbox")));
        help->setText(translate(QStringLiteral("deliveryp.cod_inbox_help")));
        _refresh->setToolTip(translate(QStringLiteral("deliveryp.refresh")));
        _refresh->setAccessibleName(_refresh->toolTip());
        render();
    });
    title->setText(translate(QStringLiteral("deliveryp.cod_inbox")));
    help->setText(translate(QStringLiteral("deliveryp.cod_inbox_help")));
    _refresh->setToolTip(translate(QStringLiteral("deliveryp.refresh")));
    _refresh->setAccessibleName(_refresh->toolTip());
    // Must come after both buttons, the spinner, the list and the error label exist, because
    // render() uses them without checking.
    render();
}

// Opens the dialog before loading, so the spinner and a failed read are seen in it. The load runs
// detached, and the returned task finishes when the dialog is closed, not when the rows arrive.
QCoro::Task<void> CashToReceiveDialog::show(QWidget* parent, DeliveryPlatformApi api,
                                            CashOnDelivery& cash, OnReceived onReceived) {
    auto* dialog = new CashToReceiveDialog(parent, std::move(api), cash, std::move(onReceived));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    startDetached(dialog, dialog->load(), QStringLiteral("Drivers' cash"));
    co_await closed(dialog);
}

QString CashToReceiveDialog::errorText() const {
    return _error;
}

// Changes a tick from code. Unlike a click on a check box, which has already changed its own look,
// this needs a render() to bring the box in line with the set.
void CashToReceiveDialog::setTicked(const QString& shipmentId, bool ticked) {
    if (ticked)
        _ticked.insert(shipmentId);
    else
        _ticked.remove(shipmentId);
    render();
}

// Sums what is to be remitted, not the amount collected, over the ticked rows. Ticked rows of 1500
// and 800 give 2300; before the first successful read the sum is that of a fresh Decimal.
Decimal CashToReceiveDialog::total() const {
    Decimal sum;
    if (!_rows) return sum;
    for (const QJsonObject& row : *_rows) {
        if (!_ticked.contains(idOf(row))) continue;
        if (const std::optional<CodInfo> cod = codOf(row)) sum = sum + cod->toRemit;
    }
    return sum;
}

// The total is labelled with the currency of the first row, ticked or not. The application's
// currency stands in when there are no rows, or when that row has no cash details or an empty
// currency.
QString CashToReceiveDialog::currency() const {
    if (!_rows || _rows->isEmpty()) return display::currency();
    const std::optional<CodInfo> cod = codOf(_rows->first());
    return cod && !cod->currency.isEmpty() ? cod->currency : display::currency();
}

// Renders at once, so that the buttons and the check boxes are locked or released together with
// the flag.
void CashToReceiveDialog::setBusy(bool busy) {
    _busy = busy;
    render();
}

// Replaces the rows and the ticks only when the read succeeds; after a failure the earlier list
// stays on screen with the error below it.
QCoro::Task<void> CashToReceiveDialog::load() {
    QPointer<CashToReceiveDialog> self(this);
    _error.clear();
    setBusy(true);
    Outcome<QList<QJsonObject>> read = co_await capture(inboxOf(_api));
    // The dialog may have been closed and deleted during the wait, so no member may be touched
    // before this check.
    if (!self) co_return;
    if (read.ok()) {
        _rows = read.value();
        // Ticks from the earlier list are dropped. Rows whose status is exactly "REMITTED" start
        // ticked, the others unticked.
        _ticked.clear();
        for (const QJsonObject& row : *_rows) {
            const std::optional<CodInfo> cod = codOf(row);
            if (cod && cod->status == QLatin1String("REMITTED")) _ticked.insert(idOf(row));
        }
    } else {
        _error = UIHelper::failureText(read.failure());
    }
    setBusy(false);
}

// Works in three stages: confirm all chosen rows on the platform in one request, record them one
// by one, then report and reload. A second call while busy, or one with nothing ticked, returns
// without effect.
QCoro::Task<void> CashToReceiveDialog::confirm() {
    if (!_rows || _busy) co_return;
    // The rows are copied before the first wait, so the later stages work on what was chosen at
    // the click, whatever happens to the list or the ticks.
    QList<QJsonObject> chosen;
    for (const QJsonObject& row : *_rows)
        if (_ticked.contains(idOf(row))) chosen.append(row);
    if (chosen.isEmpty()) co_return;
    QPointer<CashToReceiveDialog> self(this);
    _error.clear();
    setBusy(true);
    QStringList ids;
    for (const QJsonObject& row : chosen) ids << idOf(row);
    // A copy in this coroutine's frame, so the request does not run on a member of a dialog that
    // may go away while it is under way.
    DeliveryPlatformApi api = _api;
    const Outcome<QList<QJsonObject>> confirmed = co_await capture(api.confirmCashOnDelivery(ids));
    if (!self) co_return;
    // A failed confirmation ends here: nothing has been recorded, and the rows and ticks remain
    // for another try.
    if (!confirmed.ok()) {
        _error = UIHelper::failureText(confirmed.failure());
        setBusy(false);
        co_return;
    }
    CashOnDelivery& cash = _cash;
    QList<CodReceived> received;
    QStringList noDelivery;
    QStringList failed;
    QString firstFailure;
    for (const QJsonObject& row : chosen) {
        const QString reference = textOf(row.value(QStringLiteral("reference")));
        const std::optional<CodInfo> cod = codOf(row);
        // The platform has already confirmed this row, but without cash details there is nothing
        // to record, so it is reported among the failed ones.
        if (!cod) {
            failed << reference;
            continue;
        }
        // Each row is its own transaction: one that fails leaves the others recorded.
        Outcome<std::optional<CodRecorded>> recorded =
            co_await capture(cash.record(*cod, reference));
        if (!recorded.ok()) {
            logFailure(QStringLiteral("Cash on delivery of %1").arg(reference), recorded.failure());
            // Each failure is logged, but only the first is kept for the dialog, where the
            // references of all failed rows are listed as well.
            if (firstFailure.isEmpty()) firstFailure = UIHelper::failureText(recorded.failure());
            failed << reference;
            continue;
        }
        const std::optional<CodRecorded> local = recorded.value();
        // A successful record without a value means that no delivery was matched. The row is named
        // in the message but still counts as received and goes to the callback with an empty
        // result.
        if (!local) noDelivery << reference;
        received.append({reference, *cod, local});
    }
    if (_onReceived && !received.isEmpty()) {
        const Outcome<void> handed = co_await capture(_onReceived(received));
        if (!self) co_return;
        // A failing callback does not undo the records. Its text takes the place of an earlier row
        // failure, so it is the one shown.
        if (!handed.ok()) firstFailure = UIHelper::failureText(handed.failure());
    }
    if (!self) co_return;
    // The count covers all rows confirmed by the platform, including those not recorded. With 3
    // chosen, one unmatched and one failed, the message says 3 and names one reference in each of
    // the two added sentences, and the callback was given 2 rows.
    QString message = translate(QStringLiteral("deliveryp.cod_many_confirmed"),
                                {{QStringLiteral("count"), QString::number(chosen.size())}});
    if (!noDelivery.isEmpty())
        message +=
            u' ' + translate(QStringLiteral("deliveryp.cod_not_in_kordavel"),
                             {{QStringLiteral("refs"), noDelivery.join(QStringLiteral(", "))}});
    if (!failed.isEmpty())
        message += u' ' + translate(QStringLiteral("deliveryp.cod_not_recorded"),
                                    {{QStringLiteral("refs"), failed.join(QStringLiteral(", "))}});
    UIHelper::showSnackBar(message);
    setBusy(false);
    // Reads the list again so that the rows and their statuses reflect the confirmation.
    co_await load();
    if (!self) co_return;
    // Set only after the reload, because load() clears the error when it starts. If nothing failed
    // here, an error from the reload itself is left standing.
    if (!failed.isEmpty()) {
        _error = translate(QStringLiteral("deliveryp.cod_not_recorded"),
                           {{QStringLiteral("refs"), failed.join(QStringLiteral(", "))}});
        if (!firstFailure.isEmpty()) _error += u' ' + firstFailure;
        render();
    } else if (!firstFailure.isEmpty()) {
        _error = firstFailure;
        render();
    }
}

// Brings the widgets in line with the state: first the buttons, the total and the error, then the
// list, which is emptied and built anew. It may be called at any time after construction and
// changes none of the state it shows.
void CashToReceiveDialog::render() {
    _spinner->setVisible(_busy);
    _refresh->setEnabled(!_busy);
    _close->setEnabled(!_busy);
    _confirm->setEnabled(!_busy && !_ticked.isEmpty());
    _confirm->setText(translate(QStringLiteral("deliveryp.cod_confirm"),
                                {{QStringLiteral("amount"), money(total(), currency())}}));
    _confirm->setAccessibleName(_confirm->text());
    _errorLabel->setText(_error);
    _errorLabel->setVisible(!_error.isEmpty());
    QPalette palette = _errorLabel->palette();
    palette.setColor(QPalette::WindowText, AppColors::danger());
    _errorLabel->setPalette(palette);

    // Removing an item from the layout deletes neither it nor its widget, so both are disposed of
    // here. The widget goes through deleteLater() because a signal from it may still be running;
    // the closing stretch has no widget.
    while (QLayoutItem* item = _listLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    // An empty list differs from one not yet read: the notice appears only after a successful read
    // that brought no rows.
    if (_rows && _rows->isEmpty()) {
        auto* empty = new PlainLabel(translate(QStringLiteral("deliveryp.cod_inbox_empty")), _list);
        empty->setObjectName(QStringLiteral("cod_inbox_empty"));
        empty->setAlignment(Qt::AlignCenter);
        _listLayout->addWidget(empty);
    }
    if (_rows) {
        // A QHash has no useful order, so the list of keys keeps the drivers in order of first
        // appearance. Rows for A, B, A give the headings A and B, with two rows under A in their
        // original order.
        QStringList groups;
        QHash<QString, QList<QJsonObject>> byDriver;
        for (const QJsonObject& row : *_rows) {
            const QString key = driverKey(row);
            if (!byDriver.contains(key)) groups << key;
            byDriver[key].append(row);
        }
        for (const QString& group : groups) {
            auto* heading = new QWidget(_list);
            auto* line = new QHBoxLayout(heading);
            line->setContentsMargins(0, 8, 0, 2);
            line->addWidget(new IconView(
                AppIcon::person, 18, [] { return AppColors::textSecondary(); }, heading));
            auto* name = new PlainLabel(group, heading);
            QFont bold = name->font();
            bold.setBold(true);
            name->setFont(bold);
            line->addWidget(name, 1);
            _listLayout->addWidget(heading);
            for (const QJsonObject& row : byDriver.value(group)) {
                const QString id = idOf(row);
                const std::optional<CodInfo> cod = codOf(row);
                const QString currency = cod ? cod->currency : display::currency();
                auto* rowWidget = new QWidget(_list);
                auto* rowLine = new QHBoxLayout(rowWidget);
                rowLine->setContentsMargins(8, 0, 0, 0);
                auto* box = new QCheckBox(rowWidget);
                box->setObjectName(QStringLiteral("cod_row_") + id);
                // Set before the signal is connected, so that restoring a tick does not run the
                // handler below.
                box->setChecked(_ticked.contains(id));
                box->setEnabled(!_busy);
                const QString title = textOf(row.value(QStringLiteral("reference"))) +
                                      QStringLiteral(" · ") +
                                      textOf(row.value(QStringLiteral("dropoff_address")));
                box->setAccessibleName(title);
                // Updates only the set and the confirm button. Calling render() here would replace
                // every row, including the box just clicked, and lose its keyboard focus.
                connect(box, &QCheckBox::toggled, this, [this, id](bool on) {
                    if (on)
                        _ticked.insert(id);
                    else
                        _ticked.remove(id);
                    _confirm->setEnabled(!_busy && !_ticked.isEmpty());
                    _confirm->setText(
                        translate(QStringLiteral("deliveryp.cod_confirm"),
                                  {{QStringLiteral("amount"), money(total(), this->currency())}}));
                });
                auto* texts = new QVBoxLayout;
                auto* titleLabel = new ElidedLabel(title, rowWidget);
                auto* subtitle = new ElidedLabel(QString(), rowWidget);
                subtitle->setColour([] { return AppColors::textSecondary(); });
                // The subtitle shows the amount collected and the fee, while the bold figure at
                // the end of the row is the part to remit, the one that total() adds up. The
                // status is lowered to form its key: "REMITTED" gives
                // "deliveryp.cod_status_remitted".
                if (cod)
                    subtitle->setText(
                        translate(QStringLiteral("deliveryp.cod_collect"),
                                  {{QStringLiteral("amount"), money(cod->amount, currency)}}) +
                        QStringLiteral(" · ") +
                        translate(QStringLiteral("deliveryp.cod_fee"),
                                  {{QStringLiteral("amount"), money(cod->deliveryFee, currency)}}) +
                        QStringLiteral(" · ") +
                        translate(QStringLiteral("deliveryp.cod_status_") + cod->status.toLower()));
                texts->addWidget(titleLabel);
                texts->addWidget(subtitle);
                rowLine->addWidget(box);
                rowLine->addLayout(texts, 1);
                auto* amount = new PlainLabel(
                    cod ? money(cod->toRemit, currency) : QStringLiteral("—"), rowWidget);
                QFont strong = amount->font();
                strong.setBold(true);
                amount->setFont(strong);
                rowLine->addWidget(amount);
                _listLayout->addWidget(rowWidget);
            }
        }
    }
    // Takes up the spare height so that a short list stays at the top. It is an item of the layout
    // too, and is removed with the rest at the next render.
    _listLayout->addStretch(1);
}

}  // namespace kordavel
