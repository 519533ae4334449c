/*
 * Tests the customer form at three levels: the plain form value, its saving to the store, and the
 * dialog a user sees. The value tests start from a form that passes, change it and read the
 * verdict. The saving tests build a form from a partner, store it and compare the partner and the
 * row counts. The dialog tests run the dialog in a detached task, which writes its answer and then
 * a closed flag into locals of the test. Those locals have to live until the flag is set, so a
 * test closes its dialog and waits for the flag before it returns.
 */
#include "apps/core/partners/customer/customer_form.h"
#include "tests/apps/core/partners/partner_screens_fixture.h"
#include "tests/support/app_look.h"

#include <QLabel>
#include <QScrollArea>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class CustomerFormTest : public PartnerScreensFixture {
  protected:
    // Waits for the save to finish, so a test can count rows or read the partner on its next line.
    // No partner means a new one; the type matters for a new partner, while a stored one keeps its
    // own.
    PartnerModel saved(CustomerForm form, std::optional<PartnerModel> partner,
                       PartnerType type = PartnerType::customer) {
        return await(
            saveCustomer(partners(), resources(), std::move(form), std::move(partner), type));
    }
    // Opens the dialog; the task that answers once it closes.
    QDialog* open(CustomerFormDialog::Options options, std::optional<PartnerModel>* result,
                  bool* closed) {
        // The host is shown before the dialog is asked for and belongs to the fixture, so the
        // caller has nothing to delete.
        auto* host = own(new QWidget);
        host->show();
        // Replaces whatever map the caller put in the options with the double's.
        options.map = map.map();
        // The task keeps the two pointers and writes through them after this method has returned.
        // It sets the result before the flag, so a test that sees closed as true can read the
        // answer.
        startDetached(
            [this, host, options, result, closed]() -> QCoro::Task<void> {
                *result = co_await CustomerFormDialog::show(host, *services, options);
                *closed = true;
            },
            QStringLiteral("test dialog"));
        // The dialog is looked up by its object name; callers check for null before they use it.
        return waitDialog(QStringLiteral("customer_form_dialog"));
    }
    // A test puts the place to return in answer before it presses the map button, and sees from
    // asked that the form has put its question.
    MapDouble map;
};

// The form starts from the partner: the company segment from its flag, or, without it (a stored
// false is the column's default), from a company name with no first name; a new one from the
// picker's text as first name.
TEST_F(CustomerFormTest, StartsFromThePartnerOrTheTypedName) {
    const CustomerForm fresh = CustomerForm::of(std::nullopt, QStringLiteral("Karim"));
    EXPECT_FALSE(fresh.isCompany);
    EXPECT_EQ(fresh.firstName, "Karim");

    struct Case {
        PartnerModel::Fields fields;
        bool company;
    };
    // Reads as fields in, segment out. A company name of blanks counts as none, so the third case
    // is a person. A stored true outranks the names: the last case has just a first name and is
    // still a company.
    const QList<Case> cases{
        {{.companyName = QStringLiteral("Sarl Tassili")}, true},
        {{.companyName = QStringLiteral("Sarl Tassili"), .firstName = QStringLiteral("Ali")},
         false},
        {{.companyName = QStringLiteral("  "), .firstName = QString()}, false},
        // A stored false is the column's default: the names decide.
        {{.companyName = QStringLiteral("Sarl Tassili"), .isCompany = false}, true},
        {{.companyName = QStringLiteral("Sarl Tassili"),
          .firstName = QStringLiteral("Ali"),
          .isCompany = false},
         false},
        {{.firstName = QStringLiteral("Ali"), .isCompany = true}, true},
    };
    // A failure prints the company name, or an empty text where the case has none. Several cases
    // share one name, so the message narrows a failure down without pinpointing the case.
    for (const Case& c : cases)
        EXPECT_EQ(CustomerForm::of(PartnerModel(c.fields)).isCompany, c.company)
            << c.fields.companyName.value_or(QString()).toStdString();

    // The stored address has a line, a city and a point, so one read shows that all three reach
    // the form and that the label joins line and city with a comma.
    const qint64 home =
        address(QStringLiteral("12 rue Didouche"), 36.75, 3.06, QStringLiteral("Alger"));
    const CustomerForm stored = CustomerForm::of(read(person("Amel", "B", {}, home)));
    EXPECT_EQ(stored.address, "12 rue Didouche");
    EXPECT_EQ(stored.city, "Alger");
    EXPECT_EQ(stored.latitude, 36.75);
    EXPECT_EQ(stored.pointLabel(), "12 rue Didouche, Alger");
}

