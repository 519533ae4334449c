/*
 * Drives the company settings page and the reset section through their widgets, then checks what
 * reached the local database, the event bus and a simulated back end. Both fixtures build on
 * SettingsCompanyFixture: open() comes first with an account, show() puts a widget on screen, and
 * controls are found by object name under `window`. Page tests go from openPage() to typed or set
 * fields, then saveAndWait(), and read the row back through stored() or plain SQL through one().
 * Reset tests go from startReset() to input() and erase() on the dialog it returns. Saves, pushes
 * and resets end asynchronously, so checks follow a wait.
 */
#include "apps/core/settings/company_identity_panel.h"
#include "apps/core/settings/company_information_page.h"
#include "apps/core/settings/reset_company_section.h"
#include "core/components/images/avatar_widgets.h"
#include "core/models/partner/address_model.h"
#include "core/services/bus_service/bus_service.h"
#include "core/services/bus_service/events/data_changed_event.h"
#include "core/services/bus_service/events/sync_requested_event.h"
#include "core/services/database/db_definition/app_database.h"
#include "core/services/localization/localization.h"
#include "core/services/management/company/company_service.h"
#include "core/services/sync_service/company_sync/company_sync.h"
#include "core/services/sync_service/device_binding/device_binding.h"
#include "tests/apps/core/settings/settings_company_fixture.h"
#include "tests/support/test_images.h"

#include <QDialog>
#include <QFile>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace kordavel;
using namespace kordavel::test;

