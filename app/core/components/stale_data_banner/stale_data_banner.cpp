/*
 * Shows a strip telling that the open record was changed or deleted elsewhere. The constructor
 * lays out icon, text and, for a change only, a reload button that runs the caller's function;
 * retranslate() fills the wording in, then and on a language change. The paint handler draws the
 * box behind them.
 */
#include "core/components/stale_data_banner/stale_data_banner.h"

#include "core/components/basics/app_icons.h"
#include "core/components/basics/text_views.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace kordavel {

StaleDataBanner::StaleDataBanner(std::function<void()> reload, bool deleted, QWidget* parent)
    : QWidget(parent), _deleted(deleted) {
    setObjectName(QStringLiteral("stale_data_banner"));
    // Margins 30 at the start and the end, 8 on top; the box is drawn inside them.
    setContentsMargins(30, 8, 30, 0);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(10);
    row->addWidget(new IconView(AppIcon::syncProblem, 20, [] { return AppColors::staleIcon(); }), 0,
                   Qt::AlignVCenter);
    _text = new ElidedLabel;
    _text->setObjectName(QStringLiteral("stale_data_text"));
    _text->setMaxLines(0);
    _text->setColour([] { return AppColors::staleText(); });
    AppFonts::apply(_text, 13);
    row->addWidget(_text, 1);
    // For a deleted record _reload stays null, which retranslate() and the callers of
    // reloadButton() have to allow for.
    if (!deleted) {
        _reload = new QPushButton;
        _reload->setObjectName(QStringLiteral("stale_data_reload"));
        _reload->setProperty("variant", QStringLiteral("text"));
        _reload->setStyleSheet(QStringLiteral("QPushButton { color: %1; }")
                                   .arg(AppColors::css(AppColors::staleAction())));
        _reload->setCursor(Qt::PointingHandCursor);
        connect(_reload, &QPushButton::clicked, this, [reload = std::move(reload)] {
            // An empty function is accepted; the button is then shown but a click does nothing.
            if (reload) reload();
        });
        row->addWidget(_reload, 0, Qt::AlignVCenter);
    }
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    followLanguage(this, [this] { retranslate(); });
    // Label and button were made without a text, so this call gives them their first one.
    retranslate();
}

QString StaleDataBanner::text() const {
    return _text->text();
}

void StaleDataBanner::retranslate() {
    _text->setText(translate(_deleted ? QStringLiteral("realtime.deleted_elsewhere")
                                      : QStringLiteral("realtime.changed_elsewhere")));
    if (_reload) {
        _reload->setText(translate(QStringLiteral("realtime.reload")));
        _reload->setAccessibleName(_reload->text());
    }
}

void StaleDataBanner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(AppColors::staleOutline(), 1));
    p.setBrush(AppColors::staleFill());
    // The half unit inset puts the 1 wide pen on whole pixels and keeps the outline inside the
    // contents area.
    p.drawRoundedRect(QRectF(contentsRect()).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
}

}  // namespace kordavel
