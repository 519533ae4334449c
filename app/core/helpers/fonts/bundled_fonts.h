#pragma once

#include <QString>

namespace kordavel::fonts {

// Registers the bundled Cairo (screens) and Tajawal (cash PDFs) faces with the font database on
// the first call; later calls do nothing. Called on the user-interface thread, after the first
// frame: reading the files costs a few milliseconds.
void ensureLoaded();

// The family names the bundled files register ("Cairo", "Tajawal"); they load the fonts first.
QString cairoFamily();
QString tajawalFamily();

}  // namespace kordavel::fonts
