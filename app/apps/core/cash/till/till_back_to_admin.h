#pragma once

class QWidget;

namespace kordavel {

class RouterLocation;
struct ScreenServices;

// Leaves till mode with an administrator's PIN.
QWidget* backToAdminPage(ScreenServices& services, RouterLocation& router);

}  // namespace kordavel
