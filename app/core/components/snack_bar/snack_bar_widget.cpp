/*
 * Puts short messages up as coloured banners that remove themselves after a set time.
 * SnackBarWidget::show picks colours and icon for the kind, builds an AnimatedSnackBar over the
 * window of the caller's widget, hands it to a FeedbackDock if one is found, and sets the timer
 * that ends it. A free banner works out its own size and place and slides there, then follows its
 * parent's resizes through an event filter. In a dock, the banner still sizes itself but leaves
 * its position alone.
 */
#include "core/components/snack_bar/snack_bar_widget.h"

#include "core/components/basics/app_icons.h"
#include "core/components/basics/text_views.h"
#include "core/components/feedback_dock/feedback_dock.h"
#include "core/components/theme/tone.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPropertyAnimation>

namespace kordavel {

namespace {
constexpr int kEdge = 20;
constexpr int kMaxWidth = 600;
}  // namespace

// A null context shows nothing, and a type that is neither error nor success is shown as info.
// Each call makes a banner of its own; without a dock, a later one comes to rest in the same
// corner, raised over the earlier.
void SnackBarWidget::show(QWidget* context, const QString& message, SnackBarType type) {
    if (!context) return;
    QColor background = AppColors::bannerInfo();
    AppIcon icon = AppIcon::info;
    if (type == SnackBarType::error) {
        background = AppColors::bannerError();
        icon = AppIcon::error;
    } else if (type == SnackBarType::success) {
        background = AppColors::bannerSuccess();
        icon = AppIcon::checkCircle;
    }
    // The constructor takes the icon as an int and turns it back into an AppIcon, so the number
    // must come from that enum.
    auto* banner = new AnimatedSnackBar(message, background, int(icon), AppColors::surface(),
                                        SnackBarPosition::top, context->window());
    banner->setObjectName(type == SnackBarType::error     ? QStringLiteral("banner_error")
                          : type == SnackBarType::success ? QStringLiteral("banner_success")
                                                          : QStringLiteral("banner_info"));
    banner->setProperty("bannerType", int(type));
    setTone(banner, type == SnackBarType::error     ? Tone::danger
                    : type == SnackBarType::success ? Tone::success
                                                    : Tone::info);
    // The constructor has already started the slide. It must stop before the dock takes the
    // banner, or the animation would go on writing the position.
    if (FeedbackDock* dock = FeedbackDock::of(context)) {
        // In the frame's strip it stands in the layout, without sliding over the page.
        banner->slide()->stop();
        dock->take(banner, Qt::AlignRight);
    }
    banner->show();
    UIHelper::timer().after(std::chrono::milliseconds(kDurationMs), banner, [banner] {
        // Hiding takes the banner off the screen at once; the object itself goes when control is
        // back in the event loop.
        banner->hide();
        banner->deleteLater();
    });
}

AnimatedSnackBar::AnimatedSnackBar(const QString& message, QColor background, int icon,
                                   QColor foreground, SnackBarPosition, QWidget* overlay)
    : QWidget(overlay), _background(background), _foreground(foreground) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 16, 12);
    row->setSpacing(12);
    row->addWidget(new IconView(
                       AppIcon(icon), 22, [foreground] { return foreground; }, this),
                   0, Qt::AlignVCenter);
    _text = new ElidedLabel(message, this);
    _text->setObjectName(QStringLiteral("banner_text"));
    _text->setMaxLines(2);
    _text->setColour([foreground] { return foreground; });
    AppFonts::apply(_text, 14, QFont::DemiBold);
    row->addWidget(_text, 1);
    auto* effect = new QGraphicsDropShadowEffect(this);
    effect->setColor(AppColors::shade(0.2));
    effect->setOffset(0, 3);
    effect->setBlurRadius(12);
    setGraphicsEffect(effect);
    _slide = new QPropertyAnimation(this, "pos", this);
    _slide->setDuration(SnackBarWidget::kSlideMs);
    _slide->setEasingCurve(QEasingCurve::InOutCubic);
    // The filter must be in place for the banner to follow its parent, as a resize of the parent
    // sends no event to a child placed by hand.
    overlay->installEventFilter(this);
    place(true);
    raise();
}

QString AnimatedSnackBar::text() const {
    return _text->text();
}

QPoint AnimatedSnackBar::restingPosition() const {
    const QWidget* overlay = parentWidget();
    // The end edge: the right one left to right, the left one right to left.
    const bool rtl = overlay->layoutDirection() == Qt::RightToLeft;
    const int x = rtl ? kEdge : overlay->width() - kEdge - width();
    return QPoint(x, kEdge);
}

// Takes the narrowest of the text's wish, the cap and the room between the edges. With a parent
// 500 wide and a hint of 700, wanted is 600 and room 460, so the width is 460 and the banner rests
// at x = 20.
void AnimatedSnackBar::place(bool animate) {
    const QWidget* overlay = parentWidget();
    const int room = qMax(0, overlay->width() - 2 * kEdge);
    const int wanted = qMin(kMaxWidth, sizeHint().width());
    const int width = qMin(wanted, room);
    // The width is fixed before restingPosition() is asked, since that reads width() for the left
    // to right case.
    setFixedWidth(width);
    // heightForWidth() is negative when the layout has no height that depends on width; the plain
    // hint then serves.
    setFixedHeight(heightForWidth(width) > 0 ? heightForWidth(width) : sizeHint().height());
    if (qobject_cast<const FeedbackDock*>(overlay)) return;
    const QPoint rest = restingPosition();
    if (animate) {
        // In from one banner width to the right of its place, whatever the direction.
        _slide->stop();
        _slide->setStartValue(rest + QPoint(width, 0));
        _slide->setEndValue(rest);
        move(rest + QPoint(width, 0));
        _slide->start();
    } else if (_slide->state() == QAbstractAnimation::Running) {
        // A resize during the slide only moves its goal, so the banner does not start over.
        _slide->setEndValue(rest);
    } else {
        move(rest);
    }
}

bool AnimatedSnackBar::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && !qobject_cast<FeedbackDock*>(parentWidget()) &&
        (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange))
        place(false);
    // False lets the parent handle its own event as usual.
    return false;
}

void AnimatedSnackBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(_background);
    p.drawRoundedRect(QRectF(rect()), 10, 10);
}

}  // namespace kordavel
