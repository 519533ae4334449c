/*
 * Checks which PINs are allowed and how a PIN is verified against its stored hash. Two stored
 * forms appear: Argon2id, which hashing writes, and PBKDF2 with SHA-256, which the tests assemble
 * by hand from a count, a salt and a key. Verification takes its parameters from the stored text
 * and ends in a match, no match or a PinFormatError. The last test checks that a long derivation
 * does not hold up the event loop.
 */
#include "core/services/management/cash/pin_hasher.h"
#include "core/services/management/cash/pin_policy.h"
#include "tests/support/async.h"

#include <QRegularExpression>
#include <QTimer>

#include <gtest/gtest.h>

using namespace kordavel;
using kordavel::test::await;

namespace pin_tests {

// Joins scheme, count, salt and key with $, the last two in Base64. The count is a string so that
// a test can also write what is no int, such as "many" or 9000000000000.
QString storedText(const QString& count, const QByteArray& salt, const QByteArray& key) {
    return "pbkdf2-sha256$" + count + "$" + QString::fromLatin1(salt.toBase64()) + "$" +
           QString::fromLatin1(key.toBase64());
}

// The limits are 4 and 8 digits: 123 is too short, 123456789 too long, 12345670 passes. Format is
// judged first, so 123456789 gets pin_format although it is also a run. A run needs the same step
// of +1 or -1 all the way: 1235 breaks it at the last digit, and 7890 passes because 9 to 0 does
// not count as a step. Digits outside ASCII are refused.
TEST(PinPolicy, RefusesMalformedAndTrivialPins) {
    const QList<std::pair<QString, std::optional<QString>>> cases = {
        {"123", "pin_format"},
        {"123456789", "pin_format"},
        {"12a4", "pin_format"},
        {" 2580", "pin_format"},
        {"+258", "pin_format"},
        {"", "pin_format"},
        {QString::fromUtf8("\u0662\u0665\u0668\u0660"), "pin_format"},
        {"1111", "pin_trivial"},
        {"1234", "pin_trivial"},
        {"4321", "pin_trivial"},
        {"01234567", "pin_trivial"},
        {"98765432", "pin_trivial"},
        {"1235", std::nullopt},
        {"1122", std::nullopt},
        {"1357", std::nullopt},
        {"7890", std::nullopt},
        {"2580", std::nullopt},
        {"12345670", std::nullopt},
    };
    for (const auto& [pin, expected] : cases) {
        SCOPED_TRACE(pin.toStdString());
        EXPECT_EQ(pinPolicyError(pin), expected);
    }
}

// SHA-256 yields 32 bytes a block, so the lengths also cover joining blocks: 64 takes two whole
// ones, 40 takes one and the first 8 bytes of the next.
TEST(PinHasher, Pbkdf2MatchesPublishedVectors) {
    struct Case {
        QByteArray password;
        QByteArray salt;
        int iterations;
        int length;
        QByteArray hex;
    };
    const QList<Case> cases = {
        {"password", "salt", 1, 32,
         "120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"},
        {"password", "salt", 2, 32,
         "ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"},
        {"password", "salt", 4096, 32,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {"passwd", "salt", 1, 64,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664"
         "b39d77ef317c71b845b1e30bd509112041d3a19783"},
        {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
         "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iterations);
        EXPECT_EQ(PinHasher::pbkdf2(c.password, c.salt, c.iterations, c.length).toHex(), c.hex);
    }
}

TEST(PinHasher, WritesArgon2idWithAFreshSaltAndVerifiesIt) {
    const PinHasher hasher(PinCost{.passes = 2, .memoryBytes = 16 * 1024});
    const QString first = await(hasher.hash("2580"));
    const QString second = await(hasher.hash("2580"));
    // Argon2 counts memory in KiB, so 16 * 1024 bytes are written as m=16. In unpadded Base64 a
    // 16-byte salt takes 22 characters and a 32-byte key 43.
    static const QRegularExpression form(
        "^\\$argon2id\\$v=19\\$m=16,t=2,p=1\\$[A-Za-z0-9+/]{22}\\$[A-Za-z0-9+/]{43}$");
    EXPECT_TRUE(form.match(first).hasMatch()) << first.toStdString();
    // PIN and cost are the same, so the salt makes the difference. Stored hashes therefore cannot
    // be compared as texts and have to go through verify.
    EXPECT_NE(first, second);
    EXPECT_TRUE(await(hasher.verify("2580", first)));
    EXPECT_TRUE(await(hasher.verify("2580", second)));
    EXPECT_FALSE(await(hasher.verify("2581", first)));
    // Its parameters are read from the text, not taken from the hasher that checks.
    EXPECT_TRUE(await(PinHasher().verify("2580", first)));

    // The text begins with $, so the split puts an empty part first and the key at index 5. One
    // flipped bit there must be enough for a mismatch.
    QStringList parts = first.split('$');
    QByteArray key = QByteArray::fromBase64(parts[5].toLatin1());
    key[7] = char(key[7] ^ 0x01);
    // The padding is left out as in the written form, so that the key's value is the only thing
    // changed.
    parts[5] = QString::fromLatin1(key.toBase64(QByteArray::OmitTrailingEquals));
    EXPECT_FALSE(await(hasher.verify("2580", parts.join('$'))));
}

TEST(PinHasher, TheProductionCostIsMemoryHardAndTestsRunLighter) {
    // quint64(64) << 20 is 67108864 bytes, or 64 MiB.
    EXPECT_GE(PinHasher::kProductionCost.memoryBytes, quint64(64) << 20);
    EXPECT_GE(PinHasher::kProductionCost.passes, 3u);
    // The tests' main names a lighter cost for every suite; the application itself sets none.
    EXPECT_EQ(PinHasher().cost(), (PinCost{.passes = 1, .memoryBytes = 8 * 1024}));
}

// needsRehash looks for a difference, not for weakness: a hash costlier than the hasher's own
// setting is reported just like a cheaper one. The PBKDF2 text is reported although it still
// verifies, so a caller can check the PIN first and then replace the hash.
TEST(PinHasher, OlderOrOtherHashesAskToBeWrittenAgain) {
    const PinHasher hasher(PinCost{.passes = 1, .memoryBytes = 8 * 1024});
    const PinHasher stronger(PinCost{.passes = 2, .memoryBytes = 16 * 1024});
    const QByteArray salt(16, 's');
    const QString legacy =
        storedText("12000", salt, PinHasher::pbkdf2("2580", salt, 12000, PinHasher::kKeyBytes));
    ASSERT_TRUE(await(hasher.verify("2580", legacy)));
    EXPECT_TRUE(hasher.needsRehash(legacy));
    EXPECT_FALSE(hasher.needsRehash(hasher.hashHere("2580")));
    EXPECT_TRUE(hasher.needsRehash(stronger.hashHere("2580")));
    EXPECT_TRUE(stronger.needsRehash(hasher.hashHere("2580")));
}

// Another version, another variant or a wrong number of parts is simply no match. A well-formed
// text whose cost lies outside the limits throws instead. The first row is within the limits and
// merely holds a key that does not belong to this PIN.
TEST(PinHasher, HostileArgon2idParametersAreRefusedUnrun) {
    const QString salt = "c29tZXNhbHRzb21lc2FsdA";
    const QString key = "lDn++BkGG2r/KNqpLkwoDXgjHFWZNxX70AG4LHAvNR8";
    const auto text = [&](const QString& params) {
        return "$argon2id$v=19$" + params + "$" + salt + "$" + key;
    };
    enum class Answer { noMatch, formatError };
    // With m in KiB, 4194304 asks for 4 GiB, and 9999999999 does not fit in 32 bits. m=4 is below
    // Argon2's minimum of 8 per lane, and t=0 asks for no pass at all.
    const QList<std::pair<QString, Answer>> cases = {
        {text("m=8,t=1,p=1"), Answer::noMatch},
        {text("m=8,t=1"), Answer::noMatch},
        {"$argon2id$v=16$m=8,t=1,p=1$" + salt + "$" + key, Answer::noMatch},
        {"$argon2id$v=19$m=8,t=1,p=1$" + salt, Answer::noMatch},
        {"$argon2id$v=19$m=8,t=1,p=1$" + salt + "$" + key + "$", Answer::noMatch},
        {"$argon2i$v=19$m=8,t=1,p=1$" + salt + "$" + key, Answer::noMatch},
        {"$argon2id$", Answer::noMatch},
        {text("m=4194304,t=1,p=1"), Answer::formatError},
        {text("m=9999999999,t=1,p=1"), Answer::formatError},
        {text("m=8,t=1000,p=1"), Answer::formatError},
        {text("m=8,t=0,p=1"), Answer::formatError},
        {text("m=4,t=1,p=1"), Answer::formatError},
        {text("m=65536,t=3,p=4"), Answer::formatError},
    };
    const PinHasher hasher;
    for (const auto& [stored, answer] : cases) {
        SCOPED_TRACE(stored.toStdString());
        if (answer == Answer::noMatch) {
            EXPECT_FALSE(await(hasher.verify("2580", stored)));
        } else {
            EXPECT_THROW(await(hasher.verify("2580", stored)), PinFormatError);
        }
    }
}

// 1000 is read from the text. It is also the lowest count accepted, as the next test has 999
// refused.
TEST(PinHasher, AStoredCountOtherThanItsOwnIsUsed) {
    const QByteArray salt(16, 's');
    const QString written =
        storedText("1000", salt, PinHasher::pbkdf2("2580", salt, 1000, PinHasher::kKeyBytes));
    EXPECT_TRUE(await(PinHasher().verify("2580", written)));
    EXPECT_FALSE(await(PinHasher().verify("0852", written)));
}

// A count that is no positive number gives no match, while a positive one outside the limits
// throws, as 999 and 1000001 do. A salt of 15 bytes throws where 16 pass, and so does a key one
// byte short or one byte long.
TEST(PinHasher, MalformedStoredTextsNeverMatch) {
    const QByteArray salt(16, 's');
    const QByteArray key = PinHasher::pbkdf2("2580", salt, 1000, PinHasher::kKeyBytes);
    const QString base = storedText("1000", salt, key);
    enum class Answer { noMatch, formatError };
    // Without the last separator there are too few parts, which is no match. With the separator
    // and nothing after it the number of parts is right, and the empty key throws.
    const QList<std::pair<QString, Answer>> cases = {
        {"pbkdf2-sha256$1000$" + QString::fromLatin1(salt.toBase64()), Answer::noMatch},
        {base + "$extra", Answer::noMatch},
        {QString(base).replace("pbkdf2-sha256", "pbkdf2-sha1"), Answer::noMatch},
        {storedText("0", salt, key), Answer::noMatch},
        {storedText("-5", salt, key), Answer::noMatch},
        {storedText("many", salt, key), Answer::noMatch},
        {"", Answer::noMatch},
        {storedText("999", salt, key), Answer::formatError},
        {storedText("1000001", salt, key), Answer::formatError},
        {storedText("9000000000000", salt, key), Answer::formatError},
        {"pbkdf2-sha256$1000$" + QString::fromLatin1(salt.toBase64()) + "$", Answer::formatError},
        {storedText("1000", salt.left(15), key), Answer::formatError},
        {storedText("1000", salt, key.left(31)), Answer::formatError},
        {storedText("1000", salt, key + "x"), Answer::formatError},
        {"pbkdf2-sha256$1000$***$" + QString::fromLatin1(key.toBase64()), Answer::formatError},
    };
    const PinHasher hasher;
    for (const auto& [stored, answer] : cases) {
        SCOPED_TRACE(stored.toStdString());
        if (answer == Answer::noMatch) {
            EXPECT_FALSE(await(hasher.verify("2580", stored)));
        } else {
            EXPECT_THROW(await(hasher.verify("2580", stored)), PinFormatError);
        }
    }
}

TEST(PinHasher, DerivationLeavesTheEventLoopRunning) {
    const QByteArray salt(16, 's');
    // The key is derived with 1000 rounds while the text claims 100000, so building it is cheap
    // and verify does the long work. Whether the PIN matches plays no part here.
    const QString costly =
        storedText("100000", salt, PinHasher::pbkdf2("1", salt, 1000, PinHasher::kKeyBytes));
    bool timerRan = false;
    // A zero timer fires only when the event loop gets control. If verify held this thread until
    // its answer, the flag would still be false when the coroutine resumes.
    QTimer::singleShot(0, [&] { timerRan = true; });
    bool ranBeforeTheAnswer = false;
    const auto check = [&]() -> QCoro::Task<void> {
        co_await PinHasher().verify("2580", costly);
        // Copied right after the co_await: the outer await may run the loop further, and a timer
        // that fired then would prove nothing.
        ranBeforeTheAnswer = timerRan;
    };
    await(check());
    EXPECT_TRUE(ranBeforeTheAnswer);
}

}  // namespace pin_tests
