/*
 * Tests the status chip, the date text and the two dialogs of the accountant components, one
 * asking for a note and one showing a document. The chip and date tests call and compare directly.
 * The dialog tests start a coroutine without awaiting it, find the open dialog by its object name,
 * drive it with simulated keys and clicks, and only then await the task. Awaited while its dialog
 * is still open, such a task would have nothing to finish it.
 */
#include "core/components/accountant/accountant_components.h"
#include "core/components/dialogs/app_dialog.h"
#include "core/errors/app_exception.h"
#include "tests/core/components/component_support.h"
#include "tests/support/async.h"
#include "tests/support/test_images.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>

using namespace kordavel;
using kordavel::test::ComponentTest;

namespace {

using AccountantTest = ComponentTest;

TEST_F(AccountantTest, StatusChipsTakeTheTextOfTheirKindAndTheColourOfTheStatus) {
    struct Case {
        const char* status;
        // Picks the table of words: "verified" reads "Verified" when true, but comes back as the
        // raw status when false.
        bool identity;
        const char* text;
        QColor (*colour)();
    };
    const Case cases[] = {
        {"none", true, "Not sent", AppColors::textSecondary},
        {"submitted", true, "To check", AppColors::warning},
        {"verified", true, "Verified", AppColors::success},
        {"rejected", true, "Rejected", AppColors::danger},
        {"pending", false, "Pending", AppColors::warning},
        {"awaiting_owner", false, "To accept", AppColors::warning},
        {"approved", false, "Approved", AppColors::success},
        {"declined", false, "Declined", AppColors::danger},
        {"cancelled", false, "Cancelled", AppColors::textSecondary},
        {"revoked", false, "Ended", AppColors::danger},
        // The colour goes by the status alone; one outside the table is grey and shows as sent.
        {"verified", false, "verified", AppColors::success},
        {"archived", false, "archived", AppColors::textSecondary},
    };
    // The expected words are English, while the note and picture tests read French ones, so the
    // language is set before any chip is built.
    test::switchLanguage(QStringLiteral("en"));
    for (const Case& c : cases) {
        LinkStatusChip chip(QString::fromLatin1(c.status), c.identity);
        EXPECT_EQ(chip.text(), QString::fromLatin1(c.text)) << c.status;
        EXPECT_EQ(chip.textColour(), c.colour()) << c.status;
        EXPECT_EQ(chip.fillColour(), AppColors::withOpacity(c.colour(), 0.12)) << c.status;
    }
}

TEST_F(AccountantTest, DatesShowInTheLocaleWithA24HourClockAndNothingAsADash) {
    EXPECT_EQ(formatDateTime(std::nullopt), QStringLiteral("—"));
    // A present but invalid date counts as no date, like an empty optional.
    EXPECT_EQ(formatDateTime(QDateTime()), QStringLiteral("—"));
    const QDateTime at(QDate(2025, 3, 7), QTime(18, 5), Qt::LocalTime);
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
    EXPECT_EQ(formatDateTime(at), QStringLiteral("7 mars 2025 18:05"));
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    // Even en_US, whose own short time would be 6:05 PM, gives 18:05: the locale shapes the date
    // part only.
    EXPECT_EQ(formatDateTime(at), QStringLiteral("Mar 7, 2025 18:05"));
    // The default locale belongs to the whole process, so French is put back for the tests that
    // follow.
    QLocale::setDefault(QLocale(QStringLiteral("fr_FR")));
}

TEST_F(AccountantTest, TheNoteDialogGivesTheTrimmedNoteOrNothing) {
    QWidget page;
    page.show();
    struct Case {
        const char* typed;
        bool confirm;
        std::optional<QString> note;
    };
    // Blank text confirmed gives a present, empty note, while Escape gives no value even with text
    // typed; a caller can tell "go on without a note" from "do not go on".
    const Case cases[] = {{"   ", true, QString()},
                          {"  fin de mission  ", true, QStringLiteral("fin de mission")},
                          {"a revoir", false, std::nullopt}};
    for (const Case& c : cases) {
        // The call already opens the dialog and runs on to its first wait; the task is kept so
        // that its answer can be read after the keys.
        QCoro::Task<std::optional<QString>> asked =
            askNote(&page, trText(QStringLiteral("common.ok")),
                    plainText(QStringLiteral("Mettre fin au lien avec le cabinet ?")),
                    plainText(QStringLiteral("Mettre fin")));
        auto* dialog = openDialog<AppDialog>(QStringLiteral("note_dialog"));
        ASSERT_NE(dialog, nullptr);
        auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("note_field"));
        // Qt gives keyboard focus only to a widget of the active window, so the focus check must
        // wait for this.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog));
        EXPECT_TRUE(field->hasFocus());
        EXPECT_EQ(field->placeholderText(), QStringLiteral("Note (facultative)"));
        EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Mettre fin"));
        QTest::keyClicks(field, QString::fromUtf8(c.typed));
        if (c.confirm)
            QTest::keyClick(field, Qt::Key_Return);
        else
            QTest::keyClick(field, Qt::Key_Escape);
        EXPECT_EQ(test::await(std::move(asked)), c.note) << c.typed;
    }
    // Shift+Enter starts a second line; the confirm button gives both lines.
    QCoro::Task<std::optional<QString>> asked =
        askNote(&page, plainText(QStringLiteral("Annuler la demande")),
                plainText(QStringLiteral("?")), plainText(QStringLiteral("Annuler la demande")));
    auto* dialog = openDialog<AppDialog>(QStringLiteral("note_dialog"));
    auto* field = dialog->findChild<QPlainTextEdit*>(QStringLiteral("note_field"));
    QTest::keyClicks(field, QStringLiteral("un"));
    QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(field, QStringLiteral("deux"));
    EXPECT_EQ(test::tabOrder(dialog), QStringList({"note_field", "note_cancel", "note_confirm"}));
    EXPECT_TRUE(test::unnamedControls(dialog).isEmpty())
        << test::unnamedControls(dialog).join(", ").toStdString();
    QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("note_confirm")),
                      Qt::LeftButton);
    EXPECT_EQ(test::await(std::move(asked)), QStringLiteral("un\ndeux"));
}

