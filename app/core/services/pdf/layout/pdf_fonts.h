#pragma once

#include "core/services/pdf/layout/pdf_layout.h"

#include <QFont>
#include <QString>
#include <QStringList>

namespace kordavel::pdf {

// The documents' font, Liberation Sans (metric-compatible with Helvetica), read from the system's
// font folders and embedded in every PDF with its four faces. Arabic letters, which it lacks, are
// drawn in a bundled face (Cairo, or Tajawal for the cash PDFs), embedded too: never in whatever
// font of the system happens to have them.
class PdfFonts {
  public:
    static constexpr const char* kFamily = "Liberation Sans";
    // The face files, regular, bold, italic and bold italic.
    static const QStringList& faceFiles();
    // Loads the four faces and the bundled Arabic faces once; throws AppException naming the
    // folders searched when a face is missing, so a machine without the fonts fails the build of
    // a document, not its look.
    static void ensureLoaded();
    // A font of the family at `size` points, in the layer's device units, whose Arabic letters
    // come from `arabic`.
    static QFont font(qreal size, bool bold, bool italic, ArabicFace arabic = ArabicFace::cairo);
    // The family name of a bundled Arabic face.
    static QString arabicFamily(ArabicFace arabic);
    // The folders searched, in order (the system's font folders, then the usual Linux ones).
    static QStringList searchFolders();
    // Tests: search these folders instead (empty: the system's), forgetting what was loaded.
    static void setSearchFoldersForTesting(const QStringList& folders);
};

// Device units per point: fonts and positions are painted at 16 units a point (1152 dpi), so
// that every integer point size is an exact pixel size.
inline constexpr qreal kUnitsPerPoint = 16;
inline constexpr int kResolution = 72 * 16;

}  // namespace kordavel::pdf