namespace {

class CompanyPageTest : public SettingsCompanyFixture {
  protected:
    // The owner on a device whose company row is `company`.
    CompanyInformationPage* openPage(std::optional<CompanyModel> company,
                                     std::optional<PeerAccount> account = BackendPeer::alice()) {
        open(account);
        // The row goes in before the page is built, so the page's first load finds it. A null
        // `company` adds nothing.
        if (company) await(services->companies.addCompany(*company));
        auto* page = show(new CompanyInformationPage(*services, *router));
        // EXPECT and not ASSERT, because GoogleTest's fatal macros need a function returning void.
        // A page still loading at the end of the wait fails the test here but is handed back all
        // the same.
        EXPECT_TRUE(waitUntil([page] { return !page->loading(); }));
        settleWidgets();
        return page;
    }
    // The defaults give a company outside the IFU regime and without an activity; the IFU tests
    // pass both values. No IFU figures are set here, so a test that finds some knows they came
    // from elsewhere.
    static CompanyModel atlas(std::optional<TaxRegime> regime = TaxRegime::real,
                              std::optional<IfuActivity> activity = std::nullopt) {
        return CompanyModel(CompanyModel::Fields{.companyName = QStringLiteral("Atlas Commerce"),
                                                 .code = QStringLiteral("C0001XYZ"),
                                                 .taxRegime = regime,
                                                 .ifuActivity = activity});
    }
    // Returns the result carried by the page's saved signal. False also stands for a signal that
    // did not come in time, which is how a form refused before any save shows up.
    bool saveAndWait(CompanyInformationPage* page) {
        bool ended = false;
        bool ok = false;
        // Connected before the click, so a save that ends during the click itself is caught too.
        QObject::connect(page, &CompanyInformationPage::saved, page, [&](bool result) {
            ended = true;
            ok = result;
        });
        // The state right after the click picks the limit: 5000 if a save is running or already
        // over, 200 otherwise. The short limit matters for refused forms: nine fields with three
        // texts each make 27 refusals below, so at most 27 × 200 = 5400 of waiting and not 135000.
        click(QStringLiteral("companySave"));
        // A refused form never starts a save.
        waitUntil([&] { return ended; }, page->saving() || ended ? 5000 : 200);
        return ok;
    }
    // Reads the database anew on each call, so it shows what was written and not what the page
    // displays. The result is dereferenced unchecked: a company must have been added first.
    CompanyModel stored() { return *await(services->companies.getCompany()); }
    // First column of the first row. It suits queries such as COUNT(*), which yield one row even
    // for an empty table.
    QVariant one(const QString& sql) {
        return await(services->database.database().select(sql)).value(0).value(0);
    }
    // Sends real key events, so the field sees user edits; setText() would not emit textEdited.
    // Selecting everything first makes the first key replace the old content.
    void type(CompanyInformationPage* page, const QString& field, const QString& text) {
        QLineEdit* edit = page->field(field);
        // A failed ASSERT leaves type() alone; the calling test carries on.
        ASSERT_NE(edit, nullptr) << field.toStdString();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        // An empty text sends no keys and would leave the selected content in place, so Delete
        // removes it.
        if (text.isEmpty()) QTest::keyClick(edit, Qt::Key_Delete);
    }
    QLabel* errorOf(const QString& field) {
        QString name = field;
        // Each run of characters other than ASCII letters becomes one underscore. "Company Email"
        // gives companyField_Company_Email_error; "Article (ART)" gives Article_ART_ and so
        // companyField_Article_ART__error, with two underscores before the suffix.
        name.replace(QRegularExpression(QStringLiteral("[^A-Za-z]+")), QStringLiteral("_"));
        return shown<QLabel>(window,
                             QStringLiteral("companyField_") + name + QStringLiteral("_error"));
    }
};

TEST_F(CompanyPageTest, AStandardCompanyShowsItsRegimeAndNeverTouchesTheIfuFigures) {
    CompanyInformationPage* page = openPage(atlas(TaxRegime::real));
    auto* regime = shown<QLineEdit>(window, QStringLiteral("companyTaxRegimeValue"));
    ASSERT_NE(regime, nullptr);
    EXPECT_EQ(regime->text(), translate(QStringLiteral("company.regime_real")));
    // The field exists under this regime but is hidden. isVisibleTo() asks whether it would show
    // if `window` did, so the answer does not depend on the window being on screen.
    EXPECT_FALSE(page->field(QStringLiteral("IFU threshold"))->isVisibleTo(window));
    type(page, QStringLiteral("Company Phone Number"), QStringLiteral("0555 12 34 56"));
    ASSERT_TRUE(saveAndWait(page));
    EXPECT_EQ(stored().phone(), QStringLiteral("0555 12 34 56"));
    // The phone number above proves that the row was written, so null figures mean the save left
    // them out and not that nothing was saved.
    EXPECT_EQ(stored().ifuThreshold(), std::nullopt);
    EXPECT_EQ(stored().ifuMinimumTax(), std::nullopt);
}

TEST_F(CompanyPageTest, AnIfuCompanyStoresTheFiguresItShowsAndKeepsAnEmptiedOne) {
    CompanyInformationPage* page = openPage(atlas(TaxRegime::ifu, IfuActivity::services));
    auto* regime = shown<QLineEdit>(window, QStringLiteral("companyTaxRegimeValue"));
    ASSERT_NE(regime, nullptr);
    EXPECT_EQ(regime->text(),
              translate(QStringLiteral("company.regime_ifu"),
                        {{QStringLiteral("activity"), translate(QStringLiteral("ifu.services"))}}));
    // atlas() set no figures, yet the fields open filled: 8000000 and 10000 for the services
    // activity. Saving without touching them must write both.
    EXPECT_EQ(page->field(QStringLiteral("IFU threshold"))->text(), QStringLiteral("8000000"));
    EXPECT_EQ(page->field(QStringLiteral("IFU minimum tax"))->text(), QStringLiteral("10000"));
    ASSERT_TRUE(saveAndWait(page));
    EXPECT_EQ(stored().ifuThreshold(), Decimal::parse(u"8000000"));
    EXPECT_EQ(stored().ifuMinimumTax(), Decimal::parse(u"10000"));

    // Both edits go into one save. The new threshold, 6500000, shows that the save took place,
    // while the emptied minimum tax stays at 10000.
    type(page, QStringLiteral("IFU minimum tax"), QString());
    type(page, QStringLiteral("IFU threshold"), QStringLiteral("6500000"));
    ASSERT_TRUE(saveAndWait(page));
    EXPECT_EQ(stored().ifuThreshold(), Decimal::parse(u"6500000"));
    EXPECT_EQ(stored().ifuMinimumTax(), Decimal::parse(u"10000")) << "an emptied field keeps it";
}

// Each bad value blocks the save with its field's message; the row keeps what it held.
TEST_F(CompanyPageTest, RefusedValuesStayOnTheirFieldsAndWriteNothing) {
    // `message` is a translation key, resolved at the comparison, so the table does not depend on
    // the language shown.
    struct Case {
        QString field;
        QString text;
        QString message;
    };
    const QList<Case> refused = {
        {QStringLiteral("IFU threshold"), QStringLiteral("-5"),
         QStringLiteral("common.invalid_amount")},
        {QStringLiteral("IFU minimum tax"), QStringLiteral("abc"),
         QStringLiteral("common.invalid_amount")},
        {QStringLiteral("Company Email"), QStringLiteral("contact@atlas"),
         QStringLiteral("invalid_characters_error")},
        {QStringLiteral("Company Email"), QStringLiteral("contact@atlas.d"),
         QStringLiteral("invalid_characters_error")},
        {QStringLiteral("Company Name"), QStringLiteral("   "),
         QStringLiteral("generic_field_required")},
    };
    CompanyInformationPage* page = openPage(atlas(TaxRegime::ifu, IfuActivity::goods));
    for (const Case& c : refused) {
        SCOPED_TRACE(c.field.toStdString() + " = " + c.text.toStdString());
        // Every case starts from four acceptable values, so the field under test is the one reason
        // for the refusal. Without this, the "-5" of the first case would still block the form
        // during the second.
        page->field(QStringLiteral("Company Name"))->setText(QStringLiteral("Atlas Commerce"));
        page->field(QStringLiteral("Company Email"))->clear();
        page->field(QStringLiteral("IFU threshold"))->setText(QStringLiteral("5000000"));
        page->field(QStringLiteral("IFU minimum tax"))->setText(QStringLiteral("10000"));
        type(page, c.field, c.text);
        EXPECT_FALSE(saveAndWait(page));
        QLabel* error = errorOf(c.field);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->text(), translate(c.message));
        // Compared with zero and not with an earlier count, because adding the company in
        // openPage() puts nothing in the outbox. A single row here would mean a refused form was
        // saved.
        EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM SyncOutbox")).toInt(), 0);
    }
    // Accepted: an empty e-mail, and one whose last part has two letters or more.
    page->field(QStringLiteral("Company Name"))->setText(QStringLiteral("Atlas Commerce"));
    for (const QString& email :
         {QString(), QStringLiteral("contact@atlas.dz"), QStringLiteral("a.b+c@mail.atlas.shop")}) {
        type(page, QStringLiteral("Company Email"), email);
        EXPECT_TRUE(saveAndWait(page)) << email.toStdString();
        // An emptied e-mail may come back as null or as an empty string; both pass.
        EXPECT_EQ(stored().email().value_or(QString()), email);
    }
}

