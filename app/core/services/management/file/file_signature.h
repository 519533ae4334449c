#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kordavel {

// The type of an image recognised from its leading bytes (PNG, JPEG, GIF, WebP, BMP, TIFF); none
// when no signature matches. The bytes decide, whatever name or type the caller believes in.
std::optional<QString> imageMimeType(const QByteArray& bytes);

// The recognised image type, else "application/octet-stream".
QString mimeTypeOf(const QByteArray& bytes);

inline constexpr const char* kUnknownMimeType = "application/octet-stream";

}  // namespace kordavel
