#pragma once

#include <QString>

namespace kordavel {

// The user's application-support folder, created when missing and kept to the user only (0700).
// The environment setting KORDAVEL_APP_SUPPORT_DIR replaces it, so that tests and local runs
// never touch the user's own.
QString applicationSupportDirectory();

}  // namespace kordavel
