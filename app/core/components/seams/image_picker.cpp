/*
 * Asks for a picture through the open-file dialog it was given, then reads the whole file into
 * memory.
 */
#include "core/components/seams/image_picker.h"

#include "core/components/seams/file_dialogs.h"
#include "core/errors/app_exception.h"
#include "core/services/localization/localization.h"

#include <QFile>

namespace kordavel {

QCoro::Task<std::optional<PickedImage>> QtImagePicker::pickImage(QWidget* parent, QString title) {
    // Only the label in front of the patterns is translated; the patterns in brackets must keep
    // the form that Qt's name filters expect.
    const std::optional<QString> path =
        co_await _files.openFile(parent, title,
                                 translate(QStringLiteral("image_picker.filter")) +
                                     QStringLiteral(" (*.png *.jpg *.jpeg *.webp *.gif *.bmp)"));
    // A cancelled dialog is no error, unlike a file that fails to open.
    if (!path) co_return std::nullopt;
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        throw AppException(QStringLiteral("Failed to read image: ") + *path);
    std::optional<PickedImage> picked = PickedImage{*path, file.readAll()};
    co_return picked;
}

}  // namespace kordavel
