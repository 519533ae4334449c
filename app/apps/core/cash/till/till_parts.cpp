/*
 * Builds the small widgets and texts the till's screens are put together from: a muted label, a
 * busy indicator, a message view, the company name and the wording of an anomaly. The functions
 * keep no state and can be called in any order. The widgets come back without a parent, so the
 * caller has to place them in a layout or under a parent, which then owns them.
 */
#include "apps/core/cash/till/till_parts.h"

#include "apps/core/screen_services/screen_services.h"
#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/design_system/busy_indicator.h"
#include "core/components/theme/tone.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/company_context.h"
#include "core/services/management/current_context/current_context_service.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kordavel {

QString tillCompanyName(ScreenServices& services) {
    const CompanyContext* context = services.context.context();
    return context ? context->companyName.value_or(QString()) : QString();
}

QLabel* tillMuted(const QString& text) {
    auto* label = new PlainLabel(text);
    AppFonts::apply(label, 12);
    setTone(label, Tone::muted);
    return label;
}

QWidget* tillProgress(const QString& name) {
    auto* holder = new QWidget;
    auto* column = new QVBoxLayout(holder);
    auto* busy = new BusyIndicator(32);
    busy->setObjectName(name);
    column->addStretch();
    column->addWidget(busy, 0, Qt::AlignCenter);
    column->addStretch();
    return holder;
}

QString anomalyReasonText(const std::optional<QString>& reason) {
    if (!reason || reason->isEmpty()) return QStringLiteral("-");
    const QString key = QStringLiteral("cash.anomaly.") + *reason;
    // The comparison below relies on translate() handing back the key when it has no text for it.
    // A reason "late" asks for "cash.anomaly.late"; if that same string comes back, "late" itself
    // is shown instead of the key.
    const QString text = translate(key);
    return text == key ? *reason : text;
}

QWidget* tillMessage(const QString& objectName, const QString& text, QColor colour,
                     QWidget* action) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(objectName);
    // The inner widget fills the viewport, so the stretches above and below centre the message; a
    // text taller than the view scrolls instead of being cut.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->addStretch();
    // The default argument is an invalid QColor, which selects the muted colour. The colour
    // reaches the icon only, not the text.
    const QColor tone = colour.isValid() ? colour : AppColors::textMuted();
    auto* icon = new IconView(AppIcon::info, 64, [tone] { return tone; });
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* label = new PlainLabel(text);
    label->setObjectName(QStringLiteral("tillMessageText"));
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignCenter);
    AppFonts::apply(label, 18);
    column->addWidget(label);
    if (action) column->addWidget(action, 0, Qt::AlignHCenter);
    column->addStretch();
    // The scroll area takes ownership of inner here. The layout has to be set on inner before this
    // call, or the contents would not be shown.
    scroll->setWidget(inner);
    return scroll;
}

}  // namespace kordavel
