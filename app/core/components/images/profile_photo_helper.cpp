/*
 * Turns the stored photo text into an image and carries the signal that makes avatars refresh; the
 * single helper is created on first use and never deleted.
 */
#include "core/components/images/profile_photo_helper.h"

#include <QByteArray>

namespace kordavel {

ProfilePhotoHelper& ProfilePhotoHelper::changes() {
    static ProfilePhotoHelper* helper = new ProfilePhotoHelper;
    return *helper;
}

void ProfilePhotoHelper::increment() {
    emit changed(++_value);
}

std::optional<QImage> ProfilePhotoHelper::decode(const std::optional<QString>& stored) {
    if (!stored || stored->isEmpty()) return std::nullopt;
    // Characters outside Latin-1 become '?', which strict Base64 decoding rejects.
    const auto bytes = QByteArray::fromBase64Encoding(
        stored->toLatin1(), QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!bytes || bytes.decoded.isEmpty()) return std::nullopt;
    QImage image = QImage::fromData(bytes.decoded);
    if (image.isNull()) return std::nullopt;
    return image;
}

}  // namespace kordavel
