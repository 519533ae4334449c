// A stand-in application library for the host's tests. KORDAVEL_STUB_MODE picks its behaviour:
// "refuse" does not start, "close" closes the window once it is shown, "args" prints each
// argument as hex of its UTF-8 bytes and then closes; anything else just shows a label.
#include "engine/engine.h"

#include <QLabel>
#include <QLayout>
#include <QMetaObject>
#include <QTimer>

#include <cstdio>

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
