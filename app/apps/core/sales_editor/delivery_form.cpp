#include "apps/core/sales_editor/delivery_form.h"
