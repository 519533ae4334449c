/*
 * Shows the company's payment requests as a settings tab and a single request as a page of its
 * own, both closed to anyone OwnerOnlyNotice blocks. Each widget starts a detached load in its
 * constructor, keeps the outcome as either data or an error text, and then clears its layout and
 * builds it again from that state. Paying opens the card form in the browser and only notes that
 * it was opened. A new status arrives with the record that a confirm call returns, made by the
 * check button or by a load that comes back from the form.
 */
#include "apps/core/settings/seller_payments_page.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/owner_only_notice.h"
#include "apps/core/settings/settings_parts.h"
#include "core/components/accountant/accountant_components.h"
#include "core/components/basics/app_icons.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/design_system/design_system.h"
#include "core/components/errors/error_text.h"
#include "core/components/routing/router_location.h"
#include "core/components/seams/url_opener.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/models/format/display_format.h"
#include "core/services/accountant/seller_payment_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// A function and not a stored colour, so that it can be handed to settingsLabel as a colour source
// in the same way as the lambdas for the other colours.
QColor muted() {
    return AppColors::textMuted();
}

// With no company selected the id is 0, and the service calls below are then made with 0; callers
// do not test for a missing selection.
qint64 companyOf(ScreenServices& services) {
    return services.context.selectedCompanyId().value_or(0);
}

// Every status other than the two named here, including one this code has never met, comes out in
// the neutral colour.
QColor statusColour(const QString& status) {
    if (status == u"paid") return AppColors::successText();
    if (status == u"pending") return AppColors::warningText();
    return AppColors::neutralText();
}

QString amountText(const SellerPayment& payment) {
    return translate(QStringLiteral("spay.amount"),
                     {{QStringLiteral("amount"), display::money(payment.amount())}});
}

// A card that opens its request when tapped.
class PaymentCard : public AppCard {
  public:
    PaymentCard(QWidget* child, std::function<void()> open)
        : AppCard(child), _open(std::move(open)) {
        setCursor(Qt::PointingHandCursor);
        // Strong focus lets the card be reached with Tab as well as with a click, which the key
        // handling below depends on.
        setFocusPolicy(Qt::StrongFocus);
    }

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // Opens on release and only while the pointer is still over the card, so a press can be
        // called off by dragging away before letting go.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _open();
        AppCard::mouseReleaseEvent(event);
    }
    void keyPressEvent(QKeyEvent* event) override {
        // Return is the key on the main block and Enter the one on the keypad. A key handled here
        // is not passed on; the others go to the base class.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
            event->key() == Qt::Key_Space) {
            _open();
            return;
        }
        AppCard::keyPressEvent(event);
    }

  private:
    std::function<void()> _open;
};

}  // namespace

QString sellerPaymentPath(qint64 id) {
    return QStringLiteral("/payments/%1").arg(id);
}

// The label's key is built from the status, so paid looks up spay.status.paid and each status
// needs an entry of its own in the translations. The colour functions hold their own copy of the
// status, because the parameter is only a reference to the caller's string. The fill is the text
// colour at an opacity of 0.12.
SellerPaymentStatusChip::SellerPaymentStatusChip(const QString& status, QWidget* parent)
    : Pill(translate(QStringLiteral("spay.status.") + status),
           Look{.text = [status] { return statusColour(status); },
                .fill = [status] { return AppColors::withOpacity(statusColour(status), 0.12); }},
           parent) {
    setObjectName(QStringLiteral("sellerPaymentStatus"));
}

// ---- The tab -----------------------------------------------------------------------------------

SellerPaymentsPage::SellerPaymentsPage(ScreenServices& services, RouterLocation& router,
                                       QWidget* parent)
    : QWidget(parent), _services(services), _router(router) {
    setObjectName(QStringLiteral("sellerPaymentsPage"));
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    _body = new QVBoxLayout(content);
    _body->setContentsMargins(20, 16, 20, 24);
    _body->setSpacing(8);
    scroll->setWidget(content);
    outer->addWidget(scroll);
    // Neither payments nor an error exist yet, so this first build shows the spinner, or the owner
    // notice when the user is blocked.
    rebuild();
    // A blocked user sees the notice alone, and no request is sent on their behalf.
    if (!OwnerOnlyNotice::blocker(_services)) load();
}

