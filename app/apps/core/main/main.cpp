#include "apps/core/main/main.h"

#include "apps/core/app/kordavel_app.h"
#include "core/app_initializer/app_initializer.h"
#include "core/helpers/app_folder_lock.h"
#include "core/locator/locator_imp.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/fresh_install/fresh_install.h"
#include "core/services/database/secret/secure_storage_column_key.h"
#include "core/services/secure_storage/secure_storage.h"
#include "core/services/localization/localization_service.h"
#include "norvane_shared/helpers/logger/logger.h"

#include <QLayout>

#include <memory>

namespace kordavel {

QCoro::Task<void> main(AppBinding binding) {
    // 1. The window shows no application content until the initializer is done.
    if (binding.deferFirstFrame) binding.deferFirstFrame();
    // 2. The configuration; a missing or empty file ends start-up here.
    DotEnv::load(QStringLiteral(".env"));
    // One program per application folder: a second one ends here, before it touches anything.
    AppFolderLock::holdForProcess();
    // 3. (The router's reported location follows pushed routes; set with the router.)
    // 4. A new database never inherits the secrets of an old one.
    co_await clearSecureStorageOnFreshInstall();
    // The key of the encrypted columns, made on first use, before anything can write one.
    co_await installColumnKeyFromSecureStorage(*SecureStorage::defaultStorage());
    // 5. Every service registered; nothing created yet.
    co_await registerDependencies();
    // 6. Version, company context and cash state ready (account and permissions go on).
    {
        // Deleted later: steps still running after the completion may hold it for a moment.
        std::unique_ptr<AppInitializer, void (*)(AppInitializer*)> initializer(
            new AppInitializer, [](AppInitializer* object) { object->deleteLater(); });
        co_await initializer->initialize();
    }
    // 7. The root follows as soon as translations are ready; the first frame goes now.
    [](QPointer<QWidget> view) -> QCoro::Task<void> {
        try {
            co_await runApp(view);
        } catch (const std::exception& error) {
            Logger::error(error);
        }
    }(binding.view);
    if (binding.allowFirstFrame) binding.allowFirstFrame();
}

QCoro::Task<void> runApp(QPointer<QWidget> view) {
    co_await LocalizationService::init();
    if (!view) co_return;
    auto* root = new KordavelApp({}, view);
    if (view->layout())
        view->layout()->addWidget(root);
    else
        root->resize(view->size());
    root->show();
}

}  // namespace kordavel
