/*
 * Reads the system time directly in UTC, without passing through local time.
 */
#include "core/helpers/clock/clock.h"

namespace kordavel {

QDateTime SystemClock::now() const {
    return QDateTime::currentDateTimeUtc();
}

}  // namespace kordavel
