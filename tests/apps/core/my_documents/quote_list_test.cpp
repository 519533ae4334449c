#include "apps/core/my_documents/componenets/quote_list_view.h"
#include "core/components/design_system/design_system.h"
#include "core/helpers/theme/app_colors.h"
#include "tests/apps/core/my_documents/documents_fixture.h"

#include <QLabel>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class QuoteListScreen : public DocumentsFixture {
  protected:
    // A stored quote, `days` before today (newest first in the list).
    qint64 quote(const QString& ref, int days, const char* state = "open",
                 std::optional<QDateTime> validUntil = std::nullopt,
                 std::optional<qint64> orderId = std::nullopt) {
        return await(db().insert(
            "INSERT INTO \"Quote\" (\"Quote_ref\", \"Partner_ID\", \"Quote_date\", "
            "\"Valid_until\", \"CurrencySymbol\", \"Discount\", \"Total_amount\", \"Total_tax\", "
            "\"Total_HT\", \"Payment_term\", \"Payment_mode\", \"Quote_state\", \"Order_ID\") "
            "VALUES "
            "(?, ?, ?, ?, 'DA', '0', '1500.5', '0', '1500.5', 'immediat', 'cash', ?, ?)",
            ref, seed.customer,
            seams.clock.now().addDays(-days).toUTC().toString(Qt::ISODateWithMs),
            validUntil ? std::optional<QString>(validUntil->toUTC().toString(Qt::ISODateWithMs))
                       : std::nullopt,
            QString::fromLatin1(state), orderId));
    }
    void open() {
        start();
        go(QStringLiteral("/mydocuments/quotes"));
        ASSERT_TRUE(loaded());
    }
    QuoteListView* view() { return find<QuoteListView>(QStringLiteral("quote_list_desktop")); }
    bool loaded() {
        return QTest::qWaitFor([&] {
            settleWidgets();
            return view() && !view()->loading();
        });
    }
    // Waits until the page reads `expected` and the first quote on it is `first`.
    bool showing(const QString& first, const QString& page = QString()) {
        return QTest::qWaitFor([&] {
            settleWidgets();
            auto* ref = find<QLabel>(QStringLiteral("quote_ref_0"));
            auto* text = find<QLabel>(QStringLiteral("quote_page"));
            return ref && ref->text() == first &&
                   (page.isEmpty() ? !find<QWidget>(QStringLiteral("quote_pager"))
                                   : text && text->text() == page);
        });
    }
    QString label(const QString& name) {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QString();
    }
    void click(const QString& name) {
        auto* b = find<QAbstractButton>(name);
        ASSERT_NE(b, nullptr) << name.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
        settleWidgets();
    }
};

// 45 quotes make three pages of 20, 20 and 5; a text typed but not submitted is applied by the
// next page change, Enter goes back to the first page, and spaces alone list every quote.
TEST_F(QuoteListScreen, PagesOfTwentyAndASearchOnEnter) {
    for (int i = 1; i <= 45; ++i) quote(QStringLiteral("DV/%1/2026").arg(i), 45 - i);
    open();
    ASSERT_TRUE(showing("DV/45/2026", "1 / 3"));
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("quote_previous"))->isEnabled());
    click(QStringLiteral("quote_next"));
    ASSERT_TRUE(showing("DV/25/2026", "2 / 3"));
    click(QStringLiteral("quote_next"));
    ASSERT_TRUE(showing("DV/5/2026", "3 / 3"));
    EXPECT_NE(find<QWidget>(QStringLiteral("quote_tile_4")), nullptr);
    EXPECT_EQ(find<QWidget>(QStringLiteral("quote_tile_5")), nullptr);
    EXPECT_FALSE(find<QPushButton>(QStringLiteral("quote_next"))->isEnabled());

    auto* search = find<QLineEdit>(QStringLiteral("quote_search"));
    QTest::keyClicks(search, "DV/1");
    settleWidgets();
    EXPECT_EQ(label("quote_page"), "3 / 3");
    click(QStringLiteral("quote_previous"));
    // "DV/1" matches 11 quotes: one page, and the page index asked (1) is past it.
    ASSERT_TRUE(showing("DV/19/2026"));
    // "%" and "_" match themselves only.
    for (const char* wildcard : {"%", "DV_1"}) {
        search->clear();
        QTest::keyClicks(search, wildcard);
        QTest::keyClick(search, Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor([&] {
            settleWidgets();
            return view()->items().isEmpty() && find<QLabel>(QStringLiteral("quote_none"));
        })) << wildcard;
    }
    search->clear();
    QTest::keyClicks(search, "   ");
    QTest::keyClick(search, Qt::Key_Return);
    ASSERT_TRUE(showing("DV/45/2026", "1 / 3"));
}

