#include "apps/core/settings/accountant_setting_page.h"
#include "apps/core/settings/company_identity_panel.h"
#include "apps/core/settings/owner_only_notice.h"
#include "apps/core/settings/seller_payments_page.h"
#include "core/services/localization/localization.h"
#include "tests/apps/core/settings/settings_company_fixture.h"

using namespace kordavel;
using namespace kordavel::test;

namespace {

struct GuardCase {
    const char* name;
    std::optional<PeerAccount> account;
    std::optional<qint64> company;
    // The notice's key, none for the owner.
    std::optional<QString> blockedBy;
};

class OwnerOnlyTest : public SettingsCompanyFixture,
                      public ::testing::WithParamInterface<GuardCase> {};

// Every owner-only page decides from the one guard: the notice instead of the content and no
// call to the back end, or the content for the owner.
TEST_P(OwnerOnlyTest, ThePagesShowTheNoticeAndAskNothingUnlessTheOwner) {
    const GuardCase& c = GetParam();
    open(c.account, c.company);
    const std::optional<QString> blocked = OwnerOnlyNotice::blocker(*services);
    if (c.blockedBy)
        EXPECT_EQ(blocked, translate(*c.blockedBy));
    else
        EXPECT_EQ(blocked, std::nullopt);

    session.peer.clearRequests();
    show(new CompanyIdentityPanel(*services, {.showDetails = true}));
    show(new AccountantSettingPage(*services, *router));
    show(new SellerPaymentsPage(*services, *router));
    show(new SellerPaymentPage(*services, *router, QStringLiteral("7"), true));
    show(new LinkAccountantPage(*services, *router, QStringLiteral("K7Q2-M9X4")));
    if (c.blockedBy) {
        EXPECT_TRUE(settleDetached());
        const QList<OwnerOnlyNotice*> notices = window->findChildren<OwnerOnlyNotice*>();
        EXPECT_EQ(notices.size(), 5);
        for (OwnerOnlyNotice* notice : notices) EXPECT_EQ(notice->text(), translate(*c.blockedBy));
        EXPECT_EQ(requestsTo(QStringLiteral("/companies")), QStringList());
        EXPECT_EQ(requestsTo(QStringLiteral("/accountant-links")), QStringList());
        // The link page offers the sign-in to nobody signed in, only.
        EXPECT_EQ(shown<QAbstractButton>(window, QStringLiteral("linkAccountantSignIn")) != nullptr,
                  !c.account.has_value());
    } else {
        EXPECT_NE(waitFor(QStringLiteral("kycStatus")), nullptr);
        EXPECT_NE(waitFor(QStringLiteral("accountantNewLink")), nullptr);
        EXPECT_NE(waitFor(QStringLiteral("sellerPayment_7")), nullptr);
        EXPECT_NE(waitFor(QStringLiteral("sellerPaymentAmount")), nullptr);
        EXPECT_NE(waitFor(QStringLiteral("linkAccountantConfirm")), nullptr);
        EXPECT_TRUE(window->findChildren<OwnerOnlyNotice*>().isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Users, OwnerOnlyTest,
    ::testing::Values(
        GuardCase{"Nobody", std::nullopt, 1, QStringLiteral("kyc.need_account")},
        GuardCase{"NoCompany", BackendPeer::alice(), std::nullopt,
                  QStringLiteral("kyc.need_account")},
        GuardCase{"MemberWithARole", BackendPeer::bob(), 1, QStringLiteral("kyc.owner_only")},
        // Not a member at all: the permissions are unknown, which is no ownership.
        GuardCase{"NotAMember", BackendPeer::carol(), 1, QStringLiteral("kyc.owner_only")},
        GuardCase{"Owner", BackendPeer::alice(), 1, std::nullopt}),
    [](const ::testing::TestParamInfo<GuardCase>& info) { return std::string(info.param.name); });

// The owner whose membership could not be read (the back end down at start-up) is not taken
// for the owner, though every permission check passes for lack of a company bound before.
TEST_F(SettingsCompanyFixture, AnOwnershipNotConfirmedByTheBackEndBlocks) {
    ASSERT_TRUE(session.peer.addFailure({{"path", "/companies/1/memberships"}, {"status", 503}}));
    open(BackendPeer::alice(), 1);
    EXPECT_EQ(OwnerOnlyNotice::blocker(*services), translate(QStringLiteral("kyc.owner_only")));
}

}  // namespace
