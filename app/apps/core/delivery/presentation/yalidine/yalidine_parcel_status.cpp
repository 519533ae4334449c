/*
 * Shows one Yalidine parcel in a card, from which it can be refreshed, printed, looked up in its
 * history and deleted. load() asks the API for the parcel, keeps the answer or the failure text in
 * members and reports to the owner through callbacks; render() then builds the card's body again
 * from those members. Printing, the history and a confirmed deletion run through act(), which
 * keeps their buttons disabled until the task ends. The widget can be destroyed during a wait, so
 * the coroutines check a QPointer to it before they touch a member again.
 */
#include "apps/core/delivery/presentation/yalidine/yalidine_parcel_status.h"

#include "apps/core/delivery/components/carrier_card.h"
#include "apps/core/delivery/components/kept_looks.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/seams/url_opener.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/carriers/integration_stores.h"
#include "core/services/carriers/shipment_status.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

YalidineParcelStatus::YalidineParcelStatus(YalidineApi api, QString tracking,
                                           std::optional<DeliveryStatus> deliveryStatus,
                                           Clipboard& clipboard, UrlOpener& urls,
                                           YalidineStatusCallbacks callbacks, QWidget* parent)
    : QWidget(parent),
      _api(std::move(api)),
      _tracking(std::move(tracking)),
      _deliveryStatus(deliveryStatus),
      _clipboard(clipboard),
      _urls(urls),
      _callbacks(std::move(callbacks)) {
    setObjectName(QStringLiteral("yalidine_parcel_status"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _refresh = new QToolButton;
    _refresh->setObjectName(QStringLiteral("yalidine_refresh"));
    _refresh->setAutoRaise(true);
    keepIcon(
        _refresh, AppIcon::syncProblem, [] { return AppColors::textPrimary(); }, 18);
    connect(_refresh, &QToolButton::clicked, this,
            [this] { startDetached(this, load(), QStringLiteral("Yalidine status")); });
    auto* card = new CarrierCard(
        AppIcon::receipt, plainText(QStringLiteral("Yalidine · ") + _tracking), _refresh, this);
    _spinner = new BusyIndicator(16, {}, card);
    _spinner->hide();
    card->addBody(_spinner);
    _body = new QWidget(card);
    _bodyLayout = new QVBoxLayout(_body);
    _bodyLayout->setContentsMargins(0, 0, 0, 0);
    card->addBody(_body);
    column->addWidget(card);
    // Texts are translated while render() builds the body, so a new language shows only once the
    // body is built again.
    followLanguage(this, [this] { render(); });
    // Comes after the widgets are made, as render() uses the spinner, the refresh button and the
    // body layout.
    render();
    startDetached(this, load(), QStringLiteral("Yalidine status"));
}

// Fetches the parcel and publishes the result. A failure stores its text and reports
// onFound(false), but leaves a parcel from an earlier load in place. A successful answer without a
// parcel also reports onFound(false), and clears both the parcel and the error.
QCoro::Task<void> YalidineParcelStatus::load() {
    QPointer<YalidineParcelStatus> self(this);
    // Set before the wait, so that render() shows the spinner and disables the refresh button; a
    // second click can't start a parallel load.
    _loading = true;
    render();
    // The request runs on a copy held by the coroutine, since _api goes away with the widget.
    YalidineApi api = _api;
    Outcome<std::optional<YalidineParcel>> read = co_await capture(api.parcel(_tracking));
    if (!self) co_return;
    _loading = false;
    if (!read.ok()) {
        _error = UIHelper::failureText(read.failure());
        render();
        _callbacks.onFound(false);
        co_return;
    }
    _parcel = read.value();
    _error.clear();
    render();
    _callbacks.onFound(_parcel.has_value());
    // onFound() runs the owner's code, which may have destroyed this widget, so the pointer is
    // checked again before members are read.
    if (!self) co_return;
    std::optional<QString> status;
    if (_parcel) status = _parcel->lastStatus;
    // No parcel, or one without a status, passes an empty status; a delivery without a status
    // counts as a draft. onSteps() is called only when the list has entries.
    const QList<DeliveryStatus> steps =
        YalidineStatus::steps(status, _deliveryStatus.value_or(DeliveryStatus::draft));
    if (!steps.isEmpty()) _callbacks.onSteps(steps);
}

void YalidineParcelStatus::act(std::function<QCoro::Task<void>()> action) {
    _acting = true;
    render();
    // Two outcomes are nested: the outer one is that of the detached run, the inner one that of
    // the action itself. The inner failure is shown when the outer level succeeded, otherwise the
    // outer one.
    startDetached(this, capture(action), QStringLiteral("Yalidine action"),
                  [this](Outcome<Outcome<void>> ended) {
                      if (!ended.ok() || !ended.value().ok())
                          UIHelper::showErrorSnackBar(UIHelper::failureText(
                              ended.ok() ? ended.value().failure() : ended.failure()));
                      // Cleared after a failure too, or the buttons would stay disabled.
                      _acting = false;
                      render();
                  });
}

// Uses the label of the loaded parcel and asks the API only when there is none. The fresh parcel
// serves for its label alone; _parcel isn't replaced. A failed request leaves this coroutine as an
// exception, which act() shows.
QCoro::Task<void> YalidineParcelStatus::print() {
    QPointer<YalidineParcelStatus> self(this);
    std::optional<QString> label;
    if (_parcel) label = _parcel->label;
    if (!label) {
        YalidineApi api = _api;
        const std::optional<YalidineParcel> fresh = co_await api.parcel(_tracking);
        if (!self) co_return;
        if (fresh) label = fresh->label;
    }
    const QString address = label.value_or(QString()).trimmed();
    // The carrier's ticket opens only as an https address.
    const std::optional<SafeUrl> url = address.isEmpty() ? std::nullopt : SafeUrl::https(address);
    if (url)
        _urls.open(*url);
    else
        UIHelper::showWarningSnackBar(translate(QStringLiteral("yal.no_label")));
}

// Works as a switch: a held history is dropped without a request, otherwise it is fetched. It
// doesn't redraw; act() calls render() when it ends.
QCoro::Task<void> YalidineParcelStatus::toggleHistory() {
    if (_history) {
        _history.reset();
        co_return;
    }
    QPointer<YalidineParcelStatus> self(this);
    YalidineApi api = _api;
    const QList<YalidineEvent> events = co_await api.history(_tracking);
    if (self) _history = events;
}

// The question is asked outside act(), so the buttons stay enabled while the dialog is open; only
// an accepted answer starts the deletion.
QCoro::Task<void> YalidineParcelStatus::remove() {
    QPointer<YalidineParcelStatus> self(this);
    auto* dialog = new AppDialog(this, {});
    dialog->setObjectName(QStringLiteral("yalidine_delete_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setContent(new PlainLabel(
        translate(QStringLiteral("yal.delete_confirm"), {{QStringLiteral("tracking"), _tracking}}),
        dialog));
    dialog->addButton({.objectName = QStringLiteral("yalidine_delete_no"),
                       .label = trText(QStringLiteral("common.cancel")),
                       .isCancel = true});
    dialog->addButton({.objectName = QStringLiteral("yalidine_delete_yes"),
                       .label = trText(QStringLiteral("common.delete")),
                       .kind = DialogButton::Kind::filled,
                       .colour = [] { return AppColors::danger(); },
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    dialog->open();
    const int result = co_await closed(dialog);
    if (!self || result != QDialog::Accepted) co_return;
    act([this, self]() -> QCoro::Task<void> {
        YalidineApi api = _api;
        // Copied before the wait: onDeleted() may destroy this widget and _callbacks with it,
        // while the copy being run stays alive.
        auto onDeleted = _callbacks.onDeleted;
        co_await api.deleteParcel(_tracking);
        if (!self) co_return;
        UIHelper::showSuccessSnackBar(translate(QStringLiteral("yal.deleted")));
        onDeleted();
    });
}

// Loading comes first, then the carrier's status, the failure text and "unknown". A status kept
// from an earlier load therefore hides a later error. The date is added whichever text was chosen:
// "En préparation" with date D gives "En préparation · D".
QString YalidineParcelStatus::statusLine() const {
    if (_loading) return translate(QStringLiteral("deliveryp.loading_status"));
    QString line;
    if (_parcel && _parcel->lastStatus)
        line = *_parcel->lastStatus;
    else if (!_error.isEmpty())
        line = _error;
    else
        line = translate(QStringLiteral("deliveryp.status_unknown"));
    if (_parcel && _parcel->dateLastStatus)
        line += QStringLiteral(" · ") + *_parcel->dateLastStatus;
    return line;
}

void YalidineParcelStatus::render() {
    _spinner->setVisible(_loading || _acting);
    _refresh->setEnabled(!_loading && !_acting);
    _refresh->setToolTip(translate(QStringLiteral("deliveryp.refresh")));
    _refresh->setAccessibleName(_refresh->toolTip());
    // Old widgets go through deleteLater() because render() can run inside the click of one of
    // these very buttons, by way of act(). The layout item is no QObject and is deleted directly.
    while (QLayoutItem* item = _bodyLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) widget->deleteLater();
        delete item;
    }
    std::optional<QString> status;
    if (_parcel) status = _parcel->lastStatus;
    const ShipmentProgress progress = YalidineStatus::progress(status);
    if (_parcel)
        _bodyLayout->addWidget(
            new CarrierProgress({trText(QStringLiteral("yal.step_created")),
                                 trText(QStringLiteral("yal.step_with_yalidine")),
                                 trText(QStringLiteral("yal.step_delivered"))},
                                progress.step, progress.failed, _body));
    auto* line = new PlainLabel(statusLine(), _body);
    line->setObjectName(QStringLiteral("yalidine_status_line"));
    line->setWordWrap(true);
    if (progress.failed && _parcel) {
        QPalette p = line->palette();
        p.setColor(QPalette::WindowText, AppColors::danger());
        line->setPalette(p);
    }
    _bodyLayout->addWidget(line);
    auto* actions = new QWidget(_body);
    auto* row = new QHBoxLayout(actions);
    row->setContentsMargins(0, 0, 0, 0);
    // Captures this call's locals by reference, so it may be used only while render() runs; the
    // slots below capture just `this`.
    auto button = [&](const char* name, const char* key) {
        auto* b = new QPushButton(translate(QString::fromLatin1(key)), actions);
        b->setObjectName(QString::fromLatin1(name));
        b->setProperty("variant", "outlined");
        b->setEnabled(!_acting);
        row->addWidget(b);
        return b;
    };
    connect(button("yalidine_print", "yal.print"), &QPushButton::clicked, this,
            [this] { act([this] { return print(); }); });
    connect(button("yalidine_history", "yal.history"), &QPushButton::clicked, this,
            [this] { act([this] { return toggleHistory(); }); });
    // Deletion is offered in this one status, compared exactly, accents included. An absent status
    // compares unequal.
    if (status == QStringLiteral("En préparation")) {
        QPushButton* del = button("yalidine_delete", "yal.delete");
        QPalette p = del->palette();
        p.setColor(QPalette::ButtonText, AppColors::danger());
        del->setPalette(p);
        connect(del, &QPushButton::clicked, this,
                [this] { startDetached(this, remove(), QStringLiteral("Yalidine delete")); });
    }
    row->addStretch(1);
    _bodyLayout->addWidget(actions);
    _bodyLayout->addWidget(new PublicTrackingLink(YalidineIntegration::publicTracking(_tracking),
                                                  _clipboard, _urls, _body));
    // No history held draws nothing, a held empty one draws a line saying so.
    if (_history) {
        if (_history->isEmpty())
            _bodyLayout->addWidget(
                new PlainLabel(translate(QStringLiteral("common.nothing")), _body));
        for (const YalidineEvent& event : *_history) {
            QString text = event.date + QStringLiteral(" · ") + event.status;
            if (event.place) text += QStringLiteral(" · ") + *event.place;
            if (event.reason) text += QStringLiteral(" · ") + *event.reason;
            auto* label = new PlainLabel(text, _body);
            label->setObjectName(QStringLiteral("yalidine_event"));
            _bodyLayout->addWidget(label);
        }
    }
}

}  // namespace kordavel