// The first problem in order wins; identifiers are read without their spaces, and an address
// without its line is refused before anything is stored.
TEST_F(CustomerFormTest, ValidationNamesTheFirstProblem) {
    // The change is applied to a form that is valid as it stands, so the expected key comes from
    // that change alone. An empty key means that the form must still pass.
    struct Case {
        const char* what;
        std::function<void(CustomerForm&)> change;
        std::optional<QString> key;
    };
    // The accepted NIS loses its spaces and leaves 15 digits, 987654321098763, while a NIF of 9 or
    // of 12 characters is refused. The refused RC has four digits in its third group, where the
    // accepted one has five.
    const QList<Case> cases{
        {"a named person", [](CustomerForm&) {}, std::nullopt},
        {"no name", [](CustomerForm& f) { f.firstName = QStringLiteral("  "); },
         QStringLiteral("customer.name_required")},
        {"a last name alone",
         [](CustomerForm& f) {
             // The starting form already carries the first name Ali; without this clear the case
             // would not test a last name standing alone.
             f.firstName.clear();
             f.lastName = QStringLiteral("Benali");
         },
         std::nullopt},
        {"a company without its name", [](CustomerForm& f) { f.isCompany = true; },
         QStringLiteral("customer.company_required")},
        {"a bad e-mail", [](CustomerForm& f) { f.email = QStringLiteral("ali@home"); },
         QStringLiteral("customer.email_invalid")},
        {"a NIF of 9 digits", [](CustomerForm& f) { f.nif = QStringLiteral("123456789"); },
         QStringLiteral("customer.id_invalid")},
        {"a stored NIF with a letter",
         [](CustomerForm& f) { f.nif = QStringLiteral("12345678901A"); },
         QStringLiteral("customer.id_invalid")},
        {"a NIS in groups", [](CustomerForm& f) { f.nis = QStringLiteral("987 654 321 09876 3"); },
         std::nullopt},
        {"a NIF of 12 digits", [](CustomerForm& f) { f.nif = QStringLiteral("123456789012"); },
         QStringLiteral("customer.id_invalid")},
        {"an e-mail with an accent",
         [](CustomerForm& f) { f.email = QStringLiteral("élise@exemple.fr"); }, std::nullopt},
        {"an RC without its form",
         [](CustomerForm& f) { f.rc = QStringLiteral("01.02.1234.40/22"); },
         QStringLiteral("customer.rc_invalid")},
        {"an RC in its form", [](CustomerForm& f) { f.rc = QStringLiteral("16.00.12345.40/22"); },
         std::nullopt},
        {"an ART of 10 digits", [](CustomerForm& f) { f.art = QStringLiteral("1601234567"); },
         QStringLiteral("customer.art_invalid")},
        {"a city without its line", [](CustomerForm& f) { f.city = QStringLiteral("Oran"); },
         QStringLiteral("customer.address_line_required")},
        {"a bad e-mail before the address",
         [](CustomerForm& f) {
             // Two problems at once: a postal code with no address line, and a bad e-mail. The
             // expected key is the e-mail's, which pins the order of the checks.
             f.postalCode = QStringLiteral("31000");
             f.email = QStringLiteral("x");
         },
         QStringLiteral("customer.email_invalid")},
    };
    for (const Case& c : cases) {
        // A new form for each case, so that one case's change does not leak into the next.
        CustomerForm form = CustomerForm::of(std::nullopt, QStringLiteral("Ali"));
        c.change(form);
        EXPECT_EQ(form.validate(), c.key) << c.what;
    }
}

