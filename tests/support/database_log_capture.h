#pragma once

#include <QByteArray>
#include <QStringList>
#include <QtGlobal>

namespace kordavel::test {

// The database layer's log lines while it lives.
class DatabaseLogCapture {
  public:
    DatabaseLogCapture() {
        lines().clear();
        _previous = qInstallMessageHandler(&DatabaseLogCapture::handle);
    }
    ~DatabaseLogCapture() { qInstallMessageHandler(_previous); }
    DatabaseLogCapture(const DatabaseLogCapture&) = delete;
    DatabaseLogCapture& operator=(const DatabaseLogCapture&) = delete;
    QStringList captured() const { return lines(); }

  private:
    static QStringList& lines() {
        static QStringList list;
        return list;
    }
    static void handle(QtMsgType, const QMessageLogContext& context, const QString& message) {
        if (context.category && QByteArray(context.category).startsWith("kordavel.database"))
            lines().append(message);
    }
    QtMessageHandler _previous = nullptr;
};

}  // namespace kordavel::test
