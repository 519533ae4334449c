#include "core/components/toast/toast_overlay.h"

#include "core/components/basics/text_views.h"
#include "core/components/timing/ui_timer.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QWidget>

namespace kordavel {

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
        auto* effect = new QGraphicsDropShadowEffect(this);
        effect->setColor(AppColors::shade(0.18));
        effect->setOffset(0, 4);
        effect->setBlurRadius(16);
        setGraphicsEffect(effect);
        followThemeMode(this);
    }
    QString text() const { return _text->text(); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(AppColors::border(), 1));
        p.setBrush(AppColors::surface());
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    }

  private:
    ElidedLabel* _text;
};

ToastOverlay* ToastOverlay::of(QWidget* host) {
    if (auto* existing = host->findChild<ToastOverlay*>(QString(), Qt::FindDirectChildrenOnly))
        return existing;
    return new ToastOverlay(host);
}

ToastOverlay::ToastOverlay(QWidget* host) : QObject(host), _host(host) {
    setObjectName(QStringLiteral("toast_overlay"));
    host->installEventFilter(this);
}

void ToastOverlay::add(const QString& message, std::chrono::milliseconds duration, UiTimer& timer) {
    auto* toast = new ToastView(message, _host);
    _toasts.append(toast);
    toast->show();
    place();
    timer.after(duration, toast, [this, toast] {
        _toasts.removeAll(toast);
        toast->hide();
        toast->deleteLater();
        place();
    });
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
    return false;
}

void ToastOverlay::place() {
    const int margin = 16;
    const int width = qMin(360, qMax(0, _host->width() - 2 * margin));
    int bottom = _host->height() - margin;
    const bool rtl = _host->layoutDirection() == Qt::RightToLeft;
    for (qsizetype i = _toasts.size() - 1; i >= 0; --i) {
        ToastView* toast = _toasts.at(i);
        if (!toast) continue;
        toast->setFixedWidth(width);
        const int height = toast->heightForWidth(width) > 0 ? toast->heightForWidth(width)
                                                            : toast->sizeHint().height();
        toast->setFixedHeight(height);
        const int x = rtl ? margin : _host->width() - margin - width;
        toast->move(x, bottom - height);
        toast->raise();
        bottom -= height + 8;
    }
}

}  // namespace kordavel
