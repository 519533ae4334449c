/*
 * Plants a button whose slot throws, passes the caught exception to the host and checks where its
 * text ends up: a translated message in the snack bar, the raw detail in the log. The feedback
 * host and the log sink are process-wide, so a scope guard takes them back out. The presenter has
 * to be installed before the first click.
 */
#include "apps/core/main/unhandled_failure_presenter.h"
#include "core/components/ui_helper/ui_helper.h"
#include "core/models/cash/cash_exception.h"
#include "core/services/localization/localization.h"
#include "host/host_application.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/support/temp_app_support.h"

#include <QApplication>
#include <QPushButton>
#include <QScopeGuard>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace kordavel;

namespace {

// What the host does with an exception its application object caught, over the application's
// presenter: the user's text on screen, the English detail in the log, the window kept.
TEST(UnhandledFailure, TheHostHandsItToThePresenterWhichShowsTheUsersTextAndLogsTheDetail) {
    test::TempAppSupport support;
    // Set before the cases are built, because they translate their expected texts at that moment.
    Localization::instance().setLanguage("fr");
    QStringList logged;
    ConsoleLogger::setSink([&](const QString& line) { logged << line; });
    QWidget root;
    root.resize(800, 600);
    root.show();
    UIHelper::setFeedbackHost(&root);
    // Declared after the log list and the root, so it runs before either is destroyed and no
    // dangling sink or host remains.
    const auto reset = qScopeGuard([] {
        UIHelper::setFeedbackHost(nullptr);
        ConsoleLogger::setSink(nullptr);
    });
    UnhandledFailurePresenter* presenter = UnhandledFailurePresenter::install();
    ASSERT_TRUE(presenter);
    // Installing again gives back the same presenter, so one failure is not shown twice.
    EXPECT_EQ(UnhandledFailurePresenter::install(), presenter);
    EXPECT_EQ(presenter->objectName(),
              QString::fromLatin1(host::HostApplication::kFailurePresenterName));

    // A planted slot, called as Qt calls it, whose exception the host's notify catches.
    QPushButton button(QStringLiteral("save"), &root);
    button.show();
    // Empty until the loop assigns it. The slot captures it by reference and so throws whatever
    // the current case holds.
    std::function<void()> raise;
    QObject::connect(&button, &QPushButton::clicked, [&] {
        try {
            raise();
        } catch (...) {
            // The exception must not leave the slot, and current_exception is valid here because
            // the handler is still active.
            host::HostApplication::reportUnhandled(std::current_exception());
        }
    });
    struct Case {
        const char* name;
        std::function<void()> raise;
        QString shown;
        QString logged;
    };
    const Case cases[] = {
        {"a coded refusal", [] { throw CashException("till_signed_out"); },
         translate("cash.err.till_signed_out"), "till_signed_out"},
        {"a developer's English detail",
         [] { throw std::runtime_error("The result has 1002 digits"); },
         translate("error.unexpected"), "The result has 1002 digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Otherwise the second case could pass on lines logged by the first.
        logged.clear();
        raise = c.raise;
        QTest::mouseClick(&button, Qt::LeftButton);
        EXPECT_EQ(UIHelper::currentSnackBar(), c.shown);
        EXPECT_TRUE(logged.join('\n').contains(c.logged)) << logged.join('\n').toStdString();
        EXPECT_FALSE(logged.join('\n').contains(c.shown)) << "the user's text is not the log's";
        EXPECT_TRUE(root.isVisible());
    }
}

}  // namespace
