#include "core/helpers/fonts/bundled_fonts.h"

#include "norvane_shared/helpers/logger/console_logger.h"

#include <QFontDatabase>
#include <QStringList>

namespace kordavel::fonts {

namespace {

struct Families {
    QString cairo;
    QString tajawal;
};

// The family of the first file of a set that registers, or `fallback` when none does (a missing
// resource is logged; text then shows in the system's font).
QString registerAll(const QStringList& files, const QString& fallback) {
    QString family;
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            ConsoleLogger(QStringLiteral("Fonts")).error(QStringLiteral("Could not load ") + file);
            continue;
        }
        const QStringList names = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !names.isEmpty()) family = names.first();
    }
    return family.isEmpty() ? fallback : family;
}

const Families& families() {
    static const Families loaded{registerAll({QStringLiteral(":/fonts/cairo/Cairo-Regular.ttf"),
                                              QStringLiteral(":/fonts/cairo/Cairo-SemiBold.ttf"),
                                              QStringLiteral(":/fonts/cairo/Cairo-Bold.ttf")},
                                             QStringLiteral("Cairo")),
                                 registerAll({QStringLiteral(":/fonts/tajawal/Tajawal-Regular.ttf"),
                                              QStringLiteral(":/fonts/tajawal/Tajawal-Bold.ttf")},
                                             QStringLiteral("Tajawal"))};
    return loaded;
}

}  // namespace

void ensureLoaded() {
    families();
}

QString cairoFamily() {
    return families().cairo;
}

QString tajawalFamily() {
    return families().tajawal;
}

}  // namespace kordavel::fonts
