/*
 * Checks a C string by decoding it as UTF-8 and returns the original bytes only if no error was
 * found.
 */
#include "host/platform/host_platform.h"

#include <QStringDecoder>

#include <cstring>

namespace kordavel::host::platform {

std::string ValidUtf8OrEmpty(const char* text) {
    if (!text) return {};
    const auto length = qsizetype(std::strlen(text));
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // decode returns a lazy proxy: the conversion to QString is what runs the decoder, so hasError
    // would have nothing to report without it.
    const QString decoded = decoder.decode(QByteArrayView(text, length));
    if (decoder.hasError()) return {};
    (void)decoded;
    return std::string(text, std::size_t(length));
}

}  // namespace kordavel::host::platform
