// The limit for start-up: a Qt program that shows one empty window and ends once it is visible,
// by the same rule the application's timing mode uses.
#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Kordavel"));
    window.setGeometry(10, 10, 1280, 720);
    window.show();
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &window, [&] {
        if (!window.isVisible()) return;
        poll.stop();
        QApplication::exit(0);
    });
    poll.start(1);
    return application.exec();
}