// The work captures the service and the company id but not the page, so what runs while the reply
// is awaited does not read the widget; only the outcome handler does. It runs once per page, and
// afterwards either _payments or _loadError is set, which is what ends the spinner.
void SellerPaymentsPage::load() {
    SellerPaymentService& service = _services.sellerPayments;
    const qint64 company = companyOf(_services);
    startDetached(
        this, [&service, company] { return service.payments(company); },
        QStringLiteral("Loading the payment requests"),
        [this](Outcome<QList<SellerPayment>> outcome) {
            if (outcome.ok()) {
                _payments = outcome.value();
                _loadError.reset();
            } else {
                _loadError = errorText(outcome.failure());
            }
            rebuild();
        });
}

QWidget* SellerPaymentsPage::card(const SellerPayment& payment) {
    auto* inner = new QWidget;
    auto* row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    // The icon's accent follows payable() and not the status text, so it marks the requests that
    // can still be paid.
    const bool pending = payment.payable();
    row->addWidget(new IconView(AppIcon::receipt, 24, [pending] {
        return pending ? AppColors::primary() : AppColors::textMuted();
    }));
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(settingsLabel(payment.label(), 15, QFont::DemiBold));
    QLabel* sub = settingsLabel(
        amountText(payment) + QStringLiteral(" · ") + formatDateTime(payment.createdAt()), 13,
        QFont::Normal, muted);
    sub->setObjectName(QStringLiteral("sellerPaymentSubtitle"));
    texts->addWidget(sub);
    row->addLayout(texts, 1);
    row->addWidget(new SellerPaymentStatusChip(payment.status()), 0, Qt::AlignVCenter);
    // The card keeps only the id, since payment is a reference to an entry of the list. Id 42
    // travels to the route as the text "42".
    const qint64 id = payment.id();
    auto* card = new PaymentCard(inner, [this, id] {
        _router.goNamed(QStringLiteral("seller_payment"),
                        {{QStringLiteral("paymentRef"), QString::number(id)}});
    });
    card->setObjectName(QStringLiteral("sellerPayment_%1").arg(id));
    card->setAccessibleName(payment.label());
    return card;
}

// Draws the owner notice alone, or the title and intro followed by one of four bodies. The error
// is tested before the payments because a failed load leaves _payments unset; the other way round,
// the failure would look like a load that never ends.
void SellerPaymentsPage::rebuild() {
    clearLayout(_body);
    if (OwnerOnlyNotice::blocker(_services)) {
        _body->addWidget(new OwnerOnlyNotice(_services));
        _body->addStretch(1);
        return;
    }
    _body->addWidget(settingsLabel(translate(QStringLiteral("spay.title")), 20, QFont::Bold));
    _body->addWidget(
        settingsLabel(translate(QStringLiteral("spay.intro")), 14, QFont::Normal, muted));
    if (_loadError) {
        QLabel* error = settingsLabel(
            translate(QStringLiteral("kyc.load_failed"), {{QStringLiteral("error"), *_loadError}}),
            14, QFont::Normal, [] { return AppColors::danger(); });
        error->setObjectName(QStringLiteral("sellerPaymentsError"));
        _body->addWidget(error);
    } else if (!_payments) {
        // An unset list means that the answer has not come yet. An empty list is an answer and
        // gets its own text below.
        auto* spinner = new BusyIndicator(28);
        spinner->setObjectName(QStringLiteral("sellerPaymentsLoading"));
        _body->addWidget(spinner, 0, Qt::AlignCenter);
    } else if (_payments->isEmpty()) {
        QLabel* empty =
            settingsLabel(translate(QStringLiteral("spay.empty")), 14, QFont::Normal, muted);
        empty->setObjectName(QStringLiteral("sellerPaymentsEmpty"));
        _body->addWidget(empty);
    } else {
        for (const SellerPayment& payment : *_payments) _body->addWidget(card(payment));
    }
    // Takes the spare height, so that a few cards stay together at the top.
    _body->addStretch(1);
}

