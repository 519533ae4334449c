#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace kordavel::test {

// The bytes of a real image file of that size and format ("PNG", "JPEG", "BMP", "GIF"...), one
// colour over all its pixels.
inline QByteArray imageBytes(int width = 4, int height = 3, const char* format = "PNG",
                             QColor colour = Qt::red) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

}  // namespace kordavel::test
