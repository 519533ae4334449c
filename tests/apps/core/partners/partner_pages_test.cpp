/*
 * Drives the partner lists and the full partner form through a router and a shown window, as a
 * user would. A test opens a location with start(), clicks and types by object name, then compares
 * the table model, the widgets or the stored partner with what it expects. Pages load and save
 * asynchronously, so the tests wait with until() for data that should arrive, and let a fixed time
 * pass where nothing should. The list tests insert their partners before start(), so the first
 * load already finds them.
 */
#include "apps/core/partners/customer/customer_screens.h"
#include "apps/core/partners/list/partner_list_page.h"
#include "apps/core/partners/state/partner_provider.h"
#include "apps/core/router/app_router.h"
#include "apps/core/router/app_routes.h"
#include "apps/core/sales_editor/editor_page.h"
#include "apps/core/sales_editor/invoice_provider.h"
#include "apps/core/sales_editor/order_provider.h"
#include "apps/core/sales_editor/tax_provider.h"
#include "core/components/list/paged_table_model.h"
#include "core/helpers/theme/app_theme_data.h"
#include "tests/apps/core/partners/partner_screens_fixture.h"
#include "tests/support/app_look.h"
#include "tests/support/sort_headers.h"
#include "tests/support/test_images.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class PartnerPagesTest : public PartnerScreensFixture {
  protected:
    void TearDown() override {
        // The window goes first and takes the router's view with it, since the layout made that
        // view its child. Both go before the base TearDown, while the services the router was
        // built on are still there.
        if (window) delete window.data();
        if (router) delete router.data();
        PartnerScreensFixture::TearDown();
    }
    void start(const QString& location) {
        initializeCompany();
        router = makeAppRouter(*services, nullptr);
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(router->view());
        window->resize(1280, 800);
        window->show();
        // The location is opened once the window is shown. Settling lets the page build, but its
        // data may still be on the way, so callers wait for rows or countries themselves.
        router->go(location);
        settleWidgets();
    }
    // Looks the table up again on each call, because going to another location can replace the
    // page and its model. Null while no list is shown, which is why the wait conditions test
    // model() before they use it.
    PagedTableModelBase* model() {
        auto* table = shown<QTableView>(window, QStringLiteral("list_table_view"));
        return table ? qobject_cast<PagedTableModelBase*>(table->model()) : nullptr;
    }
    // The texts of column 0 for the loaded page, in row order; empty when there is no model.
    QStringList names() {
        QStringList texts;
        PagedTableModelBase* m = model();
        for (int row = 0; m && row < m->rowCount(); ++row)
            texts.append(m->index(row, 0).data().toString());
        return texts;
    }
    // QPointers turn null when Qt deletes the object through its parent, so TearDown does not
    // delete it twice.
    QPointer<AppRouter> router;
    QPointer<QWidget> window;
};

