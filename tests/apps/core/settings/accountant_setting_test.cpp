/*
 * Checks the accountant tab, the company identity panel and the page that links an accountant,
 * from the widgets down to the requests the test back end records. The fixture signs in an owner,
 * then each test shows a panel or page in the shared window, or reaches it through the router.
 * File pickers are replaced by prepared answers, and canned failures on the back end produce
 * errors, delays and fixed records. Since the widgets work asynchronously, tests wait for a named
 * widget or a condition, and let detached work settle before claiming that nothing was sent. The
 * identity comes before the link: a request can be accepted or sent only after the company's
 * documents are submitted.
 */
#include "apps/core/settings/accountant_setting_page.h"
#include "apps/core/settings/company_identity_panel.h"
#include "apps/core/settings/settings_parts.h"
#include "core/components/accountant/accountant_components.h"
#include "core/services/accountant/company_accountant_service.h"
#include "core/services/localization/localization.h"
#include "tests/apps/core/settings/settings_company_fixture.h"
#include "tests/support/test_images.h"

#include <QDialog>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>

using namespace kordavel;
using namespace kordavel::test;

namespace {

// The code in its normal form, capitals with a dash after the fourth character. Other spellings
// are expected to be brought to this form before they reach a route or a request.
const QString kCode = QStringLiteral("K7Q2-M9X4");

// Gives the tests a signed-in owner of company 1, files for the picker to return, and lookups for
// dialogs and recorded requests.
class AccountantTest : public SettingsCompanyFixture {
  protected:
    // The base fixture has to be set up first, since open() signs in on top of it.
    void SetUp() override {
        SettingsCompanyFixture::SetUp();
        open(BackendPeer::alice());
    }
    // A file the picker answers, written in a folder of the test.
    QString file(const QString& name, const QByteArray& bytes = imageBytes()) {
        // Writes the bytes under the given name and returns the full path. The file object is
        // destroyed on return, which flushes and closes it, so the caller can hand the path
        // straight to the picker.
        const QString path = folder.filePath(name);
        QFile out(path);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return path;
    }
    // Waits until a dialog of that name is visible and returns it, or null if none appears in
    // time. Visibility is checked because a dialog closed earlier may still be a child of the
    // window under the same name, for instance when two documents are added in a row.
    QDialog* dialogNamed(const QString& name) {
        QDialog* found = nullptr;
        waitUntil([&] {
            for (QDialog* d : window->findChildren<QDialog*>(name))
                if (d->isVisible()) found = d;
            return found != nullptr;
        });
        return found;
    }
    // Looks for the button inside the given dialog, not in the whole window. A missing button ends
    // this helper but not the calling test.
    void clickIn(QDialog* dialog, const QString& name) {
        auto* button = dialog->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // Adds a document of that kind through the panel's own dialog and picker.
    void addDocument(const QString& kind, const QString& path) {
        // The picker's answer is set before the first click, because the picker opens as soon as a
        // kind is chosen: "rc" clicks the button "kycKind_rc". The helper does not wait for the
        // upload, so callers wait for the document or for the message themselves.
        seams.files.answers = {path};
        click(QStringLiteral("kycAddDocument"));
        QDialog* kinds = dialogNamed(QStringLiteral("kycKindDialog"));
        ASSERT_NE(kinds, nullptr);
        clickIn(kinds, QStringLiteral("kycKind_") + kind);
    }
    // Asks the service for the record of company 1, independently of what the panel has loaded.
    Kyc kyc() { return await(services->accountant.kyc(1)); }
    // Returns the bodies of the recorded requests whose method and path match exactly, in the
    // order they were recorded. An empty array means no such request was made since the record was
    // last cleared.
    QJsonArray requestBodies(const QString& method, const QString& path) {
        QJsonArray out;
        for (const QJsonValue& r : session.peer.requests())
            if (r[QStringLiteral("method")] == method && r[QStringLiteral("path")] == path)
                out.append(r[QStringLiteral("body")]);
        return out;
    }

    // The folder and the files in it are removed when the test object is destroyed.
    QTemporaryDir folder;
};

// ---- The identity panel ------------------------------------------------------------------------

TEST_F(AccountantTest, DocumentsAreAddedWithTheirTypeOpenedAndDeletedAfterAQuestion) {
    // The details are switched off to show that they depend on this option. The status label is
    // awaited first, so the check for hidden details runs on a loaded panel.
    auto* panel = show(new CompanyIdentityPanel(*services, {.showDetails = false}));
    ASSERT_NE(waitFor(QStringLiteral("kycStatus")), nullptr);
    EXPECT_EQ(shown<QWidget>(window, QStringLiteral("kycDetails")), nullptr) << "hidden here";

    // Capitals in the extension: still a PDF.
    addDocument(QStringLiteral("rc"), file(QStringLiteral("Extrait RC.PDF"), "%PDF-1.4 test"));
    // The record is empty until the first load ends, so the condition tests for it before counting
    // its documents.
    ASSERT_TRUE(
        waitUntil([&] { return panel->record() && panel->record()->documents().size() == 1; }));
    const QJsonArray sent =
        requestBodies(QStringLiteral("POST"), QStringLiteral("/companies/1/kyc/documents"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0][QStringLiteral("kind")], QStringLiteral("rc"));
    // The type follows from the extension without regard to case, while the file name is sent
    // exactly as it was, capitals and space included.
    EXPECT_EQ(sent[0][QStringLiteral("mime")], QStringLiteral("application/pdf"));
    EXPECT_EQ(sent[0][QStringLiteral("file_name")], QStringLiteral("Extrait RC.PDF"));

    addDocument(QStringLiteral("id_card"), file(QStringLiteral("carte.png")));
    ASSERT_TRUE(waitUntil([&] { return panel->record()->documents().size() == 2; }));
    // The buttons of a document carry its id, so the ids are taken from the loaded record instead
    // of being assumed.
    const qint64 pdf = panel->record()->documents().at(0).id();
    const qint64 picture = panel->record()->documents().at(1).id();

    // A picture opens in the viewer; a PDF is handed over under its own name.
    click(QStringLiteral("kycOpen_%1").arg(picture));
    QDialog* viewer = dialogNamed(QStringLiteral("kyc_dialog"));
    ASSERT_NE(viewer, nullptr);
    // The viewer is closed before going on, so it cannot stand in the way of the next click.
    viewer->reject();
    // For the PDF the picker's answer is the place to save to. The copy is compared byte by byte
    // with what was uploaded at the start, which covers the way there and back.
    seams.files.answers = {folder.filePath(QStringLiteral("copie.pdf"))};
    click(QStringLiteral("kycOpen_%1").arg(pdf));
    ASSERT_TRUE(
        waitUntil([&] { return QFile::exists(folder.filePath(QStringLiteral("copie.pdf"))); }));
    QFile copy(folder.filePath(QStringLiteral("copie.pdf")));
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), QByteArray("%PDF-1.4 test"));

