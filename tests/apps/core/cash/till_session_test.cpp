/*
 * Drives the closing, hand-over and take-over pages of the till through their widgets, then checks
 * both what is shown and what the cash tables hold. A test usually opens the register "front" for
 * the cashier, puts it in the wanted state through the register service, opens a page by its path
 * and clicks through it. Pages load and save asynchronously, so steps wait on a condition with a
 * time limit before reading a result. The signed-in user, the router location and the stored
 * register carry over from one step to the next, which makes the order of calls matter. The last
 * part lays the same pages out in a 400 pixel wide window and measures whether their controls fit.
 */
#include "apps/core/cash/till/till_sale_view.h"
#include "apps/core/cash/till/till_session_pages.h"
#include "apps/core/cash/widgets/cash_widgets.h"
#include "apps/core/cash/widgets/count_input.h"
#include "core/components/basics/text_views.h"
#include "core/components/theme/tone.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/models/cash/money.h"
#include "core/services/localization/localization.h"
#include "tests/apps/core/cash/till_fixture.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScrollArea>
#include <QScrollBar>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// Helpers shared by the session tests. They look widgets up by object name and wait for them to be
// shown, so a renamed object makes the lookup run out of time instead of breaking the build.
class TillSessionTest : public TillFixture {
  protected:
    QString snack() { return UIHelper::currentSnackBar(); }
    QString currency() { return services->cash.currency(); }
    // Goes through the same translation as the page, so the expected text follows the language in
    // force, including arguments such as the tries left on a PIN.
    QString cashText(const char* code, TranslationArgs args = {}) {
        return translate(QStringLiteral("cash.err.") + QString::fromLatin1(code), args);
    }
    // "A comment is required" shows under the comment field, in the page, where it covers no
    // button; no snack bar lies over the page's action.
    ::testing::AssertionResult commentRequiredShown(const QString& field, const QString& action) {
        QLabel* error = nullptr;
        // The label is looked up again on each pass with a short 50 ms wait, so the outer five
        // seconds set the limit and a label that appears before its text is set still counts once
        // the text arrives.
        if (!QTest::qWaitFor(
                [&] {
                    error = waitForShown<QLabel>(field + QStringLiteral("Error"), 50);
                    return error && error->text() == cashText("gap_comment_required");
                },
                5000))
            return ::testing::AssertionFailure() << "no comment line under " << field.toStdString();
        if (snack() == cashText("gap_comment_required"))
            return ::testing::AssertionFailure() << "the message is a snack bar too";
        auto* comment = waitForShown<QPlainTextEdit>(field, 50);
        auto* button = waitForShown<QPushButton>(action, 50);
        if (!comment || !button) return ::testing::AssertionFailure() << "field or action gone";
        // The line and the button may have different parents, so both rectangles are mapped to the
        // window before they are compared.
        QWidget* window = error->window();
        const QRect line(error->mapTo(window, QPoint(0, 0)), error->size());
        const QRect pressed(button->mapTo(window, QPoint(0, 0)), button->size());
        if (line.intersects(pressed))
            return ::testing::AssertionFailure() << "the line lies over " << action.toStdString();
        // Compares top edges only: the line has to start no higher than its field does.
        if (error->mapTo(window, QPoint(0, 0)).y() < comment->mapTo(window, QPoint(0, 0)).y())
            return ::testing::AssertionFailure() << "the line is above its field";
        return ::testing::AssertionSuccess();
    }
    QLineEdit* totalEdit() { return waitForShown<QLineEdit>(QStringLiteral("countTotalEdit")); }
    // Types key by key, so the field's own input checks run as they would for a user. An ASSERT
    // here returns from this helper only, and needs it to return void; the calling test goes on.
    void typeTotal(const char* text) {
        QLineEdit* edit = totalEdit();
        ASSERT_TRUE(edit);
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    // Replaces the whole text at once, so a second call overwrites the earlier comment and does
    // not add to it.
    void typeComment(const QString& name, const QString& text) {
        auto* edit = waitForShown<QPlainTextEdit>(name);
        ASSERT_TRUE(edit);
        edit->setPlainText(text);
    }
    // A label that is not shown within two seconds reads as an empty string, so comparing it with
    // a real text fails without touching a null pointer.
    QString labelText(const QString& name) {
        auto* label = waitForShown<QLabel>(name, 2000);
        return label ? label->text() : QString();
    }
    // False covers two cases: the button is disabled, or it was not shown within two seconds.
    bool enabled(const QString& name) {
        auto* button = waitForShown<QPushButton>(name, 2000);
        return button && button->isEnabled();
    }
    // Confirms the shared yes-or-no dialog; its message and whether it was in the danger style.
    std::pair<QString, bool> acceptConfirmation() {
        auto* ok = waitForShown<QPushButton>(QStringLiteral("cashConfirmOk"));
        auto* message = waitForShown<QLabel>(QStringLiteral("cashConfirmMessage"));
        if (!ok || !message) return {};
        // Text and tone are copied before the click, because the dialog may be gone once it is
        // accepted.
        const std::pair<QString, bool> seen{message->text(), toneOf(ok) == Tone::danger};
        QTest::mouseClick(ok, Qt::LeftButton);
        return seen;
    }
    // Types a PIN that is expected to be refused and returns the error shown. The sign of an
    // answer is that the pad is idle and its text differs from the one before; if the new refusal
    // reads the same as the last, the wait runs its full five seconds and that same text is
    // returned.
    QString pad(PinPad* pad, const char* pin) {
        const QString before = pad->errorText();
        typeTillPin(pad, pin);
        (void)QTest::qWaitFor([&] { return !pad->busy() && pad->errorText() != before; }, 5000);
        return pad->errorText();
    }
    // Declares a hand-over from the cashier to the other user straight on the register service,
    // without the transfer page. It also leaves the cashier signed in at the till, so a test that
    // needs somebody else must call setTill afterwards.
    CashTransfer declared(qint64 amount, const QString& comment = {}) {
        services->cash.setTill(actorOf(cashier));
        return await(cash().registers().declareTransfer(actorOf(cashier), front.uuid, amount,
                                                        other.uuid, comment));
    }
    // Signs the recipient in before opening the page, since a take-over without a user at the till
    // is sent back to it. Returns once the review has loaded and the confirm button is shown, so
    // callers can type straight away.
    void openTakeover(const CashTransfer& transfer) {
        services->cash.setTill(actorOf(other));
        openAt(QStringLiteral("/till/takeover?id=") + transfer.uuid);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                auto* page = pageAs<TakeoverPage>();
                return page && page->review().has_value() &&
                       waitForShown<QPushButton>(QStringLiteral("takeoverConfirm"), 10);
            },
            5000));
    }
    // Counts the rows a query gives; the SQL must hold one placeholder for the argument.
    qint64 rows(const QString& sql, const QString& arg) {
        return await(db().select(sql, arg)).size();
    }
};

