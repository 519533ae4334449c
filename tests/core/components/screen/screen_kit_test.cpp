/*
 * Exercises the building blocks of a screen: a holder that loads a record and runs operations, a
 * status bar that follows a holder or shows messages of its own, widget tones under the light and
 * dark themes, and confirmation dialogs. Loads are fed by a fetch whose answers are released by
 * hand through latches, so a test decides when and in which order they end. It then lets the
 * detached tasks finish before reading the holder or the bar. The dialog tests instead await the
 * task that carries the user's answer.
 */
#include "core/components/dialogs/app_dialog.h"
#include "core/components/screen/confirmation.h"
#include "core/components/screen/record_holder.h"
#include "core/components/screen/status_bar.h"
#include "core/components/theme/tone.h"
#include "core/errors/app_exception.h"
#include "core/helpers/async/latch.h"
#include "tests/core/components/component_support.h"
#include "tests/support/async.h"
#include "tests/support/database_log_capture.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

using namespace kordavel;
using kordavel::test::ComponentTest;

namespace {

// A fetch whose answers the test hands out one by one, in any order.
struct Answers {
    // One call of the fetch that waits for its answer. The value or the failure is filled in first
    // and the latch finished after, because the waiting coroutine reads both fields as soon as it
    // resumes. A failure wins over a value.
    struct Pending {
        std::shared_ptr<Latch> latch = std::make_shared<Latch>();
        QString value;
        std::exception_ptr failure;
    };
    // Entries stand in the order in which the fetch was called and are not removed, so index 0
    // belongs to the first load, 1 to the next, whichever is answered first.
    QList<std::shared_ptr<Pending>> asked;

