#include "core/components/seams/dialog_result.h"
#include "core/components/seams/screen_seams.h"
#include "core/errors/app_exception.h"
#include "core/helpers/fonts/bundled_fonts.h"
#include "core/services/localization/localization.h"
#include "tests/support/async.h"
#include "tests/support/seam_doubles.h"
#include "tests/support/temp_app_support.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCalendarWidget>
#include <QDialog>
#include <QFile>
#include <QFontDatabase>
#include <QPainter>
#include <QPushButton>
#include <QRawFont>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <optional>

using namespace kordavel;

namespace {

QDialog* openDialog(const char* name) {
    QDialog* found = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QLatin1String(name) && w->isVisible())
                    found = qobject_cast<QDialog*>(w);
            return found != nullptr;
        },
        2000);
    return found;
}

}  // namespace

TEST(SafeUrl, OnlyHttpsAndPhoneAndMailAddressesBuiltAgain) {
    struct Case {
        const char* text;
        const char* https;  // the address built; nullptr: refused
    };
    const Case web[] = {
        {"https://velkar.dz/track/DL123", "https://velkar.dz/track/DL123"},
        {"  https://example.com/a b ", nullptr},  // a blank inside is no address in strict form
        {"http://example.com", nullptr},
        {"file:///etc/passwd", nullptr},
        {"javascript:alert(1)", nullptr},
        {"https://", nullptr},
        {"HTTPS://EXAMPLE.COM/x", "https://example.com/x"},
        {"tel:+213555", nullptr},
        {"https://user:secret@velkar.dz/", nullptr},
    };
    for (const Case& c : web) {
        const auto url = SafeUrl::https(QString::fromUtf8(c.text));
        if (!c.https) {
            EXPECT_FALSE(url) << c.text;
            continue;
        }
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->url().toString(), QString::fromLatin1(c.https)) << c.text;
    }
    const auto phone = SafeUrl::phone("+213 (0)555-12.34 56");
    ASSERT_TRUE(phone);
    EXPECT_EQ(phone->url().toString(), "tel:+2130555123456");
    for (const char* bad : {"12", "0555?body=x", "+213 555 abc", "", "++213555"})
        EXPECT_FALSE(SafeUrl::phone(bad)) << bad;
    const auto mail = SafeUrl::mail(" contact@kordavel.dz ");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->url().toString(), "mailto:contact@kordavel.dz");
    for (const char* bad :
         {"a@b", "a@@b.dz", "a@b.dz?cc=x@y.dz", "a b@c.dz", "a@b.dz\nBcc: x", "mailto:a@b.dz"})
        EXPECT_FALSE(SafeUrl::mail(bad)) << bad;

    // A link as text goes through the rule of its kind.
    const Case links[] = {
        {"https://velkar.dz/track/DL123", "https://velkar.dz/track/DL123"},
        {"tel:+213-555-12-34", "tel:+2135551234"},
        {"mailto:contact@kordavel.dz", "mailto:contact@kordavel.dz"},
        {"tel:0550;ext=1", nullptr},
        {"tel:0555?body=x", nullptr},
        {"mailto:a@b.dz?bcc=all@b.dz", nullptr},
        {"mailto:a@b.dz,c@d.dz", nullptr},
        {"http://velkar.dz", nullptr},
        {"sms:0555123456", nullptr},
        {"not a link", nullptr},
    };
    for (const Case& c : links) {
        const auto url = SafeUrl::parse(QString::fromUtf8(c.text));
        if (!c.https) {
            EXPECT_FALSE(url) << c.text;
            continue;
        }
        ASSERT_TRUE(url) << c.text;
        EXPECT_EQ(url->url().toString(), QString::fromLatin1(c.https)) << c.text;
    }
}

TEST(SeamDoubles, ScreensTakeEverySeamByReference) {
    test::TestSeams doubles;
    ScreenSeams seams = doubles.seams();
    EXPECT_TRUE(seams.urls.open(*SafeUrl::https("https://kordavel.dz")));
    EXPECT_EQ(doubles.urls.opened, QList<QUrl>({QUrl("https://kordavel.dz")}));
    seams.clipboard.setText("INV/3/2025");
    EXPECT_EQ(doubles.clipboard.value, "INV/3/2025");
    doubles.files.answers = {QStringLiteral("/tmp/x.csv")};
    EXPECT_EQ(test::await(seams.files.saveFile(nullptr, "Export", "journal.csv", "CSV (*.csv)")),
              std::optional<QString>("/tmp/x.csv"));
    EXPECT_EQ(test::await(seams.files.openFile(nullptr, "Import", "")), std::nullopt);
    EXPECT_EQ(doubles.files.suggested, QStringList({"journal.csv"}));
    EXPECT_TRUE(
        test::await(seams.print.print(nullptr, "facture_INV-3-2025.pdf", [](QPrinter& printer) {
            QPainter painter(&printer);
            painter.drawText(20, 20, "Facture");
        })));
    EXPECT_TRUE(QFile::exists(doubles.print.lastPdf)) << doubles.print.lastPdf.toStdString();
}