// Hostile texts in every text field of the company: each refused on its field with nothing
// written; markup and SQL metacharacters within the bound are stored as typed.
TEST_F(CompanyPageTest, HostileTextsInEveryFieldAreRefusedOrStoredWithinTheirBounds) {
    CompanyInformationPage* page = openPage(atlas());
    // These are the labels page->field() looks up. The two IFU fields are not among them, since
    // the company here has the default regime.
    const QStringList fields{"Company Name",
                             "Company Phone Number",
                             "Company Address",
                             "Company Email",
                             "Web Site",
                             "NIF",
                             "NIS",
                             "RC",
                             "Article (ART)"};
    // U+202E reverses the display of what follows it, so "fdp.exe" would read as "exe.pdf". The
    // NUL is added as a QChar because a QString can hold one in the middle: that text is 7
    // characters long, where a C string would stop after "Atlas".
    const QList<std::pair<const char*, QString>> hostile{
        {"ten thousand characters", QString(10000, QLatin1Char('A'))},
        {"a right-to-left override", QString::fromUtf8("Atlas \u202Efdp.exe")},
        {"a NUL", QStringLiteral("Atlas") + QChar(0) + QStringLiteral("x")},
    };
    const CompanyModel before = stored();
    for (const QString& field : fields) {
        for (const auto& [what, text] : hostile) {
            SCOPED_TRACE(field.toStdString() + ": " + what);
            // Clears all nine fields, then gives the required name back, so only the hostile text
            // can cause the refusal. When the name itself is under test, the last setText()
            // replaces the good one. Using setText() also spares 9 × 10000 key events for the long
            // text.
            for (const QString& other : fields) page->field(other)->clear();
            page->field(QStringLiteral("Company Name"))->setText(QStringLiteral("Atlas Commerce"));
            page->field(field)->setText(text);
            EXPECT_FALSE(saveAndWait(page));
            QLabel* error = errorOf(field);
            ASSERT_NE(error, nullptr);
            EXPECT_FALSE(error->text().isEmpty());
            EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM SyncOutbox")).toInt(), 0);
        }
    }
    EXPECT_EQ(stored().companyName(), before.companyName());
    for (const QString& other : fields) page->field(other)->clear();
    const QString markup = QStringLiteral("<b>Atlas</b> <img src=\"/etc/passwd\">");
    // The quote and parenthesis would close a literal if the text were pasted into a statement,
    // and the rest would drop the table. Reading the same text back below shows it was handled as
    // data, and needs the table to be there still.
    const QString sql = QStringLiteral("Atlas'); DROP TABLE \"Company\";--");
    page->field(QStringLiteral("Company Name"))->setText(markup);
    page->field(QStringLiteral("Web Site"))->setText(sql);
    ASSERT_TRUE(saveAndWait(page));
    EXPECT_EQ(stored().companyName(), markup);
    EXPECT_EQ(stored().website(), sql);
}

