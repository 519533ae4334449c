// The limit for start-up: a Qt program that shows one empty window and ends as it shows, by the
// same rule the application's timing mode uses. Built as `bare_window_database`, it first opens the
// SQLite file named by KORDAVEL_BARE_DATABASE through the C API and reads its schema, as the
// application must before its first frame.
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

class ExitOnShow : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && !_told) {
            _told = true;
            const auto now = std::chrono::steady_clock::now().time_since_epoch();
            std::printf("first-frame-ns %lld\n",
                        static_cast<long long>(std::chrono::nanoseconds(now).count()));
            std::fflush(stdout);
            QApplication::exit(0);
        }
        return QObject::eventFilter(watched, event);
    }

  private:
    bool _told = false;
};

}  // namespace

#if defined(KORDAVEL_BARE_DATABASE)
// Opened on the main thread before the window, with the pragma the application sets; the first
// statement reads the schema.
bool readDatabase() {
    const QByteArray path = qgetenv("KORDAVEL_BARE_DATABASE");
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(db);
        return false;
    }
    const bool read =
        sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "SELECT name FROM sqlite_master WHERE name NOT LIKE 'sqlite_%'", nullptr,
                     nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(db);
    return read;
}
#endif

int main(int argc, char** argv) {
    QApplication application(argc, argv);
#if defined(KORDAVEL_BARE_DATABASE)
    if (!readDatabase()) return 1;
#endif
    QWidget window;
    ExitOnShow exitOnShow;
    window.installEventFilter(&exitOnShow);
    window.setWindowTitle(QStringLiteral("Kordavel"));
    window.setGeometry(10, 10, 1280, 720);
    // Shown from the event loop, as the application's window is, so that the exit takes at once.
    QTimer::singleShot(0, &window, [&window] { window.show(); });
    return application.exec();
}
