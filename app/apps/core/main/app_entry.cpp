// The application library's entry point, as the engine calls it.
#include "engine/engine.h"

#include <QVBoxLayout>
#include <QWidget>

#if defined(_WIN32)
#  define APP_ENTRY_EXPORT extern "C" __declspec(dllexport)
#else
#  define APP_ENTRY_EXPORT extern "C" __attribute__((visibility("default")))
#endif

APP_ENTRY_EXPORT bool miranel_main(miranel::AppContext* context) {
    if (!context || !context->view || !context->engine) return false;
    context->engine->deferFirstFrame();
    auto* root = new QWidget(context->view);
    root->setObjectName(QStringLiteral("app_root"));
    context->view->layout()->addWidget(root);
    context->engine->allowFirstFrame();
    return true;
}
