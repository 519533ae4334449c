/*
 * Shows the state of the treasury and the owner's capital movements, and lets a permitted member
 * record or delete one. Data takes one path: reload() reads the summary and the movements, stores
 * both, and render() builds the whole view anew from the stored fields. Language changes go
 * straight to render(), while journal changes and finished writes go through reload(). A
 * generation counter drops answers that a newer reload has overtaken. When a read fails, the last
 * good figures stay and the error is shown with them.
 */
#include "apps/core/financials/presentation/working_capital_report.h"

#include "apps/core/financials/components/fin_format.h"
#include "apps/core/financials/components/report_frame.h"
#include "apps/core/financials/presentation/accounting_reports.h"
#include "apps/core/financials/presentation/components/capital_movement_dialog.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/tinted_badge.h"
#include "core/components/data_change/data_change_listener.h"
#include "core/components/errors/error_text.h"
#include "core/components/responsive/responsive_tiles.h"
#include "core/components/screen/status_bar.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/enum_labels.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/treasury/owner_capital.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace wc_view {

// Joins the parts with a middle dot. The three fixed parts come first, so a movement in the home
// currency ends after the payment mode.
QString subtitle(const CapitalMovement& m) {
    QStringList parts{fin::date(m.date), capitalMovementKindLabel(enumName(m.kind)), label(m.mode)};
    // The currency, its amount and the rate are needed together: with one of them absent the whole
    // foreign part is left out, and none of the optionals is read while empty.
    if (m.foreignCurrency && m.foreignAmount && m.exchangeRate)
        parts << fin::twoDecimals(*m.foreignAmount) + u' ' + *m.foreignCurrency +
                     QStringLiteral(" × ") + fin::amount(*m.exchangeRate);
    return parts.join(QStringLiteral(" · "));
}

// The sign comes from the kind and not from the number, which is printed as it stands. An amount
// stored as negative would therefore show two signs.
QString signedAmount(const CapitalMovement& m) {
    return (m.kind == CapitalMovementKind::injection ? QStringLiteral("+ ")
                                                     : QString(QChar(0x2212)) + u' ') +
           fin::frenchMoney(m.amount);
}

}  // namespace wc_view

namespace {

// A figure tile: the label in grey over the value; an emphasised tile is bold on a faint fill.
class WcTile : public QFrame {
  public:
    // The object name is the base for two more: "wc_cash" gives "wc_cash_label" and
    // "wc_cash_value" for the labels inside.
    WcTile(const QString& label, const QString& value, const QString& name, bool emphasised,
           const QColor& colour = {})
        : _emphasised(emphasised) {
        setObjectName(name);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(12, 10, 12, 10);
        column->setSpacing(4);
        QLabel* title = report::label(label, 12, QFont::Normal, name + "_label", this);
        report::tint(title, AppColors::textSecondary());
        title->setWordWrap(true);
        QLabel* figure = report::label(value, 16, emphasised ? QFont::Bold : QFont::DemiBold,
                                       name + "_value", this);
        // The default QColor is invalid, which here means that the figure keeps the label's usual
        // colour.
        if (colour.isValid()) report::tint(figure, colour);
        column->addWidget(title);
        column->addWidget(figure);
        setMinimumWidth(150);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // A one pixel pen is drawn centred on its path. Moving each edge in by half a pixel keeps
        // the border inside the tile and sharp: a tile 150 wide gets a box from 0.5 to 149.5.
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        if (_emphasised) {
            painter.setBrush(AppColors::withOpacity(AppColors::primary(), 0.06));
        } else {
            // Without a brush the inside is not filled, so the card behind shows through and the
            // border alone is drawn.
            painter.setBrush(Qt::NoBrush);
        }
        painter.setPen(AppColors::border());
        painter.drawRoundedRect(box, 8, 8);
    }

  private:
    bool _emphasised;
};

// A kind other than injection gets the danger colour, the same split that signedAmount() uses for
// its sign.
QColor kindColour(CapitalMovementKind kind) {
    return kind == CapitalMovementKind::injection ? AppColors::success() : AppColors::danger();
}

}  // namespace

