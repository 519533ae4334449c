/*
 * Lets a cashier close a till session, hand it over to another user or take one over. Each page
 * shows a busy bar while a coroutine loads its data, then builds its body or returns to the till.
 * A change of language builds the body again, carrying over the typed total and comment. The count
 * field's callback stores the amount, which together with the _busy flag decides what the buttons
 * allow. The final actions ask for a confirmation, a reason or a PIN, call the register service,
 * and check through a QPointer that the page still exists before touching it.
 */
#include "apps/core/cash/till/till_session_pages.h"

#include "apps/core/cash/widgets/admin_widgets.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/count_input.h"
#include "apps/core/cash/widgets/pin_pad.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/plain_label.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/routing/router_location.h"
#include "core/components/screen/confirmation.h"
#include "core/components/seams/print_dialog.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/clock/clock.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/cash/cash_exception.h"
#include "core/models/cash/cash_rules.h"
#include "core/models/cash/money.h"
#include "core/services/database/cash/cash_settings_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/cash/cash_app_state.h"
#include "core/services/management/cash/cash_auth_service.h"
#include "core/services/management/cash/cash_services.h"
#include "core/services/management/cash/cash_station_service.h"
#include "core/services/management/cash/cash_store.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/pdf/layout/pdf_layout.h"
#include "core/services/pdf/pdf_common.h"

#include <QButtonGroup>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>

namespace kordavel {

namespace {

const QString kTill = QStringLiteral("/till");

// Gives an empty string both without a company context and for a company without a name;
// closingReportPdf then prints no heading line.
QString sessionCompanyName(ScreenServices& services) {
    const CompanyContext* context = services.context.context();
    return context ? context->companyName.value_or(QString()) : QString();
}

// Only the WindowText role of the label's own palette is changed, so the other colours stay those
// it had.
QLabel* mutedText(const QString& text, const QString& objectName = {}) {
    auto* label = new PlainLabel(text);
    label->setObjectName(objectName);
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, AppColors::textSecondary());
    label->setPalette(p);
    return label;
}

QWidget* progressRing(const QString& name) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    auto* bar = new QProgressBar;
    bar->setObjectName(name);
    // A range of 0 to 0 puts a QProgressBar in its busy state: the load has an end but no
    // measurable progress.
    bar->setRange(0, 0);
    bar->setMaximumWidth(200);
    column->addStretch();
    column->addWidget(bar, 0, Qt::AlignCenter);
    column->addStretch();
    return holder;
}

QFrame* horizontalRule() {
    auto* line = new QFrame;
    line->setFrameShape(QFrame::HLine);
    return line;
}

// The object name goes on the amount widget and not on the line around it, so a lookup by name
// reaches the value itself.
QWidget* moneyLine(const char* key, qint64 amount, const QString& currency, const char* name,
                   MoneyText::Look look = {}) {
    auto* value = new MoneyText(amount, currency, look);
    value->setObjectName(QString::fromLatin1(name));
    return infoLine(translate(QString::fromLatin1(key)), value);
}

// infoLine makes the value's label itself here, so the label has to be searched for afterwards.
// The last label found is taken as the value, which relies on the caption coming before it in the
// line.
QWidget* textLine(const char* key, const QString& text, const char* name) {
    QWidget* line = infoLine(translate(QString::fromLatin1(key)), text);
    if (const QList<QLabel*> labels = line->findChildren<QLabel*>(); !labels.isEmpty())
        labels.last()->setObjectName(QString::fromLatin1(name));
    return line;
}

// Back points to where reading starts.
QString backArrow(Qt::LayoutDirection direction) {
    return direction == Qt::RightToLeft ? QStringLiteral("\u2192") : QStringLiteral("\u2190");
}

// A code "R1" with the name "Front desk" reads "R1 · Front desk".
QString registerText(const CashRegister& cashRegister) {
    return cashRegister.code + QStringLiteral(" \u00b7 ") + cashRegister.name;
}

// A refusal shown where a page checks before the service would.
// Whether the failure is the cash refusal of that code.
bool isCashRefusal(const std::exception_ptr& failure, const char* code) {
    // An exception_ptr can only be examined by throwing it again, so the pointer must not be null.
    // Another cash code, or an exception of another type, ends in false and nothing leaves this
    // function.
    try {
        std::rethrow_exception(failure);
    } catch (const CashException& refusal) {
        return refusal.code() == QLatin1String(code);
    } catch (...) {
    }
    return false;
}

// The code is the tail of the translation key: "amount_too_large" shows the text of
// "cash.err.amount_too_large".
void showCashRefusal(const char* code) {
    UIHelper::showErrorSnackBar(translate(QStringLiteral("cash.err.") + QLatin1String(code)));
}

// The count typed so far: an amount the till takes, or none (an empty, invalid or too large
// count, which keeps the confirm action off).
std::optional<qint64> takenCount(std::optional<qint64> total) {
    if (total && Money::isAmount(*total)) return total;
    return std::nullopt;
}

// counted - expected, none when it would pass what an amount holds.
std::optional<qint64> gapOf(qint64 counted, qint64 expected) {
    // The sign carries the meaning: 900 counted against 1000 expected gives -100, a shortage, and
    // a positive result is a surplus. Callers must treat an empty result as a refusal and not as a
    // gap of zero.
    try {
        return Money::subtract(counted, expected);
    } catch (const CashException&) {
        return std::nullopt;
    }
}

// The typed total and the comment of the widgets a body is about to lose, for the next body.
void keepInputs(CountInput* count, QPlainTextEdit* comment, QString& typed, QString& text) {
    // Clearing first means that a count made by notes carries no total into the next body, and
    // that an older total is not brought back by mistake. Without a comment field, the text kept
    // earlier stays as it was.
    typed.clear();
    if (count && !count->byNotes() && count->totalField())
        typed = count->totalField()->edit()->text();
    if (comment) text = comment->toPlainText();
}

void restoreInputs(CountInput* count, QPlainTextEdit* comment, const QString& typed,
                   const QString& text) {
    // Unlike keepInputs, this needs both widgets to exist, so it is called once the new body has
    // made them. The total is refilled only if one was kept, while the comment is set in either
    // case.
    if (!typed.isEmpty() && count->totalField()) count->totalField()->setText(typed);
    comment->setPlainText(text);
}

}  // namespace

// ---- the own session ----

QCoro::Task<std::optional<OwnSession>> loadOwnSession(CashAppState& cash) {
    // Finds the open session that belongs to the cashier now at the till, together with its
    // totals. The station and the actor are copied before the first co_await, so the ownership
    // check further down compares against whoever was at the till when loading began.
    const std::optional<CashStation> station = cash.station();
    const std::optional<CashActor> actor = cash.till();
    // A station without a register or a till without a cashier is an ordinary "nothing to show",
    // not an error: the pages go back to the till without a message.
    if (!station || !station->tillRegisterId || !actor) co_return std::nullopt;
    CashServices& cs = cash.services();
    const CashRegister cashRegister = co_await cs.store().cashRegister(*station->tillRegisterId);
    const std::optional<CashSession> session =
        co_await cs.registers().activeSession(cashRegister.uuid);
    // The register may have an active session that this cashier must not close or hand over: one
    // of another user, or one whose status is no longer open. Both count as having no session.
    if (!session || session->cashierId != actor->userId() || session->status != SessionStatus::open)
        co_return std::nullopt;
    const QList<CashMovement> movements = co_await cs.registers().sessionMovements(session->uuid);
    // The totals are worked out from the session's movements and the theoretical amount is stored
    // beside them, so the figure on the page and the one the gap is measured against are the same
    // number.
    OwnSession own{cashRegister, *session, CashRegisterService::totalsOf(*session, movements)};
    own.theoretical = own.totals.theoretical();
    co_return own;
}