// ---- closing ----

TEST_F(TillSessionTest, EachGapSignClosesWithItsConfirmationAndItsPrintedReport) {
    // Amounts are in hundredths. Against 1200,00 expected, 1150 gives 115000 - 120000 = -5000,
    // 1200 gives 0, and 1234,5 gives 123450 - 120000 = 3450, which also covers a single decimal
    // after the comma.
    const struct {
        const char* typed;
        qint64 gap;
        const char* wording;
    } cases[] = {{"1150", -5000, "cash.gap.shortage"},
                 {"1200", 0, "cash.gap.none"},
                 {"1234,5", 3450, "cash.gap.surplus"}};
    // Closings made so far on the same register. It gives the expected number in the reference and
    // the expected count of print requests, and makes the number passed with the card sale differ
    // from round to round.
    int closings = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // 1000,00 opening, 300,00 in, 100,00 out: 1200,00 expected; a card sale is no cash.
        openFor(cashier, 100000);
        await(cash().registers().recordMovement(actorOf(cashier), front.uuid,
                                                MovementKind::manualIn, 30000,
                                                CashCounterpart::owner, QStringLiteral("Change")));
        await(cash().registers().recordMovement(actorOf(cashier), front.uuid,
                                                MovementKind::manualOut, 10000,
                                                CashCounterpart::expense, QStringLiteral("Bags")));
        await(cash().registers().recordTicketSale(actorOf(cashier), front.uuid, 4500,
                                                  CashPaymentMode::card, 900 + closings,
                                                  QStringLiteral("TCK/9/2026")));
        openAt(QStringLiteral("/till/close"));
        // The page's figures arrive some time after the navigation, so the page is awaited first
        // and then its own session.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pageAs<ClosePage>() && pageAs<ClosePage>()->own().has_value(); }, 5000));
        // 100000 + 30000 - 10000 = 120000; the 4500 paid by card appears in the non-cash line
        // only.
        EXPECT_EQ(pageAs<ClosePage>()->own()->theoretical, 120000);
        EXPECT_EQ(labelText(QStringLiteral("closeNonCash")),
                  Money::format(4500, false, currency()));
        // Nothing has been counted yet, so closing is not offered.
        EXPECT_FALSE(enabled(QStringLiteral("closeConfirm")));
        typeTotal(c.typed);
        // The blanks at both ends are there on purpose: the row read back at the end must hold the
        // comment without them.
        typeComment(QStringLiteral("closeComment"), QStringLiteral("  Counted twice  "));
        click(QStringLiteral("closeConfirm"));
        const auto [message, danger] = acceptConfirmation();
        // A shortage and a surplus both get the danger style and a message with the signed gap; a
        // count that matches gets the plain question.
        EXPECT_EQ(danger, c.gap != 0);
        EXPECT_EQ(message, c.gap != 0 ? translate(QStringLiteral("cash.close.confirm_gap"),
                                                  {{"gap", Money::format(c.gap, true, currency())}})
                                      : translate(QStringLiteral("cash.close.confirm_message")));

        auto* report = waitForShown<QWidget>(QStringLiteral("closingReportDialog"));
        ASSERT_TRUE(report);
        ++closings;
        // The number is padded with zeros to six digits, so the second round expects a reference
        // ending in 000002.
        const QString reference =
            QStringLiteral("CL-%1-%2").arg(front.code).arg(closings, 6, 10, QLatin1Char('0'));
        EXPECT_TRUE(report->findChild<GapBadge*>(QStringLiteral("closingGap"))
                        ->text()
                        .contains(translate(QString::fromLatin1(c.wording))));
        EXPECT_EQ(report->findChild<QLabel*>(QStringLiteral("closingGapAlert")) != nullptr,
                  c.gap != 0);
        click(QStringLiteral("closingPrint"));
        // Print requests pile up over the rounds, so the list must have grown to the number of
        // closings before its last entry is read.
        ASSERT_TRUE(QTest::qWaitFor([&] { return seams.print.asked.size() == closings; }, 5000));
        EXPECT_EQ(seams.print.asked.last(), QStringLiteral("closing_") + reference + ".pdf");
        QProcess pdftotext;
        // The argument "-" sends the extracted text to standard output. The pdftotext program must
        // be installed: if it can't be started, waitForFinished returns false and the test stops
        // here.
        pdftotext.start(QStringLiteral("pdftotext"), {seams.print.lastPdf, QStringLiteral("-")});
        ASSERT_TRUE(pdftotext.waitForFinished(20000));
        const QString printed = QString::fromUtf8(pdftotext.readAllStandardOutput());
        EXPECT_TRUE(printed.contains(reference)) << printed.toStdString();
        // The formatted amount may hold the no-break spaces U+202F and U+00A0. They become plain
        // spaces in the expected text only, so the match relies on pdftotext giving plain spaces
        // there too.
        EXPECT_TRUE(printed.contains(QString(Money::format(c.gap, true, currency()))
                                         .replace(QChar(0x202F), u' ')
                                         .replace(QChar(0x00A0), u' ')))
            << printed.toStdString();
        // Until the report is dismissed the cashier is still at the till.
        EXPECT_TRUE(services->cash.till().has_value());
        // Escape dismisses the report, and only then is the cashier signed out and sent back to
        // the till.
        QTest::keyClick(report, Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !services->cash.till(); }, 5000));
        ASSERT_TRUE(waitPath(QStringLiteral("/till")));
        EXPECT_EQ(stored().status, RegisterStatus::closed);
        const SqlRows closing = await(db().select(
            QStringLiteral("SELECT gap, comment, reference FROM cash_closings WHERE reference = ?"),
            reference));
        // Exactly one row: printing and dismissing the report must not record the closing a second
        // time.
        ASSERT_EQ(closing.size(), 1);
        EXPECT_EQ(closing.front().value("gap").toLongLong(), c.gap);
        EXPECT_EQ(closing.front().value("comment").toString(), QStringLiteral("Counted twice"));
    }
}

