/*
 * Finds the documents' font files on disk, registers them with Qt and builds the QFont objects
 * used to measure and paint text. ensureLoaded() looks for the files of faceFiles() in the folders
 * of searchFolders() and records success in a state shared by the whole process. font() only names
 * families and loads nothing, so ensureLoaded() has to run first, as fontFor() in the layout code
 * makes sure.
 */
#include "core/services/pdf/layout/pdf_fonts.h"

#include "core/errors/app_exception.h"
#include "core/helpers/fonts/bundled_fonts.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHash>
#include <QStandardPaths>

namespace kordavel::pdf {

namespace {

struct FontState {
    bool loaded = false;
    QStringList testFolders;
};

FontState& state() {
    static FontState s;
    return s;
}

// Returns the first match in folder order, subfolders included, or an empty string. Folders that
// do not exist are skipped.
QString findFile(const QStringList& folders, const QString& name) {
    for (const QString& folder : folders) {
        if (!QFileInfo(folder).isDir()) continue;
        QDirIterator it(folder, {name}, QDir::Files, QDirIterator::Subdirectories);
        if (it.hasNext()) return it.next();
    }
    return {};
}

}  // namespace

const QStringList& PdfFonts::faceFiles() {
    static const QStringList files = {QStringLiteral("LiberationSans-Regular.ttf"),
                                      QStringLiteral("LiberationSans-Bold.ttf"),
                                      QStringLiteral("LiberationSans-Italic.ttf"),
                                      QStringLiteral("LiberationSans-BoldItalic.ttf")};
    return files;
}

QStringList PdfFonts::searchFolders() {
    if (!state().testFolders.isEmpty()) return state().testFolders;
    QStringList folders = QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    for (const QString& data :
         QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation))
        folders << QDir(data).filePath(QStringLiteral("fonts"));
    folders << QStringLiteral("/usr/share/fonts") << QStringLiteral("/usr/local/share/fonts");
    // The first occurrence is kept, so the order of preference stands.
    folders.removeDuplicates();
    return folders;
}

void PdfFonts::setSearchFoldersForTesting(const QStringList& folders) {
    state().testFolders = folders;
    // The next ensureLoaded() searches again; faces already registered with Qt stay registered.
    state().loaded = false;
}

void PdfFonts::ensureLoaded() {
    if (state().loaded) return;
    const QStringList folders = searchFolders();
    for (const QString& file : faceFiles()) {
        const QString path = findFile(folders, file);
        if (path.isEmpty())
            throw AppException(
                QStringLiteral("The document font %1 (%2) was not found in the font folders %3; "
                               "install it (Debian package fonts-liberation2).")
                    .arg(QString::fromLatin1(kFamily), file, folders.join(QStringLiteral(", "))));
        if (QFontDatabase::addApplicationFont(path) < 0)
            throw AppException(
                QStringLiteral("The document font file %1 could not be loaded.").arg(path));
    }
    if (!fonts::ensureLoaded())
        throw AppException(
            QStringLiteral("The bundled fonts (Cairo, Tajawal) could not be registered."));
    // Set last, so a call that threw starts over at the next one instead of passing for loaded.
    state().loaded = true;
}

QString PdfFonts::arabicFamily(ArabicFace arabic) {
    return arabic == ArabicFace::tajawal ? fonts::tajawalFamily() : fonts::cairoFamily();
}

QFont PdfFonts::font(qreal size, bool bold, bool italic, ArabicFace arabic) {
    QFont font(QString::fromLatin1(kFamily));
    // The second family draws what the first has no glyph for, before any fallback of the
    // system's.
    font.setFamilies({QString::fromLatin1(kFamily), arabicFamily(arabic)});
    // Pixel sizes are whole numbers: 7.5 points give 120, while 10.03 points give 160.48, rounded
    // to 160.
    font.setPixelSize(qRound(size * kUnitsPerPoint));
    font.setBold(bold);
    font.setItalic(italic);
    // Hinting fits glyphs to the pixel grid of one resolution, but the widths measured here are
    // also used when the page is painted at another scale.
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    font.setKerning(false);
    return font;
}

}  // namespace kordavel::pdf