    // Deleting asks first; "Cancel" keeps the document.
    session.peer.clearRequests();
    click(QStringLiteral("kycDelete_%1").arg(pdf));
    QDialog* question = dialogNamed(QStringLiteral("kycDeleteDialog"));
    ASSERT_NE(question, nullptr);
    clickIn(question, QStringLiteral("kycDeleteCancel"));
    // Letting the detached work finish first is what makes the empty list meaningful; checked at
    // once, a late request would go unnoticed.
    EXPECT_TRUE(settleDetached());
    EXPECT_EQ(requestsTo(QStringLiteral("/companies/1/kyc/documents")), QStringList());

    // Confirmed: every action waits while the deletion runs, then the list is read again.
    ASSERT_TRUE(
        session.peer.addFailure({{"method", "DELETE"},
                                 {"path", QStringLiteral("/companies/1/kyc/documents/%1").arg(pdf)},
                                 {"afterWork", true},
                                 {"delayMs", 400}}));
    // The rule above keeps the deletion itself but holds its answer back by 400 ms. That leaves
    // time to see the panel busy, and the document is still gone afterwards.
    click(QStringLiteral("kycDelete_%1").arg(pdf));
    question = dialogNamed(QStringLiteral("kycDeleteDialog"));
    ASSERT_NE(question, nullptr);
    clickIn(question, QStringLiteral("kycDeleteConfirm"));
    ASSERT_TRUE(waitUntil([&] { return panel->busy(); }));
    // The delete button of the other document is checked as well, because a second deletion
    // started now would work on a list that is about to change.
    for (const QString& name : {QStringLiteral("kycAddDocument"), QStringLiteral("kycSubmit"),
                                QStringLiteral("kycDelete_%1").arg(picture)})
        EXPECT_FALSE(shown<QAbstractButton>(window, name)->isEnabled()) << name.toStdString();
    // The list shrinks through a new read, so the wait asks for both an idle panel and one
    // document, going from 2 to 1.
    ASSERT_TRUE(
        waitUntil([&] { return !panel->busy() && panel->record()->documents().size() == 1; }));
    // The back end is asked directly, which rules out a panel that merely dropped the row from its
    // own list.
    EXPECT_EQ(kyc().documents().size(), 1);
}

