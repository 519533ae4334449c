/*
 * Keeps one presenter as a direct child of the application object, recognised by its object name,
 * and turns an exception handed to it into an error snack bar.
 */
#include "apps/core/main/unhandled_failure_presenter.h"

#include "core/components/errors/error_text.h"
#include "core/components/ui_helper/ui_helper.h"

#include <QCoreApplication>

namespace kordavel {

UnhandledFailurePresenter::UnhandledFailurePresenter(QObject* parent) : QObject(parent) {
    setObjectName(QString::fromLatin1(kObjectName));
}

UnhandledFailurePresenter* UnhandledFailurePresenter::install() {
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application object there is nothing to own the presenter, so the caller gets null
    // and nothing is created.
    if (!application) return nullptr;
    if (auto* existing = application->findChild<UnhandledFailurePresenter*>(
            QString::fromLatin1(kObjectName), Qt::FindDirectChildrenOnly))
        return existing;
    return new UnhandledFailurePresenter(application);
}

void UnhandledFailurePresenter::present(std::exception_ptr failure) {
    UIHelper::showErrorSnackBar(errorText(failure, QStringLiteral("An event handler")));
}

}  // namespace kordavel