// ---- the shared page ----

TillSessionPage::TillSessionPage(ScreenServices& services, RouterLocation& router, QString titleKey,
                                 QString objectName, QWidget* parent)
    : QWidget(parent), _services(services), _router(router), _titleKey(std::move(titleKey)) {
    // The given name is the prefix for the parts of the frame: "closePage" yields "closePageBar",
    // "closePageBack", "closePageTitle" and "closePageLoading".
    setObjectName(objectName);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QFrame;
    bar->setObjectName(objectName + QStringLiteral("Bar"));
    bar->setFrameShape(QFrame::StyledPanel);
    auto* row = new QHBoxLayout(bar);
    _back = new QPushButton(backArrow(layoutDirection()));
    _back->setObjectName(objectName + QStringLiteral("Back"));
    _back->setProperty("variant", "text");
    _back->setAccessibleName(translate(QStringLiteral("common.back")));
    connect(_back, &QPushButton::clicked, this, [this] { back(); });
    row->addWidget(_back);
    _title = new PlainLabel(translate(_titleKey));
    _title->setObjectName(objectName + QStringLiteral("Title"));
    AppFonts::apply(_title, 18, QFont::Bold);
    row->addWidget(_title, 1);
    column->addWidget(bar);
    _slot = new QVBoxLayout;
    column->addLayout(_slot, 1);
    // The busy bar stands in as the first body. buildBody cannot run from this constructor,
    // because the derived page and the data it draws do not exist yet; the derived page triggers
    // it later through finishLoading.
    _body = progressRing(objectName + QStringLiteral("Loading"));
    _slot->addWidget(_body);
}

// Handles direction and language separately, as Qt sends them as separate events. The bar's texts
// are set in place, while the body is made again as a whole.
void TillSessionPage::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        _back->setText(backArrow(layoutDirection()));
    if (event->type() != QEvent::LanguageChange) return;
    _title->setText(translate(_titleKey));
    _back->setAccessibleName(translate(QStringLiteral("common.back")));
    // Until loading ends the body is only the busy bar, which has no text to translate, and
    // buildBody would read data that has not arrived.
    if (_loaded) rebuild();
}

// Leaves without touching the session, which suits the closing and hand-over pages. TakeoverPage
// has its own version, which first aborts the take-over it began.
void TillSessionPage::back() {
    _router.replaceLocation(QUrl(kTill));
}

// Swaps the body for a newly built one. The order matters: buildBody reads the total and the
// comment out of the old widgets, so they must still be alive when it runs. The old body goes
// through deleteLater, which leaves it valid until control is back in the event loop.
void TillSessionPage::rebuild() {
    QWidget* fresh = buildBody();
    if (_body) {
        _slot->removeWidget(_body);
        _body->deleteLater();
    }
    _body = fresh;
    _slot->addWidget(_body);
}

// The page's data must be stored before this call, since buildBody dereferences it without a
// check.
void TillSessionPage::finishLoading() {
    _loaded = true;
    rebuild();
}

void TillSessionPage::leaveForTill() {
    _loaded = true;
    if (_body) {
        _slot->removeWidget(_body);
        _body->deleteLater();
        // Forgotten at once, because the widget is deleted from the event loop and the pointer
        // would dangle afterwards.
        _body = nullptr;
    }
    // TakeoverPage calls this from its constructor, so the change of route waits for the next turn
    // of the event loop; replacing the location straight away could act on a page that is still
    // being made. The guard covers a page that is deleted before then.
    QPointer<TillSessionPage> guard = this;
    QTimer::singleShot(0, this, [guard] {
        if (guard) guard->_router.replaceLocation(QUrl(kTill));
    });
}

// Makes the hidden message line for a comment field, named after it: "closeComment" gets
// "closeCommentError". Each new body must call this again, since the previous label goes away with
// the previous body and showCommentRequired writes to the one remembered last.
QLabel* TillSessionPage::commentError(QPlainTextEdit* field) {
    auto* error = new PlainLabel;
    error->setObjectName(field->objectName() + QStringLiteral("Error"));
    error->setWordWrap(true);
    setTone(error, Tone::danger);
    error->hide();
    QPointer<QLabel> guard = error;
    // Typing takes the message away at once; whether the new comment is enough is only decided at
    // the next attempt.
    connect(field, &QPlainTextEdit::textChanged, error, [guard] {
        if (guard) guard->hide();
    });
    _commentError = error;
    return error;
}

void TillSessionPage::showCommentRequired() {
    if (!_commentError) return;
    _commentError->setText(translate(QStringLiteral("cash.err.gap_comment_required")));
    _commentError->show();
}

// The caller adds the field to a layout, which gives it its parent, and passes it to commentError
// for the message below it.
QPlainTextEdit* TillSessionPage::commentField(const QString& objectName) {
    auto* comment = new QPlainTextEdit;
    comment->setObjectName(objectName);
    comment->setAccessibleName(translate(QStringLiteral("cash.transfer.comment")));
    comment->setPlaceholderText(translate(QStringLiteral("cash.transfer.comment")));
    // Tab moves on to the next control instead of typing a tab character, so the form can be
    // worked from the keyboard.
    comment->setTabChangesFocus(true);
    const int line = comment->fontMetrics().lineSpacing();
    // Room for three lines of text, the frame on both sides and 12 pixels of slack. With a line
    // spacing of 16 and a frame of 1 that is 48 + 2 + 12 = 62 pixels.
    comment->setFixedHeight(line * 3 + 2 * comment->frameWidth() + 12);
    return comment;
}

// ---- closing ----

ClosePage::ClosePage(ScreenServices& services, RouterLocation& router, QWidget* parent)
    : TillSessionPage(services, router, QStringLiteral("cash.close.title"),
                      QStringLiteral("closePage"), parent) {
    // Loading starts as soon as the page exists. A failed load and a missing session both end in
    // leaveForTill; only the failure shows a message first.
    CashAppState* cash = &services.cash;
    startDetached(
        this, [cash] { return loadOwnSession(*cash); }, QStringLiteral("Loading the own session"),
        [this](Outcome<std::optional<OwnSession>> outcome) {
            if (!outcome.ok())
                UIHelper::showErrorSnackBar(
                    errorText(outcome.failure(), QStringLiteral("Cash"), kCashFailureKey));
            std::optional<OwnSession> own =
                outcome.ok() ? std::move(outcome).value() : std::nullopt;
            if (!own) {
                leaveForTill();
                return;
            }
            // Stored before finishLoading, which builds the body straight from it.
            _own = std::move(own);
            finishLoading();
        });
}