// 400,00 counted against 500,00 leaves a gap. The missing comment is refused after the question
// has been accepted, so the page must come back usable with the register still open.
TEST_F(TillSessionTest, AGapWithoutCommentIsRefusedAfterTheConfirmationAndKeepsTheCount) {
    openFor(cashier, 50000);
    openAt(QStringLiteral("/till/close"));
    typeTotal("400");
    click(QStringLiteral("closeConfirm"));
    acceptConfirmation();
    ASSERT_TRUE(
        commentRequiredShown(QStringLiteral("closeComment"), QStringLiteral("closeConfirm")));
    // The message can appear before the button is enabled again, so the button is awaited rather
    // than read once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return enabled(QStringLiteral("closeConfirm")); }, 5000));
    EXPECT_EQ(totalEdit()->text(), QStringLiteral("400"));
    EXPECT_EQ(stored().status, RegisterStatus::open);
    EXPECT_EQ(router->location().path(), QStringLiteral("/till/close"));

    // With the rule off the same count closes, the gap kept in the report.
    setCommentRequired(false);
    // The count is not typed again: the 400 left by the refused attempt is what closes the
    // register now.
    click(QStringLiteral("closeConfirm"));
    acceptConfirmation();
    ASSERT_TRUE(waitForShown<QWidget>(QStringLiteral("closingGapAlert")));
    click(QStringLiteral("closingOk"));
    ASSERT_TRUE(waitPath(QStringLiteral("/till")));
    EXPECT_EQ(stored().status, RegisterStatus::closed);
}

// Checks both sides of the upper limit of an amount: the largest total can be confirmed, one note
// more can't, and removing the notes makes the count valid again.
TEST_F(TillSessionTest, ACountPastWhatAnAmountHoldsNeverReachesTheConfirmation) {
    openFor(cashier, 0);
    openAt(QStringLiteral("/till/close"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageAs<ClosePage>()->own().has_value(); }, 5000));
    // Changes from typing a total to counting by denomination; the widgets have to settle before
    // the fields are used.
    click(QStringLiteral("countSwitch"));
    settleWidgets();
    DenominationCounter* counter =
        pageAs<ClosePage>()->findChild<CountInput*>(QStringLiteral("countInput"))->counter();
    ASSERT_TRUE(counter);
    QTest::keyClicks(counter->otherField(), QStringLiteral("999999999999999,99"));
    EXPECT_TRUE(enabled(QStringLiteral("closeConfirm")));  // exactly the largest amount
    // Denominations are given in hundredths, so this is the field of 2000,00. Seven digits are
    // typed and six stay, which already puts the total above the largest amount.
    QTest::keyClicks(counter->field(200000), QStringLiteral("9999999"));
    EXPECT_EQ(counter->field(200000)->text(), QStringLiteral("999999"));
    EXPECT_FALSE(enabled(QStringLiteral("closeConfirm")));
    // With the notes gone, the total is again the amount in the other field, exactly at the limit.
    counter->field(200000)->clear();
    EXPECT_TRUE(enabled(QStringLiteral("closeConfirm")));
}