TEST_F(AccountantTest, WhatCannotBeSentNeverReachesTheBackEnd) {
    show(new CompanyIdentityPanel(*services, {}));
    ASSERT_NE(waitFor(QStringLiteral("kycStatus")), nullptr);
    // Loading the panel has already made requests; they are dropped so that the final check covers
    // the attempts below.
    session.peer.clearRequests();

    // Dismissing the type opens no picker.
    click(QStringLiteral("kycAddDocument"));
    QDialog* kinds = dialogNamed(QStringLiteral("kycKindDialog"));
    ASSERT_NE(kinds, nullptr);
    QTest::keyClick(kinds, Qt::Key_Escape);
    EXPECT_TRUE(settleDetached());
    // The picker records the title of each opening, so an empty list shows that it never opened.
    EXPECT_TRUE(seams.files.titles.isEmpty());

    // A GIF that reached the panel anyway, and an empty file.
    addDocument(QStringLiteral("nif"),
                file(QStringLiteral("nif.gif"), QByteArray("GIF89a\x01\x00\x01\x00")));
    ASSERT_TRUE(waitUntil([] { return !UIHelper::currentSnackBar().isEmpty(); }));
    EXPECT_EQ(UIHelper::currentSnackBar(), translate(QStringLiteral("api.err.KYC_INVALID_FILE")));
    // The empty file has a valid extension, so it must be stopped because of its content. The
    // check that follows covers both files, as the record was not cleared in between.
    addDocument(QStringLiteral("nif"), file(QStringLiteral("vide.pdf"), QByteArray()));
    EXPECT_TRUE(settleDetached());
    EXPECT_EQ(requestsTo(QStringLiteral("/companies/1/kyc/documents")), QStringList());
}