// Hostile texts in every text of the quick form: each is refused with its field's caption before
// anything is stored; markup and SQL metacharacters within the bound are names like any other.
TEST_F(CustomerFormTest, HostileTextsInEveryFieldAreRefusedBeforeAnythingIsStored) {
    // Pointers to members let one loop write the same text into any of these fields. A text field
    // added to the form is not covered until it has its row here.
    const QList<std::pair<const char*, QString CustomerForm::*>> fields{
        {"company name", &CustomerForm::companyName},
        {"first name", &CustomerForm::firstName},
        {"last name", &CustomerForm::lastName},
        {"phone", &CustomerForm::phone},
        {"e-mail", &CustomerForm::email},
        {"address", &CustomerForm::address},
        {"city", &CustomerForm::city},
        {"state", &CustomerForm::state},
        {"postal code", &CustomerForm::postalCode},
        {"NIF", &CustomerForm::nif},
        {"NIS", &CustomerForm::nis},
        {"RC", &CustomerForm::rc},
        {"ART", &CustomerForm::art},
    };
    // The escape takes exactly four hex digits, so it ends before "fdp.exe"; displayed after the
    // override, those letters read "exe.pdf". The NUL is added as a character of its own and sits
    // in the middle of the text, where code that stops at a NUL would see just "Ali".
    const QList<std::pair<const char*, QString>> hostile{
        {"ten thousand characters", QString(10000, QLatin1Char('7'))},
        {"a right-to-left override", QString::fromUtf8("Client \u202Efdp.exe")},
        {"a NUL", QStringLiteral("Ali") + QChar(0) + QStringLiteral("ce")},
    };
    // Taken before the loops, so the later counts show how many partners this test has added.
    const qint64 before = count(QStringLiteral("Partner"));
    for (const auto& [name, member] : fields) {
        for (const auto& [what, text] : hostile) {
            SCOPED_TRACE(std::string(name) + ": " + what);
            CustomerForm form = CustomerForm::of(std::nullopt, QStringLiteral("Ali"));
            form.*member = text;
            // Unlike validate, which answers with a key, this gives a text for display. It is
            // checked on its own here, because a text such as the long one could also fail a
            // format rule.
            const std::optional<QString> problem = form.boundProblem();
            ASSERT_TRUE(problem);
            // The message must not repeat the refused text. For the long one this looks for 20
            // sevens; the other two are shorter than 20 characters, so the whole text is looked
            // for.
            EXPECT_FALSE(problem->contains(text.left(20)));
        }
    }
    // The last text is exactly 120 Arabic letters, the longest name allowed. It takes 240 bytes in
    // UTF-8, so it passes only if the bound counts characters and not bytes.
    const QStringList taken{QStringLiteral("<b>RELPROBE</b> <img src=\"/etc/passwd\">"),
                            QStringLiteral("Robert'); DROP TABLE \"Partner\";--"),
                            QString(120, QChar(0x0634))};
    for (const QString& text : taken) {
        // The same text serves as first name and as address line, so one save covers both columns.
        CustomerForm form = CustomerForm::of(std::nullopt, text);
        form.address = text;
        EXPECT_FALSE(form.boundProblem());
        EXPECT_FALSE(form.validate());
        const PartnerModel stored = saved(form, std::nullopt);
        // Reads the partner again from the store instead of trusting the returned model: the text
        // must come back character for character, neither escaped nor trimmed.
        EXPECT_EQ(read(*stored.id()).firstName(), text);
        EXPECT_EQ(read(*stored.id()).defaultAddress()->address1(), text);
    }
    EXPECT_EQ(count(QStringLiteral("Partner")), before + 3);

    // In the dialog, the refusal names the field and nothing is stored.
    std::optional<PartnerModel> result;
    bool closed = false;
    // 121 letters are one more than the bound of 120, the smallest text that is too long.
    QDialog* d = open({.initialName = QString(121, QLatin1Char('K'))}, &result, &closed);
    ASSERT_NE(d, nullptr);
    press(d, QStringLiteral("customer_save"));
    settleWidgets();
    // The message is the field's caption, a colon and the bound, built here with the same
    // translation keys so that the test holds in whichever language is set.
    EXPECT_EQ(in<QLabel>(d, QStringLiteral("customer_error"))->text(),
              translate(QStringLiteral("customer.first_name")) + ": " +
                  translate(QStringLiteral("validation.max_length"), {{"max", "120"}}));
    EXPECT_FALSE(closed);
    EXPECT_EQ(count(QStringLiteral("Partner")), before + 3);
    // The refused dialog is still open and its task still points at the two locals; cancel it and
    // wait before they go out of scope.
    press(d, QStringLiteral("customer_cancel"));
    ASSERT_TRUE(until([&] { return closed; }));
}