// The rows share one register and must run in this order: it is open for the first two, pending
// from the third on, and nobody is signed in for the last.
TEST_F(TillSessionTest, TheSessionPagesGoBackToTheTillWithoutAnOwnOpenSession) {
    const struct {
        const char* location;
        const char* why;
    } pages[] = {{"/till/close", "another cashier"}, {"/till/transfer", "another cashier"},
                 {"/till/close", "pending"},         {"/till/transfer", "pending"},
                 {"/till/takeover", "no id"},        {"/till/takeover?id=", "no actor"}};
    openFor(cashier, 10000);
    for (const auto& p : pages) {
        SCOPED_TRACE(std::string(p.location) + " " + p.why);
        const QString why = QString::fromLatin1(p.why);
        if (why == "another cashier") services->cash.setTill(actorOf(other));
        // Only the first pending row declares the hand-over; the second finds the register no
        // longer open and uses the same one.
        if (why == "pending" && stored().status == RegisterStatus::open) declared(10000);
        if (why == "pending" || why == "no id") services->cash.setTill(actorOf(cashier));
        if (why == "no actor") services->cash.setTill(std::nullopt);
        // The added x makes the path end in "?id=x", so this row has an id and tests the missing
        // user, unlike the row without an id.
        openAt(QString::fromLatin1(p.location) +
               (why == "no actor" ? QStringLiteral("x") : QString()));
        ASSERT_TRUE(waitPath(QStringLiteral("/till")));
    }
}

// ---- hand-over ----

TEST_F(TillSessionTest, TheHandOverAsksACommentForAGapAndOffersEveryOtherActiveUser) {
    // 150,00 counted against 200,00 is a gap of 50,00. Validating the count is a step of its own
    // here: it comes before the recipients are offered, and the comment is checked at that point.
    openFor(cashier, 20000);
    openAt(QStringLiteral("/till/transfer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageAs<TransferPage>()->own().has_value(); }, 5000));
    EXPECT_EQ(labelText(QStringLiteral("transferAnomalies")),
              translate(QStringLiteral("cash.transfer.no_anomaly")));
    EXPECT_EQ(labelText(QStringLiteral("transferNow")), QStringLiteral("16/12/2026 09:30"));

    typeTotal("150");
    // A comment made of blanks counts as no comment.
    typeComment(QStringLiteral("transferComment"), QStringLiteral("   "));
    click(QStringLiteral("transferValidate"));
    ASSERT_TRUE(commentRequiredShown(QStringLiteral("transferComment"),
                                     QStringLiteral("transferValidate")));
    EXPECT_FALSE(pageAs<TransferPage>()->validated());
    // The list must not appear, so this wait is expected to run out and is kept short.
    EXPECT_FALSE(waitForShown<QWidget>(QStringLiteral("transferRecipients"), 100));

    typeComment(QStringLiteral("transferComment"), QStringLiteral("Short by 50"));
    click(QStringLiteral("transferValidate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageAs<TransferPage>()->validated(); }, 5000));
    QStringList names;
    for (const CashUser& user : pageAs<TransferPage>()->recipients()) names << user.code;
    EXPECT_EQ(names, (QStringList{admin.code, other.code}));  // by first name, never oneself
    // A validated count is not enough to declare; a recipient has to be chosen as well.
    EXPECT_FALSE(enabled(QStringLiteral("transferDeclare")));
    // Once validated, the count is locked until the edit button is used, so the amount can't
    // change under the chosen recipient.
    EXPECT_FALSE(waitForShown<QLineEdit>(QStringLiteral("countTotalEdit"))->isEnabled());
    click(QStringLiteral("recipient_") + other.code);
    EXPECT_TRUE(enabled(QStringLiteral("transferDeclare")));
    EXPECT_EQ(waitForShown<QPushButton>(QStringLiteral("transferDeclare"))->text(),
              translate(QStringLiteral("cash.transfer.to"), {{"name", "Nadia Ouali"}}));

    // Editing the count forgets the choice; validating again reads the users again.
    click(QStringLiteral("transferEdit"));
    EXPECT_FALSE(pageAs<TransferPage>()->chosen());
    // Turns both possible recipients inactive directly in the table. The cashier is the one left
    // among them and is never offered, so the next validation finds nobody.
    await(db().execute(QStringLiteral("UPDATE cash_users SET active = 0 WHERE uuid IN (?, ?)"),
                       admin.uuid, other.uuid));
    // The count and its comment are still in their fields from before, so validation passes
    // without typing them again.
    click(QStringLiteral("transferValidate"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageAs<TransferPage>()->validated(); }, 5000));
    EXPECT_TRUE(waitForShown<QLabel>(QStringLiteral("transferNoRecipient")));
    EXPECT_FALSE(enabled(QStringLiteral("transferDeclare")));
}

// Runs the same hand-over twice, with a typed total and with a count by denomination; both must
// declare 20000.
TEST_F(TillSessionTest, ADeclaredHandOverFreezesTheSessionAndSignsTheSenderOut) {
    const struct { bool byNotes; } cases[] = {{false}, {true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.byNotes);
        openFor(cashier, 20000);
        openAt(QStringLiteral("/till/transfer"));
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return pageAs<TransferPage>()->own().has_value(); }, 5000));
        if (c.byNotes) {
            click(QStringLiteral("countSwitch"));
            settleWidgets();
            DenominationCounter* counter =
                pageAs<TransferPage>()->findChild<CountInput*>()->counter();
            // Two notes of 10000 hundredths make 20000, the same amount as the typed 200.
            QTest::keyClicks(counter->field(10000), QStringLiteral("2"));
        } else {
            typeTotal("200");
        }
        click(QStringLiteral("transferValidate"));
        click(QStringLiteral("recipient_") + other.code);
        click(QStringLiteral("transferDeclare"));
        const auto [message, danger] = acceptConfirmation();
        EXPECT_EQ(message, translate(QStringLiteral("cash.transfer.confirm_message"),
                                     {{"amount", Money::format(20000, false, currency())},
                                      {"name", "Nadia Ouali"}}));
        ASSERT_TRUE(waitPath(QStringLiteral("/till")));
        EXPECT_EQ(snack(),
                  translate(QStringLiteral("cash.transfer.declared"), {{"name", "Nadia Ouali"}}));
        // Declaring signs the sender out, although the register still waits for its recipient.
        EXPECT_FALSE(services->cash.till());
        EXPECT_EQ(stored().status, RegisterStatus::transferPending);
        const std::optional<CashTransfer> transfer =
            await(cash().registers().openTransfer(front.uuid));
        ASSERT_TRUE(transfer);
        EXPECT_EQ(transfer->declaredAmount, 20000);
        const SqlRows count = await(
            db().select(QStringLiteral("SELECT breakdown FROM cash_counts WHERE transfer_id = ?"),
                        transfer->uuid));
        ASSERT_EQ(count.size(), 1);
        // A typed total stores no breakdown, while a count by denomination does.
        EXPECT_EQ(count.front().value("breakdown").isNull(), !c.byNotes);
        services->cash.setTill(actorOf(cashier));
        // The next case starts from an open register of the cashier again.
        await(cash().registers().cancelTransfer(actorOf(cashier), transfer->uuid, {}));
        // The cancelled hand-over gives the session back, so it can be closed. Nothing moved since
        // the opening, so 20000 is also the expected amount and there is no gap to comment on; the
        // next round can then open the register again.
        await(cash().registers().closeSession(actorOf(cashier), front.uuid, 20000, {}));
    }
}