// Customers and suppliers each list full pages of their own type with their own total; a
// partner without address shows a blank address cell.
TEST_F(PartnerPagesTest, TypedListsShowFullPagesOfTheirType) {
    // Twelve customers are two more than a page of ten. The numbers are padded to two digits, 3
    // giving Client03, so the order of the texts is also the order of the numbers.
    for (int i = 0; i < 12; ++i)
        person(QStringLiteral("Client%1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("A"),
               {PartnerType::customer});
    for (int i = 0; i < 5; ++i)
        person(QStringLiteral("Fourn%1").arg(i), QStringLiteral("B"), {PartnerType::provider});
    start(QStringLiteral("/clients"));
    ASSERT_TRUE(until([&] { return model() && model()->rowCount() == 10; }));
    // The total covers the whole type and not the page: 12 against 10 rows. The five suppliers are
    // in the same table, so a total without the type filter would be 17.
    EXPECT_EQ(model()->totalCount(), 12);
    EXPECT_TRUE(names().first().startsWith(QStringLiteral("Client")));
    // The blank is one space and not an empty string.
    EXPECT_EQ(model()->index(0, 2).data().toString(), " ");

    router->go(QStringLiteral("/suppliers"));
    // Five rows cannot be mistaken for the customers' page of ten, so this wait does not end on
    // the list left behind.
    ASSERT_TRUE(until([&] { return model() && model()->rowCount() == 5; }));
    EXPECT_EQ(model()->totalCount(), 5);

    router->go(QStringLiteral("/partner"));
    ASSERT_TRUE(until([&] { return model() && model()->totalCount() == 17; }));
}

// Every header that shows a sort arrow sorts by its own column, both ways, through the
// service's keys: the name by the first name, the address by its first line.
TEST_F(PartnerPagesTest, EverySortableHeaderSortsByItsColumn) {
    // The three partners are placed so that the columns disagree: by first name Amel, Bilal,
    // Chahra; by last name Bilal, Chahra, Amel; by address Chahra, Amel, Bilal. A header that
    // sorts by another column than its own gives a wrong order.
    person(QStringLiteral("Amel"), QStringLiteral("C"), {PartnerType::customer},
           address(QStringLiteral("2 rue Larbi Ben M'hidi")));
    person(QStringLiteral("Bilal"), QStringLiteral("A"), {PartnerType::customer},
           address(QStringLiteral("3 avenue de l'ALN")));
    person(QStringLiteral("Chahra"), QStringLiteral("B"), {PartnerType::customer},
           address(QStringLiteral("1 place des Martyrs")));
    start(QStringLiteral("/clients"));
    ASSERT_TRUE(until([&] { return model() && model()->rowCount() == 3; }));
    auto* holder = router->findChild<PartnerListHolder*>();
    ASSERT_NE(holder, nullptr);
    expectEverySortableHeaderSorts(
        shown<QTableView>(window, QStringLiteral("list_table_view")), holder->list(),
        PartnerService::partnerSortKeys(),
        {{"firstlastName", {"Amel C", "Bilal A", "Chahra B"}},
         {"address", {"Chahra B", "Amel C", "Bilal A"}}},
        [&] { return names(); },
        [&] {
            // Events are settled before the flag is read: right after a click the load may not
            // have begun, and the false left from the load before would end the wait too early.
            return until([&] {
                settleWidgets();
                return !holder->loadState().loading;
            });
        });
}

// Deleting a row asks first and reads the page again; one in use cannot be deleted.
TEST_F(PartnerPagesTest, DeletesARowAfterConfirmationAndRefusesOneInUse) {
    person(QStringLiteral("Amel"), QStringLiteral("A"), {PartnerType::customer});
    const qint64 used =
        person(QStringLiteral("Bilal"), QStringLiteral("B"), {PartnerType::customer});
    // A draft payment is enough to put the partner in use. It is written straight to the table, so
    // the test needs no payment screen or service.
    await(db().execute(QStringLiteral("INSERT INTO \"Payment\" (\"Partner_ID\", \"State\", "
                                      "\"Payment_date\", \"Payment_mode\") VALUES (?, 'draft', "
                                      "'2026-06-01T10:00:00.000Z', 'cash')"),
                       used));
    start(QStringLiteral("/clients"));
    ASSERT_TRUE(until([&] { return model() && model()->rowCount() == 2; }));

    // Row 1 is Bilal, the one with the payment, and row 0 is Amel.
    pressAction(window, QStringLiteral("delete"), 1);
    QWidget* refusal = nullptr;
    ASSERT_TRUE(until([&] {
        // The dialog is a window of its own, so it is sought among the top-level widgets and known
        // by a button it contains. Hidden windows are listed too, hence the test for visibility.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() &&
                w->findChild<QPushButton*>(QStringLiteral("partner_cannot_delete_cancel")))
                refusal = w;
        return refusal != nullptr;
    }));
    press(refusal, QStringLiteral("partner_cannot_delete_cancel"));

    // The refusal was closed above, so this second attempt starts from the list again, with both
    // partners still there.
    pressAction(window, QStringLiteral("delete"), 0);
    QWidget* confirm = nullptr;
    ASSERT_TRUE(until([&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->isVisible() && w->findChild<QLabel*>(QStringLiteral("partner_delete_text")))
                confirm = w;
        return confirm != nullptr;
    }));
    EXPECT_EQ(in<QLabel>(confirm, QStringLiteral("partner_delete_text"))->text(),
              translate(QStringLiteral("Are_you_sure_you_want_to_delete_this_partner?")));
    press(confirm, QStringLiteral("action_dialog_confirm"));
    ASSERT_TRUE(until([&] { return model() && model()->rowCount() == 1; }));
    // The name shows which row went: Amel was deleted, and Bilal outlived both the refused attempt
    // and the confirmed one.
    EXPECT_EQ(names(), QStringList{"Bilal B"});
}

