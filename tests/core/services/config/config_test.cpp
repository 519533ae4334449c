/*
 * Checks the path from the text of an environment file to the values the application reads. DotEnv
 * parses and expands the text and keeps the result for the whole process, and Config reads from
 * it, adding defaults and removing trailing slashes. A load therefore has to come before a read,
 * and one that fails must leave nothing loaded. Size limits on expansion are checked at their
 * exact edges. A last test covers the application's version, which has a similar rule: initialise
 * first, then read.
 */
#include "core/services/config/config.h"
#include "core/services/config/app_info.h"
#include "core/services/config/dot_env.h"
#include "tests/support/async.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using kordavel::Config;
using kordavel::DotEnv;
using kordavel::DotEnvException;

namespace {

// Puts the process-wide reader back after each test: nothing loaded, and files looked up in the Qt
// resources again. The tests that expect an unloaded reader or the embedded file depend on this.
class ConfigTest : public ::testing::Test {
  protected:
    void TearDown() override {
        DotEnv::clear();
        DotEnv::setAssetDirectory(QStringLiteral(":/"));
    }
};

}  // namespace

TEST_F(ConfigTest, TheReaderAcceptsCommentsQuotesExportAndReferences) {
    const auto values =
        DotEnv::parse(QStringLiteral("# a comment\n"
                                     "\n"
                                     "host=example.test\r\n"
                                     "export port=8080\n"
                                     "base=\"https://$host:${port}/\"\n"
                                     "literal='no $host here'\n"
                                     "spaced = padded value   # trailing comment\n"
                                     "fragment=https://x.test/#top\n"
                                     "escaped=cost\\$5\n"
                                     "unknown=$missing-end\n"
                                     "not a line\n"));
    struct Case {
        const char* key;
        const char* value;
    };
    const Case cases[] = {
        {"host", "example.test"},
        {"port", "8080"},
        {"base", "https://example.test:8080/"},
        {"literal", "no $host here"},
        {"spaced", "padded value"},
        {"fragment", "https://x.test/#top"},
        {"escaped", "cost$5"},
        {"unknown", "-end"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(values.value(QString::fromLatin1(c.key)), QString::fromLatin1(c.value)) << c.key;
    // The comment, the blank line and the line without an equals sign must add no entry.
    EXPECT_EQ(values.size(), int(std::size(cases)));
}

TEST_F(ConfigTest, ValuesAreNormalisedAndDefaulted) {
    struct Case {
        const char* env;
        // The getter to call, so that one table can cover them all.
        QString (*read)();
        const char* expected;
    };
    // All the slashes at the end are removed, not just one. The text other=1 stands for a file
    // that loads but lacks the key, which brings out the default, or empty text for
    // backendServiceEndpoint, which has none.
    const Case cases[] = {
        {"velkarApi=https://api.test///", &Config::velkarApi, "https://api.test"},
        {"velkarApi=https://api.test", &Config::velkarApi, "https://api.test"},
        {"velkarWeb=https://web.test/", &Config::velkarWeb, "https://web.test"},
        {"other=1", &Config::oidcClientId, "kordavel-app"},
        {"oidcClientId=custom", &Config::oidcClientId, "custom"},
        {"other=1", &Config::oidcIssuer, Config::kDefaultOidcIssuer},
        {"other=1", &Config::velkarApi, Config::kDefaultVelkarApi},
        {"yalidineApi=http://127.0.0.1:9/v1/", &Config::yalidineApi, "http://127.0.0.1:9/v1"},
        {"other=1", &Config::yalidineApi, "https://api.yalidine.app/v1"},
        {"other=1", &Config::yalidineWeb, Config::kDefaultYalidineWeb},
        {"backendWeb=http://127.0.0.1:4000", &Config::backendServiceEndpoint,
         "http://127.0.0.1:4000"},
        {"other=1", &Config::backendServiceEndpoint, ""},
    };
    for (const Case& c : cases) {
        // Each load must replace the one before: velkarApi is set by the first two cases and is
        // expected to be back at its default in a later one.
        DotEnv::loadFromText(QString::fromLatin1(c.env));
        EXPECT_EQ(c.read(), QString::fromLatin1(c.expected)) << c.env;
    }
    DotEnv::loadFromText(QStringLiteral("other=1"));
    // The optional getter tells a missing key from an empty one, where backendServiceEndpoint
    // above gives empty text.
    EXPECT_FALSE(Config::backendWeb().has_value());
}

TEST_F(ConfigTest, AValueIsKeptOnceRead) {
    DotEnv::loadFromText(QStringLiteral("oidcClientId=first"));
    EXPECT_EQ(Config::oidcClientId(), QStringLiteral("first"));
    EXPECT_EQ(Config::oidcClientId(), QStringLiteral("first"));
}

TEST_F(ConfigTest, ReadingBeforeLoadingFails) {
    // velkarApi has a default, but reading it before a load still throws, so a forgotten load
    // isn't hidden by default values.
    EXPECT_THROW(Config::velkarApi(), DotEnvException);
    EXPECT_THROW(DotEnv::get(QStringLiteral("x")), DotEnvException);
}

TEST_F(ConfigTest, AMissingOrEmptyFileFailsNamingIt) {
    QTemporaryDir dir;
    DotEnv::setAssetDirectory(dir.path());
    // Caught by hand and not with EXPECT_THROW, because the message has to name the file.
    try {
        DotEnv::load(QStringLiteral(".env"));
        FAIL() << "no error for a missing file";
    } catch (const DotEnvException& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral(".env"))) << error.what();
    }
    QFile file(dir.filePath(QStringLiteral(".env")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Blanks and a line end alone still count as an empty file.
    file.write("  \n");
    file.close();
    try {
        DotEnv::load(QStringLiteral(".env"));
        FAIL() << "no error for an empty file";
    } catch (const DotEnvException& error) {
        EXPECT_TRUE(error.message().contains(QStringLiteral(".env"))) << error.what();
    }
    EXPECT_FALSE(DotEnv::isInitialized());
}

TEST_F(ConfigTest, ExpansionStopsAtItsBoundNamingTheKey) {
    const QString kib64 = QString(64 * 1024, u'x');
    // Each line doubles the one before: 20 lines would make 8 MB.
    QString doubling = QStringLiteral("A0=xxxxxxxx\n");
    // Both reference forms are used. A0 has 8 characters and each step doubles it, so A13 has
    // 65536, exactly the 64 KiB allowed, and A14 is the first to go past.
    for (int i = 1; i <= 20; ++i) doubling += QStringLiteral("A%1=$A%2${A%2}\n").arg(i).arg(i - 1);
    // Seventeen copies of a 64 KiB value pass 1 MiB together.
    QString copies = QStringLiteral("B=") + kib64 + u'\n';
    // B with C1 to C15 makes 16 values of 64 KiB, exactly 1 MiB, so C16 is the first past the
    // limit. None of them is too long by itself.
    for (int i = 1; i <= 17; ++i) copies += QStringLiteral("C%1=\"$B\"\n").arg(i);
    struct Case {
        const char* what;
        QString text;
        const char* failingKey;  // nullptr: reads
    };
    // Two references to a value of 32 KiB give exactly 64 KiB, which is still accepted, and the
    // added y makes it one too many. The limit holds for a value without references too.
    const Case cases[] = {
        {"a value of 64 KiB once expanded",
         QStringLiteral("H=") + kib64.left(32 * 1024) + QStringLiteral("\nV=$H$H\n"), nullptr},
        {"one character past 64 KiB once expanded",
         QStringLiteral("H=") + kib64.left(32 * 1024) + QStringLiteral("\nV=$H${H}y\n"), "V"},
        {"a plain value past 64 KiB", QStringLiteral("P=") + kib64 + QStringLiteral("y\n"), "P"},
        {"lines that double", doubling, "A14"},
        {"values past 1 MiB together", copies, "C16"},
    };
    for (const Case& c : cases) {
        if (c.failingKey == nullptr) {
            EXPECT_EQ(DotEnv::parse(c.text).value(QStringLiteral("V")).size(), 64 * 1024) << c.what;
            continue;
        }
        try {
            DotEnv::parse(c.text);
            ADD_FAILURE() << "no error for " << c.what;
        } catch (const DotEnvException& error) {
            // The key must stand as a separate word in the message, since a single letter such as
            // V or P could turn up inside another one.
            EXPECT_TRUE(error.message().contains(QStringLiteral(" %1 ").arg(c.failingKey)) ||
                        error.message().endsWith(QStringLiteral(" %1").arg(c.failingKey)))
                << c.what << ": " << error.what();
        }
    }

    QTemporaryDir dir;
    DotEnv::setAssetDirectory(dir.path());
    QFile file(dir.filePath(QStringLiteral(".env")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(doubling.toUtf8());
    file.close();
    // The same limit has to hold when the text comes from a file, and the failed load must not
    // count as initialised.
    EXPECT_THROW(DotEnv::load(QStringLiteral(".env")), DotEnvException);
    EXPECT_FALSE(DotEnv::isInitialized());
}

TEST_F(ConfigTest, TheEmbeddedFileLoadsWithEveryKey) {
    // Reads from the resource directory that the fixture restores. The loop asks that the keys are
    // present, not what they hold.
    DotEnv::load();
    for (const char* key : {"backendWeb", "velkarApi", "velkarWeb", "oidcClientId", "oidcIssuer"})
        EXPECT_TRUE(DotEnv::get(QString::fromLatin1(key)).has_value()) << key;
    EXPECT_FALSE(Config::backendServiceEndpoint().endsWith(u'/'));
}

TEST(AppInfo, ReadsTheVersionOnceInitialised) {
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.2572+2631"));
    // Expected to throw only while nothing in this process has run init(), so a test that
    // initialises AppInfo must not come before this one.
    EXPECT_THROW(kordavel::AppInfo::version(), kordavel::AppException);
    kordavel::test::await(kordavel::AppInfo::init());
    // The application version is split at the plus sign: what comes before it is the version, and
    // what follows is the build number.
    EXPECT_EQ(kordavel::AppInfo::version(), QStringLiteral("1.0.2572"));
    EXPECT_EQ(kordavel::AppInfo::packageInfo().buildNumber, QStringLiteral("2631"));
}
