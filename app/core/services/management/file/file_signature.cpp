#include "core/services/management/file/file_signature.h"

#include <array>

namespace kordavel {

namespace {

struct Signature {
    qsizetype offset;
    QByteArrayView magic;
};

struct KnownType {
    const char* mime;
    // Every signature of the list must match; the lists of one type are alternatives.
    std::array<Signature, 2> parts;
    qsizetype minimumSize;
};

bool matches(const QByteArray& bytes, const Signature& signature) {
    if (signature.magic.isEmpty()) return true;
    if (bytes.size() < signature.offset + signature.magic.size()) return false;
    return QByteArrayView(bytes).sliced(signature.offset, signature.magic.size()) ==
           signature.magic;
}

// A BMP's two letters alone are too weak a signature: its 14-byte file header must be there too.
const std::array<KnownType, 8> kKnownTypes{{
    {"image/png", {{{0, QByteArrayView("\x89PNG\r\n\x1a\n")}, {0, {}}}}, 8},
    {"image/jpeg", {{{0, QByteArrayView("\xff\xd8\xff")}, {0, {}}}}, 3},
    {"image/gif", {{{0, QByteArrayView("GIF87a")}, {0, {}}}}, 6},
    {"image/gif", {{{0, QByteArrayView("GIF89a")}, {0, {}}}}, 6},
    {"image/webp", {{{0, QByteArrayView("RIFF")}, {8, QByteArrayView("WEBP")}}}, 12},
    {"image/bmp", {{{0, QByteArrayView("BM")}, {0, {}}}}, 26},
    {"image/tiff", {{{0, QByteArrayView("II*\0", 4)}, {0, {}}}}, 8},
    {"image/tiff", {{{0, QByteArrayView("MM\0*", 4)}, {0, {}}}}, 8},
}};

}  // namespace

std::optional<QString> imageMimeType(const QByteArray& bytes) {
    for (const KnownType& type : kKnownTypes) {
        if (bytes.size() < type.minimumSize) continue;
        if (matches(bytes, type.parts[0]) && matches(bytes, type.parts[1]))
            return QString::fromLatin1(type.mime);
    }
    return std::nullopt;
}

QString mimeTypeOf(const QByteArray& bytes) {
    return imageMimeType(bytes).value_or(QString::fromLatin1(kUnknownMimeType));
}

}  // namespace kordavel
