#include "apps/core/sales_editor/deliveries_card.h"
