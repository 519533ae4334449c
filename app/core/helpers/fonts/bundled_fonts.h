#pragma once

#include <QString>

namespace kordavel::fonts {

// Registers the bundled font files (":/fonts/...") with the font database on the first call;
// later calls do nothing. Called on the user-interface thread.
void ensureLoaded();

// The family names the bundled files registered: Cairo for the screens, Tajawal for the cash
// documents. Each loads the fonts first.
QString cairoFamily();
QString tajawalFamily();

}  // namespace kordavel::fonts