TEST_F(CompanyPageTest, TheAccountCodeIsShownAndCopiedInItsDisplayForm) {
    // An eight-character code is shown as two groups of four, while the six-character C00017 stays
    // whole.
    const QList<QPair<QString, QString>> codes = {
        {QStringLiteral("K7Q2M9X4"), QStringLiteral("K7Q2-M9X4")},
        {QStringLiteral("C00017"), QStringLiteral("C00017")}};
    open(BackendPeer::alice());
    for (const auto& [code, display] : codes) {
        await(services->companies.addCompany(CompanyModel(
            CompanyModel::Fields{.companyName = QStringLiteral("Atlas"), .code = code})));
        // Sets the code directly in the table. With no WHERE clause it covers every row, so the
        // second pass shows C00017 whatever addCompany() did with a company already stored.
        await(services->database.database().execute(QStringLiteral("UPDATE Company SET Code = ?"),
                                                    code));
        auto* page = show(new CompanyInformationPage(*services, *router));
        ASSERT_TRUE(waitUntil([page] { return !page->loading(); }));
        auto* value = waitFor<QLabel>(QStringLiteral("companyAccountCodeValue"));
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->text(), display);
        click(QStringLiteral("companyAccountCodeCopy"));
        // The clipboard seam records what the button copied: the form with the dash, not the
        // stored code.
        EXPECT_EQ(seams.clipboard.value, display);
        EXPECT_EQ(UIHelper::currentSnackBar(), translate(QStringLiteral("common.copied")));
        // Removed before the next pass, which looks up the same object names and must not find
        // this page's label.
        delete page;
    }
}