// Calls the text function directly, with no page open. Zero is no anomaly, a negative amount is
// one, and several are joined by a middle dot with the corrections first.
TEST_F(TillSessionTest, TheHandOverNamesTheSessionsAnomalies) {
    SessionTotals totals;
    EXPECT_EQ(TransferPage::anomaliesText(totals, 0),
              translate(QStringLiteral("cash.transfer.no_anomaly")));
    totals.reversedCount = 2;
    EXPECT_EQ(TransferPage::anomaliesText(totals, -100),
              translate(QStringLiteral("cash.transfer.anomaly_corrections"), {{"count", "2"}}) +
                  QStringLiteral(" \u00b7 ") +
                  translate(QStringLiteral("cash.transfer.anomaly_negative")));
}

// ---- take-over ----

TEST_F(TillSessionTest, TheRecipientReviewsCountsAndConfirmsWithThePin) {
    // The amount is declared 10,00 below the expected 200,00, with the comment that such a gap
    // needs.
    openFor(cashier, 20000);
    const CashTransfer transfer = declared(19000, QStringLiteral("Missing a coin"));
    openTakeover(transfer);
    EXPECT_EQ(labelText(QStringLiteral("takeoverFrom")), QStringLiteral("Karim Saidi"));
    EXPECT_EQ(labelText(QStringLiteral("takeoverComments")), QStringLiteral("Missing a coin"));
    // Opening the page is enough to move the register to awaiting confirmation and the hand-over
    // to in review; nothing has been confirmed yet.
    EXPECT_EQ(stored().status, RegisterStatus::awaitingConfirmation);
    EXPECT_EQ(await(cash().registers().openTransfer(front.uuid))->status, TransferStatus::inReview);

    // Another amount than declared needs a comment before the PIN is asked.
    typeTotal("180");
    click(QStringLiteral("takeoverConfirm"));
    ASSERT_TRUE(
        commentRequiredShown(QStringLiteral("takeoverComment"), QStringLiteral("takeoverConfirm")));
    // The count is checked before the PIN, so the pad must stay away; this wait is expected to run
    // out.
    EXPECT_FALSE(waitForShown<PinPad>(QStringLiteral("pinPad"), 200));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pageAs<TakeoverPage>()->busy(); }, 5000));

    // 190 matches the declared amount, so no comment is asked, even though it is still 10,00 below
    // what the session expected.
    typeTotal("190");
    click(QStringLiteral("takeoverConfirm"));
    PinPad* pinPad = waitForShown<PinPad>(QStringLiteral("pinPad"));
    ASSERT_TRUE(pinPad);
    // The page can't be left while the PIN is being asked.
    EXPECT_FALSE(pageAs<TakeoverPage>()->backButton()->isEnabled());
    // The sender's PIN is wrong for the recipient. It uses up one of the recipient's tries, which
    // the store must show as well.
    EXPECT_EQ(pad(pinPad, kTillCashierPin), cashText("wrong_pin", {{"left", "4"}}));
    EXPECT_EQ(await(cash().store().user(other.uuid)).failedAttempts, 1);
    // The right PIN leads away from the page and gives no error text, so it is typed without
    // pad(), which waits for one.
    typeTillPin(pinPad, kTillOtherPin);
    ASSERT_TRUE(waitPath(QStringLiteral("/till")));
    const CashRegister now = stored();
    EXPECT_EQ(now.status, RegisterStatus::open);
    // The take-over starts a new session for the recipient, and it opens with the 19000 counted,
    // not with the 20000 of the sender's opening.
    const CashSession opened = await(cash().store().session(*now.currentSessionId));
    EXPECT_EQ(opened.cashierId, other.uuid);
    EXPECT_EQ(opened.openingAmount, 19000);
    EXPECT_EQ(snack(),
              translate(QStringLiteral("cash.takeover.done"), {{"ref", opened.reference}}));
    ASSERT_TRUE(services->cash.till());
    EXPECT_EQ(services->cash.till()->userId(), other.uuid);
}