// Builds the whole page from _own, which must be set. It runs once after loading and again for
// each change of language, so it replaces the member pointers to the widgets and must not assume
// that it is the first call.
QWidget* ClosePage::buildBody() {
    // Has to come first: further down _count and _commentEdit are pointed at the new widgets, and
    // the old input could no longer be reached.
    keepInputs(_count, _commentEdit, _typed, _comment);
    const OwnSession& own = *_own;
    const QString currency = _services.cash.currency();
    auto* body = new PageBody(kColumnWidth);
    body->setObjectName(QStringLiteral("closeBody"));

    auto* explain = new QFrame;
    explain->setObjectName(QStringLiteral("closeExplain"));
    explain->setFrameShape(QFrame::StyledPanel);
    auto* explainRow = new QHBoxLayout(explain);
    explainRow->addWidget(new IconView(AppIcon::info, 24, [] { return AppColors::primary(); }), 0,
                          Qt::AlignTop);
    auto* explainText = new PlainLabel(translate(QStringLiteral("cash.close.explain")));
    explainText->setWordWrap(true);
    explainRow->addWidget(explainText, 1);
    body->add(explain);

    auto* summary = new SectionCard(translate(QStringLiteral("cash.transfer.summary")));
    summary->setObjectName(QStringLiteral("closeSummary"));
    summary->body()->addWidget(
        textLine("cash.transfer.cashier", own.session.cashierName, "closeCashier"));
    summary->body()->addWidget(
        textLine("cash.transfer.register", registerText(own.cashRegister), "closeRegister"));
    summary->body()->addWidget(
        textLine("cash.transfer.started", cashDateOf(own.session.openedAt), "closeStarted"));
    summary->body()->addWidget(
        moneyLine("cash.transfer.opening", own.totals.opening, currency, "closeOpening"));
    summary->body()->addWidget(
        moneyLine("cash.till.inflows", own.totals.cashIn, currency, "closeInflows"));
    summary->body()->addWidget(
        moneyLine("cash.till.outflows", own.totals.cashOut, currency, "closeOutflows"));
    // A zero total adds no line here, unlike the inflows and outflows above, which show even at
    // zero.
    if (own.totals.nonCash != 0)
        summary->body()->addWidget(
            moneyLine("cash.till.non_cash", own.totals.nonCash, currency, "closeNonCash"));
    summary->body()->addWidget(horizontalRule());
    summary->body()->addWidget(moneyLine("cash.transfer.theoretical", own.theoretical, currency,
                                         "closeTheoretical", {.size = 24, .weight = QFont::Bold}));
    body->add(summary);

    auto* countCard = new SectionCard(translate(QStringLiteral("cash.close.count_title")));
    countCard->setObjectName(QStringLiteral("closeCountCard"));
    // The stored count belongs to the widgets being replaced. Left in place, it would let the
    // confirm button act on an amount that the new field does not show.
    _counted.reset();
    _breakdown.reset();
    QPointer<ClosePage> guard = this;
    // Gaps are measured against the theoretical amount of the session. The callback holds the page
    // through a QPointer and turns an amount that cannot be taken into no count, which switches
    // the confirm button off.
    _count = new CountInput(
        translate(QStringLiteral("cash.close.count_label")), own.theoretical,
        translate(QStringLiteral("cash.transfer.gap_help")), currency,
        [guard](std::optional<qint64> total, std::optional<CashBreakdown> breakdown) {
            if (!guard) return;
            guard->_counted = takenCount(total);
            guard->_breakdown = std::move(breakdown);
            guard->refreshButton();
        });
    countCard->body()->addWidget(_count);
    _commentEdit = commentField(QStringLiteral("closeComment"));
    countCard->body()->addWidget(_commentEdit);
    countCard->body()->addWidget(commentError(_commentEdit));
    _confirm =
        bigButton(QStringLiteral("closeConfirm"), translate(QStringLiteral("cash.close.confirm")));
    connect(_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    countCard->body()->addWidget(_confirm);
    body->add(countCard);
    body->column()->addStretch();
    // Comes after the confirm button is made, so that a count reported during the refill updates
    // the new button and not the old one.
    restoreInputs(_count, _commentEdit, _typed, _comment);
    refreshButton();
    return body;
}

// The button is tested because the count's callback also leads here and may do so before the
// button exists.
void ClosePage::refreshButton() {
    if (_confirm) _confirm->setEnabled(_counted.has_value() && !_busy);
}

// Closes the session in a fixed order: measure the gap, ask, call the service, show the report,
// sign the cashier out and return to the till. The button's state is checked again here, so a call
// made without a count or during a running close does nothing.
void ClosePage::confirm() {
    if (_busy || !_counted || !_own) return;
    const std::optional<qint64> gap = gapOf(*_counted, _own->theoretical);
    if (!gap) {
        showCashRefusal("amount_too_large");
        return;
    }
    // The values are copied into locals before the coroutine starts. The body may be rebuilt,
    // which resets the count, or the page deleted while it waits; with only locals in use, [=]
    // captures no page pointer but the guard.
    const qint64 counted = *_counted;
    const std::optional<CashBreakdown> breakdown = _breakdown;
    const QString comment = _commentEdit->toPlainText();
    const QString registerUuid = _own->cashRegister.uuid;
    const QString currency = _services.cash.currency();
    const QString company = sessionCompanyName(_services);
    CashAppState* cash = &_services.cash;
    PrintDialog* print = &_services.seams.print;
    RouterLocation* router = &_router;
    QPointer<ClosePage> guard = this;
    startDetached(
        [=]() -> QCoro::Task<void> {
            const QString title = translate(QStringLiteral("cash.close.confirm_title"));
            const QString message =
                *gap != 0
                    ? translate(QStringLiteral("cash.close.confirm_gap"),
                                {{QStringLiteral("gap"), Money::format(*gap, true, currency)}})
                    : translate(QStringLiteral("cash.close.confirm_message"));
            ConfirmOptions options;
            // A count of 950 against 1000 has a gap of -50, so the question names the gap and is
            // styled as dangerous. A gap of zero gets the plain message.
            options.danger = *gap != 0;
            QWidget* context = guard;
            Confirmation sureAsked = cashConfirmation(title, message, options);
            // The namespace is spelled out because the plain name would find ClosePage::confirm,
            // the method this runs in.
            const bool sure = co_await kordavel::confirm(context, std::move(sureAsked));
            if (!sure || !guard) co_return;
            // Set only once the user has agreed, so a cancelled question leaves the page as it was
            // with nothing to undo.
            guard->_busy = true;
            guard->refreshButton();
            // Read again after the question, since the cashier at the till may have changed while
            // it was open. With nobody there, the closure below throws "forbidden", which takes
            // the same path as a refusal by the service.
            const std::optional<CashActor> actor = cash->till();
            // The closure returns nothing and captures by copy, so the result travels through a
            // shared pointer: its copy and this one point to the same optional.
            auto closing = std::make_shared<std::optional<CashClosing>>();
            const std::function<QCoro::Task<void>()> close = [=]() -> QCoro::Task<void> {
                if (!actor) throw CashException(QStringLiteral("forbidden"));
                *closing = co_await cash->services().registers().closeSession(
                    *actor, registerUuid, counted, comment, breakdown);
            };
            std::exception_ptr failure;
            try {
                co_await close();
            } catch (...) {
                failure = std::current_exception();
            }
            if (failure) {
                // The comment rule answers under the comment; anything else in the snack bar.
                const bool commentRequired = isCashRefusal(failure, "gap_comment_required");
                // Shown before the page is tested, so a close that failed is reported even when
                // the page has gone. The missing comment is left out here because its message
                // needs the page's own label.
                if (!commentRequired)
                    UIHelper::showErrorSnackBar(errorText(
                        failure, QStringLiteral("Closing the register"), kCashFailureKey));
                if (!guard) co_return;
                if (commentRequired) guard->showCommentRequired();
                guard->_busy = false;
                guard->refreshButton();
                co_return;
            }
            if (!guard) co_return;
            const QString name = actor ? actor->name() : QString();
            // The optional is filled at this point, as a failure has already returned above. The
            // cashier stays at the till until the report is dismissed, and _busy stays set so that
            // the session cannot be closed a second time behind it.
            co_await showClosingReport(guard, **closing, name, currency, company, *print);
            cash->setTill(std::nullopt);
            if (guard) router->replaceLocation(QUrl(kTill));
        },
        QStringLiteral("Closing the register"));
}

// The on-screen form of the report. A closing without a counted amount or a gap shows zero for it,
// as the printed form does, and the alert appears for a surplus as well as for a shortage.
QWidget* closingReportView(const CashClosing& closing, const QString& cashierName,
                           const QString& currency) {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("closingReport"));
    auto* column = new QVBoxLayout(view);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(textLine("cash.transfer.cashier", cashierName, "closingCashier"));
    column->addWidget(textLine("cash.close.closed_at", cashDateOf(closing.closedAt), "closingAt"));
    column->addWidget(moneyLine("cash.transfer.theoretical", closing.theoreticalAmount, currency,
                                "closingTheoretical"));
    column->addWidget(moneyLine("cash.count.counted", closing.countedAmount.value_or(0), currency,
                                "closingCounted"));
    const qint64 gap = closing.gap.value_or(0);
    auto* badge = new GapBadge(gap, currency, 15);
    badge->setObjectName(QStringLiteral("closingGap"));
    column->addWidget(badge, 0, Qt::AlignLeading);
    if (gap != 0) {
        auto* alert = new PlainLabel(translate(QStringLiteral("cash.close.gap_alert")));
        alert->setObjectName(QStringLiteral("closingGapAlert"));
        alert->setWordWrap(true);
        setTone(alert, Tone::danger);
        column->addWidget(alert);
    }
    return view;
}

