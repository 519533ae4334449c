#pragma once

// The theme-mode state is a component the settings pages use too; its header moved there.
#include "core/components/theme/theme_mode_notifier.h"
