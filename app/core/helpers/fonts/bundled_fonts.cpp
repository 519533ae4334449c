#include "core/helpers/fonts/bundled_fonts.h"

#include <QFontDatabase>
#include <QResource>
#include <QStringList>

namespace kordavel::fonts {

namespace {

struct Loaded {
    bool complete = true;
    QString cairo = QStringLiteral("Cairo");
    QString tajawal = QStringLiteral("Tajawal");
};

// The family a resource file registers under; empty when the file could not be registered.
// A file stored uncompressed is registered from its bytes in the library, not from a copy.
QString addFace(const QString& path) {
    const QResource resource(path);
    if (!resource.isValid()) return {};
    const QByteArray bytes =
        resource.compressionAlgorithm() == QResource::NoCompression
            ? QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()),
                                      qsizetype(resource.size()))
            : resource.uncompressedData();
    const int id = QFontDatabase::addApplicationFontFromData(bytes);
    if (id < 0) return {};
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.front();
}

const Loaded& loaded() {
    // A function-local static: registered exactly once, even when first asked from two places.
    static const Loaded faces = [] {
        Loaded result;
        // The family is the one of the regular face: a semi-bold face may name a family of its
        // own ("Cairo SemiBold") beside its typographic one.
        auto add = [&result](const char* file, QString* family) {
            const QString name = addFace(QStringLiteral(":/fonts/") + QLatin1String(file));
            if (name.isEmpty())
                result.complete = false;
            else if (family)
                *family = name;
        };
        add("cairo/Cairo-Regular.ttf", &result.cairo);
        add("cairo/Cairo-SemiBold.ttf", nullptr);
        add("cairo/Cairo-Bold.ttf", nullptr);
        add("tajawal/Tajawal-Regular.ttf", &result.tajawal);
        add("tajawal/Tajawal-Bold.ttf", nullptr);
        return result;
    }();
    return faces;
}

}  // namespace

bool ensureLoaded() {
    return loaded().complete;
}

QString cairoFamily() {
    return loaded().cairo;
}

QString tajawalFamily() {
    return loaded().tajawal;
}

}  // namespace kordavel::fonts
