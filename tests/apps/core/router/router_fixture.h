#pragma once

#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/services/permissions/permission_service.h"
#include "tests/support/screen_fixture.h"
#include "tests/support/widget_lookup.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace kordavel::test {

// The application's router over the real services, its view in a window.
class RouterFixture : public ScreenFixture {
  protected:
    void TearDown() override {
        if (window) delete window.data();
        if (router) delete router.data();
        ScreenFixture::TearDown();
    }

    // The member's permission set as the last refresh left it for company 7 (the selected one).
    void storePermissions(const QStringList& keys, bool unrestricted = false) {
        context().setSelectedCompanyId(7);
        QJsonObject stored{{"company", 7},
                           {"unrestricted", unrestricted},
                           {"keys", QJsonArray::fromStringList(keys)}};
        await(storage.write("permission_cache", QString::fromUtf8(QJsonDocument(stored).toJson(
                                                    QJsonDocument::Compact))));
    }
    // Starts the router (and lets the permission set be read first).
    void start() {
        services->permissions.hasPermission(QStringLiteral("view_dashboard"));
        settleWidgets();
        router = makeAppRouter(*services, nullptr);
        show(router->view());
    }
    void show(QWidget* view) {
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(view);
        window->resize(1280, 800);
        window->show();
    }
    QString at() const { return router->location().toString(); }
    QString go(const QString& location) {
        router->go(location);
        settleWidgets();
        return at();
    }

    QPointer<AppRouter> router;
    QPointer<QWidget> window;
};

}  // namespace kordavel::test
