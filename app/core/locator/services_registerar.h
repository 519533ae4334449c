#pragma once

namespace kordavel {

// Registers every long-lived service as a lazy singleton, in a fixed order. Called once.
void registerServices();

}  // namespace kordavel
