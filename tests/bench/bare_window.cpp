// The limit for start-up: a Qt program that shows one empty window and ends as it shows, by the
// same rule the application's timing mode uses.
#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <cstdio>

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

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    ExitOnShow exitOnShow;
    window.installEventFilter(&exitOnShow);
    window.setWindowTitle(QStringLiteral("Kordavel"));
    window.setGeometry(10, 10, 1280, 720);
    // Shown from the event loop, as the application's window is, so that the exit takes at once.
    QTimer::singleShot(0, &window, [&window] { window.show(); });
    return application.exec();
}
