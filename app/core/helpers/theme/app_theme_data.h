#pragma once

#include <QPalette>

namespace kordavel {

// The two themes of the application.
class AppThemeData {
  public:
    static QPalette lightThemeData();
    static QPalette darkThemeData();
};

// The shared palette's process-wide dark-mode flag, set by the application root before each
// page is built; status and warning colours read it.
class AppColors {
  public:
    static bool isDarkMode();
    static void setDarkMode(bool dark);
};

}  // namespace kordavel