TEST_F(TillSessionTest, WrongPinsAtTheConfirmationLockTheRecipientOut) {
    openFor(cashier, 20000);
    openTakeover(declared(20000));
    typeTotal("200");
    click(QStringLiteral("takeoverConfirm"));
    PinPad* pinPad = waitForShown<PinPad>(QStringLiteral("pinPad"));
    ASSERT_TRUE(pinPad);
    // The first four wrong tries count down from 4 to 1 left; the fifth locks for five minutes.
    for (int left = 4; left >= 1; --left)
        EXPECT_EQ(pad(pinPad, "0000"), cashText("wrong_pin", {{"left", QString::number(left)}}));
    EXPECT_EQ(pad(pinPad, "0000"), cashText("pin_locked", {{"minutes", "5"}}));
    // Locked, even the right PIN is refused, and nothing was taken over.
    const QString locked =
        cashText("pin_locked", {{"minutes", QStringLiteral("\u0001")}}).section(QChar(1), 0, 0);
    // The expected prefix is the lock message cut just before its minutes, by translating it with
    // a control character in their place. The check thus holds whatever time is left, and also
    // when pad() waits out its limit because the message did not change.
    EXPECT_TRUE(pad(pinPad, kTillOtherPin).startsWith(locked));
    click(QStringLiteral("pinDialogCancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pageAs<TakeoverPage>()->busy(); }, 5000));
    // Cancelling the PIN goes back to the page with the count still typed, and the register goes
    // on waiting for its confirmation.
    EXPECT_EQ(totalEdit()->text(), QStringLiteral("200"));
    EXPECT_EQ(stored().status, RegisterStatus::awaitingConfirmation);
}

// The declared amount matched the session when it was given, but a later inflow raises the
// expected amount from 20000 to 20500. Confirming then flags the register instead of opening a
// session.
TEST_F(TillSessionTest, ABalanceChangedSinceTheDeclarationLeavesTheAnomalyInTheFile) {
    const CashSession session = openFor(cashier, 20000);
    const CashTransfer transfer = declared(20000);
    // A movement of the frozen session arrives (from another device's past, say).
    CashMovementsCompanion late = CashMovementsCompanion::insert(
        QStringLiteral("M-") + front.code + QStringLiteral("-000099"), front.uuid, session.uuid,
        cashier.uuid, MovementKind::manualIn, MovementDirection::inflow, 500, CashPaymentMode::cash,
        MovementStatus::valid, seams.clock.now());
    late.uuid = newCashUuid();
    // Inserted straight into the table, without the register service, because the session is
    // already handed over at this point.
    await(db().insertInto(db().cashMovements(), late));

    openTakeover(transfer);
    typeTotal("200");
    click(QStringLiteral("takeoverConfirm"));
    PinPad* pinPad = waitForShown<PinPad>(QStringLiteral("pinPad"));
    ASSERT_TRUE(pinPad);
    // The PIN is right; the refusal comes from the changed balance.
    EXPECT_EQ(pad(pinPad, kTillOtherPin), cashText("register_anomaly"));
    // The refusal came after the anomaly was committed: it is in the file, nothing else is.
    const CashRegister flagged = stored();
    EXPECT_EQ(flagged.status, RegisterStatus::anomaly);
    EXPECT_EQ(flagged.anomalyReason, QStringLiteral("theoretical_changed_after_declaration"));
    EXPECT_EQ(rows(QStringLiteral("SELECT 1 FROM cash_sessions WHERE cashier_id = ?"), other.uuid),
              0);
    // The hand-over is neither accepted nor refused by the anomaly; it stays in review until the
    // recipient leaves the page.
    EXPECT_EQ(await(cash().store().transfer(transfer.uuid)).status, TransferStatus::inReview);

    click(QStringLiteral("pinDialogCancel"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pageAs<TakeoverPage>()->busy(); }, 5000));
    click(QStringLiteral("takeoverPageBack"));
    ASSERT_TRUE(waitPath(QStringLiteral("/till")));
    // The path changes before the till page has read the register, so its state is awaited
    // separately.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            auto* till = pageAs<TillPage>();
            return till && till->stateName() == QStringLiteral("anomaly");
        },
        5000));
    EXPECT_FALSE(services->cash.till());
    // Going back returns the hand-over to pending and signs the recipient out, while the register
    // keeps its anomaly.
    EXPECT_EQ(await(cash().store().transfer(transfer.uuid)).status, TransferStatus::pending);
}

