/*
 * Offers the quick actions and runs the one chosen, either from a sheet of cards or through the
 * catalogue that pages read from the router. Both ways end in runQuickAction, which opens a
 * registered form in place or goes to the action's route. The forms sit in one shared
 * QuickActionForms object, read when an action runs, so they can be registered after the catalogue
 * is installed. Since the user can leave while a coroutine waits, the page and the router are held
 * by QPointer and tested before they are used again.
 */
#include "apps/core/root/quick_actions.h"

#include "apps/core/router/app_router.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/tinted_badge.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/components/routing/quick_action_catalog.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// One card of the sheet: the icon in a tinted square, the label and the hint.
QPushButton* actionCard(const QuickAction& action, QWidget* parent) {
    auto* card = new QPushButton(parent);
    card->setObjectName(QStringLiteral("quick_action_") + action.labelKey);
    // The visible text sits in child labels and the button has no text itself, so assistive tools
    // need the name set here.
    card->setAccessibleName(translate(action.labelKey));
    card->setProperty("variant", QStringLiteral("outlined"));
    card->setMinimumHeight(64);
    card->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(10);
    auto* square = new TintedBadge({.fill = [] { return AppColors::brand(); }}, {36, 36}, card);
    square->setPixmap(shellIcon(action.icon, AppColors::brand(), 20).pixmap(20, 20));
    // Lets a press on the badge reach the card; otherwise the child widget would be the one hit.
    square->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto* label = new ElidedLabel(translate(action.labelKey), card);
    label->setObjectName(QStringLiteral("quick_action_label"));
    label->setMaxLines(1);
    AppFonts::apply(label, 14, QFont::DemiBold);
    auto* hint = new ElidedLabel(translate(action.hintKey), card);
    hint->setObjectName(QStringLiteral("quick_action_hint"));
    hint->setMaxLines(1);
    hint->setColour([] { return AppColors::textSecondary(); });
    AppFonts::apply(hint, 12);
    // The labels must let clicks through as well. The casts give both pointers one type, which the
    // braced list needs.
    for (QWidget* text : {static_cast<QWidget*>(label), static_cast<QWidget*>(hint)})
        text->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(label);
    texts->addWidget(hint);
    row->addLayout(texts, 1);
    return card;
}

}  // namespace

// The static is built on the first call and shared by every caller, so a form set through it is
// seen by later actions.
QuickActionForms& QuickActionForms::instance() {
    static QuickActionForms forms;
    return forms;
}

// permissions is captured by reference and must outlive the use of the catalogue. The tiles are
// worked out at each call of offered, so they follow the permissions of that moment.
void installQuickActionCatalog(AppRouter& router, const PermissionService& permissions) {
    auto& catalog = router.appHolder<QuickActionCatalog>([] { return new QuickActionCatalog(); });
    QPointer<AppRouter> held(&router);
    catalog.offered = [held, &permissions](bool goods) {
        QList<QuickTile> tiles;
        for (const QuickAction& action : quickActions(goods, permissions))
            tiles.append({action.labelKey, action.icon, [held, action](QWidget* page) {
                              // A tile can be kept and pressed after the router is gone; the
                              // QPointer is then null and the press does nothing.
                              if (!held) return;
                              // The tile's callback has nothing to await with, so the coroutine is
                              // handed to startDetached together with its page.
                              startDetached(page, runQuickAction(page, *held, action),
                                            QStringLiteral("Running a quick action"));
                          }});
        return tiles;
    };
}