// Falls back to the id when there is no reference: id 42 makes "closing_42.pdf" the name handed to
// pdfFileName.
QString closingReportFileName(const CashClosing& closing) {
    const QString ref =
        closing.reference.isEmpty() ? QString::number(closing.id) : closing.reference;
    return pdfFileName(QStringLiteral("closing_") + ref + QStringLiteral(".pdf"));
}

// Builds the same report for an 80-unit roll named by PageFormat::roll80, one block under the
// other. It may throw, so the caller makes the document inside a try block before it opens the
// print dialog.
pdf::PdfDocument closingReportPdf(const CashClosing& closing, const QString& cashierName,
                                  const QString& currency, const QString& companyName) {
    using namespace pdf;
    // The roll's face has no narrow spaces: amounts print with plain ones.
    const auto amount = [&currency](qint64 minor, bool withSign = false) {
        QString text = Money::format(minor, withSign, currency);
        text.replace(QChar(0x202F), QLatin1Char(' ')).replace(QChar(0x00A0), QLatin1Char(' '));
        return text;
    };
    const TextStyle small{8};
    Flow flow(PageFormat::roll80());
    if (!companyName.isEmpty()) flow.add(text(companyName, {12, true}, HAlign::center));
    flow.add(spacer(6));
    flow.add(text(pdfTr(QStringLiteral("cash.close.report"), {{"ref", closing.reference}}),
                  {10, true}, HAlign::center));
    flow.add(rule());
    flow.add(lineRow(pdfTr(QStringLiteral("cash.transfer.cashier")), cashierName));
    flow.add(lineRow(pdfTr(QStringLiteral("cash.close.closed_at")), cashDateOf(closing.closedAt)));
    flow.add(lineRow(pdfTr(QStringLiteral("cash.transfer.theoretical")),
                     amount(closing.theoreticalAmount)));
    flow.add(lineRow(pdfTr(QStringLiteral("cash.count.counted")),
                     amount(closing.countedAmount.value_or(0))));
    const qint64 gap = closing.gap.value_or(0);
    // The line's wording follows the sign of the gap: 0 takes the "none" text, -200 the shortage
    // and 200 the surplus. The amount beside it is formatted with its sign as well.
    const QString wording = gap == 0  ? QStringLiteral("cash.gap.none")
                            : gap < 0 ? QStringLiteral("cash.gap.shortage")
                                      : QStringLiteral("cash.gap.surplus");
    flow.add(lineRow(pdfTr(wording), amount(gap, true), true));
    if (gap != 0) {
        flow.add(spacer(4));
        flow.add(text(pdfTr(QStringLiteral("cash.close.gap_alert")), small));
    }
    flow.add(rule());
    // Laying out turns the collected blocks into the document, so anything to be printed has to be
    // added before this line.
    PdfDocument document = flow.layout();
    document.setTitle(pdfTr(QStringLiteral("cash.close.report"), {{"ref", closing.reference}}));
    return document;
}

// Shows the report and finishes when its dialog is closed. The closing and the texts are taken by
// value, so they live in the coroutine while it is suspended; the print service is only referenced
// and must outlive the dialog.
QCoro::Task<void> showClosingReport(QWidget* context, CashClosing closing, QString cashierName,
                                    QString currency, QString companyName, PrintDialog& print) {
    auto* dialog = new AppDialog(
        context, trText(QStringLiteral("cash.close.report"), {{"ref", closing.reference}}));
    dialog->setObjectName(QStringLiteral("closingReportDialog"));
    // The dialog frees itself when it closes, so nothing here may use the pointer after the wait
    // at the end.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setMinimumWidth(420);
    dialog->setContent(closingReportView(closing, cashierName, currency));
    PrintDialog* printer = &print;
    dialog->addButton(
        {.objectName = QStringLiteral("closingPrint"),
         .label = trText(QStringLiteral("cash.pos.print")),
         .onPressed = [=](AppDialog& d) {
             // Printing runs on its own and does not finish the dialog, so the report stays open
             // and can be printed again. The dialog may still be closed in the meantime, in which
             // case the QPointer hands a null parent to the printer.
             QPointer<AppDialog> shown = &d;
             startDetached(
                 [=]() -> QCoro::Task<void> {
                     // Shared because the painter is a copyable function that may run after this
                     // block has moved on; each copy keeps the document alive. Building it first
                     // also means that a failure shows a message and no print dialog opens.
                     std::shared_ptr<pdf::PdfDocument> document;
                     try {
                         document = std::make_shared<pdf::PdfDocument>(
                             closingReportPdf(closing, cashierName, currency, companyName));
                     } catch (...) {
                         UIHelper::showErrorSnackBar(errorText(
                             std::current_exception(), QStringLiteral("Cash"), kCashFailureKey));
                         co_return;
                     }
                     const PrintDialog::Painter paint = [document](QPrinter& device) {
                         document->paint(device);
                     };
                     co_await printer->print(shown.data(), closingReportFileName(closing), paint);
                 },
                 QStringLiteral("Printing the closing report"));
         }});
    dialog->addButton({.objectName = QStringLiteral("closingOk"),
                       .label = trText(QStringLiteral("cash.common.ok")),
                       .kind = DialogButton::Kind::filled,
                       .onPressed = [](AppDialog& d) { d.finish(QDialog::Accepted); },
                       .isDefault = true});
    // open() returns at once, so it is the wait on the next line that holds the caller back until
    // the user is done with the report.
    dialog->open();
    co_await closed(dialog);
}

