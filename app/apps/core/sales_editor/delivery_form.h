#pragma once

namespace kordavel {}  // namespace kordavel
