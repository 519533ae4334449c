#pragma once

#include <QTemporaryDir>
#include <QtGlobal>

namespace kordavel::test {

// Points the application-support folder at a fresh temporary folder for the object's life.
class TempAppSupport {
  public:
    TempAppSupport() {
        _previous = qgetenv("KORDAVEL_APP_SUPPORT_DIR");
        qputenv("KORDAVEL_APP_SUPPORT_DIR", _dir.path().toUtf8());
    }
    ~TempAppSupport() {
        if (_previous.isEmpty())
            qunsetenv("KORDAVEL_APP_SUPPORT_DIR");
        else
            qputenv("KORDAVEL_APP_SUPPORT_DIR", _previous);
    }
    QString path() const { return _dir.path(); }

  private:
    QTemporaryDir _dir;
    QByteArray _previous;
};

}  // namespace kordavel::test
