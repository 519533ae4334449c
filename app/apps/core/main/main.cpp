#include "apps/core/main/main.h"

#include "apps/core/app/app_screens.h"
#include "apps/core/app/kordavel_app.h"
#include "core/app_initializer/app_initializer.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/helpers/app_folder_lock.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/fonts/bundled_fonts.h"
#include "core/locator/services_registerar.h"
#include "core/services/config/dot_env.h"
#include "core/services/database/database_service.h"
#include "core/services/database/db_definition/database_rebuild.h"
#include "core/services/localization/localization.h"
#include "core/services/localization/localization_service.h"
#include "core/services/secure_storage/fresh_install.h"
#include "core/services/secure_storage/secure_storage_column_key.h"

#include <QApplication>
#include <QDir>
#include <QLayout>
#include <QTimer>

#include <coroutine>
#include <memory>

namespace kordavel {

namespace {

struct AfterQueuedEvents {
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> waiter) const {
        QTimer::singleShot(0, [waiter] { waiter.resume(); });
    }
    void await_resume() const noexcept {}
};

// The bundled fonts as the application's: the system's font configuration and the faces are read
// (some twenty milliseconds) while the database opens, which the first frame waits for anyway.
void useBundledFonts() {
    fonts::ensureLoaded();
    QFont font = QApplication::font();
    font.setFamily(fonts::cairoFamily());
    QApplication::setFont(font);
}

}  // namespace

QCoro::Task<void> main(AppBinding binding) {
    // 1. The window shows no application content until the initializer is done.
    if (binding.deferFirstFrame) binding.deferFirstFrame();
    // 2. The configuration; a missing or empty file ends start-up here.
    DotEnv::load(QStringLiteral(".env"));
    // One program per application folder: a second one ends here, before it touches anything.
    AppFolderLock::holdForProcess();
    // 3. (The router's reported location follows pushed routes; set with the router.)
    // 4. Every service registered; nothing created yet.
    co_await registerDependencies();
    StartUpServices services = startUpServices();
    // A damaged file is rebuilt by the database, which records it; the user is told in the snack
    // bar, which keeps the message until the root shows it.
    services.database.setRebuildNotice([](const DatabaseRebuild& rebuild) {
        UIHelper::showSnackBar(
            translate(rebuild.noticeKey(),
                      rebuild.noticeArgs(QDir::toNativeSeparators(rebuild.copyPath),
                                         QDir::toNativeSeparators(rebuild.reportPath))),
            DatabaseRebuild::kNoticeMs);
    });
    // 5. A new database never inherits the secrets of an old one.
    co_await clearSecureStorageOnFreshInstall(services.secureStorage);
    // The key of the encrypted columns, made on first use, before anything can write one.
    co_await installColumnKeyFromSecureStorage(services.secureStorage);
    // 6. Version, company context and cash state ready (account and permissions go on).
    std::function<void()> firstFrameShown;
    {
        // Deleted later: steps still running after the completion may hold it for a moment.
        std::unique_ptr<AppInitializer, void (*)(AppInitializer*)> initializer(
            new AppInitializer(std::move(services.initializer)),
            [](AppInitializer* object) { object->deleteLater(); });
        firstFrameShown = initializer->firstFrameShown();
        // Started first: its statements open the database on the database's thread meanwhile.
        QCoro::Task<void> initialized = initializer->initialize();
        useBundledFonts();
        co_await std::move(initialized);
    }
    // 7. The first frame goes now; the root follows as soon as translations are ready.
    if (binding.allowFirstFrame) binding.allowFirstFrame();
    // The frame is drawn, and the window shown, by the event the line above has just queued;
    // translations (a few milliseconds) and the root come in the next one.
    startDetached(runApp(binding.view), QStringLiteral("Showing the root"));
    QTimer::singleShot(0, std::move(firstFrameShown));
}

QCoro::Task<void> runApp(QPointer<QWidget> view) {
    // After the events already queued, as the first frame is: a zero-delay single shot is run in
    // the order it was asked, like the engine's frame.
    co_await AfterQueuedEvents();
    co_await LocalizationService::init();
    if (!view) co_return;
    AppScreens* screens = nullptr;
    auto* root = new KordavelApp(
        [&screens] {
            screens = new AppScreens;
            return screens->view();
        },
        view);
    screens->setParent(root);
    if (view->layout())
        view->layout()->addWidget(root);
    else
        root->resize(view->size());
    root->show();
}

}  // namespace kordavel
