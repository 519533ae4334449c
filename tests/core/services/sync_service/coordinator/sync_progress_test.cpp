/*
 * Checks the value type that describes a sync in progress, with no database, event loop or
 * fixture. Records are built by setting fields directly, then compared whole or field by field.
 * Two behaviours carry the weight: the share sent, derived from two counts, and copying with a few
 * fields replaced.
 */
#include "core/services/sync_service/coordinator/sync_progress.h"

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

TEST(SyncProgressTest, SendFractionIsClampedAndNoneWithNothingToSend) {
    struct Case {
        qint64 sent;
        qint64 toSend;
        std::optional<double> fraction;
    };
    // With nothing to send there is no fraction at all, even for 3 of 0, so no division by zero
    // happens; 3 of 2 is held at 1.0 instead of 1.5.
    for (const Case& c : {Case{0, 0, std::nullopt}, Case{3, 0, std::nullopt}, Case{0, 5, 0.0},
                          Case{1, 4, 0.25}, Case{2, 2, 1.0}, Case{3, 2, 1.0}}) {
        SyncProgress progress;
        progress.sent = c.sent;
        progress.toSend = c.toSend;
        EXPECT_EQ(progress.sendFraction(), c.fraction) << c.sent << " of " << c.toSend;
    }
}

TEST(SyncProgressTest, CopyWithReplacesWhatIsGivenAndClearBlockedWins) {
    SyncProgress before;
    before.running = true;
    before.toSend = 7;
    before.sent = 1;
    before.received = 2;
    before.table = QStringLiteral("tax");
    before.blockedReason = QStringLiteral("No company selected.");
    before.lastError = QStringLiteral("boom");

    const SyncProgress moved = before.copyWith({.phase = SyncPhase::receiving, .received = 9});
    SyncProgress expected = before;
    expected.phase = SyncPhase::receiving;
    expected.received = 9;
    EXPECT_EQ(moved, expected);

    // An omitted field means "keep", so omission cannot empty one. The flag does that, and it
    // beats a reason given in the same call.
    EXPECT_FALSE(
        before.copyWith({.blockedReason = QStringLiteral("Not signed in."), .clearBlocked = true})
            .blockedReason);
    EXPECT_EQ(before.copyWith({.blockedReason = QStringLiteral("Not signed in.")}).blockedReason,
              QStringLiteral("Not signed in."));
    EXPECT_EQ(before.copyWith({.sent = 4, .table = QStringLiteral("file")}).table,
              QStringLiteral("file"));

    // The initial record.
    const SyncProgress initial;
    EXPECT_FALSE(initial.running);
    EXPECT_EQ(initial.sent + initial.toSend + initial.received, 0);
    EXPECT_FALSE(initial.phase || initial.table || initial.pending || initial.lastError ||
                 initial.blockedReason || initial.lastSyncAt);

    EXPECT_EQ(toString(SyncPhase::sending), QStringLiteral("SyncPhase.sending"));
    EXPECT_EQ(toString(SyncPhase::idle), QStringLiteral("SyncPhase.idle"));
}

}  // namespace