// ---- hand-over ----

TransferPage::TransferPage(ScreenServices& services, RouterLocation& router, QWidget* parent)
    : TillSessionPage(services, router, QStringLiteral("cash.till.transfer"),
                      QStringLiteral("transferPage"), parent) {
    // Loads as the closing page does, from the same function, so a session that cannot be closed
    // here cannot be handed over either.
    CashAppState* cash = &services.cash;
    startDetached(
        this, [cash] { return loadOwnSession(*cash); }, QStringLiteral("Loading the own session"),
        [this](Outcome<std::optional<OwnSession>> outcome) {
            if (!outcome.ok())
                UIHelper::showErrorSnackBar(
                    errorText(outcome.failure(), QStringLiteral("Cash"), kCashFailureKey));
            std::optional<OwnSession> own =
                outcome.ok() ? std::move(outcome).value() : std::nullopt;
            if (!own) {
                leaveForTill();
                return;
            }
            _own = std::move(own);
            finishLoading();
        });
}

// Lists what the recipient should look at. Two corrections and a theoretical amount of -100 give
// both texts joined by " · "; a theoretical amount of exactly 0 is not an anomaly.
QString TransferPage::anomaliesText(const SessionTotals& totals, qint64 theoretical) {
    QStringList found;
    if (totals.reversedCount > 0)
        found << translate(QStringLiteral("cash.transfer.anomaly_corrections"),
                           {{QStringLiteral("count"), QString::number(totals.reversedCount)}});
    if (theoretical < 0) found << translate(QStringLiteral("cash.transfer.anomaly_negative"));
    if (found.isEmpty()) return translate(QStringLiteral("cash.transfer.no_anomaly"));
    return found.join(QStringLiteral(" \u00b7 "));
}

// Lays out the summary, the count and an empty slot for the recipients, which refreshRecipients
// fills once the count is validated. As on the closing page, it can run more than once and needs
// _own to be set.
QWidget* TransferPage::buildBody() {
    keepInputs(_count, _commentEdit, _typed, _comment);
    const OwnSession& own = *_own;
    const QString currency = _services.cash.currency();
    auto* body = new PageBody(kColumnWidth);
    body->setObjectName(QStringLiteral("transferBody"));

    auto* summary = new SectionCard(translate(QStringLiteral("cash.transfer.summary")));
    summary->setObjectName(QStringLiteral("transferSummary"));
    QVBoxLayout* lines = summary->body();
    lines->addWidget(textLine("cash.transfer.cashier", own.session.cashierName, "transferCashier"));
    lines->addWidget(
        textLine("cash.transfer.register", registerText(own.cashRegister), "transferRegister"));
    lines->addWidget(textLine("cash.transfer.session", own.session.reference, "transferSession"));
    lines->addWidget(
        textLine("cash.transfer.started", cashDateOf(own.session.openedAt), "transferStarted"));
    // The time is read once, when the body is built; it does not advance while the page stays
    // open.
    lines->addWidget(
        textLine("cash.transfer.now", cashDateOf(_services.seams.clock.now()), "transferNow"));
    lines->addWidget(
        moneyLine("cash.transfer.opening", own.totals.opening, currency, "transferOpening"));
    lines->addWidget(
        moneyLine("cash.till.inflows", own.totals.cashIn, currency, "transferInflows"));
    lines->addWidget(
        moneyLine("cash.till.outflows", own.totals.cashOut, currency, "transferOutflows"));
    lines->addWidget(textLine("cash.transfer.movements", QString::number(own.totals.count),
                              "transferMovements"));
    lines->addWidget(horizontalRule());
    lines->addWidget(moneyLine("cash.transfer.theoretical", own.theoretical, currency,
                               "transferTheoretical", {.size = 24, .weight = QFont::Bold}));
    lines->addWidget(textLine("cash.transfer.anomalies", anomaliesText(own.totals, own.theoretical),
                              "transferAnomalies"));
    body->add(summary);

    auto* countCard = new SectionCard(translate(QStringLiteral("cash.transfer.count_title")));
    countCard->setObjectName(QStringLiteral("transferCountCard"));
    _counted.reset();
    _breakdown.reset();
    QPointer<TransferPage> guard = this;
    // Reports through refreshCount and not through a button refresh alone, because the amount also
    // takes part in the locked and unlocked states of the form.
    _count = new CountInput(
        translate(QStringLiteral("cash.transfer.count_label")), own.theoretical,
        translate(QStringLiteral("cash.transfer.gap_help")), currency,
        [guard](std::optional<qint64> total, std::optional<CashBreakdown> breakdown) {
            if (!guard) return;
            guard->_counted = takenCount(total);
            guard->_breakdown = std::move(breakdown);
            guard->refreshCount();
        });
    countCard->body()->addWidget(_count);
    _commentEdit = commentField(QStringLiteral("transferComment"));
    countCard->body()->addWidget(_commentEdit);
    countCard->body()->addWidget(commentError(_commentEdit));
    _validate = bigButton(QStringLiteral("transferValidate"),
                          translate(QStringLiteral("cash.transfer.validate_count")));
    _validate->setIcon(appIcon(AppIcon::check, AppColors::textOn(AppColors::primary()), 20));
    connect(_validate, &QPushButton::clicked, this, [this] { validate(); });
    countCard->body()->addWidget(_validate);
    _edit = new QPushButton(translate(QStringLiteral("cash.transfer.edit_count")));
    _edit->setObjectName(QStringLiteral("transferEdit"));
    _edit->setAccessibleName(_edit->text());
    _edit->setProperty("variant", "text");
    connect(_edit, &QPushButton::clicked, this, [this] { editCount(); });
    countCard->body()->addWidget(_edit, 0, Qt::AlignLeading);
    body->add(countCard);

    auto* recipients = new QWidget;
    recipients->setObjectName(QStringLiteral("transferRecipientSlot"));
    _recipientSlot = new QVBoxLayout(recipients);
    _recipientSlot->setContentsMargins(0, 0, 0, 0);
    // The previous card sits in the previous body and is deleted with it. The pointers are cleared
    // so that refreshRecipients does not try to take that card out of the new slot.
    _recipientCard = nullptr;
    _declare = nullptr;
    body->add(recipients);
    body->column()->addStretch();

    // A new body (another language) starts the count again: the validation goes with it.
    _validated = false;
    _chosen.reset();
    restoreInputs(_count, _commentEdit, _typed, _comment);
    refreshCount();
    return body;
}

// Draws the page's two states from _validated. While counting, the fields are open and the
// validate button shows; once validated, the fields are locked, the edit button takes its place
// and the recipients appear. Locking keeps the amount that was checked the same as the one
// declared later.
void TransferPage::refreshCount() {
    if (!_count) return;
    _count->setEnabled(!_validated);
    _commentEdit->setEnabled(!_validated);
    _validate->setVisible(!_validated);
    _validate->setEnabled(_counted.has_value() && !_busy);
    _edit->setVisible(_validated);
    _edit->setEnabled(!_busy);
    refreshRecipients();
}