    // The function given back captures this object by pointer, so the Answers must outlive any
    // holder that may still call it. The tests declare it before the holder for that reason of
    // lifetime.
    RecordHolder<QString>::Fetch fetch() {
        return [this]() { return answer(asked.emplace_back(std::make_shared<Pending>())); };
    }
    // Static and taking the pointer by value, so that the coroutine frame holds its own share of
    // the entry. A suspended answer then depends neither on the list nor on the Answers object.
    static QCoro::Task<QString> answer(std::shared_ptr<Pending> pending) {
        co_await pending->latch->wait();
        if (pending->failure) std::rethrow_exception(pending->failure);
        co_return pending->value;
    }
    // The load with this index must already have been asked for, otherwise there is no entry to
    // fill. The value is stored before the latch is finished, since finishing it lets the waiting
    // task go on.
    void succeed(int index, QString value) {
        asked[index]->value = std::move(value);
        asked[index]->latch->finish();
    }
    void fail(int index, std::exception_ptr failure) {
        asked[index]->failure = std::move(failure);
        asked[index]->latch->finish();
    }
};

// Belongs between releasing an answer and checking its final effect: a load ends in a detached
// task that the test has no handle to await.
bool settle() {
    return test::settleDetached(2000);
}

using ScreenKitTest = ComponentTest;

// Two loads overlap and just the second may decide the value. If the newer ends first, the late
// old answer must not overwrite it; if they end in order, the old one must not pass for the end of
// loading.
TEST_F(ScreenKitTest, ARecordHolderKeepsTheNewestAnswerWhateverOrderTheyEndIn) {
    struct Case {
        const char* name;
        bool newerEndsFirst;
    };
    for (const Case c : {Case{"in order", false}, Case{"the newer first", true}}) {
        SCOPED_TRACE(c.name);
        Answers answers;
        RecordHolder<QString> holder(answers.fetch(), QStringLiteral("Loading a record"));
        int changes = 0;
        QObject::connect(&holder, &LoadingHolder::changed, [&] { ++changes; });
        holder.load();
        holder.load();
        EXPECT_EQ(holder.generation(), 2);
        EXPECT_TRUE(holder.loadState().loading);
        ASSERT_EQ(answers.asked.size(), 2);
        if (c.newerEndsFirst) {
            answers.succeed(1, QStringLiteral("new"));
            answers.succeed(0, QStringLiteral("old"));
        } else {
            answers.succeed(0, QStringLiteral("old"));
            // The first answer is released but the second load is still waiting, so the flag must
            // stay up.
            EXPECT_TRUE(holder.loadState().loading);
            answers.succeed(1, QStringLiteral("new"));
        }
        ASSERT_TRUE(settle());
        EXPECT_EQ(holder.value(), QStringLiteral("new"));
        EXPECT_EQ(holder.loadState(), (LoadState{false, QString()}));
        // A lower bound, so additional signals do not fail the test.
        EXPECT_GE(changes, 2);
    }
}

// The text shown depends on the exception. The message of an AppException is shown as it is, or
// translated when it is a key; another exception gives the general error text, so "socket closed"
// does not appear.
TEST_F(ScreenKitTest, AFailureBecomesItsTextKeepsTheValueAndClearsTheLoadingFlag) {
    struct Case {
        const char* name;
        std::exception_ptr failure;
        QString shown;
    };
    const Case cases[] = {
        {"a service's message",
         std::make_exception_ptr(AppException(QStringLiteral("Failed to read: disk I/O error"))),
         QStringLiteral("Failed to read: disk I/O error")},
        {"a message that is a key",
         std::make_exception_ptr(AppException(QStringLiteral("error.unexpected"))),
         translate(QStringLiteral("error.unexpected"))},
        {"a plain exception", std::make_exception_ptr(std::runtime_error("socket closed")),
         translate(QStringLiteral("error.unexpected"))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Answers answers;
        RecordHolder<QString> holder(answers.fetch(), QStringLiteral("Loading a record"));
        holder.load();
        // A first load must succeed, otherwise there would be no value for the failure to leave in
        // place. The reload then waits at index 1 and the retry at index 2.
        answers.succeed(0, QStringLiteral("shown"));
        ASSERT_TRUE(settle());
        holder.reload();
        answers.fail(1, c.failure);
        ASSERT_TRUE(settle());
        EXPECT_EQ(holder.loadState(), (LoadState{false, c.shown}));
        EXPECT_EQ(holder.value(), QStringLiteral("shown"));
        // Retry asks again; its success clears the failure.
        holder.retry();
        EXPECT_TRUE(holder.loadState().loading);
        answers.succeed(2, QStringLiteral("again"));
        ASSERT_TRUE(settle());
        EXPECT_EQ(holder.loadState(), (LoadState{false, QString()}));
        EXPECT_EQ(holder.value(), QStringLiteral("again"));
    }
}

TEST_F(ScreenKitTest, NothingOfAnAnswerReachesAHolderThatIsGone) {
    Answers answers;
    // Allocated by hand so that it can be deleted while its load is still waiting at the latch.
    auto* holder = new RecordHolder<QString>(answers.fetch(), QStringLiteral("Loading a record"));
    holder->load();
    bool performed = false;
    // This operation has no suspension point, so it runs to its end and calls back within perform,
    // unlike the load started just before.
    holder->perform<int>([]() -> QCoro::Task<int> { co_return 1; },
                         [&](Outcome<int>&&) { performed = true; });
    delete holder;
    // The waiting task resumes after its holder is gone. It must end without touching the holder,
    // and the count of running tasks must come back to zero.
    answers.succeed(0, QStringLiteral("late"));
    ASSERT_TRUE(settle());
    EXPECT_EQ(detachedTasksRunning(), 0);
    // The operation ended at once, before the holder went.
    EXPECT_TRUE(performed);
}

TEST_F(ScreenKitTest, AnOperationIsBusyUntilItEndsWhateverHappened) {
    for (const bool fails : {false, true}) {
        SCOPED_TRACE(fails ? "failing" : "succeeding");
        Answers answers;
        RecordHolder<QString> holder(answers.fetch(), QStringLiteral("Saving a record"));
        // The gate holds the operation open, so the busy flag can be seen raised before the end
        // and lowered after it, on both the failing and the succeeding path.
        auto gate = std::make_shared<Latch>();
        // Three states on purpose: unset means the callback did not run, false that it ran with a
        // failure, true that it ran with a value.
        std::optional<bool> ended;
        QString text;
        holder.perform<int>(
            [gate, fails]() -> QCoro::Task<int> {
                co_await gate->wait();
                if (fails) throw AppException(QStringLiteral("Failed to save: locked"));
                co_return 7;
            },
            [&](Outcome<int>&& outcome) {
                ended = outcome.ok();
                if (!outcome.ok()) text = holder.failureText(outcome.failure());
            });
        EXPECT_TRUE(holder.busy());
        gate->finish();
        ASSERT_TRUE(settle());
        EXPECT_FALSE(holder.busy());
        ASSERT_TRUE(ended);
        EXPECT_EQ(*ended, !fails);
        EXPECT_EQ(text, fails ? QStringLiteral("Failed to save: locked") : QString());
    }
}

TEST_F(ScreenKitTest, AnOperationIsLoggedUnderItsOwnContextWhenItNamesOne) {
    struct Case {
        const char* name;
        std::optional<QString> context;
        QString logged;
    };
    for (const Case& c : QList<Case>{{"the holder's", std::nullopt, "Loading a record"},
                                     {"its own", QStringLiteral("Signing out"), "Signing out"}}) {
        SCOPED_TRACE(c.name);
        Answers answers;
        RecordHolder<QString> holder(answers.fetch(), QStringLiteral("Loading a record"));
        test::DatabaseLogCapture log;
        const auto failing = []() -> QCoro::Task<int> {
            throw AppException(QStringLiteral("refused"));
            // Not reached, yet needed: it makes the lambda a coroutine. Without it the exception
            // would leave the call itself instead of being kept in the task.
            co_return 0;
        };
        bool ended = false;
        // The overload without a context falls back on the one the holder was built with. The log
        // line starts with the context in use, for example "Signing out: refused".
        if (c.context)
            holder.perform<int>(failing, *c.context, [&](Outcome<int>&&) { ended = true; });
        else
            holder.perform<int>(failing, [&](Outcome<int>&&) { ended = true; });
        ASSERT_TRUE(settle());
        ASSERT_TRUE(ended);
        EXPECT_FALSE(holder.busy());
        EXPECT_TRUE(log.captured().contains(c.logged + QStringLiteral(": refused")))
            << log.captured().join(" | ").toStdString();
    }
}

// Follows one bar through a whole cycle: hidden before a load, busy during it, an error with a
// retry button after a failure, busy again on retry and hidden after the success.
TEST_F(ScreenKitTest, AStatusBarBoundToAHolderSaysHowItsDataStands) {
    Answers answers;
    RecordHolder<QString> holder(answers.fetch(), QStringLiteral("Loading a record"));
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    StatusBar* bar = StatusBar::boundTo(holder, QStringLiteral("record"), &page);
    column->addWidget(bar);
    page.show();
    const auto named = [&](const QString& name) { return page.findChild<QWidget*>(name); };
    // The name given to boundTo is the prefix of the object names: "record" gives record_status
    // for the bar, and record_busy, record_error and record_retry for its parts.
    ASSERT_EQ(named("record_status"), bar);
    EXPECT_FALSE(bar->isVisible());

    holder.load();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(named("record_busy")->isVisible());
    EXPECT_FALSE(named("record_retry")->isVisible());
    EXPECT_EQ(bar->accessibleName(), translate(QStringLiteral("common.loading")));

    answers.fail(0, std::make_exception_ptr(AppException(QStringLiteral("Failed to read"))));
    ASSERT_TRUE(settle());
    EXPECT_TRUE(bar->isVisible());
    EXPECT_FALSE(named("record_busy")->isVisible());
    auto* text = page.findChild<QLabel*>(QStringLiteral("record_error"));
    EXPECT_EQ(text->text(), QStringLiteral("Failed to read"));
    EXPECT_EQ(text->accessibleName(), QStringLiteral("Failed to read"));
    EXPECT_EQ(toneOf(text), Tone::danger);
    auto* retry = page.findChild<QPushButton*>(QStringLiteral("record_retry"));
    ASSERT_TRUE(retry && retry->isVisible());
    EXPECT_EQ(retry->text(), QStringLiteral("Réessayer"));
    EXPECT_TRUE(test::rawKeys(&page).isEmpty()) << test::rawKeys(&page).join(", ").toStdString();
    EXPECT_TRUE(test::unnamedControls(&page).isEmpty())
        << test::unnamedControls(&page).join(", ").toStdString();

    // The failure is still displayed during the switch. The button found earlier is checked again
    // through the same pointer, so it must be relabelled and not replaced.
    test::switchLanguage(QStringLiteral("en"));
    EXPECT_EQ(retry->text(), QStringLiteral("Retry"));
    EXPECT_EQ(retry->accessibleName(), QStringLiteral("Retry"));

    QTest::mouseClick(retry, Qt::LeftButton);
    // Pressing the button starts a second load, which is why its answer is given at index 1.
    EXPECT_EQ(holder.generation(), 2);
    EXPECT_TRUE(named("record_busy")->isVisible());
    answers.succeed(1, QStringLiteral("read"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(text->text(), QString());
}

// A page that words its failures itself: its text in the language shown, the failure's own text
// given to it, and the line gone again after a load that ended well.
TEST_F(ScreenKitTest, AStatusBarWordsAFailureAsThePageAsksInTheLanguageShown) {
    Answers answers;
    RecordHolder<QString> holder(answers.fetch(), QStringLiteral("Loading a record"));
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    QStringList given;
    StatusBar* bar = StatusBar::boundTo(
        holder, QStringLiteral("record"), &page, {.failureText = [&given](const QString& failure) {
            given << failure;
            return translate(QStringLiteral("common.error"), {{QStringLiteral("error"), failure}});
        }});
    column->addWidget(bar);
    page.show();
    auto* text = page.findChild<QLabel*>(QStringLiteral("record_error"));

    holder.load();
    EXPECT_TRUE(given.isEmpty());  // no failure, nothing to word
    answers.fail(0, std::make_exception_ptr(AppException(QStringLiteral("Failed to read"))));
    ASSERT_TRUE(settle());
    // The page's function receives the bare failure text, before any wording. Reading with value
    // gives an empty string if nothing was recorded, where indexing an empty list would be
    // invalid.
    EXPECT_EQ(given.value(0), QStringLiteral("Failed to read"));
    const QString french = text->text();
    EXPECT_EQ(french, translate(QStringLiteral("common.error"),
                                {{QStringLiteral("error"), QStringLiteral("Failed to read")}}));
    EXPECT_EQ(toneOf(text), Tone::danger);
    ASSERT_NE(bar->action(QStringLiteral("retry")), nullptr);
    EXPECT_TRUE(bar->action(QStringLiteral("retry"))->isVisible());

    // The language changes while the failure stands, so the sentence must be worded anew around
    // the same failure text. The French sentence was kept to show that the line really changed.
    test::switchLanguage(QStringLiteral("en"));
    EXPECT_NE(text->text(), french);
    EXPECT_EQ(text->text(),
              translate(QStringLiteral("common.error"),
                        {{QStringLiteral("error"), QStringLiteral("Failed to read")}}));

    QTest::mouseClick(bar->action(QStringLiteral("retry")), Qt::LeftButton);
    answers.succeed(1, QStringLiteral("read"));
    ASSERT_TRUE(settle());
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(text->text(), QString());
}

TEST_F(ScreenKitTest, AStatusBarShowsItsOwnMessagesAndActionsInTheirTones) {
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    auto* bar = new StatusBar(QStringLiteral("sync"), &page);
    column->addWidget(bar);
    page.show();
    int pressed = 0;
    // The message is handed over as a translatable text and not as a finished string, so it can
    // follow the switch to Arabic made further down.
    bar->setMessage(trText(QStringLiteral("common.loading")), Tone::info);
    bar->setActions({{.id = QStringLiteral("again"),
                      .label = trText(QStringLiteral("common.retry")),
                      .onPressed = [&] { ++pressed; },
                      .tone = Tone::danger}});
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->text(), translate(QStringLiteral("common.loading")));
    EXPECT_EQ(toneOf(bar->label()), Tone::info);
    QPushButton* again = bar->action(QStringLiteral("again"));
    ASSERT_NE(again, nullptr);
    // The object name of an action joins the bar's name and the action's id: "sync" and "again"
    // give sync_again, while action looks it up by the id alone.
    EXPECT_EQ(again->objectName(), QStringLiteral("sync_again"));
    EXPECT_EQ(toneOf(again), Tone::danger);
    QTest::mouseClick(again, Qt::LeftButton);
    EXPECT_EQ(pressed, 1);
    test::switchLanguage(QStringLiteral("ar"));
    EXPECT_EQ(bar->text(), translate(QStringLiteral("common.loading")));
    // Clearing removes the actions as well as the message, so the button pointer obtained above
    // must not be used from here on.
    bar->clear();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_EQ(bar->action(QStringLiteral("again")), nullptr);
}

// The colour a label is drawn in, as the style gives it.
QColor drawnIn(QWidget* widget) {
    return widget->palette().color(widget->foregroundRole());
}

TEST_F(ScreenKitTest, ATonedWidgetTakesTheThemesColourAndFollowsASwitchWithNoCodeOfItsOwn) {
    struct Case {
        Tone tone;
        // A function and not a colour, because the expected colour depends on the theme in force
        // and must be asked for again after each switch.
        QColor (*colour)();
    };
    const Case cases[] = {
        {Tone::danger, &AppColors::danger},       {Tone::success, &AppColors::success},
        {Tone::warning, &AppColors::warning},     {Tone::info, &AppColors::info},
        {Tone::muted, &AppColors::textSecondary},
    };
    QWidget page;
    auto* column = new QVBoxLayout(&page);
    QList<QLabel*> labels;
    for (const Case& c : cases) {
        auto* label = new QLabel(toneName(c.tone), &page);
        column->addWidget(label);
        setTone(label, c.tone);
        labels << label;
    }
    auto* plain = new QLabel(QStringLiteral("plain"), &page);
    column->addWidget(plain);
    page.show();
    // Going back to light at the end shows that a switch works both ways and leaves nothing of the
    // dark theme on the labels.
    for (const bool dark : {false, true, false}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        AppThemeData::apply(dark);
        for (int i = 0; i < labels.size(); ++i) {
            // The names compare red, green and blue as hexadecimal text, which leaves the alpha
            // and the colour model out of the comparison.
            EXPECT_EQ(drawnIn(labels[i]).name(), cases[i].colour().name())
                << toneName(cases[i].tone).toStdString();
            EXPECT_EQ(toneOf(labels[i]), cases[i].tone);
        }
        EXPECT_EQ(drawnIn(plain), AppThemeData::themeFor(dark).palette.color(QPalette::WindowText));
    }
    // Neutral takes the tone away.
    setTone(labels[0], Tone::neutral);
    EXPECT_EQ(toneOf(labels[0]), Tone::neutral);
    // Neutral is stored as the absence of the property, not as a value of its own, so the label is
    // drawn like one that was given no tone.
    EXPECT_FALSE(labels[0]->property("tone").isValid());
    EXPECT_EQ(drawnIn(labels[0]), drawnIn(plain));
}

TEST_F(ScreenKitTest, AConfirmationAnswersTrueOnlyWhenItsConfirmButtonClosesIt) {
    struct Case {
        const char* name;
        bool danger;
        int key;  // 0: the cancel button
        bool answer;
    };
    const Case cases[] = {
        {"Enter", false, Qt::Key_Return, true},
        {"Escape", true, Qt::Key_Escape, false},
        {"the cancel button", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QWidget page;
        page.show();
        // The call gives back a task while the dialog is open. The answer can be awaited once a
        // key or a button has closed it.
        QCoro::Task<bool> asked =
            confirm(&page, {.name = QStringLiteral("removeCoupon"),
                            .title = trText(QStringLiteral("generic_confirm")),
                            .message = plainText(QStringLiteral("Supprimer le coupon ÉTÉ ?")),
                            .danger = c.danger});
        // The name given to confirm is the prefix of the dialog's parts: removeCoupon gives
        // removeCouponDialog, removeCouponOk, removeCouponCancel and so on.
        auto* dialog = openDialog<AppDialog>(QStringLiteral("removeCouponDialog"));
        ASSERT_NE(dialog, nullptr);
        auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("removeCouponOk"));
        auto* cancel = dialog->findChild<QPushButton*>(QStringLiteral("removeCouponCancel"));
        ASSERT_TRUE(ok && cancel);
        EXPECT_EQ(ok->text(), QStringLiteral("Confirmer"));
        EXPECT_EQ(cancel->text(), QStringLiteral("Annuler"));
        EXPECT_EQ(toneOf(ok), c.danger ? Tone::danger : Tone::neutral);
        // The icon exists just for a dangerous question, so its presence is turned into a bool and
        // compared with the flag.
        EXPECT_EQ(dialog->findChild<QWidget*>(QStringLiteral("removeCouponIcon")) != nullptr,
                  c.danger);
        EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("removeCouponMessage")));
        EXPECT_TRUE(test::rawKeys(dialog).isEmpty());
        EXPECT_TRUE(test::unnamedControls(dialog).isEmpty())
            << test::unnamedControls(dialog).join(", ").toStdString();
        if (c.key)
            QTest::keyClick(dialog, Qt::Key(c.key));
        else
            QTest::mouseClick(cancel, Qt::LeftButton);
        EXPECT_EQ(test::await(std::move(asked)), c.answer);
    }
}

TEST_F(ScreenKitTest, AConfirmationThatRunsItsActionStaysOpenOnAFailureAndAnswersTheSuccess) {
    QWidget page;
    page.show();
    int runs = 0;
    std::function<QCoro::Task<void>()> action = [&runs]() -> QCoro::Task<void> {
        // The first run fails and the second succeeds, so a single dialog goes through both
        // outcomes.
        if (++runs == 1) throw AppException(QStringLiteral("Failed to delete coupon: in use"));
        co_return;
    };
    QCoro::Task<bool> asked =
        confirmAndRun(&page,
                      {.message = plainText(QStringLiteral("Supprimer le coupon ÉTÉ ?")),
                       .danger = true,
                       .messageName = QStringLiteral("coupon_delete_text")},
                      action);
    // No name is passed here, so the dialog and its parts carry default object names. Only the
    // message has a name chosen by the caller.
    auto* dialog = openDialog<AppDialog>(QStringLiteral("action_dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->findChild<QWidget*>(QStringLiteral("confirmIcon")));
    EXPECT_EQ(dialog->findChild<QLabel*>(QStringLiteral("coupon_delete_text"))->text(),
              QStringLiteral("Supprimer le coupon ÉTÉ ?"));
    auto* ok = dialog->findChild<QPushButton*>(QStringLiteral("action_dialog_confirm"));
    ASSERT_NE(ok, nullptr);
    QTest::mouseClick(ok, Qt::LeftButton);
    // The counter rises when the action starts, before its failure is displayed. Waiting for the
    // button to be enabled again as well keeps the error text from being read too early.
    ASSERT_TRUE(QTest::qWaitFor([&] { return runs == 1 && ok->isEnabled(); }, 2000));
    auto* error = dialog->findChild<ElidedLabel*>(QStringLiteral("action_dialog_error"));
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), QStringLiteral("Failed to delete coupon: in use"));
    EXPECT_TRUE(dialog->isVisible());
    // The same button runs the action again in the same dialog. This time it ends well, and the
    // task gives true after two runs in all.
    QTest::mouseClick(ok, Qt::LeftButton);
    EXPECT_TRUE(test::await(std::move(asked)));
    EXPECT_EQ(runs, 2);
}

}  // namespace