// The full form: a person is stored with its picture and no legal form; a company's RC is
// checked; no address line, no address.
TEST_F(PartnerPagesTest, TheFullFormChecksAndStoresAPartner) {
    // The image picker answers with this scripted picture. The same 8 by 8 PNG bytes are expected
    // in the stored logo, so the form must keep the picture as it got it.
    seams.images.answer = PickedImage{QStringLiteral("logo.png"), imageBytes(8, 8, "PNG")};
    start(QStringLiteral("/partner/addpartner"));
    QWidget* page = shown<QWidget>(window, QStringLiteral("add_partner_page"));
    ASSERT_NE(page, nullptr);
    press(page, QStringLiteral("partner_picture"));
    ASSERT_TRUE(until([&] { return seams.images.asked == 1; }));
    // The count of requests tells only that the picker was asked; this pause lets the form take in
    // the answer before the test goes on.
    settleDetached(500);

    // The first save fails on two fields at once: the first name is empty, and the third group of
    // the RC has four digits, 1234, where the example has five.
    press(page, QStringLiteral("partner_is_company_yes"));
    typeInto(page, QStringLiteral("partner_rc"), QStringLiteral("01.02.1234.40/22"));
    press(page, QStringLiteral("partner_save"));
    // A refused save gives nothing to wait for, so a fixed time passes in which a wrong write
    // would show up in the count below.
    settleDetached(500);
    EXPECT_EQ(in<QLabel>(page, QStringLiteral("partner_first_name_error"))->text(),
              translate(QStringLiteral("partner.required")));
    EXPECT_EQ(in<QLabel>(page, QStringLiteral("partner_rc_error"))->text(),
              translate(QStringLiteral("partner.invalid_format_ex"),
                        {{QStringLiteral("example"), QStringLiteral("01.02.12345.40/22")}}));
    EXPECT_EQ(count(QStringLiteral("Partner")), 0);

    // The bad RC is not cleared by the test. The save below succeeds all the same, so a person is
    // not held up by what was typed in a company's field.
    press(page, QStringLiteral("partner_is_company_no"));
    typeInto(page, QStringLiteral("partner_first_name"), QStringLiteral("Yacine"));
    press(page, QStringLiteral("partner_more_details"));
    press(page, QStringLiteral("partner_type_customer"));
    // With customer ticked the supplier's box is hidden, so one type is stored. It is looked up
    // with in(), which finds hidden widgets too.
    EXPECT_FALSE(in<QCheckBox>(page, QStringLiteral("partner_type_provider"))->isVisibleTo(page));
    typeInto(page, QStringLiteral("partner_city"), QStringLiteral("Oran"));
    auto* country = in<QComboBox>(page, QStringLiteral("partner_country"));
    // The countries are listed after the page is built. Before that findData() would give -1, and
    // setCurrentIndex(-1) would leave no country chosen.
    ASSERT_TRUE(until([&] { return country->count() > 10; }));
    country->setCurrentIndex(country->findData(QStringLiteral("DZ")));
    press(page, QStringLiteral("partner_save"));
    ASSERT_TRUE(until([&] { return count(QStringLiteral("Partner")) == 1; }));
    const PartnerModel stored = await(partners().listPartners(10)).items().first();
    EXPECT_EQ(stored.firstName(), "Yacine");
    EXPECT_FALSE(stored.companyLegal());
    EXPECT_EQ(stored.isCompany(), false);
    EXPECT_EQ(stored.partnerType(), QList<PartnerType>{PartnerType::customer});
    EXPECT_EQ(stored.logo(), imageBytes(8, 8, "PNG"));
    EXPECT_FALSE(stored.defaultAddressID());
    // The row can be in the database before the form has left for the list, so the location is
    // waited for and not compared at once.
    ASSERT_TRUE(until([&] { return router->location().path() == QStringLiteral("/partner"); }));
}

