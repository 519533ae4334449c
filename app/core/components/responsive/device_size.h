#pragma once

namespace kordavel {

// The three layouts of every page, by the window's width in logical pixels: a phone up to 480,
// a tablet up to 1024, a desktop above.
enum class DeviceSize { mobile, tablet, desktop };

// The layout of a window width; a width that is not a number is a phone.
inline DeviceSize deviceSizeForWidth(double width) {
    if (!(width > 480)) return DeviceSize::mobile;
    if (width <= 1024) return DeviceSize::tablet;
    return DeviceSize::desktop;
}

}  // namespace kordavel