// Makes the recipient card from scratch at each refresh, so it follows _validated, _busy and
// _recipients without updates of its own. The user's pick survives because it is kept in _chosen
// and not in the buttons.
void TransferPage::refreshRecipients() {
    if (!_recipientSlot) return;
    if (_recipientCard) {
        _recipientSlot->removeWidget(_recipientCard);
        _recipientCard->deleteLater();
        _recipientCard = nullptr;
        _declare = nullptr;
    }
    if (!_validated) return;
    auto* card = new SectionCard(translate(QStringLiteral("cash.transfer.recipient")));
    card->setObjectName(QStringLiteral("transferRecipients"));
    // With nobody to choose, the card shows this message and the declare button stays off, since
    // _chosen can only be set by a click on a recipient.
    if (_recipients.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("cash.transfer.no_recipient")));
        none->setObjectName(QStringLiteral("transferNoRecipient"));
        none->setWordWrap(true);
        card->body()->addWidget(none);
    }
    auto* group = new QButtonGroup(card);
    group->setExclusive(true);
    for (const CashUser& user : _recipients) {
        auto* choice = new QPushButton;
        choice->setObjectName(QStringLiteral("recipient_") + user.code);
        choice->setCheckable(true);
        // Matched by uuid, so the earlier pick is marked again on the new button.
        choice->setChecked(_chosen && _chosen->uuid == user.uuid);
        choice->setAccessibleName(fullNameOf(user));
        choice->setProperty("variant", "chip");
        // A QPushButton takes its size from its own text and icon and ignores a layout placed
        // inside it. It has neither here, so the height has to be given to leave room for the two
        // labels.
        choice->setMinimumHeight(56);
        auto* texts = new QVBoxLayout(choice);
        auto* name = new PlainLabel(fullNameOf(user));
        // Lets a click on the label through to the button below; otherwise the text would cover
        // part of the clickable area.
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        AppFonts::apply(name, 16, QFont::DemiBold);
        texts->addWidget(name);
        QLabel* code = mutedText(user.code);
        code->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(code);
        group->addButton(choice);
        // A copy, because the loop variable refers into _recipients, and editCount and validate
        // change that list while the buttons still exist.
        const CashUser picked = user;
        // Updates the declare button in place. A full refresh would replace the very button whose
        // click is being handled, and the keyboard focus would be lost with it.
        connect(choice, &QPushButton::clicked, this, [this, picked] {
            _chosen = picked;
            if (_declare) {
                _declare->setText(translate(QStringLiteral("cash.transfer.to"),
                                            {{QStringLiteral("name"), fullNameOf(picked)}}));
                _declare->setAccessibleName(_declare->text());
                _declare->setEnabled(!_busy);
            }
        });
        card->body()->addWidget(choice);
    }
    const QString label = _chosen ? translate(QStringLiteral("cash.transfer.to"),
                                              {{QStringLiteral("name"), fullNameOf(*_chosen)}})
                                  : translate(QStringLiteral("cash.transfer.pick_recipient"));
    _declare = bigButton(QStringLiteral("transferDeclare"), label, Tone::warning);
    _declare->setEnabled(_chosen.has_value() && !_busy);
    connect(_declare, &QPushButton::clicked, this, [this] { declare(); });
    card->body()->addWidget(_declare);
    _recipientCard = card;
    _recipientSlot->addWidget(card);
}

// Checks the count and opens the choice of recipient. Nothing is declared yet: the coroutine only
// reads the settings and the users, so the cashier can still go back with editCount.
void TransferPage::validate() {
    if (_busy || _validated || !_counted || !_own) return;
    const std::optional<qint64> gap = gapOf(*_counted, _own->theoretical);
    if (!gap) {
        showCashRefusal("amount_too_large");
        return;
    }
    // A count of 900 against 1000 with only spaces as a comment gives true. Whether that is
    // refused depends on a setting, which is read in the coroutine, because reading it needs a
    // wait.
    const bool needsComment = *gap != 0 && _commentEdit->toPlainText().trimmed().isEmpty();
    CashAppState* cash = &_services.cash;
    const std::optional<CashActor> actor = cash->till();
    const QString me = actor ? actor->userId() : QString();
    QPointer<TransferPage> guard = this;
    // Set before the coroutine starts, so a second click finds the guard at the top closed and the
    // button already off.
    _busy = true;
    refreshCount();
    startDetached(
        [=]() -> QCoro::Task<void> {
            CashServices& cs = cash->services();
            try {
                const CashSettingsData settings = co_await cs.station().settings();
                if (needsComment && settings.gapCommentRequired) {
                    if (guard) {
                        // The form is unlocked first and the message shown after, which leaves the
                        // cashier able to write the missing comment and validate again.
                        guard->_busy = false;
                        guard->refreshCount();
                        guard->showCommentRequired();
                    }
                    co_return;
                }
                const QList<CashUser> users = co_await cs.auth().activeUsers();
                if (!guard) co_return;
                // A recipient must be someone other than the present cashier whose role may
                // operate a till. The list can end up empty, which refreshRecipients answers with
                // a message.
                QList<CashUser> possible;
                for (const CashUser& user : users)
                    if (user.uuid != me &&
                        CashPermissions::has(user.role, CashPermission::operateTill))
                        possible << user;
                guard->_recipients = possible;
                // The pick, the list and both flags are settled before refreshCount, which draws
                // the card from them. A pick left from an earlier validation is dropped, as that
                // user may no longer be in the list.
                guard->_chosen.reset();
                guard->_validated = true;
                guard->_busy = false;
                guard->refreshCount();
            } catch (...) {
                UIHelper::showErrorSnackBar(
                    errorText(std::current_exception(), QStringLiteral("Cash"), kCashFailureKey));
                if (guard) {
                    guard->_busy = false;
                    guard->refreshCount();
                }
            }
        },
        QStringLiteral("Validating the hand-over count"));
}

// Goes back to counting. The typed amount and comment stay, while the pick and the list are
// dropped, because validate reads the users again.
void TransferPage::editCount() {
    if (_busy) return;
    _validated = false;
    _chosen.reset();
    _recipients.clear();
    refreshCount();
}