// The order matters at the end: _body must exist before render(), which fills it. That first
// render() shows the busy sign, as there is neither a summary nor an error yet, and reload() then
// starts the read.
WorkingCapitalReport::WorkingCapitalReport(ScreenServices& services, DeviceSize size,
                                           QWidget* parent)
    : QWidget(parent),
      _services(services),
      _size(size),
      _capital(std::make_unique<OwnerCapital>(services.workingCapital, services.permissions)) {
    auto* outer = new QVBoxLayout(this);
    const int pad = reportPadding(size);
    outer->setContentsMargins(pad, pad, pad, pad);
    QFrame* card = report::card(16, this);
    outer->addWidget(card);
    _body = new ReportSlot(card);
    // The cast is unchecked and relies on report::card giving its frame a QVBoxLayout.
    static_cast<QVBoxLayout*>(card->layout())->addWidget(_body, 1);
    // The summary and the movements are drawn from the journal, so its moves and their lines are
    // watched, whoever wrote them.
    _changes = new DataChangeListener(
        services.bus, services.database,
        {.keys = {QStringLiteral("account_move"), QStringLiteral("account_move_line")}},
        [this] { reload(); }, this);
    // A new language needs new texts but no new data, so the stored figures are drawn again
    // without a read.
    followLanguage(this, [this] { render(); });
    render();
    reload();
}

// Defined here because the header only declares OwnerCapital; the unique_ptr needs the complete
// type to delete it.
WorkingCapitalReport::~WorkingCapitalReport() = default;

// Starts a read and returns at once. Nothing is redrawn until the answer comes, so the old view,
// an old failure line included, stays up meanwhile.
void WorkingCapitalReport::reload() {
    const int generation = ++_generation;
    WorkingCapitalService& capital = _services.workingCapital;
    // Carries both results as one, so that the tiles and the rows are replaced together or not at
    // all.
    struct Loaded {
        WorkingCapitalSummary summary;
        QList<CapitalMovement> movements;
    };
    startDetached(
        this,
        [&capital]() -> QCoro::Task<Loaded> {
            // The reads run one after the other. If the summary fails, the movements are not asked
            // for.
            WorkingCapitalSummary summary = co_await capital.summary();
            QList<CapitalMovement> movements = co_await capital.list();
            co_return Loaded{std::move(summary), std::move(movements)};
        },
        QStringLiteral("Working capital"),
        [this, generation](Outcome<Loaded> outcome) {
            // Drops an answer, good or failed, that is no longer the latest. With two reloads
            // running as 1 and 2, _generation is 2: the answer of 1 is ignored even if it comes
            // last, and cannot put old figures over new ones.
            if (generation != _generation) return;
            if (outcome.ok()) {
                Loaded loaded = std::move(outcome).value();
                _summary = std::move(loaded.summary);
                _movements = std::move(loaded.movements);
                _loading = false;
                // A good read ends an earlier failure; without this its line would stay above
                // fresh figures.
                _error.clear();
            } else {
                // What was shown stays; the failure says why it is not new.
                _error = errorText(outcome.failure(), QStringLiteral("Working capital"));
            }
            render();
        });
}

// Chooses between three views. With no summary yet it is the failure or, without one, the busy
// sign; once a summary has been read it is the full content for good, since nothing resets
// _summary.
void WorkingCapitalReport::render() {
    if (!_summary) {
        if (!_error.isEmpty()) {
            auto* box = new QWidget;
            auto* column = new QVBoxLayout(box);
            // Equal stretches above and below keep the line in the middle of the height.
            column->addStretch(1);
            column->addWidget(failureLine(box));
            column->addStretch(1);
            return _body->show(box);
        }
        return _body->show(report::busy(QStringLiteral("fin_loading")));
    }
    _body->show(content());
}

// The failure of the last read with its Retry; what was shown before stays beside it.
StatusBar* WorkingCapitalReport::failureLine(QWidget* parent) {
    auto* line = new StatusBar(QStringLiteral("wc"), parent);
    line->setMessage(_error);
    line->setActions({{.id = QStringLiteral("retry"),
                       .label = trText(QStringLiteral("common.retry")),
                       .onPressed = [this] { reload(); }}});
    return line;
}

