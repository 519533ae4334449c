/*
 * Feeds the user messages and dialogs through one process-wide messenger, which holds the host
 * widget, the current snack bar, the messages waiting for a host, the timer and the failure
 * presenter. Snack bars show one at a time: a new message replaces the current bar, and waiting
 * ones follow as bars run out. Toasts go to the host's overlay. The dialogs delete themselves on
 * closing, and the action dialog stays open after a failure so that the action can be tried again.
 */
#include "core/components/ui_helper/ui_helper.h"

#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/errors/error_text.h"
#include "core/components/feedback_dock/feedback_dock.h"
#include "core/components/theme/tone.h"
#include "core/components/toast/toast_overlay.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/async/failure.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <deque>
#include <utility>

namespace kordavel {

namespace {

// The floating bar of the root's messenger, in the tone of what it says: plain for a notice,
// green for a success, amber for a warning, red for an error, which also says that it is one.
class SnackBar : public QWidget {
  public:
    SnackBar(const QString& text, Tone tone, QWidget* host)
        : QWidget(host), _host(host), _tone(tone) {
        setObjectName(QStringLiteral("snack_bar_frame"));
        // paintEvent draws the whole background, so none is requested from the style sheet.
        setAttribute(Qt::WA_StyledBackground, false);
        setTone(this, tone);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        row->setSpacing(12);
        const bool error = tone == Tone::danger;
        // Heading and text share one ink, chosen to be readable on the fill of this tone.
        const QColor ink = inkOf(tone);
        _icon = new IconView(
            error                   ? AppIcon::errorOutline
            : tone == Tone::success ? AppIcon::checkCircle
            : tone == Tone::warning ? AppIcon::info
                                    : AppIcon::notification,
            22, [tone] { return inkOf(tone); }, this);
        _icon->setObjectName(error ? QStringLiteral("snack_bar_error_icon")
                                   : QStringLiteral("snack_bar_icon"));
        row->addWidget(_icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        // Only errors and warnings get a heading, so that their meaning is also given in words and
        // not by colour alone.
        if (error || tone == Tone::warning) {
            auto* heading = new PlainLabel(translate(error ? QStringLiteral("feedback.error")
                                                           : QStringLiteral("feedback.warning")),
                                           this);
            heading->setObjectName(QStringLiteral("snack_bar_heading"));
            AppFonts::apply(heading, 14, QFont::Bold);
            QPalette palette = heading->palette();
            palette.setColor(QPalette::WindowText, ink);
            heading->setPalette(palette);
            texts->addWidget(heading);
        }
        _label = new PlainLabel(text, this);
        _label->setObjectName(QStringLiteral("snack_bar"));
        _label->setWordWrap(true);
        AppFonts::apply(_label, 14);
        QPalette palette = _label->palette();
        palette.setColor(QPalette::WindowText, ink);
        _label->setPalette(palette);
        texts->addWidget(_label);
        row->addLayout(texts, 1);
        host->installEventFilter(this);
        // Placed last, because the height depends on the icon, the heading and the wrapped text
        // already being in the layout.
        place();
    }
    QString text() const { return _label->text(); }
    Tone tone() const { return _tone; }

    // Sets the size, then the position unless a dock holds the bar. A window 1000 wide gives a bar
    // of 400; at 480 or less the bar takes the host's width less 32, so 448 in a host of 480.
    void place() {
        QWidget* host = _host;
        const int window = host->window()->width();
        // Wider windows give the bar 40 % of their width; phones the floating layout's.
        const int width = window > 480 ? int(window * 0.4) : qMax(0, host->width() - 2 * 16);
        // The cap matters for a host narrower than its window: a host of 300 in a window of 1000
        // gives 268, not 400.
        setFixedWidth(qMin(width, qMax(0, host->width() - 2 * 16)));
        adjustSize();
        // The width is fixed before this point because the text wraps, and the height needed
        // follows from the width.
        setFixedHeight(heightForWidth(this->width()) > 0 ? heightForWidth(this->width())
                                                         : sizeHint().height());
        // In the frame's strip the layout places it.
        if (qobject_cast<FeedbackDock*>(parentWidget())) return;
        // Centred, 16 above the host's bottom edge: a bar 400 by 60 in a host 1000 by 700 goes to
        // 300, 624.
        move((host->width() - this->width()) / 2, host->height() - height() - 16);
        raise();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == _host && event->type() == QEvent::Resize) place();
        return false;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(fillOf(_tone));
        p.drawRoundedRect(QRectF(rect()), 8, 8);
    }

