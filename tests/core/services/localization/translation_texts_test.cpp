/*
 * Checks the wording of chosen texts and that the cash labels have a text in Arabic, English and
 * French. Most checks read the tables directly through text(), which bypasses the fallback of
 * Localization, so a gap in one language shows up as an empty string. The cash keys come from two
 * sources, the enumerations and a scan of the files under app, and are gathered in one list before
 * the lookup. The last test goes through the live interface language instead.
 */
#include "core/helpers/cash_labels.h"
#include "core/services/localization/codegen_loader.h"
#include "core/services/localization/localization.h"
#include "core/services/localization/localization_service.h"
#include "tests/support/async.h"
#include "tests/support/temp_app_support.h"
#include "tests/support/test_paths.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace kordavel;

namespace {

const QStringList kLanguages = {"ar", "en", "fr"};

// The language must have a table, since the result of load() is used unchecked. A missing key
// gives an empty string, not the French text or the key.
QString text(const QString& language, const QString& key) {
    return CodegenLoader::load(QString(), language)->value(key);
}

TEST(TranslationTexts, FixedTextsAreTheQuotedOnes) {
    struct Case {
        const char* language;
        const char* key;
        const char* text;
    };
    const Case cases[] = {
        {"en", "auth.session_expired", "Your session has expired — please sign in again."},
        {"fr", "auth.session_expired", "Votre session a expiré — reconnectez-vous."},
        {"en", "api.err.http", "Server error ({status})."},
        {"fr", "api.err.http", "Erreur du serveur ({status})."},
    };
    // The texts hold dashes and accents and so are read as UTF-8; keys and language codes are
    // plain ASCII.
    for (const Case& c : cases)
        EXPECT_EQ(text(QString::fromLatin1(c.language), QString::fromLatin1(c.key)),
                  QString::fromUtf8(c.text))
            << c.language << " " << c.key;
}

template <typename E>
void collectKeys(QStringList& keys) {
    // cashLabelKey() is chosen by the type E, so an enumeration needs both its own overload and a
    // list in enumValues().
    for (E value : enumValues<E>()) keys << cashLabelKey(value);
}

// Every key the cash labels form, and every full "cash.enum." key written in the sources and
// the table declarations, has a text in the three languages.
TEST(TranslationTexts, EveryCashLabelKeyHasATextInEveryLanguage) {
    QStringList keys;
    collectKeys<CashRole>(keys);
    collectKeys<RegisterStatus>(keys);
    collectKeys<SessionStatus>(keys);
    collectKeys<OpeningKind>(keys);
    collectKeys<TransferStatus>(keys);
    collectKeys<MovementKind>(keys);
    collectKeys<MovementDirection>(keys);
    collectKeys<CashPaymentMode>(keys);
    collectKeys<CashCounterpart>(keys);
    collectKeys<MovementStatus>(keys);
    collectKeys<ClosingKind>(keys);
    collectKeys<AuditSeverity>(keys);
    // The total over the twelve enumerations, taken before the scan adds more keys. Adding or
    // removing an enumeration value changes it, so this number must change too.
    EXPECT_EQ(keys.size(), 47);

    // Matches full keys such as cash.enum.opening.float. A bare prefix like "cash.enum.opening."
    // does not match, because at least one letter must follow the last dot.
    const QRegularExpression written(QStringLiteral(R"(cash\.enum\.[a-z_]+\.[A-Za-z]+)"));
    QDirIterator files(kordavel::test::sourceDir() + QStringLiteral("/app"),
                       {QStringLiteral("*.cpp"), QStringLiteral("*.h"), QStringLiteral("*.json")},
                       QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The translation tables are JSON files too; reading them would collect the keys they
        // define instead of the keys the program uses.
        if (path.contains(QStringLiteral("/assets/i18n/"))) continue;
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        // A key written in several places is added several times, which merely repeats its check.
        auto matches = written.globalMatch(QString::fromUtf8(file.readAll()));
        while (matches.hasNext()) keys << matches.next().captured();
    }

    for (const QString& language : kLanguages)
        for (const QString& key : keys)
            EXPECT_FALSE(text(language, key).isEmpty())
                << language.toStdString() << ": " << key.toStdString();

    struct Case {
        QString key;
        const char* english;
    };
    const Case english[] = {
        {cashLabelKey(OpeningKind::floatAmount), "Opening float"},
        {cashLabelKey(MovementKind::cashSale), "Sale receipt"},
        {cashLabelKey(MovementDirection::none), "No money moved"},
        {cashLabelKey(CashCounterpart::owner), "Owner (contribution / drawing)"},
        {cashLabelKey(MovementStatus::reversed), "Reversed"},
        {cashLabelKey(SessionStatus::forceClosed), "Closed by administrator"},
        {cashLabelKey(AuditSeverity::security), "Security"},
    };
    for (const Case& c : english)
        EXPECT_EQ(text(QStringLiteral("en"), c.key), QString::fromUtf8(c.english))
            << c.key.toStdString();
    // The key is not always the enumerator's name: float is a reserved word in C++, so floatAmount
    // stands for the key part "float".
    EXPECT_EQ(cashLabelKey(OpeningKind::floatAmount), QStringLiteral("cash.enum.opening.float"));
    EXPECT_EQ(cashLabelKey(MovementStatus::valid),
              QStringLiteral("cash.enum.movement_status.valid"));
}

TEST(TranslationTexts, CashLabelsFollowTheInterfaceLanguage) {
    test::TempAppSupport support;
    Localization::instance().setLanguage(QStringLiteral("en"));
    test::await(LocalizationService::init());
    EXPECT_EQ(cashLabel(MovementKind::manualIn), QStringLiteral("Cash in"));
    // Switching the language is enough for cashLabel() to change its answer; init() is not run
    // again.
    Localization::instance().setLanguage(QStringLiteral("fr"));
    EXPECT_EQ(cashLabel(MovementKind::manualIn), QStringLiteral("Entrée d'espèces"));
}

}  // namespace