// Builds the full view from the stored fields and keeps nothing between calls. It reads *_summary
// without a check, so it may be called only once a summary is there, as render() makes sure.
QWidget* WorkingCapitalReport::content() {
    const WorkingCapitalSummary& s = *_summary;
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("wc_scroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    scroll->setWidget(page);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    // Stays empty for a member who may not record movements; the header then has its title alone.
    QList<QWidget*> actions;
    if (_capital->allowed()) {
        auto* inject =
            new QPushButton(QStringLiteral("↙  ") + translate(QStringLiteral("wc.inject")));
        inject->setObjectName(QStringLiteral("wc-inject"));
        connect(inject, &QPushButton::clicked, this,
                [this] { record(CapitalMovementKind::injection); });
        auto* withdraw =
            new QPushButton(QStringLiteral("↗  ") + translate(QStringLiteral("wc.withdraw")));
        withdraw->setObjectName(QStringLiteral("wc-withdraw"));
        withdraw->setProperty("variant", "outlined");
        connect(withdraw, &QPushButton::clicked, this,
                [this] { record(CapitalMovementKind::withdrawal); });
        actions << inject << withdraw;
    }
    QLabel* title = report::label(translate(QStringLiteral("wc.page_title")), 18, QFont::Bold);
    column->addWidget(new ReportHeader(title, actions, _size));
    QLabel* help = report::helpLine(translate(QStringLiteral("wc.help")));
    column->addWidget(help);
    // An error here belongs to a later reload, because a summary is already held: the figures
    // below are from the last good read. The line is made without a parent and gets one from the
    // layout.
    if (!_error.isEmpty()) column->addWidget(failureLine(nullptr));

    QList<QWidget*> money{
        new WcTile(translate(QStringLiteral("wc.treasury")), fin::frenchMoney(s.treasury()),
                   QStringLiteral("wc_treasury"), true),
        new WcTile(label(PaymentMode::cash), fin::frenchMoney(s.cash), QStringLiteral("wc_cash"),
                   false),
        new WcTile(label(PaymentMode::bank), fin::frenchMoney(s.bank), QStringLiteral("wc_bank"),
                   false)};
    // Cheques get a tile when their sum is not zero, which includes a negative sum.
    if (!s.cheques.isZero())
        money << new WcTile(label(PaymentMode::check), fin::frenchMoney(s.cheques),
                            QStringLiteral("wc_cheques"), false);
    column->addWidget(new ResponsiveTiles(_size, money));
    QList<QWidget*> owner{
        new WcTile(translate(QStringLiteral("wc.injected")), fin::frenchMoney(s.injected),
                   QStringLiteral("wc_injected"), false, AppColors::success()),
        new WcTile(translate(QStringLiteral("wc.withdrawn")), fin::frenchMoney(s.withdrawn),
                   QStringLiteral("wc_withdrawn"), false, AppColors::danger()),
        new WcTile(translate(QStringLiteral("wc.owner_net")),
                   fin::frenchMoney(s.ownerContribution()), QStringLiteral("wc_owner_net"), true),
        new WcTile(translate(QStringLiteral("wc.received")),
                   fin::frenchMoney(s.receivedFromCustomers), QStringLiteral("wc_received"), false),
        new WcTile(translate(QStringLiteral("wc.paid_suppliers")),
                   fin::frenchMoney(s.paidToSuppliers), QStringLiteral("wc_paid_suppliers"),
                   false)};
    column->addWidget(new ResponsiveTiles(_size, owner));
    column->addWidget(report::divider(9));
    column->addWidget(
        report::label(translate(QStringLiteral("wc.movements")), 15, QFont::DemiBold));
    // The message takes the place of the rows; the loop below then has nothing to do. The tiles
    // above are shown either way.
    if (_movements.isEmpty()) {
        QLabel* empty = report::label(translate(QStringLiteral("wc.empty")), 14, QFont::Normal,
                                      QStringLiteral("wc_empty"));
        empty->setAlignment(Qt::AlignCenter);
        report::tint(empty, AppColors::textSecondary());
        column->addSpacing(24);
        column->addWidget(empty);
        column->addSpacing(24);
    }
    for (const CapitalMovement& m : _movements) {
        auto* row = new QWidget;
        // The id of the account move makes the names in a row distinct, so that one row's amount
        // or delete button can be found by name.
        row->setObjectName(QStringLiteral("wc-row-%1").arg(m.accountMoveId));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        line->setSpacing(12);
        // The colour is a function that works it out at each call. It captures the kind by value,
        // so it does not depend on the movement it came from. The badge takes the function itself
        // for fill and ink, while the amount below takes the result of one call.
        const ColourRole colour = [kind = m.kind] { return kindColour(kind); };
        // A radius of 18 is half of the 36 pixel side, which makes the badge a circle.
        auto* badge = new TintedBadge({.fill = colour, .radius = 18, .ink = colour}, {36, 36}, row);
        badge->setText(m.kind == CapitalMovementKind::injection ? QStringLiteral("↙")
                                                                : QStringLiteral("↗"));
        AppFonts::apply(badge, 16, QFont::Bold);
        line->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* description = new ElidedLabel(m.description, row);
        description->setObjectName(QStringLiteral("wc-description-%1").arg(m.accountMoveId));
        description->setMaxLines(2);
        texts->addWidget(description);
        QLabel* sub = report::label(wc_view::subtitle(m), 12, QFont::Normal,
                                    QStringLiteral("wc-subtitle-%1").arg(m.accountMoveId), row);
        sub->setWordWrap(true);
        report::tint(sub, AppColors::textSecondary());
        texts->addWidget(sub);
        line->addLayout(texts, 1);
        QLabel* amount = report::label(wc_view::signedAmount(m), 14, QFont::DemiBold,
                                       QStringLiteral("wc-amount-%1").arg(m.accountMoveId), row);
        report::tint(amount, colour());
        line->addWidget(amount);
        if (_capital->allowed()) {
            auto* erase = new QToolButton(row);
            erase->setObjectName(QStringLiteral("wc-delete-%1").arg(m.accountMoveId));
            erase->setIcon(appIcon(AppIcon::close, AppColors::danger(), 16));
            erase->setAutoRaise(true);
            erase->setToolTip(translate(QStringLiteral("common.delete")));
            erase->setAccessibleName(translate(QStringLiteral("common.delete")));
            // The movement is copied into the handler. A reference would point into _movements,
            // which the next reload replaces.
            connect(erase, &QToolButton::clicked, this, [this, m] { remove(m); });
            line->addWidget(erase);
        }
        column->addWidget(row);
    }
    column->addStretch(1);
    return scroll;
}

// Opens the dialog for one kind of movement and reloads when it reports true. The guarded pointer
// becomes null if the report is destroyed before the dialog is made, so the parent passed is
// either live or null.
void WorkingCapitalReport::record(CapitalMovementKind kind) {
    OwnerCapital& capital = *_capital;
    ScreenSeams& seams = _services.seams;
    QPointer<WorkingCapitalReport> self(this);
    startDetached(
        this,
        [&capital, &seams, self, kind]() {
            return CapitalMovementDialog::show(self.data(), capital, seams.dates, seams.clock,
                                               kind);
        },
        QStringLiteral("Owner movement"),
        [this](Outcome<bool> outcome) {
            // False means that nothing was recorded, so the view stays as it is. After true the
            // reload is immediate and doesn't wait for the change listener; should both reload,
            // the generation counter keeps the later one.
            if (outcome.ok() && outcome.value()) reload();
        });
}

// Asks first, then deletes. The buttons do no more than finish the dialog with a result; the
// deletion waits for that result in the task below.
void WorkingCapitalReport::remove(const CapitalMovement& movement) {
    auto* dialog = new AppDialog(this, trText(QStringLiteral("wc.delete_title")));
    dialog->setObjectName(QStringLiteral("wc_delete_dialog"));
    // The dialog deletes itself once closed, so the task must not touch it after its answer has
    // arrived.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QLabel* text = report::label(
        translate(QStringLiteral("wc.delete_confirm"), {{"description", movement.description}}), 14,
        QFont::Normal, QStringLiteral("wc_delete_text"));
    text->setWordWrap(true);
    dialog->setContent(text);
    dialog->addButton(DialogButton{.objectName = QStringLiteral("wc_delete_cancel"),
                                   .label = trText(QStringLiteral("common.cancel")),
                                   .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
                                   .isCancel = true});
    dialog->addButton(DialogButton{.objectName = QStringLiteral("wc_delete_confirm"),
                                   .label = trText(QStringLiteral("common.delete")),
                                   .kind = DialogButton::Kind::filled,
                                   .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                                   .isDefault = true});
    OwnerCapital& capital = *_capital;
    // The id is copied because the task outlives this call, and the reference is not sure to be
    // valid when the answer comes.
    const qint64 id = movement.accountMoveId;
    // Opening returns at once; the waiting is done by the task, so the event loop goes on running.
    dialog->open();
    startDetached(
        this,
        [&capital, dialog, id]() -> QCoro::Task<bool> {
            const int answer = co_await closed(dialog);
            // Any result but Accepted ends the task with false, and neither the service nor the
            // view is touched.
            if (answer != QDialog::Accepted) co_return false;
            co_await capital.erase(id);
            co_return true;
        },
        QStringLiteral("Delete owner movement"),
        [this](Outcome<bool> outcome) {
            // Three endings: a failure shows its message and leaves the rows, a true reloads them,
            // and a false, the cancelled dialog, does nothing.
            if (!outcome.ok())
                UIHelper::showErrorSnackBar(
                    errorText(outcome.failure(), QStringLiteral("Delete owner movement")));
            else if (outcome.value())
                reload();
        });
}

// The report is built for one device size and keeps it, so another size needs another report,
// which the builder passed here can make. The services are captured by reference and must live as
// long as the page.
QWidget* workingCapitalPage(ScreenServices& services) {
    return new ReportPage(QStringLiteral("working_capital"), 900,
                          [&services](DeviceSize size) -> QWidget* {
                              return new WorkingCapitalReport(services, size);
                          });
}

}  // namespace kordavel
