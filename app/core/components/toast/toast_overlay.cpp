/*
 * Shows toasts over a host widget and removes each after its time or, for a notice, on a click.
 * Both kinds are built as a view and go through show(), which records the toast, hands it to the
 * host's dock if there is one, places the stack and starts the timer. Timer and click both end in
 * dismiss(), which restacks the rest. Sizes and positions are set in place() alone, which also
 * runs when the host is resized or its layout direction changes.
 */
#include "core/components/toast/toast_overlay.h"

#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/feedback_dock/feedback_dock.h"
#include "core/components/timing/ui_timer.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWidget>

namespace kordavel {

// One toast, either a plain message or a notice with icon, title and description. It paints its
// own rounded card and reports a click through the callback; removing it is left to the overlay.
class ToastView : public QWidget {
  public:
    ToastView(const QString& message, QWidget* host) : QWidget(host) {
        setObjectName(QStringLiteral("toast"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 12, 16, 12);
        _text = new ElidedLabel(message, this);
        _text->setObjectName(QStringLiteral("toast_text"));
        _text->setMaxLines(3);
        AppFonts::apply(_text, 14, QFont::DemiBold);
        row->addWidget(_text);
        decorate();
    }
    ToastView(const ToastOverlay::Notice& notice, QWidget* host) : QWidget(host) {
        setObjectName(QStringLiteral("toast_notice"));
        setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 12, 16, 12);
        row->setSpacing(12);
        auto* icon = new PlainLabel(this);
        icon->setObjectName(QStringLiteral("toast_icon"));
        icon->setPixmap(notice.icon.pixmap(22, 22));
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(2);
        _text = new ElidedLabel(notice.title, this);
        _text->setObjectName(QStringLiteral("toast_text"));
        _text->setMaxLines(1);
        AppFonts::apply(_text, 14, QFont::Bold);
        column->addWidget(_text);
        if (!notice.description.isEmpty()) {
            _description = new ElidedLabel(notice.description, this);
            _description->setObjectName(QStringLiteral("toast_description"));
            _description->setMaxLines(3);
            // The colour is given as a function, so it can be asked for again instead of being
            // fixed at construction.
            _description->setColour([] { return AppColors::textSecondary(); });
            AppFonts::apply(_description, 13);
            column->addWidget(_description);
        }
        row->addLayout(column, 1);
        _onTap = notice.onTap;
        _tappable = true;
        decorate();
    }
    // Shared by both constructors as their last step: adds the shadow and has the view follow
    // changes of theme.
    void decorate() {
        auto* effect = new QGraphicsDropShadowEffect(this);
        effect->setColor(AppColors::shade(0.18));
        effect->setOffset(0, 4);
        effect->setBlurRadius(16);
        setGraphicsEffect(effect);
        followThemeMode(this);
    }
    QString text() const { return _text->text(); }
    QString description() const { return _description ? _description->text() : QString(); }
    std::function<void()> onTap() const { return _onTap; }
    std::function<void(ToastView*)> clicked;

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A release outside the toast, after dragging off it, is not a click. Plain messages never
        // set the tappable flag, so clicks do nothing on them.
        if (_tappable && rect().contains(event->position().toPoint()) && clicked) clicked(this);
        QWidget::mouseReleaseEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::border(), 1));
        p.setBrush(AppColors::surface());
        // A pen one pixel wide is centred on its path, so the half-pixel inset keeps the border
        // inside the widget: at a width of 360 the path runs from 0.5 to 359.5.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

  private:
    ElidedLabel* _text;
    ElidedLabel* _description = nullptr;
    std::function<void()> _onTap;
    bool _tappable = false;
};

ToastOverlay* ToastOverlay::of(QWidget* host) {
    // Only direct children are searched, so an overlay that belongs to a widget nested in the host
    // is not mistaken for the host's own.
    if (auto* existing = host->findChild<ToastOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ToastOverlay(host);
}

ToastOverlay::ToastOverlay(QWidget* host) : QObject(host), _host(host) {
    setObjectName(QStringLiteral("toast_overlay"));
    host->installEventFilter(this);
}

void ToastOverlay::add(const QString& message, std::chrono::milliseconds duration, UiTimer& timer) {
    show(new ToastView(message, _host), duration, timer);
}

void ToastOverlay::add(Notice notice, std::chrono::milliseconds duration, UiTimer& timer) {
    auto* toast = new ToastView(notice, _host);
    toast->clicked = [this](ToastView* view) {
        // The action is copied out and run after the dismissal, so the toast is already hidden and
        // out of the stack when it starts.
        const std::function<void()> action = view->onTap();
        dismiss(view);
        if (action) action();
    };
    show(toast, duration, timer);
}

// A toast that is no longer held is ignored, so a timer that fires after a click has dismissed the
// toast does nothing.
void ToastOverlay::dismiss(QWidget* toast) {
    for (const auto& held : _toasts)
        if (held == toast) {
            _toasts.removeAll(held);
            toast->hide();
            // Deletion waits for the event loop because a click arrives from inside the toast's
            // own mouse handler, which still uses the view afterwards.
            toast->deleteLater();
            place();
            return;
        }
}

QList<QWidget*> ToastOverlay::toasts() const {
    QList<QWidget*> out;
    for (const auto& toast : _toasts)
        if (toast) out << toast;
    return out;
}

void ToastOverlay::show(ToastView* toast, std::chrono::milliseconds duration, UiTimer& timer) {
    _toasts.append(toast);
    if (FeedbackDock* dock = FeedbackDock::of(_host)) dock->take(toast, Qt::AlignRight);
    toast->show();
    place();
    // With the toast as context, a toast destroyed early takes its pending dismissal with it.
    timer.after(duration, toast, [this, toast] { dismiss(toast); });
}

QStringList ToastOverlay::messages() const {
    QStringList out;
    for (const auto& toast : _toasts)
        if (toast) out << toast->text();
    return out;
}

bool ToastOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _host &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        place();
    // The event is only observed; returning false lets the host handle it as usual.
    return false;
}

// Stacks the toasts upwards from the bottom margin. In a host 400 wide and 600 high the width is
// 360 and x is 24, or 16 in a right-to-left layout. A newest toast 44 high goes to y 540, and the
// next one ends at 532.
void ToastOverlay::place() {
    const int margin = 16;
    const int width = qMin(360, qMax(0, _host->width() - 2 * margin));
    int bottom = _host->height() - margin;
    const bool rtl = _host->layoutDirection() == Qt::RightToLeft;
    // Runs from the end of the list because new toasts are appended there and the newest belongs
    // at the bottom.
    for (qsizetype i = _toasts.size() - 1; i >= 0; --i) {
        ToastView* toast = _toasts.at(i);
        if (!toast) continue;
        toast->setFixedWidth(width);
        // heightForWidth is not positive when the layout's height does not depend on its width;
        // the size hint is used then.
        const int height = toast->heightForWidth(width) > 0 ? toast->heightForWidth(width)
                                                            : toast->sizeHint().height();
        toast->setFixedHeight(height);
        // In the frame's strip the layout places it.
        if (qobject_cast<FeedbackDock*>(toast->parentWidget())) continue;
        const int x = rtl ? margin : _host->width() - margin - width;
        toast->move(x, bottom - height);
        toast->raise();
        bottom -= height + 8;
    }
}

}  // namespace kordavel