TEST_F(AccountantTest, TheStatusDecidesTheHintsAndTheSendButton) {
    struct Case {
        const char* status;
        const char* note;
        bool rejectedBox;
        bool send;
        const char* hint;
    };
    // One row per status. A null note leaves the key out of the record and a null hint skips the
    // hint check. The send button is offered for "none" and "rejected", where the owner still has
    // something to do, and is gone for "submitted" and "verified".
    const QList<Case> cases = {
        {"none", nullptr, false, true, nullptr},
        {"rejected", "NIF illisible", true, true, nullptr},
        {"submitted", nullptr, false, false, "kycSubmittedHint"},
        {"verified", nullptr, false, false, "kycVerifiedHint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.status);
        QJsonObject record{{"company_id", 1},
                           {"status", c.status},
                           {"company_name", "Atlas Commerce"},
                           {"documents", QJsonArray()}};
        if (c.note) record["note"] = c.note;
        // The failure rule serves as a canned answer here: status 200 with a prepared record puts
        // the panel in a state that would otherwise take a review on the back end to reach.
        ASSERT_TRUE(session.peer.addFailure(
            {{"path", "/companies/1/kyc"}, {"status", 200}, {"json", record}}));
        auto* panel = show(new CompanyIdentityPanel(*services, {.showDetails = true}));
        ASSERT_NE(waitFor(QStringLiteral("kycStatus")), nullptr) << labels().toStdString();
        // Presence is turned into a bool and compared with the row, so a box that shows when it
        // should not fails just like one that is missing.
        EXPECT_EQ(shown<QWidget>(window, QStringLiteral("kycRejected")) != nullptr, c.rejectedBox);
        EXPECT_EQ(shown<QWidget>(window, QStringLiteral("kycSubmit")) != nullptr, c.send);
        if (c.hint) {
            EXPECT_NE(shown<QWidget>(window, QString::fromLatin1(c.hint)), nullptr);
        }
        // The details, with "—" for each identifier the back end lacks.
        QList<DetailLine*> lines = window->findChildren<DetailLine*>();
        // The record holds a company name and no identifiers, so of the five lines the first shows
        // the name and the second a dash. The indexes rely on the order in which the panel creates
        // its lines.
        ASSERT_EQ(lines.size(), 5);
        EXPECT_EQ(lines[0]->value(), QStringLiteral("Atlas Commerce"));
        EXPECT_EQ(lines[1]->value(), QStringLiteral("—"));
        // The old panel is removed before the next row. Lookups search the whole window, so its
        // widgets would be found beside the new ones and the count of five lines would double.
        delete panel;
        settleWidgets();
    }
}

TEST_F(AccountantTest, SubmittingPushesTheCompanyFirstAndReportsTheRecord) {
    std::optional<QString> submitted;
    // The callback stores the status it receives. The optional stays empty until then, so it tells
    // both whether the callback ran and with which record.
    auto* panel = show(new CompanyIdentityPanel(
        *services, {.onSubmitted = [&](const Kyc& k) { submitted = k.status(); }}));
    ASSERT_NE(waitFor(QStringLiteral("kycSubmit")), nullptr);
    // Nothing sent yet: the back end's refusal is shown and nothing changes.
    click(QStringLiteral("kycSubmit"));
    ASSERT_TRUE(waitUntil([] { return !UIHelper::currentSnackBar().isEmpty(); }));
    // The refusal for a record without documents must leave the status as it was, so the owner can
    // add one and press the same button again.
    EXPECT_EQ(panel->record()->status(), QStringLiteral("none"));

    addDocument(QStringLiteral("nif"), file(QStringLiteral("nif.jpg"), imageBytes(4, 4, "JPEG")));
    ASSERT_TRUE(waitUntil([&] { return panel->record()->documents().size() == 1; }));
    click(QStringLiteral("kycSubmit"));
    // The callback marks the end of the submission; the message, the hint and the missing button
    // are checked after it.
    ASSERT_TRUE(waitUntil([&] { return submitted.has_value(); }));
    EXPECT_EQ(submitted, QStringLiteral("submitted"));
    EXPECT_EQ(UIHelper::currentSnackBar(), translate(QStringLiteral("kyc.sent")));
    EXPECT_NE(waitFor(QStringLiteral("kycSubmittedHint")), nullptr);
    EXPECT_EQ(shown<QWidget>(window, QStringLiteral("kycSubmit")), nullptr);
}

// ---- The accountant tab ------------------------------------------------------------------------

TEST_F(AccountantTest, TheCodeFieldOpensTheLinkPageOfAnyFormOfTheCode) {
    // Case and dash do not matter, and a code is also found at the end of a link. The length does
    // matter: without the dash the accepted codes have 8 characters, while the two refused ones
    // have 7 and 9. All accepted forms must lead to the same normal form in the route.
    const QList<QPair<QString, bool>> typed = {
        {QStringLiteral("K7Q2-M9X4"), true},
        {QStringLiteral("k7q2m9x4"), true},
        {QStringLiteral("https://app.kordavel.test/link-accountant/k7q2-M9x4"), true},
        {QStringLiteral("K7Q2-M9X"), false},
        {QStringLiteral("K7Q2-M9X45"), false},
    };
    auto* page = show(new AccountantSettingPage(*services, *router));
    for (const auto& [text, code] : typed) {
        SCOPED_TRACE(text.toStdString());
        // Back to the starting route for each row. After an accepted code the router stands on the
        // link page, and without this step a refused code would be compared with the path of the
        // row before.
        router->go(QStringLiteral("/setting"));
        settleWidgets();
        auto* field = waitFor<QLineEdit>(QStringLiteral("accountantCode"));
        ASSERT_NE(field, nullptr);
        field->clear();
        // The text is typed key by key and submitted with Return, so the field's own handling of
        // input takes part in the test.
        QTest::keyClicks(field, text);
        QTest::keyClick(field, Qt::Key_Return);
        settleWidgets();
        if (code) {
            EXPECT_EQ(router->location().path(), QStringLiteral("/link-accountant/K7Q2-M9X4"));
        } else {
            EXPECT_EQ(router->location().path(), QStringLiteral("/setting"));
            EXPECT_EQ(UIHelper::currentSnackBar(), translate(QStringLiteral("link.not_a_code")));
        }
    }
    (void)page;
}

TEST_F(AccountantTest, ARequestIsAcceptedOnceTheIdentityIsSentAndEndsWithoutANote) {
    await(services->accountant.request(1, kCode));  // the accountant's request
    auto* page = show(new AccountantSettingPage(*services, *router));
    ASSERT_NE(waitFor(QStringLiteral("accountantCurrentLink")), nullptr);
    // The request came from the accountant's side, so the link waits for the owner and the tab
    // offers to accept it.
    EXPECT_EQ(shown<LinkStatusChip>(window, QStringLiteral("accountantCurrentStatus"))->status(),
              QStringLiteral("awaiting_owner"));
    EXPECT_NE(labels().indexOf(QStringLiteral("Cabinet Belkacem")), -1);

    click(QStringLiteral("accountantAccept"));
    // The first attempt comes before any document is sent and must end in a message that asks for
    // the identity.
    ASSERT_TRUE(waitUntil([] { return !UIHelper::currentSnackBar().isEmpty(); }));
    EXPECT_EQ(UIHelper::currentSnackBar(), translate(QStringLiteral("link.kyc_first")));

    // The document and the submission go through the service, not the page. The second click on
    // the same page has to succeed without opening it again.
    await(services->accountant.addDocument(1, "bytes", QStringLiteral("rc.pdf"),
                                           QStringLiteral("rc"),
                                           QStringLiteral("application/pdf")));
    await(services->accountant.submitKyc(1));
    click(QStringLiteral("accountantAccept"));
    // The chip is looked up again at each poll and may be missing for a moment while the tab is
    // redrawn, so the condition accepts null and keeps waiting.
    ASSERT_TRUE(waitUntil([&] {
        auto* chip = shown<LinkStatusChip>(window, QStringLiteral("accountantCurrentStatus"));
        return chip && chip->status() == QStringLiteral("pending");
    }));

    // Cancel the request, with an empty note: sent as none.
    click(QStringLiteral("accountantEnd"));
    QDialog* ask = dialogNamed(QStringLiteral("note_dialog"));
    ASSERT_NE(ask, nullptr);
    clickIn(ask, QStringLiteral("note_confirm"));
    ASSERT_NE(waitFor(QStringLiteral("accountantNewLink")), nullptr);
    const QJsonArray ended = requestBodies(QStringLiteral("POST"),
                                           QStringLiteral("/companies/1/accountant-links/1/end"));
    ASSERT_EQ(ended.size(), 1);
    // isNull() is false for a key that is absent, since Qt reports that as undefined. The body
    // therefore has to contain "note" with an explicit null, not an empty string and not nothing.
    EXPECT_TRUE(ended[0][QStringLiteral("note")].isNull());
    // The ended link, number 1, moves to the history while the form for a new link comes back.
    EXPECT_NE(waitFor(QStringLiteral("accountantHistory_1")), nullptr);
    (void)page;
}

TEST_F(AccountantTest, TheCurrentLinkIsTheActiveOneAndTheOthersAreHistory) {
    // Two requests with the same code, the first one ended, leave one link in force and one in the
    // past. The id of the first is kept to find its row in the history.
    const AccountantLink first = await(services->accountant.request(1, kCode));
    await(services->accountant.end(1, first.id(), QStringLiteral("Fin de mission")));
    await(services->accountant.request(1, kCode));
    show(new AccountantSettingPage(*services, *router));
    ASSERT_NE(waitFor(QStringLiteral("accountantCurrentLink")), nullptr);
    auto* history = waitFor(QStringLiteral("accountantHistory_%1").arg(first.id()));
    ASSERT_NE(history, nullptr);
    auto* note = history->findChild<QLabel*>(QStringLiteral("accountantHistoryNote"));
    // Only the end of the text is compared, because the part before the separator is not what this
    // test is about.
    EXPECT_TRUE(note->text().endsWith(QStringLiteral(" · Fin de mission")))
        << note->text().toStdString();
    // While a link is in force, the form for a new one must stay away.
    EXPECT_EQ(shown<QWidget>(window, QStringLiteral("accountantNewLink")), nullptr);
}

TEST_F(AccountantTest, ALoadFailureStaysOnTheTab) {
    // The rule is set before the page is created, because the page reads its links as it loads.
    ASSERT_TRUE(
        session.peer.addFailure({{"path", "/companies/1/accountant-links"}, {"status", 500}}));
    show(new AccountantSettingPage(*services, *router));
    auto* error = waitFor<QLabel>(QStringLiteral("accountantLoadError"));
    ASSERT_NE(error, nullptr);
    // The expected text is built in two layers: the status 500 goes into the general HTTP message,
    // and that message goes into the load failure text.
    EXPECT_EQ(error->text(),
              translate(QStringLiteral("kyc.load_failed"),
                        {{QStringLiteral("error"),
                          translate(QStringLiteral("api.err.http"),
                                    {{QStringLiteral("status"), QStringLiteral("500")}})}}));
}

// ---- The link page -----------------------------------------------------------------------------

TEST_F(AccountantTest, TheLinkPageAsksForTheIdentityFirstThenSendsTheRequest) {
    // The router's own view is placed in the window instead of a page built by hand, so the route
    // has to create the page and pass the code to it.
    window->layout()->addWidget(router->view());
    router->go(linkAccountantPath(kCode));
    ASSERT_NE(waitFor(QStringLiteral("linkAccountantConfirm")), nullptr);
    EXPECT_NE(labels().indexOf(QStringLiteral("Cabinet Belkacem")), -1);
    EXPECT_NE(labels().indexOf(QStringLiteral("Samir Belkacem")), -1)
        << "the person under the firm";
    auto* send = shown<QAbstractButton>(window, QStringLiteral("linkAccountantConfirm"));
    // The button is there from the start but disabled, and the identity panel is shown with it, so
    // the owner sees what is still needed.
    EXPECT_FALSE(send->isEnabled()) << "nothing sent to Norvane yet";
    EXPECT_NE(waitFor(QStringLiteral("kycDetails")), nullptr);

    addDocument(QStringLiteral("id_card"),
                file(QStringLiteral("cni.webp"), imageBytes(4, 4, "PNG")));
    // The submit button may be there before the upload, so the wait also asks for the recorded
    // request. The row of document 1, awaited next, shows that the list was read again.
    ASSERT_TRUE(waitUntil([&] {
        return shown<QAbstractButton>(window, QStringLiteral("kycSubmit")) &&
               !requestBodies("POST", "/companies/1/kyc/documents").isEmpty();
    }));
    ASSERT_NE(waitFor(QStringLiteral("kycDocument_1")), nullptr);
    click(QStringLiteral("kycSubmit"));
    // The same button pointer as before is checked, so submitting the identity has to enable the
    // existing button without replacing it.
    ASSERT_TRUE(waitUntil([&] { return send->isEnabled(); }));
    click(QStringLiteral("linkAccountantConfirm"));
    auto* sent = waitFor<QLabel>(QStringLiteral("linkAccountantMessageText"));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->text(),
              translate(QStringLiteral("link.sent"),
                        {{QStringLiteral("accountant"), QStringLiteral("Cabinet Belkacem")}}));
    // The body carries the code in its normal form with the dash, as given in the route.
    EXPECT_EQ(
        requestBodies(QStringLiteral("POST"),
                      QStringLiteral("/companies/1/accountant-links"))[0][QStringLiteral("code")],
        kCode);
    click(QStringLiteral("linkAccountantClose"));
    EXPECT_EQ(router->location().path(), QStringLiteral("/setting"));
}

