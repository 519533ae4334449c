#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <ctime>

namespace kordavel::test {

// The process runs in `zone` (an IANA name) for the object's life, and in the zone it had after,
// also when a failed assertion leaves the test early.
class ScopedTimeZone {
  public:
    explicit ScopedTimeZone(const char* zone)
        : _zone(qgetenv("TZ")), _hadZone(qEnvironmentVariableIsSet("TZ")) {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone() {
        if (_hadZone)
            qputenv("TZ", _zone);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone&) = delete;
    ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

  private:
    QByteArray _zone;
    bool _hadZone;
};

}  // namespace kordavel::test
