#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The report figures read straight on the SQLite C API from the totals kept per account and
// month, and the lines of the hours between a bound and its month start: the limit the
// accounting service is measured against. Amounts are summed as integer billionths. Each
// returns a checksum of what it read; bounds are date-time texts as the application stores them.
long long c_trial_balance(void* db);
long long c_statements(void* db);
long long c_g50(void* db, const char* start, const char* end);
long long c_ifu(void* db, const char* year_start, const char* year_end);
// `bounds`: the thirteen month starts from eleven months ago to the next month.
long long c_dashboard(void* db, const char* const* bounds, const char* yesterday, const char* today,
                      const char* tomorrow);

#ifdef __cplusplus
}
#endif
