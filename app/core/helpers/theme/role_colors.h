#pragma once

#include <QColor>

namespace kordavel {

// The colour of the cashier roles' pill, the same in both modes; written out beside the palette
// (app_colors.cpp) and declared apart so that the palette's many readers do not depend on it.
QColor cashierRoleColour();

}  // namespace kordavel