// Saving compares the address with the stored default: a moved point on the same address writes
// that row; other text, or a removed point, makes a new default address row.
TEST_F(CustomerFormTest, SavingKeepsMovesOrAddsTheDefaultAddress) {
    const qint64 home =
        address(QStringLiteral("12 rue Didouche"), 36.75, 3.06, QStringLiteral("Alger"));
    const qint64 id = person("Amel", "B", {PartnerType::customer}, home);
    // Counted with the home address already stored, so the checks below measure just the rows that
    // the saves add.
    const qint64 rows = count(QStringLiteral("Address"));

    // The form and the partner come from separate reads, so the changed form is compared with what
    // the store holds now.
    CustomerForm moved = CustomerForm::of(read(id));
    // Line and city stay the same and the point moves from 36.75 to 36.8, so the save must update
    // the home row: same id, same row count.
    moved.latitude = 36.8;
    PartnerModel after = saved(moved, read(id));
    EXPECT_EQ(after.defaultAddressID(), home);
    EXPECT_EQ(count(QStringLiteral("Address")), rows);
    EXPECT_EQ(after.defaultAddress()->latitude(), 36.8);

    CustomerForm removed = CustomerForm::of(read(id));
    // A point is two values, so both are cleared. The save then leaves the home row in the
    // partner's list and makes a second row without a point as the default.
    removed.latitude.reset();
    removed.longitude.reset();
    after = saved(removed, read(id));
    EXPECT_NE(after.defaultAddressID(), home);
    EXPECT_EQ(count(QStringLiteral("Address")), rows + 1);
    EXPECT_FALSE(after.defaultAddress()->latitude());
    EXPECT_TRUE(after.addressesIDs()->contains(home));

    // Saving with no change must add nothing, also when the default address has no point: two
    // missing points have to compare as equal.
    const qint64 pointless = *after.defaultAddressID();
    CustomerForm same = CustomerForm::of(read(id));
    after = saved(same, read(id));
    EXPECT_EQ(after.defaultAddressID(), pointless);
    EXPECT_EQ(count(QStringLiteral("Address")), rows + 1);

    // A new line makes a third row, so the partner now lists home, the one without a point, and
    // this one. The test sets no country, yet the new row has to carry DZ.
    CustomerForm elsewhere = CustomerForm::of(read(id));
    elsewhere.address = QStringLiteral("3 place Emir");
    after = saved(elsewhere, read(id));
    EXPECT_EQ(after.defaultAddress()->address1(), "3 place Emir");
    EXPECT_EQ(after.defaultAddress()->countryId(), "DZ");
    EXPECT_EQ(after.addressesIDs()->size(), 3);
}

// A company switched to a person keeps its company name (its display name); identifiers lose
// their spaces; a new partner takes the type asked for, a stored one keeps its own.
TEST_F(CustomerFormTest, SavingWritesThePartnerAsTheFormSays) {
    // A provider with a bank number, neither of which the test changes in the form: both must
    // survive the save.
    const qint64 id = partner({.partnerType = QList<PartnerType>{PartnerType::provider},
                               .companyName = QStringLiteral("Sarl Tassili"),
                               .rib = QStringLiteral("00799999000123456789"),
                               .isCompany = true});
    CustomerForm form = CustomerForm::of(read(id));
    // As a person the form needs a personal name to pass validation, so the first name is filled
    // in together with the switch.
    form.isCompany = false;
    form.firstName = QStringLiteral("Omar");
    // Without its spaces this is 000216001234567, 15 digits. The leading zeros must stay, so it
    // has to be kept as text.
    form.nif = QStringLiteral("000 216 0012 34567");
    // No type is given, so the helper asks for customer; the stored partner must remain a provider
    // all the same.
    PartnerModel after = saved(form, read(id));
    EXPECT_EQ(after.companyName(), "Sarl Tassili");
    EXPECT_EQ(after.displayName(), "Sarl Tassili");
    EXPECT_EQ(after.firstName(), "Omar");
    EXPECT_EQ(after.isCompany(), false);
    EXPECT_EQ(after.nif(), "000216001234567");
    EXPECT_EQ(after.rib(), "00799999000123456789");
    EXPECT_EQ(after.partnerType(), QList<PartnerType>{PartnerType::provider});

    // The form has no address text, so the save must leave the new partner without a default
    // address.
    const PartnerModel fresh = saved(CustomerForm::of(std::nullopt, QStringLiteral("Nadia")),
                                     std::nullopt, PartnerType::provider);
    EXPECT_EQ(fresh.partnerType(), QList<PartnerType>{PartnerType::provider});
    EXPECT_EQ(fresh.firstName(), "Nadia");
    EXPECT_FALSE(fresh.defaultAddressID());
}

