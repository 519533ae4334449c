#pragma once

#include <QString>

#include <optional>

namespace kordavel {

// Why a PIN is refused before it is stored: "pin_format" unless it is 4 to 8 ASCII digits,
// "pin_trivial" for one repeated digit or a run of consecutive digits up or down (no wrap from 9
// to 0); none for an acceptable PIN.
std::optional<QString> pinPolicyError(const QString& pin);

}  // namespace kordavel