TEST_F(CompanyPageTest, ANewLogoShowsAtOnceAndIsStoredOnceWhenSaved) {
    CompanyInformationPage* page = openPage(atlas());
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("logo.png"));
    const QByteArray bytes = imageBytes(8, 8, "PNG", Qt::blue);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    // Closing flushes the buffered bytes, so the file is complete before its path is handed out.
    file.close();
    // The answer the image picker will give; it must be set before the click that asks for it.
    seams.images.answer = PickedImage{path, bytes};
    auto* logo = shown<CompanyLogo>(window, QStringLiteral("companyLogo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->showsImage());
    click(QStringLiteral("companyChangeLogo"));
    ASSERT_TRUE(waitUntil([logo] { return logo->showsImage(); })) << "the preview, before saving";
    EXPECT_EQ(stored().logo(), std::nullopt) << "nothing saved yet";

    ASSERT_TRUE(saveAndWait(page));
    EXPECT_EQ(stored().logo(), bytes);
    // The identifier and file count after the first save are the baseline. Two more saves with the
    // logo unchanged must keep both; storing the image again would raise the count.
    const QString logoId = one(QStringLiteral("SELECT LogoId FROM Company")).toString();
    const int files = one(QStringLiteral("SELECT COUNT(*) FROM File")).toInt();
    ASSERT_TRUE(saveAndWait(page));
    ASSERT_TRUE(saveAndWait(page));
    EXPECT_EQ(one(QStringLiteral("SELECT LogoId FROM Company")).toString(), logoId);
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM File")).toInt(), files) << "no new file";
}

TEST_F(CompanyPageTest, TheAddressIsReplacedByATypedLineAndKeptWhenEmpty) {
    CompanyInformationPage* page = openPage(atlas());
    await(services->companies.setAddress(
        1, AddressModel(AddressModel::Fields{.address1 = QStringLiteral("12 rue Didouche"),
                                             .city = QStringLiteral("Alger")})));
    // The first page loaded before the address was set, so a new one is built to read it. The old
    // one goes first, leaving one set of fields under the window.
    delete page;
    page = show(new CompanyInformationPage(*services, *router));
    ASSERT_TRUE(waitUntil([page] { return !page->loading(); }));
    // The field shows the street line alone; the city is stored but not displayed here.
    EXPECT_EQ(page->field(QStringLiteral("Company Address"))->text(),
              QStringLiteral("12 rue Didouche"));
    type(page, QStringLiteral("Company Address"), QString());
    ASSERT_TRUE(saveAndWait(page));
    EXPECT_EQ(stored().address()->city(), QStringLiteral("Alger")) << "kept as it was";
    // A typed line replaces the whole address and not just its first part: "12 rue Didouche" with
    // the city Alger becomes "5 place des Martyrs" with no city.
    type(page, QStringLiteral("Company Address"), QStringLiteral("5 place des Martyrs"));
    ASSERT_TRUE(saveAndWait(page));
    EXPECT_EQ(stored().address()->address1(), QStringLiteral("5 place des Martyrs"));
    EXPECT_EQ(stored().address()->city().value_or(QString()), QString());
}

// The save writes the row, its address and the push marker together; the context holds the new
// name once the save is over; the push then carries the details to the back end.
TEST_F(CompanyPageTest, ASaveIsMarkedForThePushAndReachesTheBackEnd) {
    CompanyInformationPage* page = openPage(atlas());
    int syncRequests = 0;
    int companyChanges = 0;
    // Both subscriptions are made before the edits, so events published during the save are
    // counted.
    auto syncs =
        services->bus.on<SyncRequestedEvent>([&](const SyncRequestedEvent&) { ++syncRequests; });
    auto changes = services->bus.on<DataChangedEvent>([&](const DataChangedEvent& e) {
        if (e.touches({QStringLiteral("company")})) ++companyChanges;
    });
    type(page, QStringLiteral("Company Name"), QStringLiteral("Atlas Distribution"));
    type(page, QStringLiteral("NIF"), QStringLiteral("000016001234567"));
    type(page, QStringLiteral("Company Address"), QStringLiteral("Zone industrielle, Oran"));
    ASSERT_TRUE(saveAndWait(page));
    // Read straight after the save ends, with no further wait: the context must already hold the
    // new name when the saved signal is emitted.
    EXPECT_EQ(services->context.context()->companyName, QStringLiteral("Atlas Distribution"));
    // One sync request is expected, while company changes may be announced more than once.
    EXPECT_TRUE(waitUntil([&] { return syncRequests == 1 && companyChanges >= 1; }));
    EXPECT_EQ(banner(), translate(QStringLiteral("company.saved")));

    // The sweep the save asked for sends the details; a push of our own sends them otherwise.
    auto pushed = [&] {
        // Reads the back end's state anew at each call, so it can serve as the condition of a
        // wait.
        return session.peer.state()[QStringLiteral("companies")]
                   .toArray()
                   .at(0)
                   .toObject()[QStringLiteral("company_name")]
                   .toString() == QStringLiteral("Atlas Distribution");
    };
    // If the details have not arrived within the limit, the company must still be pending, and
    // pushing company 1 by hand must deliver it. hasPending() is checked first so that a missing
    // marker fails under its own message.
    if (!waitUntil(pushed, 3000)) {
        ASSERT_TRUE(await(services->companySync.hasPending())) << "the save queued the company";
        ASSERT_TRUE(await(services->companySync.push(1)));
    }
    ASSERT_TRUE(pushed());
    const QJsonObject company =
        session.peer.state()[QStringLiteral("companies")].toArray().at(0).toObject();
    // The value must travel as text: as a number, 000016001234567 would lose its four leading
    // zeros.
    EXPECT_EQ(company[QStringLiteral("nif")].toString(), QStringLiteral("000016001234567"));
}

// The settings right is checked inside the page too: a member whose role lacks it reads the
// company, writes nothing, and meets neither the identity file nor the reset.
TEST_F(CompanyPageTest, AMemberWithoutTheSettingsRightChangesNothing) {
    // Checks the premise: if the back end's first role held this right, the disabled buttons
    // expected below would make no sense.
    ASSERT_FALSE(session.peer.state()[QStringLiteral("roles")]
                     .toArray()
                     .at(0)
                     .toObject()[QStringLiteral("permissions")]
                     .toArray()
                     .contains(QStringLiteral("manage_company_settings")));
    CompanyInformationPage* page = openPage(atlas(), BackendPeer::bob());
    EXPECT_EQ(page->field(QStringLiteral("Company Name"))->text(),
              QStringLiteral("Atlas Commerce"));
    EXPECT_FALSE(shown<QPushButton>(window, QStringLiteral("companySave"))->isEnabled());
    EXPECT_FALSE(shown<QPushButton>(window, QStringLiteral("companyChangeLogo"))->isEnabled());
    // Return in a field is a second way to submit a form, one that a disabled button does not
    // close by itself.
    QTest::keyClick(page->field(QStringLiteral("Company Name")), Qt::Key_Return);
    // Lets background work finish first; otherwise an empty outbox could merely mean that it was
    // read too early.
    EXPECT_TRUE(settleDetached());
    EXPECT_FALSE(page->saving());
    EXPECT_EQ(one(QStringLiteral("SELECT COUNT(*) FROM SyncOutbox")).toInt(), 0);
    EXPECT_EQ(shown<QWidget>(window, QStringLiteral("resetCompanySection")), nullptr);
    EXPECT_NE(shown<QWidget>(window, QStringLiteral("ownerOnlyNotice")), nullptr);
}

// ---- The reset section -------------------------------------------------------------------------

class ResetSectionTest : public SettingsCompanyFixture {
  protected:
    // The dialog of a reset started from a section for that name; null when none shows.
    QDialog* startReset(std::optional<QString> name) {
        section = show(new ResetCompanySection(*services, std::move(name)));
        click(QStringLiteral("resetButton"));
        QDialog* dialog = nullptr;
        waitUntil([&] {
            // Looks for a visible dialog, since a closed one may linger among the window's
            // children until it is deleted.
            for (QDialog* d : window->findChildren<QDialog*>(QStringLiteral("resetDialog")))
                if (d->isVisible()) dialog = d;
            return dialog != nullptr;
        });
        return dialog;
    }
    // Like input(), this uses the dialog unchecked, so callers first assert that startReset()
    // returned one.
    QPushButton* erase(QDialog* dialog) {
        return dialog->findChild<QPushButton*>(QStringLiteral("resetConfirm"));
    }
    QLineEdit* input(QDialog* dialog) {
        return dialog->findChild<QLineEdit*>(QStringLiteral("resetInput"));
    }

    // A QPointer turns null if the section is destroyed, so it does not dangle between steps.
    QPointer<ResetCompanySection> section;
};

TEST_F(ResetSectionTest, TheEraseButtonWaitsForTheExactWord) {
    open(BackendPeer::alice());
    // Escape deletes the dialog: the pointer must notice.
    QPointer<QDialog> dialog = startReset(QStringLiteral("  Atlas Commerce "));
    ASSERT_NE(dialog, nullptr);
    // The name was passed with spaces around it; the word to type is the trimmed form.
    EXPECT_EQ(input(dialog)->placeholderText(), QStringLiteral("Atlas Commerce"));
    EXPECT_EQ(dialog->focusWidget(), input(dialog)) << "the input takes the focus";
    // Case and every letter count, but a trailing space in what is typed is ignored, as it is in
    // the name.
    const QList<QPair<QString, bool>> typed = {{QStringLiteral("atlas commerce"), false},
                                               {QStringLiteral("Atlas Commerc"), false},
                                               {QStringLiteral("Atlas Commerce "), true},
                                               {QStringLiteral("Atlas Commerce"), true}};
    for (const auto& [text, enabled] : typed) {
        // Without this, each text would be appended to the one before.
        input(dialog)->clear();
        QTest::keyClicks(input(dialog), text);
        EXPECT_EQ(erase(dialog)->isEnabled(), enabled) << text.toStdString();
    }
    // Escape answers no: nothing is asked of the back end, nothing is wiped.
    session.peer.clearRequests();
    QTest::keyClick(dialog, Qt::Key_Escape);
    // The null test comes first because a deleted dialog cannot be asked whether it is visible.
    EXPECT_TRUE(waitUntil([&] { return !dialog || !dialog->isVisible(); }));
    // Gives a detached request time to go out, so that the empty list below means none was made.
    EXPECT_TRUE(settleDetached());
    EXPECT_EQ(requestsTo(QStringLiteral("/companies/1/reset")), QStringList());
    EXPECT_FALSE(section->resetting());
}

TEST_F(ResetSectionTest, WithoutANameTheWordIsResetInTheLanguageShown) {
    open(BackendPeer::alice());
    const QList<QPair<QString, QString>> words = {
        {QStringLiteral("en"), QStringLiteral("RESET")},
        {QStringLiteral("fr"), QStringLiteral("RÉINITIALISER")},
        {QStringLiteral("ar"), QStringLiteral("إعادة تعيين")}};
    for (const auto& [language, word] : words) {
        Localization::instance().setLanguage(language);
        // A name of spaces counts as no name. EXPECT lets the loop go on after a mismatch, so the
        // language is still set back at the end.
        EXPECT_EQ(ResetCompanySection::confirmationWord(QStringLiteral("   ")), word);
        EXPECT_EQ(ResetCompanySection::confirmationWord(std::nullopt), word);
    }
    // The localization object is shared by the whole process; tests that run later would otherwise
    // see Arabic texts.
    Localization::instance().setLanguage(QStringLiteral("en"));
}

TEST_F(ResetSectionTest, ARefusedResetIsShownAndErasesNothing) {
    open(BackendPeer::alice());
    DeviceBinding binding(services->database);
    await(binding.bind(1));
    await(services->companies.addCompany(
        CompanyModel(CompanyModel::Fields{.companyName = QStringLiteral("Atlas Commerce")})));
    // Arranged before the erase click, so the reset request is answered with status 503.
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies/1/reset"}, {"status", 503}}));
    QDialog* dialog = startReset(QStringLiteral("Atlas Commerce"));
    ASSERT_NE(dialog, nullptr);
    QTest::keyClicks(input(dialog), QStringLiteral("Atlas Commerce"));
    QTest::mouseClick(erase(dialog), Qt::LeftButton);
    // The banner marks the point where the failure has been handled; the request list and the
    // company row are read after it.
    ASSERT_TRUE(waitUntil([&] { return !banner().isEmpty(); }));
    EXPECT_FALSE(banner().isEmpty());
    // The whole list is compared, so a second attempt made by then would fail the check.
    EXPECT_EQ(requestsTo(QStringLiteral("/companies/1/reset")),
              QStringList{"POST /companies/1/reset"});
    EXPECT_EQ(await(services->companies.getCompany())->companyName(),
              QStringLiteral("Atlas Commerce"));
    // The section must leave its resetting state, so that its button can be used for another try.
    EXPECT_TRUE(waitUntil([&] { return !section->resetting(); }));
    EXPECT_TRUE(shown<QPushButton>(window, QStringLiteral("resetButton"))->isEnabled());
}

struct OfferCase {
    // Becomes the last part of the test's name, so it has to be unique and made of letters and
    // digits.
    const char* name;
    std::optional<PeerAccount> account;
    // Null stands for a device without a company.
    std::optional<qint64> company;
    bool offered;
};

class ResetOfferTest : public ResetSectionTest, public ::testing::WithParamInterface<OfferCase> {};

// The owner, and a device with nobody signed in or no company; never a member.
TEST_P(ResetOfferTest, TheSectionShowsOnlyWhereAResetMayBeAsked) {
    open(GetParam().account, GetParam().company);
    auto* shownSection = show(new ResetCompanySection(*services, QStringLiteral("Atlas")));
    // The section was put on screen by show(), so being invisible here means that it hid itself.
    EXPECT_EQ(shownSection->isVisible(), GetParam().offered);
}

// Bob appears twice: without a company the section is offered, with company 1 it is not. The
// account alone therefore does not decide; its place in the company does. Carol, signed in but not
// a member of company 1, is refused as well.
INSTANTIATE_TEST_SUITE_P(
    Users, ResetOfferTest,
    ::testing::Values(OfferCase{"Owner", BackendPeer::alice(), 1, true},
                      OfferCase{"Nobody", std::nullopt, 1, true},
                      OfferCase{"NoCompany", BackendPeer::bob(), std::nullopt, true},
                      OfferCase{"Member", BackendPeer::bob(), 1, false},
                      OfferCase{"NotAMember", BackendPeer::carol(), 1, false}),
    [](const ::testing::TestParamInfo<OfferCase>& info) { return std::string(info.param.name); });

}  // namespace