// The dialog as a user meets it: a refused form says why and stays; a good one is stored and
// answered; the map's name fills an empty address line.
TEST_F(CustomerFormTest, TheDialogRefusesSavesAndFillsTheLineFromTheMap) {
    std::optional<PartnerModel> result;
    bool closed = false;
    QDialog* d = open({.initialName = QStringLiteral("Karim")}, &result, &closed);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(in<QLineEdit>(d, QStringLiteral("customer_first_name"))->text(), "Karim");
    EXPECT_TRUE(in<QPushButton>(d, QStringLiteral("customer_person"))->isChecked());

    // A city with no address line is the one thing wrong, as the first name is already filled from
    // the options.
    typeInto(d, QStringLiteral("customer_city"), QStringLiteral("Oran"));
    press(d, QStringLiteral("customer_save"));
    // Read straight after the press: this refusal comes from the form's own checks and needs no
    // wait for the store.
    auto* error = in<QLabel>(d, QStringLiteral("customer_error"));
    EXPECT_EQ(error->text(), translate(QStringLiteral("customer.address_line_required")));
    EXPECT_FALSE(closed);

    // Has to be set before the button is pressed, because the double answers from it.
    map.answer = DeliveryPlace(QStringLiteral("Boulevard de la Soummam"), 35.7, -0.63);
    press(d, QStringLiteral("address_point_place"));
    ASSERT_TRUE(until([&] { return !map.asked.isEmpty(); }));
    // The line is filled some time after the map was asked, hence a second wait. Its result is not
    // checked, since the comparison below fails with the actual text if the line stays empty.
    until([&] { return !in<QLineEdit>(d, QStringLiteral("customer_address"))->text().isEmpty(); });
    EXPECT_EQ(in<QLineEdit>(d, QStringLiteral("customer_address"))->text(),
              "Boulevard de la Soummam");
    EXPECT_TRUE(in<QPushButton>(d, QStringLiteral("address_point_remove"))->isVisibleTo(d));

    // The spaces go on saving: 123 456 789 01234 5 becomes 123456789012345, which is 15 digits.
    // The city typed earlier is still there and now passes, because the map has supplied the line.
    typeInto(d, QStringLiteral("customer_nif"), QStringLiteral("123 456 789 01234 5"));
    press(d, QStringLiteral("customer_save"));
    // Neither button answers while the save runs.
    EXPECT_FALSE(in<QPushButton>(d, QStringLiteral("customer_save"))->isEnabled());
    // Both buttons are checked before the next wait, which lets the save finish and the dialog
    // close.
    EXPECT_FALSE(in<QPushButton>(d, QStringLiteral("customer_cancel"))->isEnabled());
    ASSERT_TRUE(until([&] { return closed; }));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->nif(), "123456789012345");
    EXPECT_EQ(result->defaultAddress()->address1(), "Boulevard de la Soummam");
    EXPECT_EQ(result->defaultAddress()->latitude(), 35.7);
    EXPECT_EQ(result->partnerType(), QList<PartnerType>{PartnerType::customer});
}

