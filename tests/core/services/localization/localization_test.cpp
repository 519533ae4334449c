/*
 * Checks language choice, text lookup with its French fallback, the saved language and the locale
 * used for formatting. The LocalizationTest cases read small tables written to a temporary folder,
 * while the TranslationTables cases read the compiled-in ones. Localization, the CodegenLoader
 * root and the ConsoleLogger sink are shared by the whole process, so a test has to set the
 * language it relies on and put back the root and sink it replaced.
 */
#include "core/services/localization/localization.h"
#include "core/services/localization/codegen_loader.h"
#include "core/services/localization/localization_service.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/support/async.h"
#include "tests/support/temp_app_support.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

// Creates the missing folders first, since QFile does not. A failed ASSERT_TRUE leaves this helper
// but not its caller, so SetUp() would go on to the next file.
void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// Small tables of our own, two files for French to show the merge.
class LocalizationTest : public ::testing::Test {
  protected:
    void SetUp() override {
        writeFile(root.filePath("fr/core.json"),
                  R"({"greet": "Bonjour {name}", "only_fr": "Seulement en français"})");
        writeFile(root.filePath("fr/models.json"), R"({"enum.x": "X fr"})");
        writeFile(root.filePath("en/core.json"), R"({"greet": "Hello {name}, {name}!"})");
        writeFile(root.filePath("ar/core.json"), R"({"greet": "مرحبا {name}"})");
        CodegenLoader::setRoot(root.path());
        // The sink holds a pointer to this fixture, so TearDown() must remove it before `logged`
        // is destroyed.
        ConsoleLogger::setSink([this](const QString& text) { logged << text; });
    }
    void TearDown() override {
        ConsoleLogger::setSink(nullptr);
        // Back to the embedded tables, which the TranslationTables tests below read; the temporary
        // folder goes away with the fixture.
        CodegenLoader::setRoot(QStringLiteral(":/i18n"));
    }
    test::TempAppSupport support;
    QTemporaryDir root;
    QStringList logged;
};

}  // namespace

TEST_F(LocalizationTest, ChoosesASupportedLanguageOrFrench) {
    struct Case {
        const char* locale;
        const char* language;
    };
    // The language part decides, whichever separator or case is used: "en-GB" gives en and "AR"
    // gives ar. An unsupported language or empty text gives fr.
    const Case cases[] = {{"fr_CA", "fr"}, {"de_DE", "fr"}, {"ar_DZ", "ar"}, {"en", "en"},
                          {"en-GB", "en"}, {"AR", "ar"},    {"", "fr"},      {"pl", "fr"}};
    for (const Case& c : cases)
        EXPECT_EQ(Localization::chooseLanguage(QString::fromLatin1(c.locale)),
                  QString::fromLatin1(c.language))
            << c.locale;
    EXPECT_EQ(Localization::supportedLanguages(), QStringList({"ar", "en", "fr"}));
}

TEST_F(LocalizationTest, ResolvesWithFrenchFallbackThenTheKeyItself) {
    Localization& scope = Localization::instance();
    scope.setLanguage(QStringLiteral("en"));
    struct Case {
        const char* key;
        TranslationArgs args;
        const char* text;
        // One warning per table that lacks the key. With English chosen, only_fr is missing there
        // and found in French, so 1; missing.key is in neither, so 2, and the key itself is shown.
        int warnings;
    };
    const Case cases[] = {
        {"greet", {{"name", "Ana"}}, "Hello Ana, Ana!", 0},
        {"greet", {}, "Hello {name}, {name}!", 0},
        {"greet", {{"other", "x"}}, "Hello {name}, {name}!", 0},
        {"only_fr", {}, "Seulement en français", 1},
        {"enum.x", {}, "X fr", 1},
        {"missing.key", {}, "missing.key", 2},
    };
    for (const Case& c : cases) {
        // The count below is per lookup, so messages from the previous case must go first.
        logged.clear();
        EXPECT_EQ(scope.translate(QString::fromLatin1(c.key), c.args), QString::fromUtf8(c.text))
            << c.key;
        EXPECT_EQ(logged.size(), c.warnings) << c.key;
    }
    logged.clear();
    // The free function goes through the same singleton; its two messages come in lookup order,
    // the chosen language before the fallback.
    translate(QStringLiteral("missing.key"));
    ASSERT_EQ(logged.size(), 2);
    EXPECT_TRUE(logged[0].contains(QStringLiteral("Localization key [missing.key] not found")));
    EXPECT_TRUE(
        logged[1].contains(QStringLiteral("Fallback localization key [missing.key] not found")));
}