// action is taken by value so that the coroutine owns it across each suspension, even when the
// caller's list is gone.
QCoro::Task<void> runQuickAction(QWidget* page, AppRouter& router, QuickAction action) {
    QPointer<QWidget> asking(page);
    QPointer<AppRouter> guard(&router);
    const QuickActionForms& forms = QuickActionForms::instance();
    // When no form is registered the test fails and the action falls through to its route at the
    // end.
    if (action.handler == QuickAction::Handler::customerForm && forms.newCustomer) {
        // Neither the page nor the router is used after this wait, so no guard is tested here.
        const bool stored = co_await forms.newCustomer(page);
        if (stored) UIHelper::showSuccessSnackBar(translate("partner.added"));
        co_return;
    }
    if (action.handler == QuickAction::Handler::productSheet && forms.newProduct) {
        const std::optional<qint64> catalogue = co_await forms.newProduct(page);
        // Stops when the user left without a product, or when the page or router went away
        // meanwhile. Otherwise an id of 42 opens "product_edit" with productCatalogId "42".
        if (!catalogue || !asking || !guard) co_return;
        UIHelper::showSuccessSnackBar(translate("quickprod.created"));
        guard->goNamed(QStringLiteral("product_edit"),
                       {{QStringLiteral("productCatalogId"), QString::number(*catalogue)}});
        co_return;
    }
    // Reached only when nothing has been awaited, so the router reference is still as valid as at
    // the call.
    router.goNamed(action.routeName, {}, action.query);
}

QCoro::Task<void> showQuickActions(QWidget* page, AppRouter& router,
                                   const PermissionService& permissions, bool goods) {
    // The list is fixed before the first wait; the cards' numbers below are positions in it.
    const QList<QuickAction> actions = quickActions(goods, permissions);
    QPointer<QWidget> asking(page);
    QPointer<AppRouter> guard(&router);
    auto* sheet = new AppDialog(page, trText(QStringLiteral("quick.title")));
    sheet->setObjectName(QStringLiteral("quick_actions_sheet"));
    // The sheet deletes itself when it closes, so only the result of closed() is used afterwards.
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    auto* content = new QWidget;
    if (actions.isEmpty()) {
        auto* none = new ElidedLabel(translate("quick.none"), content);
        none->setObjectName(QStringLiteral("quick_none"));
        none->setMaxLines(0);
        auto* column = new QVBoxLayout(content);
        column->addWidget(none);
    } else {
        auto* grid = new QGridLayout(content);
        grid->setContentsMargins(0, 0, 0, 0);
        grid->setSpacing(10);
        // Fills two columns row by row: the fifth card, i = 4, lands in row 2, column 0.
        for (int i = 0; i < actions.size(); ++i) {
            QPushButton* card = actionCard(actions[i], content);
            grid->addWidget(card, i / 2, i % 2);
            // Accepted is 1, so the cards finish with 2, 3 and so on, apart from the dialog's
            // usual Rejected and Accepted.
            QObject::connect(card, &QPushButton::clicked, sheet,
                             [sheet, i] { sheet->finish(QDialog::Accepted + 1 + i); });
        }
    }
    sheet->setContent(content);
    // Leaves 32 pixels beside the sheet but stays between 300 and 520: a 400 wide window gives
    // 368, a 1200 wide one 520.
    sheet->setMinimumWidth(qMin(520, qMax(300, page ? page->window()->width() - 32 : 520)));
    sheet->open();
    const int result = co_await closed(sheet);
    // Turns the result back into a position: 4 gives 2, the third card, while Rejected gives -2
    // and Accepted -1, which both stop below.
    const int chosen = result - QDialog::Accepted - 1;
    if (chosen < 0 || chosen >= actions.size() || !asking || !guard) co_return;
    co_await runQuickAction(asking, *guard, actions[chosen]);
}

QuickAddButton::QuickAddButton(std::function<void()> onTap, QWidget* parent) : QPushButton(parent) {
    setObjectName(QStringLiteral("quick_add_button"));
    setFixedSize(52, 44);
    setCursor(Qt::PointingHandCursor);
    setIcon(shellIcon(ShellIcon::add, AppColors::white(), 24));
    setIconSize(QSize(24, 24));
    // The application sheet's brand button.
    setProperty("variant", QStringLiteral("brand"));
    setToolTip(translate("quick.title"));
    setAccessibleName(translate("quick.title"));
    // An empty onTap is accepted and makes the click do nothing; calling an empty std::function
    // would throw.
    connect(this, &QPushButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap) onTap();
    });
}

// The tool tip and the accessible name are the only translated texts of this button, so they are
// all that is renewed.
void QuickAddButton::changeEvent(QEvent* event) {
    QPushButton::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        setToolTip(translate("quick.title"));
        setAccessibleName(translate("quick.title"));
    }
}

}  // namespace kordavel
