#include "core/components/list_page_header/list_page_header.h"

#include "core/components/design_system/flow_layout.h"
#include "core/components/design_system/text_views.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace kordavel {

namespace {

QString inkButtonSheet(int verticalPadding) {
    return QStringLiteral(
               "QPushButton { background-color: %1; color: %2; border-radius: 12px; "
               "padding: %3px 16px; }"
               "QPushButton:hover { background-color: %4; }")
        .arg(AppColors::css(AppColors::ink()), AppColors::css(AppColors::white()))
        .arg(verticalPadding)
        .arg(AppColors::css(AppColors::ink().lighter(130)));
}

QPushButton* actionButton(const ListAction& action, int iconSize, int verticalPadding,
                          QWidget* parent) {
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("list-action-") + action.labelKey);
    button->setIconSize(QSize(iconSize, iconSize));
    button->setCursor(Qt::PointingHandCursor);
    auto restyle = [button, icon = action.icon, iconSize, verticalPadding] {
        button->setIcon(appIcon(icon, AppColors::white(), iconSize));
        button->setStyleSheet(inkButtonSheet(verticalPadding));
    };
    auto retranslate = [button, key = action.labelKey] {
        button->setText(translate(key));
        button->setAccessibleName(button->text());
    };
    restyle();
    retranslate();
    followThemeMode(button, restyle);
    followLanguage(button, retranslate);
    QObject::connect(button, &QPushButton::clicked, button, [callback = action.onPressed] {
        if (callback) callback();
    });
    return button;
}

}  // namespace

ListPageHeader::ListPageHeader(QWidget* leading, ListAction primary, QList<ListAction> more,
                               QList<QWidget*> trailing, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("list_page_header"));
    auto* outer = new FlowLayout(this, 8, 8);
    outer->setJustify(FlowLayout::Justify::spaceBetween);
    auto* actions = new QWidget(this);
    auto* actionFlow = new FlowLayout(actions, 8, 8);
    if (leading) actionFlow->addWidget(leading);
    _buttons << actionButton(primary, 18, 10, actions);
    for (const ListAction& action : more) _buttons << actionButton(action, 18, 10, actions);
    for (QPushButton* button : _buttons) actionFlow->addWidget(button);
    outer->addWidget(actions);
    if (!trailing.isEmpty()) {
        auto* end = new QWidget(this);
        auto* row = new QHBoxLayout(end);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        for (QWidget* widget : trailing) row->addWidget(widget);
        outer->addWidget(end);
    }
}

ListPageHeaderMobile::ListPageHeaderMobile(QWidget* leading, ListAction primary,
                                           QList<ListAction> more, QWidget* parent)
    : QWidget(parent), _actions(std::move(more)) {
    setObjectName(QStringLiteral("list_page_header_mobile"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    if (leading) {
        column->addWidget(leading, 0, Qt::AlignLeading);
        column->addSpacing(10);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    _primary = actionButton(primary, 20, 14, this);
    _primary->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->addWidget(_primary, 1);
    if (!_actions.isEmpty()) {
        _more = new QToolButton(this);
        _more->setObjectName(QStringLiteral("list-more-actions"));
        _more->setFixedSize(48, 48);
        _more->setIconSize(QSize(22, 22));
        _more->setCursor(Qt::PointingHandCursor);
        auto restyle = [this] {
            _more->setIcon(appIcon(AppIcon::moreVert, AppColors::textPrimary(), 22));
            _more->setStyleSheet(
                QStringLiteral("QToolButton { border: 1px solid %1; border-radius: 12px; }")
                    .arg(AppColors::css(AppColors::shade(0.26))));
        };
        auto retranslate = [this] {
            _more->setToolTip(translate(QStringLiteral("list.more_actions")));
            _more->setAccessibleName(_more->toolTip());
        };
        restyle();
        retranslate();
        followThemeMode(_more, restyle);
        followLanguage(_more, retranslate);
        connect(_more, &QToolButton::clicked, this, &ListPageHeaderMobile::openMenu);
        row->addWidget(_more);
    }
    column->addLayout(row);
}

void ListPageHeaderMobile::openMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("list_more_menu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (int i = 0; i < _actions.size(); ++i) {
        const ListAction& action = _actions.at(i);
        const QColor colour =
            action.destructive ? AppColors::destructive() : AppColors::textPrimary();
        auto* entry = new QPushButton(menu);
        entry->setObjectName(QStringLiteral("list-menu-") + action.labelKey);
        entry->setProperty("variant", QStringLiteral("text"));
        entry->setText(translate(action.labelKey));
        entry->setAccessibleName(entry->text());
        entry->setIcon(appIcon(action.icon, colour, 20));
        entry->setIconSize(QSize(20, 20));
        entry->setMinimumHeight(48);
        entry->setStyleSheet(QStringLiteral("QPushButton { color: %1; text-align: left; "
                                            "padding: 0px 12px; font-weight: normal; }")
                                 .arg(AppColors::css(colour)));
        entry->setProperty("destructive", action.destructive);
        auto* widgetAction = new QWidgetAction(menu);
        widgetAction->setDefaultWidget(entry);
        menu->addAction(widgetAction);
        connect(entry, &QPushButton::clicked, menu, [menu, callback = action.onPressed] {
            menu->close();
            if (callback) callback();
        });
    }
    _menu = menu;
    connect(menu, &QObject::destroyed, this, [this, menu] {
        if (_menu == menu) _menu = nullptr;
    });
    menu->popup(_more->mapToGlobal(QPoint(0, _more->height())));
}

}  // namespace kordavel
