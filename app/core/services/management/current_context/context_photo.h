#pragma once

#include <QByteArray>
#include <QString>

namespace kordavel {

// The largest side of the photo kept in the context, so that the context stays small enough for
// every credential store.
inline constexpr int kContextPhotoSide = 256;

// The image scaled down to fit kContextPhotoSide square (never enlarged) and encoded as JPEG
// over a white ground, as Base64 text. Bytes that are no readable image throw ArgumentError.
QString contextPhoto(const QByteArray& imageBytes);

}  // namespace kordavel
