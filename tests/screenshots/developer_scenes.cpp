// The developer pages, in a build that has them. Their texts are fixed English: the text check
// of the translated pages leaves them out.
#ifdef KORDAVEL_DEVELOPER_PAGES
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "core/services/management/file/files_service.h"
#include "tests/screenshots/shots.h"
#include "tests/support/async.h"

#include <QBuffer>
#include <QImage>
#include <memory>

using namespace kordavel;
using kordavel::shots::shoot;

KORDAVEL_SCREENSHOT_SCENE("developer", 90) {
    // The text check passes its flag in the place of a folder. Returning here keeps it from adding
    // files or opening the router.
    if (scene.folder == QLatin1String("--check-texts")) return;
    for (int i = 0; i < 3; ++i) {
        QImage image(40, 40, QImage::Format_RGB32);
        // Hues 0, 120 and 240 give a red, a green and a blue image, easy to tell apart.
        image.fill(QColor::fromHsv(120 * i, 160, 220));
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        const QString fileId = test::await(scene.services.files.addFile(
            bytes, QStringLiteral("image/png"), QStringLiteral("Vitrine %1").arg(i + 1)));
        (void)fileId;
    }
    std::unique_ptr<AppRouter> owned(makeAppRouter(scene.services, nullptr));
    AppRouter* router = owned.get();
    KordavelApp root([router] { return router->view(); });
    root.show();
    // The picture takes its name from the path without its slash: path + 1 turns "/test" into
    // "test".
    for (const char* path : {"/test", "/data_grid_demo", "/sql_parser"}) {
        router->go(QString::fromLatin1(path));
        shoot(root, scene, QString::fromLatin1(path + 1), QStringLiteral("start"));
    }
    // Destroys the router while the window still stands. Left to the end of the scope, the window
    // would go first, as it was declared later.
    owned.reset();
}
#endif