// A company's identifiers: the NIF typed in its groups is stored without spaces, the RIB with
// them, the legal form chosen; its first address with the map point.
TEST_F(PartnerPagesTest, TheFullFormStoresACompanyWithItsAddress) {
    start(QStringLiteral("/partner/addpartner"));
    QWidget* page = shown<QWidget>(window, QStringLiteral("add_partner_page"));
    ASSERT_NE(page, nullptr);
    // The switch comes before the typing, because company fields such as the legal form are not
    // shown for a person.
    press(page, QStringLiteral("partner_is_company_yes"));
    const QList<std::pair<const char*, const char*>> typed{
        {"partner_first_name", "Rachid"},       {"partner_company_name", "Sarl Atlas"},
        {"partner_rc", "16.00.12345.40/22"},    {"partner_nis", "987 654 321 09876 3"},
        {"partner_nif", "123 456 789 01234 5"}, {"partner_rib", "007 999 9999999999999 9"},
        {"partner_art", "16012 345678"},        {"partner_sector", "Commerce"}};
    for (const auto& [field, text] : typed)
        typeInto(page, QString::fromLatin1(field), QString::fromUtf8(text));
    // Index 1 is expected back as CompanyLegal::spa below, so this line depends on the order of
    // the choices in the box.
    in<QComboBox>(page, QStringLiteral("partner_legal"))->setCurrentIndex(1);
    press(page, QStringLiteral("partner_more_details"));
    // The RIB has a second field among the details, and it shows what was typed in the company's
    // field before the details were opened.
    EXPECT_EQ(in<QLineEdit>(page, QStringLiteral("partner_rib_details"))->text(),
              "007 999 9999999999999 9");
    typeInto(page, QStringLiteral("partner_address"), QStringLiteral("Zone industrielle"));
    auto* country = in<QComboBox>(page, QStringLiteral("partner_country"));
    ASSERT_TRUE(until([&] { return country->count() > 10; }));
    country->setCurrentIndex(country->findData(QStringLiteral("DZ")));
    press(page, QStringLiteral("partner_save"));
    ASSERT_TRUE(until([&] { return count(QStringLiteral("Partner")) == 1; }));
    const PartnerModel stored = await(partners().listPartners(10)).items().first();
    EXPECT_EQ(stored.nif(), "123456789012345");
    // The NIS is treated as the NIF is: "987 654 321 09876 3" comes back as 15 digits without
    // blanks.
    EXPECT_EQ(stored.nis(), "987654321098763");
    EXPECT_EQ(stored.rib(), "007 999 9999999999999 9");
    EXPECT_EQ(stored.companyLegal(), CompanyLegal::spa);
    EXPECT_EQ(stored.isCompany(), true);
    // Asserted, since the lines below dereference the address.
    ASSERT_TRUE(stored.defaultAddress());
    EXPECT_EQ(stored.defaultAddress()->address1(), "Zone industrielle");
    EXPECT_EQ(stored.defaultAddress()->countryId(), "DZ");
}

