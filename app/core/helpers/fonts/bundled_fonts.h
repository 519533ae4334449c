#pragma once

#include <QString>

// The fonts shipped inside the program (Qt resources under ":/fonts"): Cairo, the screens' face
// with Arabic and Latin glyphs, and Tajawal, the face of the cash PDFs. Nothing is read from the
// system's font folders, so Arabic text looks the same on every machine.
namespace kordavel::fonts {

// Registers every bundled face with the application's font database on the first call; later
// calls only answer. True when every face was registered (a damaged resource answers false).
// Needs a QGuiApplication; call it from the user-interface thread.
bool ensureLoaded();

// The family names as the font database knows them, the faces loaded first.
QString cairoFamily();
QString tajawalFamily();

}  // namespace kordavel::fonts