TEST_F(TillSessionTest, RefusingNeedsAReasonAndGivesTheRegisterBack) {
    const CashSession session = openFor(cashier, 20000);
    const CashTransfer transfer = declared(20000);
    openTakeover(transfer);
    click(QStringLiteral("takeoverRefuse"));
    auto* field = waitForShown<QPlainTextEdit>(QStringLiteral("cashAskTextField"));
    ASSERT_TRUE(field);
    // Blanks are no reason: the dialog stays open with its error, and the same field is used for
    // the second try.
    field->setPlainText(QStringLiteral("  "));
    click(QStringLiteral("cashAskTextOk"));
    EXPECT_EQ(labelText(QStringLiteral("cashAskTextError")), cashText("reason_required"));
    field->setPlainText(QStringLiteral(" Drawer not counted with me "));
    click(QStringLiteral("cashAskTextOk"));
    ASSERT_TRUE(waitPath(QStringLiteral("/till")));
    // Refusing signs the recipient out; the register goes back to the sender's session, which the
    // id checked below shows to be the same one.
    EXPECT_FALSE(services->cash.till());
    const CashTransfer refused = await(cash().store().transfer(transfer.uuid));
    EXPECT_EQ(refused.status, TransferStatus::refused);
    // The reason is stored without the blanks typed around it.
    EXPECT_EQ(refused.decisionReason, QStringLiteral("Drawer not counted with me"));
    EXPECT_EQ(stored().status, RegisterStatus::open);
    EXPECT_EQ(stored().currentSessionId, session.uuid);
}

// Leaving the page undoes the review: the hand-over is pending again, as it was before the
// recipient opened it, and can be taken up later.
TEST_F(TillSessionTest, SteppingBackPutsTheHandOverBackAndAStrangerIsTurnedAway) {
    openFor(cashier, 20000);
    const CashTransfer transfer = declared(20000);
    openTakeover(transfer);
    click(QStringLiteral("takeoverPageBack"));
    ASSERT_TRUE(waitPath(QStringLiteral("/till")));
    EXPECT_FALSE(services->cash.till());
    EXPECT_EQ(await(cash().store().transfer(transfer.uuid)).status, TransferStatus::pending);
    EXPECT_EQ(stored().status, RegisterStatus::transferPending);

    // Somebody who is not the recipient: the refusal shown, the till again, the trace kept.
    services->cash.setTill(actorOf(admin));
    openAt(QStringLiteral("/till/takeover?id=") + transfer.uuid);
    ASSERT_TRUE(waitPath(QStringLiteral("/till")));
    EXPECT_EQ(snack(), cashText("not_recipient"));
    // A user who is not the recipient stays signed in at the till, unlike a recipient who steps
    // back.
    EXPECT_EQ(services->cash.till()->userId(), admin.uuid);
    EXPECT_EQ(rows(QStringLiteral("SELECT 1 FROM cash_audit_logs WHERE audit_action = ?"),
                   QStringLiteral("takeover_wrong_user")),
              1);
}

// ---- texts ----

TEST_F(TillSessionTest, TheSessionPagesSpeakTheLanguageShownAndKeepWhatWasTyped) {
    openFor(cashier, 20000);
    openAt(QStringLiteral("/till/close"));
    typeTotal("150");
    typeComment(QStringLiteral("closeComment"), QStringLiteral("Short"));
    // The language changes while the page is open and filled in, so its texts must be replaced in
    // place without rebuilding the fields empty.
    switchLanguage(QStringLiteral("ar"));
    settleWidgets();
    QStringList faults = rawKeys(window);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(totalEdit()->text(), QStringLiteral("150"));
    EXPECT_EQ(waitForShown<QPlainTextEdit>(QStringLiteral("closeComment"))->toPlainText(),
              QStringLiteral("Short"));
    // The count is still known to the page and not merely visible in its field, so closing is
    // still offered.
    EXPECT_TRUE(enabled(QStringLiteral("closeConfirm")));
    openAt(QStringLiteral("/till/transfer"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return pageAs<TransferPage>()->own().has_value(); }, 5000));
    faults = rawKeys(window);
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    // Puts French back, so that what runs next does not start in Arabic.
    switchLanguage(QStringLiteral("fr"));
}

}  // namespace

// ---- phone width ----

namespace {

// What of `top` a user cannot reach at its width: a control past the edge of the window (or of
// the scroll area it lies in, sideways), or a sideways scroll bar.
QStringList pastTheEdge(QWidget* top) {
    QStringList faults;
    for (QScrollArea* scroll : top->findChildren<QScrollArea*>())
        if (scroll->isVisible() && scroll->horizontalScrollBar()->maximum() > 0)
            faults << QStringLiteral("sideways scroll in ") + scroll->objectName();
    // Only widgets that are read or used are measured; plain containers are passed over, as are
    // hidden widgets and those without a size.
    for (QWidget* w : top->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                             qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QLabel*>(w) ||
                             qobject_cast<ElidedLabel*>(w);
        if (!control || !w->isVisible() || w->size().isEmpty()) continue;
        const QRect at(w->mapTo(top, QPoint(0, 0)), w->size());
        // The bound is the whole window unless a scroll area is found among the parents. The
        // search stops at the nearest one, whose viewport is what limits the widget sideways.
        QRect bound = top->rect();
        bool scrolled = false;
        for (QWidget* up = w->parentWidget(); up && up != top; up = up->parentWidget())
            if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
                bound =
                    QRect(scroll->viewport()->mapTo(top, QPoint(0, 0)), scroll->viewport()->size());
                scrolled = true;
                break;
            }
        // QRect::right() is left + width - 1, so in a window 400 wide the bound ends at 399 and a
        // control that fills the full width still passes.
        const bool across = at.left() >= bound.left() && at.right() <= bound.right();
        // Inside a scroll area the vertical position is ignored, since the user can scroll down to
        // the control.
        const bool down = scrolled || (at.top() >= bound.top() && at.bottom() <= bound.bottom());
        // Names the widget with its place and size: a button at x 380 and 60 wide ends at 439,
        // past 399, and would be listed as "at 380," with "60x" and its height.
        if (!across || !down)
            faults << QStringLiteral("%1 %2 at %3,%4 %5x%6")
                          .arg(QLatin1String(w->metaObject()->className()), w->objectName())
                          .arg(at.x())
                          .arg(at.y())
                          .arg(at.width())
                          .arg(at.height());
    }
    return faults;
}

}  // namespace

