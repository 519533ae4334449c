// The limit for start-up and idle memory: a Qt program that shows one empty window, paints it and
// stays up. With KORDAVEL_TELL_FIRST_PAINT=1 it prints the moment its first paint is done, by the
// same rule the application uses ("first-paint-ns" and the steady clock's nanoseconds); with
// KORDAVEL_EXIT_AFTER_FIRST_FRAME=1 it also ends there. Built as `bare_window_database`, it first
// opens the SQLite file named by KORDAVEL_BARE_DATABASE through the C API, reads its schema, as
// the application must before its first frame, and keeps the connection open, as the application
// does.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

#if defined(KORDAVEL_BARE_DATABASE)
#include <sqlite3.h>
#endif

namespace {

// Told once the first paint of the window has been handled to its end (the turn of the event
// loop after its paint event).
class TellFirstPaint : public QObject {
  public:
    TellFirstPaint(QWidget* window, bool exit) : QObject(window), _window(window), _exit(exit) {
        // A widget of the window may be painted without its window (an opaque child that covers
        // it): every paint event of the application is looked at until the first one.
        qApp->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && !_told && watched->isWidgetType() &&
            static_cast<QWidget*>(watched)->window() == _window) {
            _told = true;
            qApp->removeEventFilter(this);
            QTimer::singleShot(0, this, [this] {
                const auto now = std::chrono::steady_clock::now().time_since_epoch();
                std::printf("first-paint-ns %lld\n",
                            static_cast<long long>(std::chrono::nanoseconds(now).count()));
                std::fflush(stdout);
                if (_exit) QApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    QWidget* _window;
    bool _exit;
    bool _told = false;
};

}  // namespace

#if defined(KORDAVEL_BARE_DATABASE)
// Opened on the main thread before the window, with the pragma the application sets; the first
// statement reads the schema. Null when it failed.
sqlite3* readDatabase() {
    const QByteArray path = qgetenv("KORDAVEL_BARE_DATABASE");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return nullptr;
    }
    const bool read =
        sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'", nullptr,
                     nullptr, nullptr) == SQLITE_OK;
    if (read) return db;
    sqlite3_close_v2(db);
    return nullptr;
}
#endif

int main(int argc, char** argv) {
    QApplication application(argc, argv);
#if defined(KORDAVEL_BARE_DATABASE)
    sqlite3* db = readDatabase();
    if (!db) return 1;
#endif
    QWidget window;
    const bool exit = qEnvironmentVariableIntValue("KORDAVEL_EXIT_AFTER_FIRST_FRAME") == 1;
    if (exit || qEnvironmentVariableIntValue("KORDAVEL_TELL_FIRST_PAINT") == 1)
        new TellFirstPaint(&window, exit);
    window.setWindowTitle(QStringLiteral("Kordavel"));
    window.setGeometry(10, 10, 1280, 720);
    // Shown from the event loop, as the application's window is.
    QTimer::singleShot(0, &window, [&window] { window.show(); });
    const int code = application.exec();
#if defined(KORDAVEL_BARE_DATABASE)
    sqlite3_close_v2(db);
#endif
    return code;
}