// Over the default window, a large one and a phone, in French and Arabic, the dialog stands in
// the window and every field of the form, the address and the city among them, shows whole
// beside its whole caption, none cut by the scroll area's edge.
TEST_F(CustomerFormTest, EveryFieldShowsWholeAtEachWindowSize) {
    const ScopedApplicationLook look;
    const PartnerModel stored = read(person("Karima", "Benali"));
    for (const char* language : {"fr", "ar"}) {
        switchLanguage(QString::fromLatin1(language));
        // With two languages this makes six dialogs, each on a host of its own.
        for (const QSize size : {QSize(1280, 720), QSize(1400, 900), QSize(400, 800)}) {
            SCOPED_TRACE(QStringLiteral("%1 %2x%3")
                             .arg(QString::fromLatin1(language))
                             .arg(size.width())
                             .arg(size.height())
                             .toStdString());
            // The root's text size of that width, as a phone gets it.
            AppFonts::setWindowWidth(size.width());
            // Opened here and not through the helper, because the host must have its size before
            // it is shown and the dialog is measured against it.
            auto* host = own(new QWidget);
            host->resize(size);
            host->show();
            std::optional<PartnerModel> result;
            bool closed = false;
            CustomerFormDialog::Options options;
            options.partner = stored;
            options.map = map.map();
            // The lambda takes the result and the flag by reference, and both are locals of this
            // loop pass, so the pass must not end before the flag is set.
            startDetached(
                [this, host, options, &result, &closed]() -> QCoro::Task<void> {
                    result = co_await CustomerFormDialog::show(host, *services, options);
                    closed = true;
                },
                QStringLiteral("test dialog"));
            QDialog* d = waitDialog(QStringLiteral("customer_form_dialog"));
            ASSERT_NE(d, nullptr);
            settleWidgets();
            EXPECT_LE(d->width(), size.width());
            EXPECT_LE(d->height(), size.height());
            auto* scroll = in<QScrollArea>(d, QStringLiteral("customer_form_scroll"));
            ASSERT_NE(scroll, nullptr);
            QWidget* viewport = scroll->viewport();
            int fields = 0;
            for (QLineEdit* edit : d->findChildren<QLineEdit*>()) {
                // Edits the form keeps hidden are skipped. Visibility is asked relative to the
                // dialog, so a field that is merely scrolled out of view still counts.
                if (!edit->isVisibleTo(d)) continue;
                ++fields;
                SCOPED_TRACE(edit->objectName().toStdString());
                // Positions are taken in the viewport's coordinates and just the left and right
                // edges are compared, since the form may scroll up and down. QRect::right is left
                // plus width minus one, so in a viewport 400 wide the last allowed value is 399.
                const QRect r(edit->mapTo(viewport, QPoint(0, 0)), edit->size());
                EXPECT_GE(r.left(), 0);
                EXPECT_LE(r.right(), viewport->width() - 1);
                // Relies on a naming rule: a field's caption has the field's object name plus
                // "_label", as in customer_city_label. A field without one fails here.
                auto* caption = in<QLabel>(d, edit->objectName() + QStringLiteral("_label"));
                ASSERT_NE(caption, nullptr);
                const QRect c(caption->mapTo(viewport, QPoint(0, 0)), caption->size());
                EXPECT_GE(c.left(), 0);
                EXPECT_LE(c.right(), viewport->width() - 1);
                // A label narrower than its size hint would cut its text even though its edges lie
                // inside the viewport.
                EXPECT_GE(caption->width(), caption->sizeHint().width())
                    << caption->text().toStdString();
            }
            // Keeps the loop from passing by checking nothing: at least ten fields must have been
            // visible.
            EXPECT_GE(fields, 10);
            d->done(QDialog::Rejected);
            ASSERT_TRUE(until([&] { return closed; }));
        }
    }
    // The loop ends in Arabic at a width of 400; both settings are put back for whatever runs next
    // in this process.
    AppFonts::setWindowWidth(1280);
    switchLanguage(QStringLiteral("fr"));
}

// A store that fails shows its message in the dialog, which keeps its values and its buttons.
TEST_F(CustomerFormTest, AFailedSaveShowsTheStoreMessageAndStaysOpen) {
    const qint64 id = person("Amel", "B");
    // This copy is read before the partner is deleted, so the dialog opens on a partner that the
    // store no longer has.
    PartnerModel gone = read(id);
    await(partners().deletePartner(id));
    std::optional<PartnerModel> result;
    bool closed = false;
    CustomerFormDialog::Options options;
    options.partner = gone;
    QDialog* d = open(options, &result, &closed);
    ASSERT_NE(d, nullptr);
    // The name is still filled in, so the form passes its own checks and the failure comes from
    // the store.
    press(d, QStringLiteral("customer_save"));
    auto* error = in<QLabel>(d, QStringLiteral("customer_error"));
    // The store answers later, unlike a failed check of the form, so the text has to be waited
    // for.
    ASSERT_TRUE(until([&] { return !error->text().isEmpty(); }));
    EXPECT_TRUE(error->text().contains(QStringLiteral("not found"))) << error->text().toStdString();
    // The buttons are off while a save runs; a failure must turn them on again so that the user
    // can retry or leave.
    EXPECT_TRUE(in<QPushButton>(d, QStringLiteral("customer_save"))->isEnabled());
    EXPECT_EQ(in<QLineEdit>(d, QStringLiteral("customer_first_name"))->text(), "Amel");
    press(d, QStringLiteral("customer_cancel"));
    ASSERT_TRUE(until([&] { return closed; }));
    // A cancelled dialog answers with no partner.
    EXPECT_FALSE(result);
}

}  // namespace