TEST(QtImagePicker, ReadsTheChosenFilesBytesAndFailsOnAFileItCannotRead) {
    QTemporaryDir folder;
    const QString path = folder.filePath("logo.png");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not decoded here");
    file.close();
    test::ScriptedFileDialogs files;
    files.answers = {path, folder.filePath("gone.png"), std::nullopt};
    QtImagePicker picker(files);
    EXPECT_EQ(test::await(picker.pickImage(nullptr, "Logo")),
              (PickedImage{path, QByteArray("not decoded here")}));
    EXPECT_EQ(files.titles.first(), "Logo");
    try {
        test::await(picker.pickImage(nullptr, "Logo"));
        FAIL() << "a missing file was read";
    } catch (const AppException& error) {
        EXPECT_TRUE(error.message().startsWith("Failed to read image: ")) << error.what();
    }
    EXPECT_EQ(test::await(picker.pickImage(nullptr, "Logo")), std::nullopt);
}

TEST(QtDatePicker, EnterConfirmsTheChosenDayAndEscapeCancels) {
    test::TempAppSupport support;
    Localization::instance().setLanguage("fr");
    QtDatePicker qtPicker;
    DatePicker& picker = qtPicker;
    std::optional<QDate> chosen;
    bool ended = false;
    startDetached(
        [&]() -> QCoro::Task<void> {
            chosen = co_await picker.pickDate(nullptr, "Date", QDate(2025, 3, 10));
            ended = true;
        },
        "date");
    QDialog* dialog = openDialog("date_picker");
    ASSERT_NE(dialog, nullptr);
    auto* ok = dialog->findChild<QPushButton*>("date_picker_ok");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(dialog->findChild<QPushButton*>("date_picker_cancel")->text(), "Annuler");
    auto* day = dialog->findChild<QCalendarWidget*>("date_picker_day");
    ASSERT_NE(day, nullptr);
    // The arrow keys move the day in the calendar's grid.
    auto* grid = day->findChild<QAbstractItemView*>();
    ASSERT_NE(grid, nullptr);
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_Right);
    QTest::keyClick(dialog, Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 2000));
    EXPECT_EQ(chosen, QDate(2025, 3, 11));

    ended = false;
    std::optional<DateRange> range;
    startDetached(
        [&]() -> QCoro::Task<void> {
            range = co_await picker.pickDateRange(nullptr, "Période",
                                                  {QDate(2025, 1, 1), QDate(2025, 1, 31)});
            ended = true;
        },
        "range");
    dialog = openDialog("date_picker");
    ASSERT_NE(dialog, nullptr);
    auto* end = dialog->findChild<QCalendarWidget*>("date_picker_end");
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->minimumDate(), QDate(2025, 1, 1));
    QTest::keyClick(dialog, Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ended; }, 2000));
    EXPECT_EQ(range, std::nullopt);
}

TEST(DialogResult, ADialogDestroyedBeforeItClosesReadsAsRejected) {
    auto* dialog = new QDialog;
    std::optional<int> result;
    startDetached([&]() -> QCoro::Task<void> { result = co_await dialogResult(dialog); }, "dialog");
    ASSERT_TRUE(dialog->isVisible());
    delete dialog;
    ASSERT_TRUE(QTest::qWaitFor([&] { return result.has_value(); }, 2000));
    EXPECT_EQ(*result, QDialog::Rejected);
}

TEST(BundledFonts, CairoAndTajawalAreRegisteredAndCoverArabic) {
    fonts::ensureLoaded();
    fonts::ensureLoaded();
    const QStringList families = QFontDatabase::families();
    EXPECT_TRUE(families.contains(fonts::cairoFamily())) << fonts::cairoFamily().toStdString();
    EXPECT_TRUE(families.contains(fonts::tajawalFamily()));
    EXPECT_EQ(fonts::cairoFamily(), "Cairo");
    EXPECT_EQ(fonts::tajawalFamily(), "Tajawal");
    QFont cairo(fonts::cairoFamily());
    cairo.setBold(true);
    const QRawFont raw = QRawFont::fromFont(cairo);
    EXPECT_EQ(raw.familyName(), "Cairo");
    EXPECT_TRUE(raw.supportsCharacter(QChar(0x0627)));  // alef
    EXPECT_TRUE(raw.supportsCharacter(QChar(u'é')));
}
