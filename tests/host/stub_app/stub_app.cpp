// A stand-in application library for the host's tests. KORDAVEL_STUB_MODE picks its behaviour:
// "refuse" does not start, "close" closes the window once it is shown, "args" prints each
// argument as hex of its UTF-8 bytes and then closes; "throw" lets an exception out of a button's
// slot, prints what its failure presenter was given and that the program still runs, then closes;
// anything else just shows a label.
#include "engine/engine.h"

#include <QLabel>
#include <QLayout>
#include <QMetaObject>
#include <QTimer>

#include <QPushButton>
#include <QTest>

#include <cstdio>
#include <exception>
#include <stdexcept>

namespace {

// Stands for the application's presenter of the failures the host catches.
class StubFailurePresenter : public QObject {
    Q_OBJECT

  public:
    explicit StubFailurePresenter(QObject* parent) : QObject(parent) {
        setObjectName(QStringLiteral("kordavelFailurePresenter"));
    }
    Q_INVOKABLE void present(std::exception_ptr failure) {
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            std::printf("presented:%s\n", error.what());
        }
        std::fflush(stdout);
    }
};

}  // namespace

extern "C" __attribute__((visibility("default"))) bool miranel_main(miranel::AppContext* context) {
    const QByteArray mode = qgetenv("KORDAVEL_STUB_MODE");
    if (mode == "refuse") return false;

    miranel::Engine* engine = context->engine;
    engine->deferFirstFrame();
    auto* label = new QLabel(QStringLiteral("stub"), context->view);
    context->view->layout()->addWidget(label);

    if (mode == "args") {
        for (const QString& argument : context->arguments)
            std::printf("arg:%s\n", argument.toUtf8().toHex().constData());
        std::fflush(stdout);
    }
    // The first frame comes late: the window must stay hidden until then.
    QTimer::singleShot(20, label, [engine] { engine->allowFirstFrame(); });

    if (mode == "throw") {
        new StubFailurePresenter(qApp);
        auto* button = new QPushButton(QStringLiteral("save"), context->view);
        context->view->layout()->addWidget(button);
        QObject::connect(button, &QPushButton::clicked, button,
                         [] { throw std::runtime_error("planted in a slot"); });
        auto* poll = new QTimer(label);
        QObject::connect(poll, &QTimer::timeout, label, [poll, label, button] {
            QWidget* window = label->window();
            if (!window || !window->isVisible()) return;
            poll->stop();
            // A click as the user makes it, twice: the program lives through both.
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::mouseClick(button, Qt::LeftButton);
            QTimer::singleShot(10, label, [label] {
                std::printf("alive:%d\n", label->window()->isVisible() ? 1 : 0);
                std::fflush(stdout);
                QMetaObject::invokeMethod(label->window(), "close", Qt::QueuedConnection);
            });
        });
        poll->start(10);
    }
    if (mode == "close" || mode == "args") {
        auto* poll = new QTimer(label);
        QObject::connect(poll, &QTimer::timeout, label, [poll, label] {
            QWidget* window = label->window();
            if (!window || !window->isVisible()) return;
            poll->stop();
            QMetaObject::invokeMethod(window, "close", Qt::QueuedConnection);
        });
        poll->start(10);
    }
    return true;
}

#include "stub_app.moc"