  private:
    static QColor fillOf(Tone tone) {
        switch (tone) {
            case Tone::success:
                return AppColors::success();
            case Tone::warning:
                return AppColors::warning();
            case Tone::danger:
                return AppColors::danger();
            // Neutral and the remaining tones share the theme's plain snack bar background.
            default:
                return AppThemeData::themeFor(AppColors::isDarkMode()).snackBarBackground;
        }
    }
    // Follows the same split as fillOf: the three coloured fills get an ink derived from the fill,
    // the others the theme's snack bar text. A tone given its own fill there needs its own case
    // here too.
    static QColor inkOf(Tone tone) {
        if (tone == Tone::success || tone == Tone::warning || tone == Tone::danger)
            return AppColors::textOn(fillOf(tone));
        return AppThemeData::themeFor(AppColors::isDarkMode()).snackBarText;
    }

    QWidget* _host;
    IconView* _icon;
    QLabel* _label;
    Tone _tone;
};

// A message with all it needs to be shown later, since it may have to wait for a host.
struct Pending {
    QString text;
    Tone tone;
    int durationMs;
};

// The state shared by the functions below. Host and bar are guarded pointers, so they turn null
// when the widget is destroyed elsewhere, for instance a bar that goes with its parent.
struct Messenger {
    QPointer<QWidget> host;
    QPointer<SnackBar> bar;
    std::deque<Pending> waiting;
    UiTimer* timer = nullptr;
    std::function<QString(const std::exception_ptr&)> presenter;
    // Counts the bars shown so far; a bar's timer compares its own number with this to see whether
    // it is still the latest.
    int shown = 0;
};

Messenger& messenger() {
    static Messenger m;
    return m;
}

// Declared ahead because show() and showNextWaiting() call each other.
void show(const Pending& message);

// Shows at most one waiting message, and none while there is no host or a bar is still up. With
// three waiting, the first shows now and the others one by one as each bar's time ends.
void showNextWaiting() {
    Messenger& m = messenger();
    if (!m.host || m.bar || m.waiting.empty()) return;
    const Pending next = m.waiting.front();
    m.waiting.pop_front();
    show(next);
}

void show(const Pending& message) {
    Messenger& m = messenger();
    // The new message takes the bar's place at once instead of queuing behind it. Deleting the old
    // bar also cancels its timer, whose context it is.
    if (m.bar) delete m.bar.data();
    auto* bar = new SnackBar(message.text, message.tone, m.host);
    if (FeedbackDock* dock = FeedbackDock::of(m.host)) {
        dock->take(bar, Qt::AlignHCenter);
        // The constructor placed the bar as a floating one; once it sits in the dock, this call
        // only settles its size.
        bar->place();
    }
    bar->show();
    m.bar = bar;
    const int serial = ++m.shown;
    UIHelper::timer().after(std::chrono::milliseconds(message.durationMs), bar, [bar, serial] {
        Messenger& m = messenger();
        // Cleared before showNextWaiting(), which refuses to act while a bar is held; the hidden
        // bar itself lives until the event loop deletes it.
        if (m.bar == bar) m.bar = nullptr;
        bar->hide();
        bar->deleteLater();
        // Goes on with the queue only if no newer bar has been shown since; otherwise that bar's
        // own timer does it.
        if (m.shown == serial) showNextWaiting();
    });
}

// Drops empty texts and queues messages while there is no host. With a host the message shows at
// once, even ahead of messages still waiting, which resume when its bar ends.
void post(const QString& text, Tone tone, int durationMs) {
    if (text.isEmpty()) return;
    Messenger& m = messenger();
    const Pending message{text, tone, durationMs};
    if (!m.host) {
        m.waiting.push_back(message);
        return;
    }
    show(message);
}

}  // namespace

void UIHelper::showSnackBar(const QString& message, int durationMs) {
    post(message, Tone::neutral, durationMs);
}

void UIHelper::showSuccessSnackBar(const QString& message, int durationMs) {
    post(message, Tone::success, durationMs);
}

void UIHelper::showWarningSnackBar(const QString& message, int durationMs) {
    post(message, Tone::warning, durationMs);
}

void UIHelper::showErrorSnackBar(const QString& message, int durationMs) {
    post(message, Tone::danger, durationMs);
}

// The current bar belongs to the previous host, so it is deleted before the new one takes over.
// The first message that waited for a host then appears; with a null host, later messages wait
// again.
void UIHelper::setFeedbackHost(QWidget* host) {
    Messenger& m = messenger();
    if (m.bar) delete m.bar.data();
    m.host = host;
    showNextWaiting();
}

QWidget* UIHelper::feedbackHost() {
    return messenger().host;
}

QString UIHelper::currentSnackBar() {
    return messenger().bar ? messenger().bar->text() : QString();
}

QWidget* UIHelper::currentSnackBarWidget() {
    return messenger().bar.data();
}

// The width of the host's whole window, not of the host itself; 0 while there is no host.
int UIHelper::appWidth() {
    QWidget* host = messenger().host;
    return host ? host->window()->width() : 0;
}

UiTimer& UIHelper::timer() {
    UiTimer* timer = messenger().timer;
    return timer ? *timer : UiTimer::system();
}

// The timer is kept as a plain pointer and not owned, so it must outlive its use here. Null brings
// back the system timer.
void UIHelper::setTimer(UiTimer* timer) {
    messenger().timer = timer;
}

// The presenter, when set, replaces the standard error text altogether, including in the action
// dialog.
QString UIHelper::failureText(const std::exception_ptr& failure) {
    const auto& presenter = messenger().presenter;
    return presenter ? presenter(failure) : errorText(failure);
}

void UIHelper::setFailurePresenter(std::function<QString(const std::exception_ptr&)> presenter) {
    messenger().presenter = std::move(presenter);
}

void UIHelper::showToastMessage(const QString& message) {
    QWidget* host = messenger().host;
    // Unlike a snack bar, a toast without a host is dropped and not kept for later.
    if (!host || message.isEmpty()) return;
    ToastOverlay::of(host)->add(message, std::chrono::milliseconds(kToastMs), timer());
}

// Dialogs

QCoro::Task<void> UIHelper::showAlertDialog(QList<DialogButton> actions, QWidget* content,
                                            QWidget* context) {
    auto* dialog = new AppDialog(context, {}, false);
    dialog->setObjectName(QStringLiteral("alert_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (content) dialog->setContent(content);
    for (DialogButton& action : actions) dialog->addButton(std::move(action));
    dialog->open();
    // The task ends only when the dialog is closed, so a caller that awaits it continues after the
    // user's answer.
    co_await closed(dialog);
}

// Returns as soon as the dialog is open, without waiting for an answer. The dialog deletes itself
// on closing, so the pointer must not be used after that.
AppDialog* UIHelper::showErrorDialog(QList<DialogButton> actions, QWidget* context,
                                     const QString& message) {
    auto* dialog = new AppDialog(context, {}, false);
    dialog->setObjectName(QStringLiteral("error_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setSpacing(12);
    // The colour function reads the theme in force at each call, so the icon is not tied to the
    // theme the dialog was opened in.
    auto* icon = new IconView(AppIcon::error, 60, [] {
        return AppThemeData::themeFor(AppColors::isDarkMode()).scheme.error;
    });
    icon->setObjectName(QStringLiteral("error_dialog_icon"));
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* text = new ElidedLabel(message);
    text->setObjectName(QStringLiteral("error_dialog_message"));
    text->setMaxLines(0);
    text->setAlignment(Qt::AlignHCenter);
    column->addWidget(text);
    dialog->setContent(content);
    for (DialogButton& action : actions) dialog->addButton(std::move(action));
    dialog->open();
    return dialog;
}

namespace {

// The state of one action dialog while it is open.
struct ActionRun {
    std::function<QCoro::Task<void>()> action;
    std::function<void(std::exception_ptr)> onFailure;
    std::function<void()> onSuccess;
    UIHelper::ActionDialogOptions options;
    // True from an accepted press of the confirm button until the action's outcome arrives;
    // presses in between are ignored.
    bool busy = false;
};

}  // namespace

// Opens a dialog whose confirm button runs an asynchronous action. Success closes it; failure
// shows its text inside and leaves it open for another try. The action's failure goes to the error
// label and onFailure, and is not thrown from this task.
QCoro::Task<void> UIHelper::runActionDialog(QWidget* content, QWidget* context,
                                            std::function<QCoro::Task<void>()> action,
                                            std::function<void(std::exception_ptr)> onFailure,
                                            std::function<void()> onSuccess,
                                            ActionDialogOptions options) {
    // Shared, because the press handler, the busy switch and the outcome handler all use this
    // state, and each keeps it alive through its own copy.
    auto run = std::make_shared<ActionRun>();
    run->action = std::move(action);
    run->onFailure = std::move(onFailure);
    run->onSuccess = std::move(onSuccess);
    run->options = std::move(options);

    auto* dialog = new AppDialog(context, {}, false);
    dialog->setObjectName(QStringLiteral("action_dialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (content) dialog->setContent(content);
    auto* error = new ElidedLabel;
    error->setObjectName(QStringLiteral("action_dialog_error"));
    error->setMaxLines(0);
    error->setColour([] { return AppColors::danger(); });
    // Takes no room in the dialog until an action has failed.
    error->hide();
    dialog->bodyLayout()->addWidget(error);

    const TextSource label = run->options.actionLabel ? run->options.actionLabel
                                                      : trText(QStringLiteral("generic_confirm"));
    // Has no press action of its own, because the handler connected further down runs the action
    // and decides when the dialog closes.
    QPushButton* confirm = dialog->addButton(DialogButton{
        .objectName = QStringLiteral("action_dialog_confirm"),
        .label = label,
        .colour = [] { return AppThemeData::themeFor(AppColors::isDarkMode()).scheme.error; },
        .onPressed = {},
        .isDefault = true});
    dialog->addButton(DialogButton{
        .objectName = QStringLiteral("action_dialog_cancel"),
        .label = trText(QStringLiteral("generic_cancel")),
        .colour = [] { return AppThemeData::themeFor(AppColors::isDarkMode()).scheme.primary; },
        .onPressed = [](AppDialog& d) { d.finish(QDialog::Rejected); },
        .isCancel = true});
    // While busy the confirm button shows a progress indicator in place of its label.
    auto* busy = new BusyIndicator(
        18, [] { return AppThemeData::themeFor(AppColors::isDarkMode()).scheme.error; }, confirm);
    busy->setObjectName(QStringLiteral("action_dialog_busy"));
    busy->hide();
    // Keeps the flag, the label, the button's "busy" property and the indicator in step, so both
    // outcomes can restore the button with one call.
    auto setBusy = [confirm, busy, label, run](bool on) {
        run->busy = on;
        confirm->setText(on ? QString() : label());
        confirm->setProperty("busy", on);
        // Centres the indicator on the button's current size each time, as it is a bare child that
        // no layout places.
        busy->move((confirm->width() - busy->width()) / 2,
                   (confirm->height() - busy->height()) / 2);
        busy->setVisible(on);
    };
    QPointer<AppDialog> guard(dialog);
    // Removes whatever is connected to the button's click, so that a press reaches only the
    // handler connected next.
    QObject::disconnect(confirm, &QPushButton::clicked, nullptr, nullptr);
    QObject::connect(confirm, &QPushButton::clicked, dialog, [run, guard, error, setBusy] {
        if (run->busy) return;
        // A failed validation ends the press with nothing saved or started, and the dialog stays
        // open.
        if (run->options.validate && !run->options.validate()) return;
        // Saving comes after validation and before the action, so the action can rely on the saved
        // values.
        if (run->options.save) run->options.save();
        // Takes away the message of an earlier failure before the new try begins.
        error->hide();
        setBusy(true);
        startDetached(guard.data(), run->action, QStringLiteral("Dialog action"),
                      [run, guard, error, setBusy](Outcome<void> outcome) {
                          if (outcome.ok()) {
                              // The dialog is finished with Accepted before onSuccess runs, so the
                              // callback can open something else without this dialog in front.
                              guard->finish(QDialog::Accepted);
                              if (run->onSuccess) run->onSuccess();
                              setBusy(false);
                              return;
                          }
                          // The button is released before the failure is shown, which makes it
                          // ready for a retry.
                          setBusy(false);
                          error->setText(UIHelper::failureText(outcome.failure()));
                          error->show();
                          // Called last, when the text is already visible in the dialog.
                          if (run->onFailure) run->onFailure(outcome.failure());
                      });
    });
    dialog->open();
    // Reached as soon as the dialog is open; the task then waits until it closes, by success or by
    // cancelling.
    co_await closed(dialog);
}

}  // namespace kordavel