TEST_F(AccountantTest, APdfGoesToThePrintDialogAndAPictureToTheViewer) {
    QWidget page;
    page.resize(1000, 700);
    page.show();
    QList<QString> printed;
    PdfPrinter printer = [&](QByteArray bytes, QString name) -> QCoro::Task<void> {
        printed << name + QStringLiteral(":") + QString::number(bytes.size());
        co_return;
    };
    auto loads = [](QByteArray bytes) {
        // The loader copies the bytes, because the parameter of the outer lambda is gone by the
        // time it runs.
        return [bytes]() -> QCoro::Task<QByteArray> { co_return bytes; };
    };
    test::await(showKycDocument(
        &page,
        KycDocument({.id = 1, .kind = "rc", .fileName = "registre.pdf", .mime = "application/pdf"}),
        loads(QByteArray("%PDF-1.7 ...")), printer));
    // The 12 is the length of "%PDF-1.7 ...": eight characters, a space and three dots.
    EXPECT_EQ(printed, QStringList({"registre.pdf:12"}));
    EXPECT_EQ(openDialog(QStringLiteral("kyc_dialog")), nullptr);

    // The viewer stays open until it is closed, so this task is awaited only after the click on
    // its close button.
    QCoro::Task<void> shown = showKycDocument(
        &page, KycDocument({.id = 2, .kind = "nif", .fileName = "nif.png", .mime = "image/png"}),
        loads(test::imageBytes(60, 40)), printer);
    auto* dialog = openDialog<AppDialog>(QStringLiteral("kyc_dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<ElidedLabel*>(QStringLiteral("kyc_file_name"))->text(), "nif.png");
    EXPECT_NE(dialog->findChild<QWidget*>(QStringLiteral("kyc_image")), nullptr);
    QTest::mouseClick(dialog->findChild<QToolButton*>(QStringLiteral("kyc_close")), Qt::LeftButton);
    test::await(std::move(shown));

    // A picture that cannot be read shows an error in the viewer.
    shown = showKycDocument(
        &page, KycDocument({.id = 3, .kind = "nif", .fileName = "scan.jpg", .mime = "image/jpeg"}),
        loads(QByteArray("\xFF\xD8 broken", 9)), printer);
    dialog = openDialog<AppDialog>(QStringLiteral("kyc_dialog"));
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->findChild<ElidedLabel*>(QStringLiteral("kyc_unreadable"))->text(),
              QStringLiteral("Cette image n'a pas pu être lue."));
    // Escape closes the viewer as the close button does, which lets the task finish.
    QTest::keyClick(dialog, Qt::Key_Escape);
    test::await(std::move(shown));

    // The loader's failure reaches the caller before anything shows.
    EXPECT_THROW(test::await(showKycDocument(
                     &page, KycDocument({.id = 4, .fileName = "x.png"}),
                     []() -> QCoro::Task<QByteArray> {
                         // The co_return after the throw is never reached, but it makes the lambda
                         // a coroutine, so the exception is carried by the task and comes out at
                         // the await.
                         throw AppException(QStringLiteral("Failed to load document: 404"));
                         co_return QByteArray();
                     },
                     printer)),
                 AppException);
    EXPECT_EQ(openDialog(QStringLiteral("kyc_dialog")), nullptr);
}

}  // namespace
