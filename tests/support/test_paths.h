#pragma once

#include <QString>

namespace kordavel::test {

// The folder where the build puts the programs and libraries (the host's folder).
inline QString runtimeDir() {
    return QString::fromUtf8(KORDAVEL_RUNTIME_DIR);
}

inline QString sourceDir() {
    return QString::fromUtf8(KORDAVEL_SOURCE_DIR);
}

}  // namespace kordavel::test