// Hostile texts pasted into every text field of the full form: each is refused with that field's
// error and nothing is stored, or, where the field takes it, stored as typed within its bound.
// The full form with its details, for a person and for a company, over the default window, a
// large one and a phone, in French and Arabic: every field (the address and the city among
// them) is wide enough for its caption and its hint, inside the page's scroll area.
TEST_F(PartnerPagesTest, TheFullFormsFieldsShowTheirCaptionsAndHintsWholeAtEachWindowSize) {
    // The widths measured below depend on the application's fonts and style, so the look is set up
    // before the page is built and kept until the test ends.
    const ScopedApplicationLook look;
    start(QStringLiteral("/partner/addpartner"));
    QWidget* page = shown<QWidget>(window, QStringLiteral("add_partner_page"));
    ASSERT_NE(page, nullptr);
    press(page, QStringLiteral("partner_more_details"));
    // With the countries listed: the longest of their names is no field's width.
    auto* countries = in<QComboBox>(page, QStringLiteral("partner_country"));
    ASSERT_TRUE(until([&] { return countries->count() > 10; }));
    const QStringList everyone{"partner_first_name",  "partner_last_name",  "partner_email",
                               "partner_phone",       "partner_address",    "partner_city",
                               "partner_postal_code", "partner_rib_details"};
    const QStringList company{"partner_company_name", "partner_rc",  "partner_nis",   "partner_nif",
                              "partner_rib",          "partner_art", "partner_sector"};
    // One open form goes through two kinds, two languages and three sizes, 12 layouts in all. The
    // details stay open when the kind changes, so their fields can be measured for both.
    for (const bool isCompany : {false, true}) {
        press(page, isCompany ? QStringLiteral("partner_is_company_yes")
                              : QStringLiteral("partner_is_company_no"));
        const QStringList names = isCompany ? everyone + company : everyone;
        for (const char* language : {"fr", "ar"}) {
            switchLanguage(QString::fromLatin1(language));
            for (const QSize size : {QSize(1280, 720), QSize(1400, 900), QSize(400, 800)}) {
                SCOPED_TRACE(QStringLiteral("%1 %2 %3x%4")
                                 .arg(isCompany ? "company" : "person")
                                 .arg(QString::fromLatin1(language))
                                 .arg(size.width())
                                 .arg(size.height())
                                 .toStdString());
                // The root's text size of that width, as a phone gets it.
                AppFonts::setWindowWidth(size.width());
                window->resize(size);
                // A resize is laid out through events; without this the widths below could still
                // be those of the size before.
                settleWidgets();
                auto* scroll = page->findChild<QScrollArea*>();
                ASSERT_NE(scroll, nullptr);
                QWidget* viewport = scroll->viewport();
                // Nothing of the page lies beyond its sides.
                EXPECT_EQ(scroll->horizontalScrollBar()->maximum(), 0);
                // Positions are taken relative to the viewport, the part of the page that is seen.
                // QRect::right() is left + width - 1, so in a viewport 400 wide a field that
                // touches the edge has its right at 399 and still counts as inside.
                const auto inside = [viewport](QWidget* w) {
                    const QRect r(w->mapTo(viewport, QPoint(0, 0)), w->size());
                    return r.left() >= 0 && r.right() <= viewport->width() - 1;
                };
                for (const QString& name : names) {
                    SCOPED_TRACE(name.toStdString());
                    auto* edit = shown<QLineEdit>(page, name);
                    ASSERT_NE(edit, nullptr);
                    EXPECT_TRUE(inside(edit));
                    // The hint, within the field's padding and frame.
                    const int hint = edit->fontMetrics().horizontalAdvance(edit->placeholderText());
                    // Twenty pixels are kept for padding and frame: a hint 150 wide needs a field
                    // of at least 170. A line edit cuts off a longer hint without any sign, so it
                    // has to be measured.
                    EXPECT_GE(edit->width(), hint + 20) << edit->placeholderText().toStdString();
                    auto* caption = shown<QLabel>(page, name + "_label");
                    ASSERT_NE(caption, nullptr);
                    // The size hint is the room the label asks for its text in the current
                    // language and font; a narrower label would cut it.
                    EXPECT_GE(caption->width(), caption->sizeHint().width())
                        << caption->text().toStdString();
                }
                // The city, the country and the postal code share their row alike, whatever
                // the names of the countries listed.
                if (size.width() > 480) {
                    // Only the two wider windows are compared, not the one 400 wide. The city is
                    // the measure and 12 pixels are allowed either way: for a city 300 wide, the
                    // others may have 288 to 312.
                    const int city = shown<QWidget>(page, QStringLiteral("partner_city"))->width();
                    for (const char* other : {"partner_country", "partner_postal_code"})
                        EXPECT_NEAR(shown<QWidget>(page, QString::fromLatin1(other))->width(), city,
                                    12)
                            << other;
                }
                for (const char* name : {"partner_country", "partner_legal"}) {
                    auto* choice = shown<QComboBox>(page, QString::fromLatin1(name));
                    // For a person the legal form must not be shown at all, so there is no width
                    // to check.
                    if (!isCompany && QLatin1String(name) == QLatin1String("partner_legal")) {
                        EXPECT_EQ(choice, nullptr);
                        continue;
                    }
                    ASSERT_NE(choice, nullptr) << name;
                    EXPECT_TRUE(inside(choice)) << name;
                }
            }
        }
    }
    // The text size and the language belong to the application and not to this page, so they are
    // set back for the tests that follow.
    AppFonts::setWindowWidth(1280);
    switchLanguage(QStringLiteral("fr"));
}