void SellerPaymentsPage::changeEvent(QEvent* event) {
    // The labels receive texts that are already translated, so a new language needs new labels.
    // The loaded payments are kept and nothing is requested again.
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

// ---- The request page --------------------------------------------------------------------------

SellerPaymentView::SellerPaymentView(ScreenServices& services, RouterLocation& router,
                                     QString paymentRef, bool result, QWidget* parent)
    : QWidget(parent), _services(services), _router(router), _ref(std::move(paymentRef)) {
    setObjectName(QStringLiteral("sellerPaymentView"));
    _body = new QVBoxLayout(this);
    _body->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The flag serves this one load and is not stored, so later rebuilds do not ask for the result
    // again.
    if (!OwnerOnlyNotice::blocker(_services)) load(result);
}

// Reads the request and, after a return from the card form, confirms it in the same task. The page
// therefore goes from the spinner straight to the confirmed state, without first showing the older
// one.
void SellerPaymentView::load(bool result) {
    SellerPaymentService& service = _services.sellerPayments;
    const qint64 company = companyOf(_services);
    const QString ref = _ref;
    startDetached(
        this,
        [&service, company, ref, result]() -> QCoro::Task<SellerPayment> {
            // A reference that is not one path segment of its own never reaches the back end.
            SellerPaymentService::referenceSegment(ref);
            // The record is read first because it decides whether a confirmation makes sense: a
            // request that is no longer payable, or one with 0 attempts, is returned just as it
            // was read.
            SellerPayment payment = co_await service.payment(company, ref);
            // Back from the card form: the back end asks the gateway for the result.
            if (result && payment.payable() && payment.attempts() > 0)
                co_return co_await service.confirm(company, ref);
            co_return payment;
        },
        QStringLiteral("Loading a payment request"),
        [this](Outcome<SellerPayment> outcome) {
            if (outcome.ok()) {
                _payment = outcome.value();
                _loadError.reset();
            } else {
                // Both calls belong to one task, so a confirmation that fails after a good read
                // also ends here, and the page shows the error in place of the request.
                _loadError = errorText(outcome.failure());
            }
            rebuild();
        });
}

// The flag is stored as well as applied, because a rebuild during a running call makes new buttons
// that must start disabled. Pointers to buttons already deleted have turned null and are skipped.
void SellerPaymentView::setBusy(bool busy) {
    _busy = busy;
    for (const QPointer<QAbstractButton>& button : _busyButtons)
        if (button) button->setEnabled(!busy);
}

// Asks the back end for the address of the card form and hands it to the browser. The payment
// itself happens there, so success here leaves _payment as it was.
void SellerPaymentView::pay() {
    setBusy(true);
    SellerPaymentService& service = _services.sellerPayments;
    UrlOpener& urls = _services.seams.urls;
    const qint64 company = companyOf(_services);
    const QString ref = _ref;
    // Read before the task starts, so a change of language in the meantime does not alter the form
    // asked for. The code is sent in upper case: fr goes out as FR.
    const QString language = Localization::instance().language().toUpper();
    startDetached(
        this,
        [&service, &urls, company, ref, language]() -> QCoro::Task<void> {
            const QUrl form = co_await service.checkout(company, ref, language);
            // Only a secure address of a real host goes to the browser.
            const std::optional<SafeUrl> safe = SafeUrl::https(form.toString());
            // A refused address and a browser that did not open end alike, as a failed outcome
            // whose text goes to the snack bar. The test for a missing value must stay first,
            // since the second half reads it.
            if (!safe || !urls.open(*safe)) throw AppException(QStringLiteral("spay.form_refused"));
        },
        QStringLiteral("Opening the card payment"),
        [this](Outcome<void> outcome) {
            // Comes before the early return, so that a failed try can be repeated, and before the
            // rebuild, which applies the flag to the new buttons.
            setBusy(false);
            if (!outcome.ok()) {
                UIHelper::showErrorSnackBar(errorText(outcome.failure()));
                return;
            }
            // Must be set before the rebuild, which reads it to decide whether to add the check
            // button.
            _checkoutOpened = true;
            rebuild();
        });
}

// Asks the back end to confirm the payment and replaces the whole record with the answer, so the
// new status decides which block the rebuild draws.
void SellerPaymentView::check() {
    setBusy(true);
    SellerPaymentService& service = _services.sellerPayments;
    const qint64 company = companyOf(_services);
    const QString ref = _ref;
    startDetached(
        this, [&service, company, ref] { return service.confirm(company, ref); },
        QStringLiteral("Checking a payment"),
        [this](Outcome<SellerPayment> outcome) {
            setBusy(false);
            if (!outcome.ok()) {
                // Unlike a failed load this does not set _loadError, so the request and its
                // buttons stay on screen for another try.
                UIHelper::showErrorSnackBar(errorText(outcome.failure()));
                return;
            }
            _payment = outcome.value();
            rebuild();
            // The call worked but the payment is still open, which the user would otherwise see
            // only as an unchanged page. The gateway's own message is preferred; when it is
            // missing or empty, a general text stands in.
            if (_payment->status() == u"pending") {
                const std::optional<QString>& message = _payment->gatewayMessage();
                UIHelper::showErrorSnackBar(message && !message->isEmpty()
                                                ? *message
                                                : translate(QStringLiteral("spay.not_paid_yet")));
            }
        });
}

// Draws the bar with the way back in every state, then the first state that applies: owner notice,
// load error, spinner or the request. The first three return early and have no buttons to
// register.
void SellerPaymentView::rebuild() {
    clearLayout(_body);
    // The buttons of the former build are going away; without this the list would grow with each
    // rebuild.
    _busyButtons.clear();
    auto* bar = new QWidget;
    bar->setObjectName(QStringLiteral("sellerPaymentBar"));
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 8, 16, 8);
    auto* back = new QToolButton;
    back->setObjectName(QStringLiteral("sellerPaymentBack"));
    // An arrow type names a fixed side, so the one that means back is picked by the reading
    // direction.
    back->setArrowType(layoutDirection() == Qt::RightToLeft ? Qt::RightArrow : Qt::LeftArrow);
    back->setAutoRaise(true);
    back->setToolTip(translate(QStringLiteral("common.back")));
    back->setAccessibleName(back->toolTip());
    // Leads to a fixed place and not to the previous one, so it also works when the page was
    // opened directly, as after the card form.
    connect(back, &QToolButton::clicked, this,
            [this] { _router.replaceLocation(QUrl(QStringLiteral("/setting"))); });
    barRow->addWidget(back);
    barRow->addWidget(settingsLabel(translate(QStringLiteral("spay.page_title")), 18, QFont::Bold),
                      1);
    _body->addWidget(bar);

    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* holder = new QWidget;
    auto* centre = new QHBoxLayout(holder);
    centre->setContentsMargins(16, 8, 16, 24);
    auto* content = new QWidget;
    // Caps the width on a large window, where the content stands centred at the top.
    content->setMaximumWidth(560);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    centre->addWidget(content, 1, Qt::AlignHCenter | Qt::AlignTop);
    scroll->setWidget(holder);
    _body->addWidget(scroll, 1);

    if (OwnerOnlyNotice::blocker(_services)) {
        column->addWidget(new OwnerOnlyNotice(_services));
        return;
    }
    if (_loadError) {
        QLabel* error = settingsLabel(
            translate(QStringLiteral("kyc.load_failed"), {{QStringLiteral("error"), *_loadError}}),
            14, QFont::Normal, [] { return AppColors::danger(); });
        error->setObjectName(QStringLiteral("sellerPaymentError"));
        column->addWidget(error);
        return;
    }
    if (!_payment) {
        auto* spinner = new BusyIndicator(28);
        spinner->setObjectName(QStringLiteral("sellerPaymentLoading"));
        column->addWidget(spinner, 0, Qt::AlignCenter);
        return;
    }
    // The unset case has returned above, so the record can be read from here on.
    const SellerPayment& payment = *_payment;
    auto* inner = new QWidget;
    auto* lines = new QVBoxLayout(inner);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(10);
    auto* head = new QHBoxLayout;
    head->addWidget(new IconView(AppIcon::receipt, 22, [] { return AppColors::primary(); }));
    head->addWidget(
        settingsLabel(translate(QStringLiteral("spay.from_norvane")), 13, QFont::Normal, muted), 1);
    head->addWidget(new SellerPaymentStatusChip(payment.status()), 0, Qt::AlignVCenter);
    lines->addLayout(head);
    lines->addWidget(settingsLabel(payment.label(), 18, QFont::Bold));
    QLabel* amount =
        settingsLabel(amountText(payment), 28, QFont::Bold, [] { return AppColors::primary(); });
    amount->setObjectName(QStringLiteral("sellerPaymentAmount"));
    lines->addWidget(amount);
    if (payment.purpose() == u"featured") {
        // The number of days may be a JSON number or a string: 7 and "7" both give the text 7. If
        // the key is missing, the value is undefined and the text is empty.
        const QJsonValue days = payment.details().value(QStringLiteral("days"));
        const QString daysText =
            days.isDouble() ? QString::number(days.toInteger()) : days.toString();
        lines->addWidget(settingsLabel(
            translate(QStringLiteral("spay.featured_hint"), {{QStringLiteral("days"), daysText}})));
    }
    lines->addWidget(new DetailLine(translate(QStringLiteral("spay.requested_on")),
                                    formatDateTime(payment.createdAt())));
    // The expiry and the payment date are optional, and a request without one simply has no such
    // line.
    if (payment.expiresAt())
        lines->addWidget(new DetailLine(translate(QStringLiteral("spay.expires_on")),
                                        formatDateTime(payment.expiresAt())));
    if (payment.paidAt())
        lines->addWidget(new DetailLine(translate(QStringLiteral("spay.paid_on")),
                                        formatDateTime(payment.paidAt())));
    // Shown only while another try is possible, as an old refusal would confuse beside a paid or
    // closed request. The message is tested for presence before it is read.
    if (payment.payable() && payment.gatewayMessage() && !payment.gatewayMessage()->isEmpty()) {
        QLabel* refused =
            settingsLabel(translate(QStringLiteral("spay.last_attempt"),
                                    {{QStringLiteral("message"), *payment.gatewayMessage()}}),
                          14, QFont::Normal, [] { return AppColors::danger(); });
        refused->setObjectName(QStringLiteral("sellerPaymentLastAttempt"));
        lines->addWidget(refused);
    }
    // One of three endings follows: thanks for a paid request, the buttons for a payable one, and
    // a closing note for the rest.
    if (payment.status() == u"paid") {
        auto* thanks = new QHBoxLayout;
        thanks->addWidget(
            new IconView(AppIcon::checkCircle, 22, [] { return AppColors::success(); }));
        QLabel* text = settingsLabel(translate(QStringLiteral("spay.thanks")), 15, QFont::DemiBold,
                                     [] { return AppColors::successText(); });
        text->setObjectName(QStringLiteral("sellerPaymentThanks"));
        thanks->addWidget(text, 1);
        lines->addLayout(thanks);
    } else if (payment.payable()) {
        auto* payButton = new QPushButton(translate(QStringLiteral("spay.pay_by_card")));
        payButton->setObjectName(QStringLiteral("sellerPaymentPay"));
        connect(payButton, &QPushButton::clicked, this, [this] { pay(); });
        // Registered so that setBusy can disable it while a call runs.
        _busyButtons << payButton;
        lines->addWidget(payButton);
        // An attempt known to the back end is enough, and so is a form opened from this view. The
        // second case is needed because the record is not read again after pay(), so attempts()
        // can still say 0.
        if (payment.attempts() > 0 || _checkoutOpened) {
            auto* checkButton = new QPushButton(translate(QStringLiteral("spay.check")));
            checkButton->setObjectName(QStringLiteral("sellerPaymentCheck"));
            checkButton->setProperty("variant", QStringLiteral("outlined"));
            connect(checkButton, &QPushButton::clicked, this, [this] { check(); });
            _busyButtons << checkButton;
            lines->addWidget(checkButton);
        }
        QLabel* secure =
            settingsLabel(translate(QStringLiteral("spay.secure_hint")), 12, QFont::Normal, muted);
        secure->setAlignment(Qt::AlignCenter);
        lines->addWidget(secure);
    } else {
        QLabel* closed =
            settingsLabel(translate(QStringLiteral("spay.closed")), 14, QFont::Normal, muted);
        closed->setObjectName(QStringLiteral("sellerPaymentClosed"));
        lines->addWidget(closed);
    }
    column->addWidget(new AppCard(inner));
    // New buttons start enabled. When a language change rebuilds the view during a running call,
    // this disables them again until the call ends.
    setBusy(_busy);
}

void SellerPaymentView::changeEvent(QEvent* event) {
    // The record, the busy flag and _checkoutOpened all survive, so the view comes back in the
    // same state in the new language.
    if (event->type() == QEvent::LanguageChange) rebuild();
    QWidget::changeEvent(event);
}

SellerPaymentPage::SellerPaymentPage(ScreenServices& services, RouterLocation& router,
                                     QString paymentRef, bool result, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("sellerPaymentPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The three widths show the same view.
    column->addWidget(new SellerPaymentView(services, router, std::move(paymentRef), result));
}

}  // namespace kordavel
