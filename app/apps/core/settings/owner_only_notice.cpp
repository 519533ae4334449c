/*
 * Decides whether the current user may use a page reserved for the company's owner, and shows the
 * reason when they may not. The static check can be asked without building the widget. The widget
 * takes its text from the same check, once when built and again on a language change.
 */
#include "apps/core/settings/owner_only_notice.h"

#include "apps/core/screen_services/screen_services.h"
#include "apps/core/settings/settings_parts.h"
#include "core/components/basics/app_icons.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/auth/auth_service.h"
#include "core/services/localization/localization.h"
#include "core/services/management/current_context/current_context_service.h"
#include "core/services/permissions/permission_service.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

namespace kordavel {

// The tests run from the most basic condition up, so the text names the first step that is
// missing: someone signed in with no company selected is told an account is needed, not that the
// page is for owners.
std::optional<QString> OwnerOnlyNotice::blocker(ScreenServices& services) {
    if (!services.auth.isLoggedIn()) return translate(QStringLiteral("kyc.need_account"));
    const CompanyContext* context = services.context.context();
    if (!context || !context->selectedCompanyId)
        return translate(QStringLiteral("kyc.need_account"));
    if (services.permissions.isOwner()) return std::nullopt;
    return translate(QStringLiteral("kyc.owner_only"));
}

OwnerOnlyNotice::OwnerOnlyNotice(ScreenServices& services, QWidget* parent)
    : QWidget(parent), _services(services) {
    setObjectName(QStringLiteral("ownerOnlyNotice"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 8, 0, 8);
    row->addWidget(new IconView(AppIcon::infoOutline, 20, [] { return AppColors::textMuted(); }), 0,
                   Qt::AlignTop);
    _text = settingsLabel(QString(), 14, QFont::Normal, [] { return AppColors::textMuted(); });
    _text->setObjectName(QStringLiteral("ownerOnlyText"));
    row->addWidget(_text, 1);
    refresh();
}

QString OwnerOnlyNotice::text() const {
    return _text->text();
}

void OwnerOnlyNotice::refresh() {
    // No blocker becomes an empty text, so the label is blank then.
    _text->setText(blocker(_services).value_or(QString()));
}

void OwnerOnlyNotice::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) refresh();
    QWidget::changeEvent(event);
}

}  // namespace kordavel
