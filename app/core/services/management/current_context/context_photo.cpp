/*
 * Turns the bytes of an image file into the text kept as the context's photo, passing them through
 * decoding, shrinking, flattening and encoding; a failure throws before any text is returned.
 */
#include "core/services/management/current_context/context_photo.h"

#include "core/models/errors/model_errors.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>

namespace kordavel {

QString contextPhoto(const QByteArray& imageBytes) {
    const QImage image = QImage::fromData(imageBytes);
    if (image.isNull())
        throw ArgumentError(
            QStringLiteral("The photo cannot be used: its file is not an image that can be read."));
    // A 1024 by 512 image becomes 256 by 128, while one of 100 by 80 keeps its size.
    const QImage fitted = image.width() > kContextPhotoSide || image.height() > kContextPhotoSide
                              ? image.scaled(kContextPhotoSide, kContextPhotoSide,
                                             Qt::KeepAspectRatio, Qt::SmoothTransformation)
                              : image;
    // JPEG has no transparency: transparent pixels would turn black.
    QImage flat(fitted.size(), QImage::Format_RGB32);
    // A new QImage holds uninitialised pixels, so the ground is filled before anything is drawn.
    flat.fill(Qt::white);
    {
        // The block ends the painter before the image is saved.
        QPainter painter(&flat);
        painter.drawImage(0, 0, fitted);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!flat.save(&buffer, "JPEG", 85))
        throw ArgumentError(QStringLiteral("The photo cannot be used: it could not be encoded."));
    return QString::fromLatin1(jpeg.toBase64());
}

}  // namespace kordavel
