/*
 * Turns two folder paths fixed at build time into QStrings, read as UTF-8.
 */
#include "tests/support/test_paths.h"

namespace kordavel::test {

QString runtimeDir() {
    return QString::fromUtf8(KORDAVEL_RUNTIME_DIR);
}

QString sourceDir() {
    return QString::fromUtf8(KORDAVEL_SOURCE_DIR);
}

}  // namespace kordavel::test