// Declares the hand-over to the chosen user. It requires a validated count, so the gap and comment
// checks of validate have already passed for the amount it sends.
void TransferPage::declare() {
    if (_busy || !_validated || !_chosen || !_counted || !_own) return;
    // Copied out for the same reason as in ClosePage::confirm: a language change during the
    // question resets _chosen and _counted, and what the user confirms must be what is sent.
    const CashUser recipient = *_chosen;
    const qint64 counted = *_counted;
    const std::optional<CashBreakdown> breakdown = _breakdown;
    const QString comment = _commentEdit->toPlainText();
    const QString registerUuid = _own->cashRegister.uuid;
    const QString currency = _services.cash.currency();
    CashAppState* cash = &_services.cash;
    RouterLocation* router = &_router;
    QPointer<TransferPage> guard = this;
    startDetached(
        [=]() -> QCoro::Task<void> {
            const QString name = fullNameOf(recipient);
            const QString title = translate(QStringLiteral("cash.transfer.confirm_title"));
            const QString message =
                translate(QStringLiteral("cash.transfer.confirm_message"),
                          {{QStringLiteral("amount"), Money::format(counted, false, currency)},
                           {QStringLiteral("name"), name}});
            QWidget* context = guard;
            Confirmation sureAsked = cashConfirmation(title, message);
            const bool sure = co_await kordavel::confirm(context, std::move(sureAsked));
            if (!sure || !guard) co_return;
            guard->_busy = true;
            guard->refreshCount();
            // The cashier is read after the question has been answered, and nobody at the till
            // becomes a "forbidden" refusal inside runCash.
            const std::optional<CashActor> actor = cash->till();
            const std::function<QCoro::Task<void>()> declareIt = [=]() -> QCoro::Task<void> {
                if (!actor) throw CashException(QStringLiteral("forbidden"));
                co_await cash->services().registers().declareTransfer(
                    *actor, registerUuid, counted, recipient.uuid, comment, breakdown);
            };
            const bool done = co_await runCash(declareIt);
            if (!guard) co_return;
            // A declaration that did not go through keeps the validated form and the pick, so it
            // can be tried again without a new count.
            if (!done) {
                guard->_busy = false;
                guard->refreshCount();
                co_return;
            }
            UIHelper::showSuccessSnackBar(translate(QStringLiteral("cash.transfer.declared"),
                                                    {{QStringLiteral("name"), name}}));
            // The cashier who handed over is signed out before the route changes, so the till page
            // opens with nobody at it.
            cash->setTill(std::nullopt);
            router->replaceLocation(QUrl(kTill));
        },
        QStringLiteral("Declaring a hand-over"));
}

// ---- take-over ----

TakeoverPage::TakeoverPage(ScreenServices& services, RouterLocation& router,
                           std::optional<QString> transferUuid, QWidget* parent)
    : TillSessionPage(services, router, QStringLiteral("cash.takeover.title"),
                      QStringLiteral("takeoverPage"), parent),
      _uuid(std::move(transferUuid)) {
    // Opening this page already has an effect: it begins the take-over in the register service for
    // the cashier at the till. That is why leaving through back() has to abort it, while the other
    // two pages can simply be left.
    CashAppState* cash = &services.cash;
    const std::optional<CashActor> actor = cash->till();
    // Without a cashier or a transfer to take over nothing has begun, so there is nothing to
    // abort.
    if (!actor || !_uuid || _uuid->isEmpty()) {
        leaveForTill();
        return;
    }
    const QString uuid = *_uuid;
    const CashActor recipient = *actor;
    startDetached(
        this,
        [cash, recipient, uuid]() -> QCoro::Task<TransferReview> {
            co_return co_await cash->services().registers().beginTakeover(recipient, uuid);
        },
        QStringLiteral("Starting a take-over"),
        [this](Outcome<TransferReview> outcome) {
            if (!outcome.ok()) {
                UIHelper::showErrorSnackBar(
                    errorText(outcome.failure(), QStringLiteral("Cash"), kCashFailureKey));
                // The service refused to begin, so the page returns to the till without an abort,
                // and the cashier stays signed in.
                leaveForTill();
                return;
            }
            // Moved into the page before finishLoading, as buildBody reads the summary and the
            // declared amount from it.
            _review = std::move(outcome).value();
            finishLoading();
        });
}

// Shows what the sender declared and takes the recipient's own count. It needs _review to be set
// and, like the other bodies, is built again on a change of language.
QWidget* TakeoverPage::buildBody() {
    keepInputs(_count, _commentEdit, _typed, _comment);
    const TransferReview& review = *_review;
    const CashTransfer& transfer = review.transfer;
    const QString currency = _services.cash.currency();
    auto* body = new PageBody(kColumnWidth);
    body->setObjectName(QStringLiteral("takeoverBody"));

    auto* summary = new SectionCard(translate(QStringLiteral("cash.takeover.summary")));
    summary->setObjectName(QStringLiteral("takeoverSummary"));
    QVBoxLayout* lines = summary->body();
    lines->addWidget(textLine("cash.takeover.from", fullNameOf(review.sender), "takeoverFrom"));
    lines->addWidget(textLine("cash.takeover.to", fullNameOf(review.recipient), "takeoverTo"));
    lines->addWidget(
        textLine("cash.transfer.register", registerText(review.cashRegister), "takeoverRegister"));
    lines->addWidget(textLine("cash.takeover.requested_at", cashDateOf(transfer.requestedAt),
                              "takeoverRequestedAt"));
    lines->addWidget(moneyLine("cash.takeover.theoretical", transfer.theoreticalAmount, currency,
                               "takeoverTheoretical"));
    lines->addWidget(moneyLine("cash.takeover.declared", transfer.declaredAmount, currency,
                               "takeoverDeclared", {.size = 24, .weight = QFont::Bold}));
    auto* badge = new GapBadge(transfer.declaredGap, currency);
    badge->setObjectName(QStringLiteral("takeoverDeclaredGap"));
    lines->addWidget(infoLine(translate(QStringLiteral("cash.takeover.declared_gap")), badge));
    // The dash stands only for a comment that is absent; one that is present but empty is shown as
    // it is.
    lines->addWidget(textLine("cash.takeover.comments",
                              transfer.outgoingComment.value_or(QStringLiteral("-")),
                              "takeoverComments"));
    body->add(summary);

    auto* countCard = new SectionCard(translate(QStringLiteral("cash.takeover.count_title")));
    countCard->setObjectName(QStringLiteral("takeoverCountCard"));
    countCard->body()->addWidget(mutedText(translate(QStringLiteral("cash.takeover.count_help"))));
    _counted.reset();
    _breakdown.reset();
    QPointer<TakeoverPage> guard = this;
    // The recipient's count is compared with the amount the sender declared, not with the
    // theoretical one. With 1000 theoretical and 980 declared, counting 980 is a gap of zero for
    // the recipient, and the missing 20 stays in the sender's declared gap.
    _count = new CountInput(
        translate(QStringLiteral("cash.takeover.count_label")), transfer.declaredAmount,
        translate(QStringLiteral("cash.takeover.gap_help")), currency,
        [guard](std::optional<qint64> total, std::optional<CashBreakdown> breakdown) {
            if (!guard) return;
            guard->_counted = takenCount(total);
            guard->_breakdown = std::move(breakdown);
            guard->refreshButtons();
        });
    countCard->body()->addWidget(_count);
    _commentEdit = commentField(QStringLiteral("takeoverComment"));
    countCard->body()->addWidget(_commentEdit);
    countCard->body()->addWidget(commentError(_commentEdit));
    auto* buttons = new QHBoxLayout;
    _confirm = bigButton(QStringLiteral("takeoverConfirm"),
                         translate(QStringLiteral("cash.takeover.confirm")), Tone::success);
    connect(_confirm, &QPushButton::clicked, this, [this] { confirm(); });
    _refuse = bigButton(QStringLiteral("takeoverRefuse"),
                        translate(QStringLiteral("cash.takeover.refuse")), Tone::danger, true);
    connect(_refuse, &QPushButton::clicked, this, [this] { refuse(); });
    buttons->addWidget(_confirm, 1);
    buttons->addWidget(_refuse, 1);
    countCard->body()->addLayout(buttons);
    body->add(countCard);
    body->column()->addStretch();
    restoreInputs(_count, _commentEdit, _typed, _comment);
    refreshButtons();
    return body;
}