TEST_F(AccountantTest, AWrongCodeAndAnUnknownAccountantEndOnTheirMessages) {
    // Signing in has made requests already; they are dropped so that the list below contains what
    // this page sends, which must be nothing.
    session.peer.clearRequests();
    // Without a dash this code has 7 characters, one short, so the page can refuse it without
    // asking the back end.
    auto* page = show(new LinkAccountantPage(*services, *router, QStringLiteral("K7Q2M9X")));
    EXPECT_TRUE(settleDetached());
    auto* text = waitFor<QLabel>(QStringLiteral("linkAccountantMessageText"));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), translate(QStringLiteral("link.not_a_code")));
    EXPECT_EQ(requestsTo(QStringLiteral("/")), QStringList());
    // The first page is deleted so that the next lookups cannot find its widgets.
    delete page;

    // This code has the right shape, so it does go to the back end, which knows no such
    // accountant. The message comes with a button back.
    show(new LinkAccountantPage(*services, *router, QStringLiteral("ZZZZ-ZZZZ")));
    ASSERT_NE(waitFor(QStringLiteral("linkAccountantBack")), nullptr);
    EXPECT_EQ(waitFor<QLabel>(QStringLiteral("linkAccountant_error"))->text(),
              translate(QStringLiteral("api.err.ACCOUNTANT_NOT_FOUND")));
}