// Puts four hostile texts in turn into each of 14 fields, 56 saves in all, while the other 13 hold
// valid values; a refusal can then come only from the field under test. A last save checks texts
// that look dangerous but are allowed.
TEST_F(PartnerPagesTest, HostileTextsInEveryFieldAreRefusedOrStoredWithinTheirBounds) {
    start(QStringLiteral("/partner/addpartner"));
    QWidget* page = shown<QWidget>(window, QStringLiteral("add_partner_page"));
    ASSERT_NE(page, nullptr);
    press(page, QStringLiteral("partner_is_company_yes"));
    press(page, QStringLiteral("partner_more_details"));
    auto* country = in<QComboBox>(page, QStringLiteral("partner_country"));
    ASSERT_TRUE(until([&] { return country->count() > 10; }));
    // The country and the legal form are chosen once, since the rounds below change only the line
    // edits.
    country->setCurrentIndex(country->findData(QStringLiteral("DZ")));
    in<QComboBox>(page, QStringLiteral("partner_legal"))->setCurrentIndex(1);
    const QList<std::pair<QString, QString>> valid{
        {"partner_first_name", "Rachid"},
        {"partner_last_name", "Benali"},
        {"partner_company_name", "Sarl Atlas"},
        {"partner_rc", "16.00.12345.40/22"},
        {"partner_nis", "987 654 321 09876 3"},
        {"partner_nif", "123 456 789 01234 5"},
        {"partner_rib", "007 999 9999999999999 9"},
        {"partner_art", "16012 345678"},
        {"partner_sector", "Commerce"},
        {"partner_email", QString::fromUtf8("élise@exemple.fr")},
        {"partner_phone", "0555 12 34 56"},
        {"partner_address", "Zone industrielle"},
        {"partner_city", "Oran"},
        {"partner_postal_code", "31000"},
    };
    // Pasting replaces the whole field at once, because its text is selected first, and goes
    // through the field's own handling of pasted text, which setText() would partly pass by. The
    // lambda returns nothing, as ASSERT_NE requires.
    const auto paste = [&](const QString& field, const QString& text) {
        auto* edit = in<QLineEdit>(page, field);
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->setFocus();
        edit->selectAll();
        QGuiApplication::clipboard()->setText(text);
        QTest::keySequence(edit, QKeySequence::Paste);
    };
    const auto fillValid = [&] {
        for (const auto& [field, text] : valid) paste(field, text);
    };
    // The NUL stands between letters, so a field that cuts the text there keeps "Ali" and one that
    // drops it keeps "Alice"; both differ from what was pasted and take the second branch below.
    const QList<std::pair<const char*, QString>> hostile{
        {"ten thousand characters", QString(10000, QLatin1Char('A'))},
        {"a right-to-left override", QString::fromUtf8("Client \u202Efdp.exe")},
        {"a first-strong isolate", QString::fromUtf8("Client \u2068x\u2069")},
        {"a NUL", QStringLiteral("Ali") + QChar(0) + QStringLiteral("ce")},
    };
    for (const auto& [field, ignored] : valid) {
        for (const auto& [what, text] : hostile) {
            SCOPED_TRACE(field.toStdString() + ": " + what);
            // All fields are filled again in each round; otherwise the hostile text of the field
            // before would still be there and could cause the refusal in this one's place.
            fillValid();
            paste(field, text);
            // Read before the save, because the field may have cut the paste or dropped
            // characters, and which check applies below depends on that.
            const QString typed = in<QLineEdit>(page, field)->text();
            press(page, QStringLiteral("partner_save"));
            settleWidgets();
            // Holds for a shortened text too: whatever the field kept of the paste, this save must
            // store nothing.
            EXPECT_EQ(count(QStringLiteral("Partner")), 0);
            // Refused where it was typed (the field took it, its error says why), or never taken.
            if (typed == text) {
                auto* error = in<QLabel>(page, field + QStringLiteral("_error"));
                ASSERT_NE(error, nullptr);
                // Judged relative to the page, so an error that lies outside the visible part of
                // the scroll area still counts as shown.
                EXPECT_TRUE(error->isVisibleTo(page));
                EXPECT_FALSE(error->text().isEmpty());
            } else {
                // 250 is the ceiling for all the fields together and not the bound of one: of ten
                // thousand characters, a field that did not take them whole may keep 250 at most.
                EXPECT_LE(typed.size(), 250);
                EXPECT_FALSE(typed.contains(QChar(0)));
            }
        }
    }

    // Markup and SQL are names like any other: stored as typed, at the bound exactly.
    fillValid();
    const QString markup = QStringLiteral("<b>RELPROBE</b> <img src=\"/etc/passwd\">");
    // The quotes, the bracket and the semicolon would end a statement put together from text. That
    // the name comes back unchanged and the table can still be read shows it was handled as data.
    const QString sql = QStringLiteral("Robert'); DROP TABLE \"Partner\";--");
    // The letter is one UTF-16 unit but two bytes in UTF-8, so a bound counted in bytes would see
    // 240 and refuse a name that is within its 120 characters.
    const QString longest(120, QChar(0x0634));
    paste(QStringLiteral("partner_company_name"), markup);
    paste(QStringLiteral("partner_first_name"), sql);
    paste(QStringLiteral("partner_last_name"), longest);
    paste(QStringLiteral("partner_address"), markup);
    press(page, QStringLiteral("partner_save"));
    ASSERT_TRUE(until([&] { return count(QStringLiteral("Partner")) == 1; }));
    const PartnerModel stored = await(partners().listPartners(10)).items().first();
    EXPECT_EQ(stored.companyName(), markup);
    EXPECT_EQ(stored.firstName(), sql);
    EXPECT_EQ(stored.lastName(), longest);
    EXPECT_EQ(stored.email(), QString::fromUtf8("élise@exemple.fr"));
    ASSERT_TRUE(stored.defaultAddress());
    EXPECT_EQ(stored.defaultAddress()->address1(), markup);
}

}  // namespace
