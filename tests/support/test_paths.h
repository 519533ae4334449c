#pragma once

#include <QString>

namespace kordavel::test {

// The folder where the build puts the programs and libraries (the host's folder).
QString runtimeDir();
// The checkout's top folder.
QString sourceDir();

}  // namespace kordavel::test
