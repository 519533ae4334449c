#include "core/helpers/fonts/bundled_fonts.h"

#include "norvane_shared/helpers/logger/console_logger.h"

#include <QFontDatabase>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

namespace kordavel::fonts {

namespace {

struct Families {
    QString cairo = QStringLiteral("Cairo");
    QString tajawal = QStringLiteral("Tajawal");
};

// The family of the first face of a file that registers, or `fallback`.
QString add(const QStringList& files, const QString& fallback) {
    QString family;
    for (const QString& file : files) {
        const int id = QFontDatabase::addApplicationFont(file);
        if (id < 0) {
            ConsoleLogger(QStringLiteral("Fonts"))
                .warning(QStringLiteral("Could not load %1").arg(file));
            continue;
        }
        const QStringList names = QFontDatabase::applicationFontFamilies(id);
        if (family.isEmpty() && !names.isEmpty()) family = names.first();
    }
    return family.isEmpty() ? fallback : family;
}

const Families& loaded() {
    static QMutex mutex;
    static Families* families = nullptr;
    QMutexLocker lock(&mutex);
    if (!families) {
        families = new Families;
        families->cairo = add({QStringLiteral(":/fonts/cairo/Cairo-Regular.ttf"),
                               QStringLiteral(":/fonts/cairo/Cairo-SemiBold.ttf"),
                               QStringLiteral(":/fonts/cairo/Cairo-Bold.ttf")},
                              families->cairo);
        families->tajawal = add({QStringLiteral(":/fonts/tajawal/Tajawal-Regular.ttf"),
                                 QStringLiteral(":/fonts/tajawal/Tajawal-Bold.ttf")},
                                families->tajawal);
    }
    return *families;
}

}  // namespace

void ensureLoaded() {
    loaded();
}

QString cairoFamily() {
    return loaded().cairo;
}

QString tajawalFamily() {
    return loaded().tajawal;
}

}  // namespace kordavel::fonts
