#pragma once

#include <QString>

namespace kordavel {

class AddressModel;

// The one-line address of a delivery: a wilaya named like its city ("Alger", "Alger") is said
// once.
QString deliveryAddressText(const AddressModel& address);
// The same as shown: in a right-to-left interface the line is isolated, so that "12 rue Didouche
// Mourad" keeps its own order.
QString deliveryAddressLine(const AddressModel& address);

}  // namespace kordavel
