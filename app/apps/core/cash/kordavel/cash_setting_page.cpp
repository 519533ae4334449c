/*
 * Builds the cash settings page: a gate which, once it has an actor, makes a widget of five tabs
 * whose contents are created on first selection. The tabs are matched by position in three places
 * that must agree: the label list, tabKeys() and the switch in ensureView(). A tab change reaches
 * ensureView() through currentChanged. On a language change the tabs re-set their own texts, and
 * the gate also builds its page again. Services and router are held by reference and must outlive
 * the page.
 */
#include "apps/core/cash/kordavel/cash_setting_page.h"

#include "apps/core/cash/kordavel/kordavel_cash_gate.h"
#include "apps/core/cash/pages/cash_products_panel.h"
#include "apps/core/cash/pages/cash_registers_panel.h"
#include "apps/core/cash/pages/cash_settings_cards.h"
#include "apps/core/cash/pages/cash_users_panel.h"
#include "apps/core/cash/pages/views/cash_admin_parts.h"
#include "apps/core/cash/widgets/admin_widgets.h"
#include "core/components/basics/button_text.h"
#include "core/components/url_tabs/url_tab_controller.h"
#include "core/services/localization/localization.h"

#include <QEvent>
#include <QLabel>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Read by tab index in retranslate(), so it needs an entry for each key: entry 4,
// cash.nav.settings, titles the tab whose key is rules.
const char* const kTabLabels[] = {"cash.settings.till_mode", "cash.nav.registers",
                                  "cash.nav.cashiers", "cash.products.title", "cash.nav.settings"};

}  // namespace

const QStringList& CashSettingPage::tabKeys() {
    static const QStringList keys = {QStringLiteral("till_mode"), QStringLiteral("registers"),
                                     QStringLiteral("cashiers"), QStringLiteral("products"),
                                     QStringLiteral("rules")};
    return keys;
}

CashSettingPage::CashSettingPage(ScreenServices& services, RouterLocation& router, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("cashSettingPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The builder is kept by the gate and may run again later with another actor, hence the
    // captured references rather than anything local to this constructor.
    _gate = new KordavelCashGate(services, true, [&services, &router](const CashActor& actor) {
        return new CashSettingTabs(services, router, actor);
    });
    column->addWidget(_gate);
}

CashSettingTabs::CashSettingTabs(ScreenServices& services, RouterLocation& router, CashActor actor,
                                 QWidget* parent)
    : QWidget(parent), _services(services), _router(router), _actor(std::move(actor)) {
    setObjectName(QStringLiteral("cashSettingTabs"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 12, 16, 0);
    _intro = mutedLabel(QString(), true, 13);
    _intro->setObjectName(QStringLiteral("cashSettingIntro"));
    column->addWidget(_intro);
    _tabs = new QTabWidget;
    _tabs->setObjectName(QStringLiteral("cashSettingTabBar"));
    _tabs->setDocumentMode(true);
    _tabs->tabBar()->setUsesScrollButtons(true);
    _tabs->tabBar()->setExpanding(false);
    for (const QString& key : CashSettingPage::tabKeys()) {
        // Every tab starts as an empty holder, so all indices exist at once and an empty layout
        // marks a tab not yet built.
        auto* holder = new QWidget;
        holder->setObjectName(QStringLiteral("cashSettingTab_") + key);
        auto* inner = new QVBoxLayout(holder);
        inner->setContentsMargins(0, 0, 0, 0);
        _tabs->addTab(holder, QString());
    }
    column->addWidget(_tabs, 1);
    retranslate();
    // Connected before the controller is made, so that a tab the controller selects is built
    // through this signal.
    connect(_tabs, &QTabWidget::currentChanged, this, [this](int index) { ensureView(index); });
    new UrlTabController(CashSettingPage::tabKeys(), _tabs->tabBar(), &router, this);
    // If the index never changed, no signal came, so the tab in front is built here; if it was
    // already built, this does nothing.
    ensureView(_tabs->currentIndex());
}

void CashSettingTabs::ensureView(int index) {
    QWidget* holder = _tabs->widget(index);
    // An index without a tab, such as -1, gives a null holder. An item in the layout means the
    // view exists, and a second visit must not add another.
    if (!holder || !holder->layout() || holder->layout()->count() > 0) return;
    QWidget* view = nullptr;
    switch (index) {
        case 0: {
            auto* body = new PageBody(900);
            body->add(new CashTillModeCard(_services, _router, _actor));
            view = body;
            break;
        }
        case 1:
            view = new CashRegistersPanel(_services, _actor);
            break;
        case 2:
            view = new CashUsersPanel(_services, _actor);
            break;
        case 3:
            view = new CashProductsPanel(_services, _actor);
            break;
        default: {
            auto* body = new PageBody(900);
            body->add(new CashRulesCard(_services, _actor));
            body->add(new CashOwnPinCard(_services, _actor));
            view = body;
            break;
        }
    }
    holder->layout()->addWidget(view);
}

void CashSettingTabs::retranslate() {
    _intro->setText(translate(QStringLiteral("cash.setting.intro")));
    for (int i = 0; i < _tabs->count(); ++i)
        _tabs->setTabText(i, buttonText(translate(QString::fromLatin1(kTabLabels[i]))));
}

void CashSettingTabs::changeEvent(QEvent* event) {
    if (event->type() == QEvent::LanguageChange) retranslate();
    QWidget::changeEvent(event);
}

QWidget* cashSettingSection(ScreenServices& services, RouterLocation& router) {
    return new CashSettingPage(services, router);
}

}  // namespace kordavel