// Standing, colour and notes: an open quote past its date is expired in the warning colour and
// keeps its validity note; a declined one has no note; an accepted one names its order and has
// no delete button. The amount is the plain decimal and the currency.
TEST_F(QuoteListScreen, EachQuoteShowsItsStandingAndItsNotes) {
    const qint64 orderId = rows->order({.ref = QStringLiteral("CMD/9/2026")});
    quote(QStringLiteral("DV/4/2026"), 0, "open", seams.clock.now().addDays(3));
    quote(QStringLiteral("DV/3/2026"), 1, "open", seams.clock.now().addSecs(-60));
    quote(QStringLiteral("DV/2/2026"), 2, "declined", seams.clock.now().addDays(3));
    quote(QStringLiteral("DV/1/2026"), 3, "accepted", std::nullopt, orderId);
    open();
    ASSERT_TRUE(showing("DV/4/2026"));
    EXPECT_EQ(find<QWidget>(QStringLiteral("quote_pager")), nullptr);
    const QString until =
        QStringLiteral("valid until %1").arg(seams.clock.now().addDays(3).toString("dd/MM/yyyy"));
    EXPECT_EQ(find<Pill>(QStringLiteral("quote_standing_0"))->text(), "Open");
    EXPECT_TRUE(label("quote_subtitle_0").endsWith(until));
    EXPECT_EQ(find<Pill>(QStringLiteral("quote_standing_1"))->text(), "Expired");
    EXPECT_EQ(find<IconView>(QStringLiteral("quote_icon_1"))->colour(), AppColors::warning());
    EXPECT_TRUE(label("quote_subtitle_1").contains("valid until"));
    EXPECT_EQ(find<Pill>(QStringLiteral("quote_standing_2"))->text(), "Declined");
    EXPECT_FALSE(label("quote_subtitle_2").contains("valid until"));
    EXPECT_EQ(find<Pill>(QStringLiteral("quote_standing_3"))->text(), "Accepted");
    EXPECT_TRUE(label("quote_subtitle_3").endsWith("order CMD/9/2026"));
    EXPECT_EQ(find<QWidget>(QStringLiteral("quote_delete_3")), nullptr);
    EXPECT_NE(find<QWidget>(QStringLiteral("quote_delete_2")), nullptr);
    EXPECT_EQ(label("quote_total_0"), "1,500.50\u00A0DA");
}

// Print names the quote with its slashes replaced; delete asks first and reloads the page; a
// tap on a quote opens it, "New quote" a new one.
TEST_F(QuoteListScreen, PrintDeleteOpenAndNew) {
    const qint64 kept = quote(QStringLiteral("DV/12/2025"), 0);
    quote(QStringLiteral("DV/11/2025"), 1);
    open();
    ASSERT_TRUE(showing("DV/12/2025"));
    click(QStringLiteral("quote_print_0"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seams.print.asked.size() == 1; }, 5000));
    EXPECT_EQ(seams.print.asked.first(), "devis_DV-12-2025.pdf");

    click(QStringLiteral("quote_delete_1"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog("quote_delete_dialog") != nullptr; }, 3000));
    EXPECT_EQ(dialog("quote_delete_dialog")->findChild<QLabel*>("quote_delete_text")->text(),
              "Delete quote DV/11/2025?");
    QTest::mouseClick(
        dialog("quote_delete_dialog")->findChild<QPushButton*>("quote_delete_confirm"),
        Qt::LeftButton);
    // The reloaded page's tiles are shown by the event loop after the load ends.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        settleWidgets();
        return view()->items().size() == 1 && find<QWidget>(QStringLiteral("quote_tile_0"));
    }));

    QTest::mouseClick(find<QWidget>(QStringLiteral("quote_tile_0")), Qt::LeftButton);
    settleWidgets();
    EXPECT_EQ(at(), QStringLiteral("/mydocuments/quote_edit/%1").arg(kept));
    go(QStringLiteral("/mydocuments/quotes"));
    ASSERT_TRUE(loaded());
    click(QStringLiteral("quote_new"));
    EXPECT_EQ(at(), "/mydocuments/quote_new");
}

// A quote added elsewhere joins the page on show 400 ms after the change.
TEST_F(QuoteListScreen, AQuoteAddedElsewhereJoinsThePage) {
    quote(QStringLiteral("DV/1/2026"), 1);
    open();
    ASSERT_TRUE(showing("DV/1/2026"));
    quote(QStringLiteral("DV/2/2026"), 0);
    ASSERT_TRUE(showing("DV/2/2026"));
}

}  // namespace