// Refusing needs no count, so that button depends on _busy alone. The back button is switched off
// too while a request runs, because leaving would send an abort alongside it.
void TakeoverPage::refreshButtons() {
    backButton()->setEnabled(!_busy);
    if (_confirm) _confirm->setEnabled(_counted.has_value() && !_busy);
    if (_refuse) _refuse->setEnabled(!_busy);
}

// Takes the session over in two steps: first the comment rule, then the PIN prompt, which carries
// out the take-over. _busy is held from before the first step until the prompt ends, and stays set
// after a success.
void TakeoverPage::confirm() {
    if (_busy || !_counted || !_review || !_uuid) return;
    const TransferReview review = *_review;
    const qint64 counted = *_counted;
    const std::optional<CashBreakdown> breakdown = _breakdown;
    const QString comment = _commentEdit->toPlainText();
    // Only the difference matters, not its size, so the amounts are compared directly and no
    // subtraction can overflow. Counting 970 against 980 declared with a blank comment gives true.
    const bool needsComment =
        counted != review.transfer.declaredAmount && comment.trimmed().isEmpty();
    const QString uuid = *_uuid;
    const QString currency = _services.cash.currency();
    CashAppState* cash = &_services.cash;
    RouterLocation* router = &_router;
    QPointer<TakeoverPage> guard = this;
    _busy = true;
    refreshButtons();
    startDetached(
        [=]() -> QCoro::Task<void> {
            CashServices& cs = cash->services();
            // A missing comment and a failure to read the settings both end the attempt. The flag
            // brings them to one place below, where the form is unlocked.
            bool stop = false;
            try {
                const CashSettingsData settings = co_await cs.station().settings();
                if (needsComment && settings.gapCommentRequired) {
                    if (guard) guard->showCommentRequired();
                    stop = true;
                }
            } catch (...) {
                UIHelper::showErrorSnackBar(
                    errorText(std::current_exception(), QStringLiteral("Cash"), kCashFailureKey));
                stop = true;
            }
            if (!guard) co_return;
            if (stop) {
                guard->_busy = false;
                guard->refreshButtons();
                co_return;
            }
            const std::optional<CashActor> actor = cash->till();
            // The prompt calls this with the PIN that was typed, and the service receives the PIN
            // and the count in one request. A session as the result therefore means that the
            // take-over itself is done, not just that the PIN was right.
            std::function<QCoro::Task<CashSession>(QString)> check =
                [=](QString pin) -> QCoro::Task<CashSession> {
                if (!actor) throw CashException(QStringLiteral("forbidden"));
                co_return co_await cash->services().registers().confirmTakeover(
                    *actor, uuid, counted, pin, comment, breakdown);
            };
            const std::optional<QString> title = translate(QStringLiteral("cash.takeover.confirm"));
            const std::optional<QString> subtitle =
                translate(QStringLiteral("cash.takeover.confirm_pin"),
                          {{QStringLiteral("amount"), Money::format(counted, false, currency)}});
            QWidget* context = guard;
            const std::optional<CashSession> session =
                co_await askPin<CashSession>(context, review.recipient, check, title, subtitle);
            if (!guard) co_return;
            // No session means that the prompt ended without a take-over. The count and the
            // comment are untouched, so the recipient can confirm again or refuse.
            if (!session) {
                guard->_busy = false;
                guard->refreshButtons();
                co_return;
            }
            // Marks the transfer as settled, so that back() no longer tries to abort it. The
            // recipient now holds the session and, unlike after a refusal, stays signed in at the
            // till.
            guard->_finished = true;
            UIHelper::showSuccessSnackBar(translate(QStringLiteral("cash.takeover.done"),
                                                    {{QStringLiteral("ref"), session->reference}}));
            router->replaceLocation(QUrl(kTill));
        },
        QStringLiteral("Confirming a take-over"));
}

// Refuses the transfer with a reason asked from the user. Giving up at the question changes
// nothing, since _busy is only set once there is a reason.
void TakeoverPage::refuse() {
    if (_busy || !_uuid) return;
    const QString uuid = *_uuid;
    CashAppState* cash = &_services.cash;
    RouterLocation* router = &_router;
    QPointer<TakeoverPage> guard = this;
    startDetached(
        [=]() -> QCoro::Task<void> {
            const QString label = translate(QStringLiteral("cash.movement.reason_required"));
            const QString title = translate(QStringLiteral("cash.takeover.refuse"));
            AskTextOptions options;
            options.message = translate(QStringLiteral("cash.takeover.refuse_help"));
            QWidget* context = guard;
            const std::optional<QString> reason = co_await askText(context, label, title, options);
            if (!reason || !guard) co_return;
            guard->_busy = true;
            guard->refreshButtons();
            const std::optional<CashActor> actor = cash->till();
            const QString why = *reason;
            const std::function<QCoro::Task<void>()> refuseIt = [=]() -> QCoro::Task<void> {
                if (!actor) throw CashException(QStringLiteral("forbidden"));
                co_await cash->services().registers().refuseTransfer(*actor, uuid, why);
            };
            const bool done = co_await runCash(refuseIt);
            if (!guard) co_return;
            // Unlocked before the result is looked at, so a refusal that failed leaves the page
            // usable for another attempt.
            guard->_busy = false;
            guard->refreshButtons();
            if (!done) co_return;
            // Set together with the sign-out: the transfer is settled, so there is nothing left
            // for back() to abort, and the till page opens with nobody at it.
            guard->_finished = true;
            cash->setTill(std::nullopt);
            router->replaceLocation(QUrl(kTill));
        },
        QStringLiteral("Refusing a hand-over"));
}

// Leaves the page and gives the transfer back. While a request runs it does nothing, so an abort
// cannot cross a confirmation or a refusal.
void TakeoverPage::back() {
    if (_busy) return;
    CashAppState* cash = &_services.cash;
    const std::optional<CashActor> actor = cash->till();
    RouterLocation* router = &_router;
    QPointer<TakeoverPage> guard = this;
    // With the transfer settled, no cashier at the till or no transfer given, the page leaves at
    // once, and whoever is at the till stays signed in.
    if (_finished || !actor || !_uuid) {
        router->replaceLocation(QUrl(kTill));
        return;
    }
    const QString uuid = *_uuid;
    const CashActor recipient = *actor;
    // Stays set for the rest of the page's life, as the abort ends in leaving whatever its result;
    // this also stops a second abort.
    _busy = true;
    refreshButtons();
    startDetached(
        [=]() -> QCoro::Task<void> {
            const std::function<QCoro::Task<void>()> abort = [=]() -> QCoro::Task<void> {
                co_await cash->services().registers().abortTakeover(recipient, uuid);
            };
            // A failed abort still leaves: the recipient starts over from the pending view.
            co_await runCash(abort);
            // Done even when the page has been deleted during the abort; only the change of route
            // depends on the page still being there.
            cash->setTill(std::nullopt);
            if (guard) router->replaceLocation(QUrl(kTill));
        },
        QStringLiteral("Leaving a take-over"));
}

}  // namespace kordavel
