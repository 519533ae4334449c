#pragma once

// The converters of the cash tables' enumeration columns.

#include "core/models/enums/cash_enums.h"
#include "core/services/database/tables/enum_column_converter.h"