// Walks one register through closed, opening, sale and closing, once in French and once in Arabic,
// which is laid out from right to left. The first round must end with the register closed, because
// the second starts by opening it.
TEST_F(TillSessionTest, AtPhoneWidthEveryStateOfTheTillFitsTheWindowInEitherDirection) {
    // The text grows on a phone as it does under the main window.
    AppFonts::setWindowWidth(400);
    // Lets the layout settle, then checks the width and the reach of the controls. The width check
    // matters by itself: a window whose contents need more than 400 pixels does not shrink to 400,
    // and its controls would then all lie within its own, wider edge.
    const auto fits = [&](QWidget* top, const char* state) {
        SCOPED_TRACE(state);
        settleWidgets();
        // The window keeps its width; a dialog opened over it is no wider.
        if (top == window)
            EXPECT_EQ(top->width(), 400);
        else
            EXPECT_LE(top->width(), 400);
        const QStringList faults = pastTheEdge(top);
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    };
    for (const char* language : {"fr", "ar"}) {
        SCOPED_TRACE(language);
        switchLanguage(QString::fromLatin1(language));
        // With nobody signed in, the till starts from its closed state in both rounds.
        services->cash.setTill(std::nullopt);
        openAt(QStringLiteral("/till"), 400);
        window->resize(400, 800);
        ASSERT_TRUE(waitForShown<QPushButton>(QStringLiteral("tillOpen")));
        fits(window, "closed");

        // The opening: who opens, the PIN, the float.
        click(QStringLiteral("tillOpen"));
        auto* profile = waitForShown<QPushButton>(QStringLiteral("profile_") + cashier.code);
        ASSERT_TRUE(profile);
        QTest::mouseClick(profile, Qt::LeftButton);
        PinPad* pad = waitForShown<PinPad>(QStringLiteral("pinPad"));
        ASSERT_TRUE(pad);
        typeTillPin(pad, kTillCashierPin);
        auto* confirm = waitForShown<QPushButton>(QStringLiteral("openingConfirm"));
        ASSERT_TRUE(confirm);
        // The opening has a window of its own, so it is sized and measured there; its height is
        // capped at 800, like the main window's.
        QWidget* opening = confirm->window();
        opening->resize(400, std::min(opening->height(), 800));
        fits(opening, "opening");
        typeTotal("500");
        click(QStringLiteral("openingConfirm"));

        // The sale view is created once the opening has been saved, so its presence shows that the
        // register is open.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return window->findChild<PosView*>() != nullptr; }, 5000));
        fits(window, "sale");
        // Narrowed from a window of two columns, it comes back to the phone's width.
        window->resize(900, 800);
        settleWidgets();
        window->resize(400, 800);
        fits(window, "sale, narrowed");

        openAt(QStringLiteral("/till/close"));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] { return pageAs<ClosePage>() && pageAs<ClosePage>()->own().has_value(); }, 5000));
        ASSERT_TRUE(waitForShown<QPushButton>(QStringLiteral("closeConfirm")));
        fits(window, "closing");
        // The same 500 as the opening amount, with no sale between, so there is no gap and no
        // comment is needed to close.
        typeTotal("500");
        click(QStringLiteral("closeConfirm"));
        auto* ok = waitForShown<QPushButton>(QStringLiteral("cashConfirmOk"));
        ASSERT_TRUE(ok);
        fits(ok->window(), "closing confirmation");
        QTest::mouseClick(ok, Qt::LeftButton);
        auto* report = waitForShown<QWidget>(QStringLiteral("closingReportDialog"));
        ASSERT_TRUE(report);
        // The report is narrowed to phone width by hand before it is measured, as the opening was.
        report->resize(400, std::min(report->height(), 800));
        fits(report, "closing report");
        QTest::keyClick(report, Qt::Key_Escape);
        ASSERT_TRUE(waitPath(QStringLiteral("/till")));
        // The stored status is awaited as well as the path, because the next round needs a closed
        // register.
        ASSERT_TRUE(
            QTest::qWaitFor([&] { return stored().status == RegisterStatus::closed; }, 5000));
    }
    switchLanguage(QStringLiteral("fr"));
    // The width is set through a static function and outlives this test's window, so a desktop
    // width is put back for what runs next.
    AppFonts::setWindowWidth(1280);
}
