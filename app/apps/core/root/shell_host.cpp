/*
 * Moves the router's view between a RootPage and the bare column whenever the current entry's
 * outsideShell flag calls for it. The constructor and both router signals run the same follow,
 * which compares the wanted place with the present one, so repeated signals leave the widgets
 * alone.
 */
#include "apps/core/root/shell_host.h"

#include "apps/core/root/quick_actions.h"
#include "apps/core/root/root_page.h"
#include "apps/core/router/app_router.h"
#include "apps/core/screen_services/screen_services.h"
#include "core/components/feedback_dock/feedback_dock.h"

#include <QVBoxLayout>

namespace kordavel {

ShellHost::ShellHost(AppRouter& router, ScreenServices& services, QWidget* parent)
    : QWidget(parent), _router(router), _services(services) {
    setObjectName(QStringLiteral("shell_host"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _dock = new FeedbackDock(this);
    _dock->hide();
    layout->addWidget(_dock);
    installQuickActionCatalog(router, services.permissions);
    connect(&router, &RouterLocation::locationChanged, this, &ShellHost::follow);
    connect(&router, &AppRouter::pageShown, this, &ShellHost::follow);
    follow();
}

void ShellHost::follow() {
    PageEntry* entry = _router.currentEntry();
    const bool outside = entry && entry->state().outsideShell;
    QWidget* view = _router.view();
    auto* column = static_cast<QVBoxLayout*>(layout());
    if (outside && _root) {
        // The view is taken out before the delete, which would otherwise destroy it along with the
        // root page.
        QWidget* content = _root->takeContent();
        delete _root.data();
        if (content) {
            column->insertWidget(0, content, 1);
            content->show();
        }
    } else if (!outside && !_root) {
        _root = new RootPage(shellContext(_router, _services), view, this);
        column->insertWidget(0, _root, 1);
        _root->show();
    } else if (outside && view->parentWidget() != this) {
        // Reached when the first route is already outside the shell and no root page ever held the
        // view; the parent test prevents inserting it twice.
        column->insertWidget(0, view, 1);
        view->show();
    }
    _dock->setVisible(outside);
}

RootPage* ShellHost::rootPage() const {
    return _root;
}

}  // namespace kordavel