TEST_F(AccountantTest, TheLinkPageRetriesAFailedReadAndKeepsTheCardWhenTheRequestFails) {
    // The identity is sent in advance, so the send button is enabled as soon as the card appears
    // and the failures below are the only obstacle.
    await(services->accountant.addDocument(1, "bytes", QStringLiteral("rc.pdf"),
                                           QStringLiteral("rc"),
                                           QStringLiteral("application/pdf")));
    await(services->accountant.submitKyc(1));
    const QString preview = QStringLiteral("/accountant-links/preview/") + kCode;
    // Only the path is given, so the rule applies to the preview whatever the method.
    ASSERT_TRUE(session.peer.addFailure({{"path", preview}, {"status", 503}}));
    auto* page = show(new LinkAccountantPage(*services, *router, kCode));
    auto* line = waitFor<QLabel>(QStringLiteral("linkAccountant_error"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), translate(QStringLiteral("api.err.http"),
                                      {{QStringLiteral("status"), QStringLiteral("503")}}));
    EXPECT_NE(waitFor(QStringLiteral("linkAccountantBack")), nullptr);
    // Without the accountant's details there is no card, and so no button that could send a
    // request for an unseen accountant.
    EXPECT_EQ(shown<QWidget>(window, QStringLiteral("linkAccountantConfirm")), nullptr);

    // Retry reads again: the card comes, the line goes.
    ASSERT_TRUE(session.peer.clearFailures());
    // The reads so far are counted first, so the check after the retry asks for exactly one more,
    // not two.
    const int reads = requestsTo(preview).size();
    click(QStringLiteral("linkAccountant_retry"));
    auto* send = waitFor<QAbstractButton>(QStringLiteral("linkAccountantConfirm"));
    ASSERT_NE(send, nullptr);
    EXPECT_EQ(requestsTo(preview).size(), reads + 1);
    EXPECT_EQ(shown<QWidget>(window, QStringLiteral("linkAccountant_status")), nullptr);
    EXPECT_EQ(shown<QWidget>(window, QStringLiteral("linkAccountantBack")), nullptr);

    // A refused request: the line says why, the card and its button stay for another try.
    ASSERT_TRUE(session.peer.addFailure(
        {{"method", "POST"}, {"path", "/companies/1/accountant-links"}, {"status", 500}}));
    // Checked before the click, because a click on a disabled button does nothing and the wait for
    // the error would then fail for another reason.
    ASSERT_TRUE(send->isEnabled());
    click(QStringLiteral("linkAccountantConfirm"));
    // The earlier line went away with the status area after the retry, so it is looked up again
    // and the old pointer is not used.
    line = waitFor<QLabel>(QStringLiteral("linkAccountant_error"));
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->text(), translate(QStringLiteral("api.err.http"),
                                      {{QStringLiteral("status"), QStringLiteral("500")}}));
    // The error line can appear while the view is still finishing, and the button is usable again
    // only after that, so the test waits for the view to be idle before it looks at the button.
    ASSERT_TRUE(waitUntil([page] { return !page->findChild<LinkAccountantView*>()->busy(); }));
    send = waitFor<QAbstractButton>(QStringLiteral("linkAccountantConfirm"));
    ASSERT_NE(send, nullptr);
    EXPECT_TRUE(send->isEnabled());
    // The success message must not appear next to the error.
    EXPECT_EQ(shown<QWidget>(window, QStringLiteral("linkAccountantMessageText")), nullptr);
}

}  // namespace