TEST_F(LocalizationTest, TheChosenLanguageIsSavedAndRestoredAtStart) {
    Localization& scope = Localization::instance();
    QStringList changes;
    // The connection ends with the test: the singleton outlives `changes`.
    QObject context;
    QObject::connect(&scope, &Localization::localeChanged, &context,
                     [&](const QString& language) { changes << language; });
    scope.setLanguage(QStringLiteral("ar"));
    EXPECT_EQ(Localization::savedLanguage(), QStringLiteral("ar"));
    scope.setLanguage(QStringLiteral("fr"));
    // The region is dropped before saving and signalling, so this counts as "ar".
    scope.setLanguage(QStringLiteral("ar_DZ"));
    test::await(LocalizationService::init());
    EXPECT_EQ(scope.language(), QStringLiteral("ar"));
    // Three entries for the three setLanguage() calls: init() restores "ar", which is already
    // current, and must not signal a fourth change.
    EXPECT_EQ(changes, QStringList({"ar", "fr", "ar"}));
}

TEST(LocalizationService, FormattingFollowsTheInterfaceLanguage) {
    struct Case {
        const char* language;
        const char* locale;
    };
    // Each interface language maps to one fixed regional locale, and one without a mapping, such
    // as de, gets the French locale.
    const Case cases[] = {{"ar", "ar_DZ"}, {"en", "en_US"}, {"fr", "fr_FR"}, {"de", "fr_FR"}};
    for (const Case& c : cases)
        EXPECT_EQ(LocalizationService::intlLocaleName(QString::fromLatin1(c.language)),
                  QString::fromLatin1(c.locale));
    LocalizationService::applyIntlLocale(QStringLiteral("ar"));
    // A default-constructed QLocale reports the process-wide default, so this shows that
    // applyIntlLocale() changed it for later formatting too.
    EXPECT_EQ(QLocale().name(), QStringLiteral("ar_DZ"));
    LocalizationService::applyIntlLocale(QStringLiteral("en"));
    EXPECT_EQ(QLocale().name(), QStringLiteral("en_US"));
}

// The compiled-in tables: every file parses, and every key has a text in all three languages.
TEST(TranslationTables, EveryKeyHasATextInEveryLanguage) {
    QStringList logged;
    // Set before reload(), so that problems logged while the tables are read are caught. It is
    // removed before the checks because the lambda refers to a local list.
    ConsoleLogger::setSink([&](const QString& text) { logged << text; });
    CodegenLoader::reload();
    const QStringList languages = CodegenLoader::languages();
    ConsoleLogger::setSink(nullptr);
    EXPECT_TRUE(logged.isEmpty()) << logged.join(QString()).toStdString();
    ASSERT_EQ(languages, QStringList({"ar", "en", "fr"}));
    // The union of the three key sets, so a key present in a single language is demanded of the
    // other two.
    QSet<QString> all;
    for (const QString& language : languages) {
        const auto keys = CodegenLoader::load(QString(), language)->keys();
        all.unite(QSet<QString>(keys.begin(), keys.end()));
    }
    for (const QString& language : languages) {
        // The table is taken out of the returned temporary, so it stays valid for the whole inner
        // loop.
        const auto map = *CodegenLoader::load(QString(), language);
        for (const QString& key : all)
            EXPECT_FALSE(map.value(key).isEmpty())
                << language.toStdString() << ": " << key.toStdString();
    }
    // A raw table text keeps its {field} placeholder; filling it in is left to translate().
    EXPECT_EQ(CodegenLoader::load(QString(), QStringLiteral("fr"))->value("auth.field_problem"),
              QStringLiteral("Il y a un problème avec {field}."));
}

TEST(TranslationTables, TheModelsLabelsFollowTheInterfaceLanguage) {
    test::TempAppSupport support;
    Localization::instance().setLanguage(QStringLiteral("en"));
    test::await(LocalizationService::init());
    const QString english = translateLabel(QStringLiteral("enum.payment_mode.cash"));
    EXPECT_EQ(english, translate(QStringLiteral("enum.payment_mode.cash")));
    // No second init() here: the label must follow the switch at once.
    Localization::instance().setLanguage(QStringLiteral("fr"));
    const QString french = translateLabel(QStringLiteral("enum.payment_mode.cash"));
    // Getting the key back would mean that no text was found, and the comparison with French alone
    // would not show that.
    EXPECT_NE(english, QStringLiteral("enum.payment_mode.cash"));
    EXPECT_NE(english, french);
}
