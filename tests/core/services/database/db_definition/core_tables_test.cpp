// The core tables through their generated classes: the encrypted integration key, the single
// company row, partners' defaults and converters, taxes, account moves and capital movements.
#include "core/services/database/db_definition/app_database.h"
#include "core/services/database/db_definition/tables/account.g.h"
#include "core/services/database/db_definition/tables/account_move.g.h"
#include "core/services/database/db_definition/tables/account_move_line.g.h"
#include "core/services/database/db_definition/tables/capital_movement_fx.g.h"
#include "core/services/database/db_definition/tables/company.g.h"
#include "core/services/database/db_definition/tables/country.g.h"
#include "core/services/database/db_definition/tables/currency.g.h"
#include "core/services/database/db_definition/tables/file.g.h"
#include "core/services/database/db_definition/tables/integrations.g.h"
#include "core/services/database/db_definition/tables/partner.g.h"
#include "core/services/database/db_definition/tables/tax.g.h"
#include "core/services/database/db_definition/tables/user.g.h"
#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "core/services/database/secret/secure_storage_column_key.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/core/services/database/db_definition/schema_test_support.h"

namespace kordavel::test {
namespace {

// Writes rows through the generated companions, reads them back as typed rows, and uses raw SQL
// where the stored text itself matters. The fixture installs an in-memory key store into
// ColumnCipher, whose state is shared by the whole program, and takes it out again afterwards.
// Tests on the integration key swap that store to play a machine with another key or with none.
// The others check defaults, converters and constraints, mostly by expecting a write or a read to
// throw. The final test has no fixture and keeps its key in a MemorySecureStorage.
class CoreTablesTest : public DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        // Kept in a member so that a test can install another store and later put this one, with
        // its key, back.
        _store = std::make_shared<InMemoryColumnKeyStore>();
        ColumnCipher::install(_store);
    }
    void TearDown() override {
        // The installed store outlives the test object, so without this the next test would begin
        // with this test's key.
        ColumnCipher::install(nullptr);
        DatabaseFixture::TearDown();
    }
    void run(const QString& sql) { await(db().execute(sql)); }
    // First column of the first row, read by plain SQL. It skips the converters of the generated
    // classes and so shows encrypted or converted columns as they are stored.
    QString text(const QString& sql) { return await(db().select(sql)).value(0).at(0).toString(); }

    std::shared_ptr<InMemoryColumnKeyStore> _store;
};

TEST_F(CoreTablesTest, TheIntegrationKeyIsEncryptedAtRestMaskedInItsFormsAndPlainInTheRow) {
    IntegrationsCompanion companion = IntegrationsCompanion::insert(
        QStringLiteral("yalidine"), QStringLiteral("https://api.example/v1"),
        QStringLiteral("tok-123"));
    await(db().insertInto(db().integrations(), companion));
    // Raw text, not decrypted: this is what someone opening the database file would find.
    const QString stored = text(QStringLiteral("SELECT api_key FROM integrations"));
    EXPECT_TRUE(stored.startsWith("enc:v1:"));
    EXPECT_FALSE(stored.contains("tok-123"));
    // The test never sets a key, so writing the row must have put one of 32 bytes into the store.
    ASSERT_TRUE(_store->readKey());
    EXPECT_EQ(_store->readKey()->size(), 32);

    const IntegrationRow row = await(db().selectFrom(db().integrations())).value(0);
    EXPECT_EQ(row.apiKey, "tok-123");
    EXPECT_EQ(row.apiKey.plain(), "tok-123");
    // The forms meant for output mask the key, while the field of the row above gives it in plain.
    EXPECT_EQ(row.toJson().value("api_key").toString(), "***");
    EXPECT_FALSE(row.toJson().toJson().contains("tok-123"));
    EXPECT_FALSE(row.toString().contains("tok-123"));
    // The companion still carries the key for writing, so its printed form has to hide it as well.
    EXPECT_FALSE(row.toCompanion().toString().contains("tok-123"));
    EXPECT_TRUE(row.enabled);
    // Neither enabled nor uuid was given to the companion; both are filled by default, the uuid as
    // 32 hex digits without hyphens.
    EXPECT_TRUE(QRegularExpression("^[0-9a-f]{32}$").match(row.uuid).hasMatch());
    // Statements are logged too, so the key must not show up there through a bound value.
    for (const QString& line : log) EXPECT_FALSE(line.contains("tok-123"));

    // Two writes of one key differ (fresh nonce) and both read back.
    await(db().updateWhere(db().integrations(),
                           IntegrationsCompanion{.apiKey = QStringLiteral("tok-123")},
                           QStringLiteral("ID = 1")))
        .ignored();
    // Because of the nonce, equal keys cannot be recognised by comparing stored texts, and a test
    // cannot expect a fixed one.
    EXPECT_NE(text(QStringLiteral("SELECT api_key FROM integrations")), stored);
    EXPECT_EQ(await(db().selectFrom(db().integrations())).value(0).apiKey, "tok-123");
}

TEST_F(CoreTablesTest, LegacyPlainKeysReadAsTheyStandAndUndecryptableOnesAsNoKey) {
    // Plain SQL goes round the encryption. The text lacks the "enc:v1:" prefix, so reading returns
    // it unchanged.
    run(
        QStringLiteral("INSERT INTO integrations (provider, api_url, api_key) VALUES ('delivery', "
                       "'u', 'plain-key')"));
    EXPECT_EQ(await(db().selectFrom(db().integrations())).value(0).apiKey, "plain-key");

    // A write through the companion encrypts, which turns the old plain value into an encrypted
    // one.
    await(db().updateWhere(db().integrations(),
                           IntegrationsCompanion{.apiKey = QStringLiteral("new-key")},
                           QStringLiteral("provider = 'delivery'")))
        .ignored();
    // Another key (another machine's secure storage) cannot read it; nor can a damaged text.
    ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
    // Reading the row does not throw: the other columns stay usable and only the key is marked
    // unreadable.
    const SecretText unreadable = await(db().selectFrom(db().integrations())).value(0).apiKey;
    EXPECT_FALSE(unreadable.readable());
    EXPECT_EQ(unreadable.plain(), std::nullopt);
    EXPECT_EQ(unreadable.plainOrEmpty(), "");
    // An unreadable key is not equal to an empty one, so callers can tell "cannot be read" from
    // "not set"; plainOrEmpty gives up that difference.
    EXPECT_NE(unreadable, "");
    ColumnCipher::install(_store);
    // The failed read changed nothing in the row: with the first store back, the key decrypts
    // again.
    EXPECT_EQ(await(db().selectFrom(db().integrations())).value(0).apiKey, "new-key");
    // The prefix alone decides that a text is treated as encrypted. A damaged body therefore gives
    // an unreadable key, not a plain one with this text.
    run(QStringLiteral("UPDATE integrations SET api_key = 'enc:v1:not base64!'"));
    EXPECT_FALSE(await(db().selectFrom(db().integrations())).value(0).apiKey.readable());
}

// A key this machine cannot decrypt is another machine's key: updating the row from what was read
// keeps the stored text byte for byte, and neither the row's forms nor its JSON carry it.
TEST_F(CoreTablesTest, AnUndecryptableKeyIsNeverWrittenOverNorSent) {
    await(db().insertInto(db().integrations(),
                          IntegrationsCompanion::insert(QStringLiteral("yalidine"),
                                                        QStringLiteral("https://api.example/v1"),
                                                        QStringLiteral("tok-123"))));
    const QString stored = text(QStringLiteral("SELECT api_key FROM integrations"));
    // A new store has a different key, as on another machine that opens the same database.
    ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());

    const IntegrationRow row = await(db().selectFrom(db().integrations())).value(0);
    ASSERT_FALSE(row.apiKey.readable());
    // Three ways in which a key that could not be read gets back into a write: with the full row,
    // next to a changed column, and alone.
    const struct {
        const char* what;
        IntegrationsCompanion companion;
    } writes[] = {
        {"the whole row", row.toCompanion()},
        {"the row with another column changed",
         row.toCompanion().copyWith({.apiUrl = QStringLiteral("https://b"), .enabled = false})},
        {"the read key alone", IntegrationsCompanion{.apiKey = row.apiKey}},
    };
    for (const auto& write : writes) {
        SCOPED_TRACE(write.what);
        await(db().updateWhere(db().integrations(), write.companion, QStringLiteral("ID = 1")))
            .ignored();
        // Encrypting one key twice gives two different texts, so equality here means the stored
        // text was kept and not produced again.
        EXPECT_EQ(text(QStringLiteral("SELECT api_key FROM integrations")), stored);
    }
    // The row exists already, so this takes the update branch of the upsert, a different path from
    // updateWhere.
    await(db().insertOnConflictUpdate(db().integrations(), row.toCompanion()));
    EXPECT_EQ(text(QStringLiteral("SELECT api_key FROM integrations")), stored);
    // The second case had set enabled to false. Reading 1 shows that the upsert did write the
    // other columns and spared only the key.
    EXPECT_EQ(text(QStringLiteral("SELECT enabled FROM integrations")), "1");

    EXPECT_EQ(row.toJson().value("api_key").toString(), "***");
    // The mask must also cover the encrypted text that the row holds on to for writing back.
    EXPECT_FALSE(row.toJson().toJson().contains(stored.toUtf8()));
    EXPECT_FALSE(row.toString().contains(stored));
    for (const QString& line : log) EXPECT_FALSE(line.contains(stored)) << line.toStdString();

    // The machine that owns the key still reads it.
    ColumnCipher::install(_store);
    EXPECT_EQ(await(db().selectFrom(db().integrations())).value(0).apiKey, "tok-123");
}

TEST_F(CoreTablesTest, AnIntegrationWithoutKeyIsRefusedBeforeAnySqlAndNoStoreMeansNoWrite) {
    // The log grows with the statements, so an unchanged size below means the insert was refused
    // before any SQL ran.
    const qsizetype before = log.size();
    IntegrationsCompanion missing{.provider = QStringLiteral("yalidine"),
                                  .apiUrl = QStringLiteral("u")};
    try {
        await(db().insertInto(db().integrations(), missing));
        FAIL() << "inserted";
    } catch (const InvalidDataException& e) {
        ASSERT_EQ(e.failures().size(), 1);
        // The failure names the field of the class, apiKey, and not the column api_key.
        EXPECT_EQ(e.failures()[0].field, "apiKey");
    }
    EXPECT_EQ(log.size(), before);
    // With no store there is no key to encrypt with. The insert has to fail, as the alternative
    // would be a key stored in plain text.
    ColumnCipher::install(nullptr);
    EXPECT_ANY_THROW(
        await(db().insertInto(db().integrations(), IntegrationsCompanion::insert(
                                                       QStringLiteral("yalidine"),
                                                       QStringLiteral("u"), QStringLiteral("k")))));
    // Neither attempt left a row behind.
    EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM integrations")), "0");
}

TEST(PartnerDataDisplayName, ShowsTheCompanyNameElseTheTrimmedPersonName) {
    using Text = std::optional<QString>;
    // A company name of blanks counts as none and the person's name is used. " Amel" and "Haddad "
    // become "Amel Haddad", a single name gets no stray space, and with nothing set the result is
    // empty, not null text.
    const struct {
        Text company, first, last;
        const char* shown;
    } cases[] = {
        {QStringLiteral("  Cevital "), QStringLiteral("Amel"), QStringLiteral("Haddad"), "Cevital"},
        {QStringLiteral("   "), QStringLiteral(" Amel"), QStringLiteral("Haddad "), "Amel Haddad"},
        {std::nullopt, QStringLiteral("Amel"), std::nullopt, "Amel"},
        {std::nullopt, std::nullopt, QStringLiteral("Haddad"), "Haddad"},
        {QString(), std::nullopt, std::nullopt, ""},
        {std::nullopt, std::nullopt, std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        const PartnerData row{
            .id = 1, .companyName = c.company, .firstName = c.first, .lastName = c.last};
        EXPECT_EQ(row.displayName(), c.shown);
    }
}

TEST_F(CoreTablesTest, TheCompanyTableHoldsOneRow) {
    // No ID is given; the row gets 1, the only one the table takes.
    await(db().insertInto(db().company(),
                          CompanyCompanion{.companyName = QStringLiteral("Atlas"),
                                           .ifuThreshold = Decimal::parse(u"8000000")}));
    // A second row is refused both with the ID left out and, below, with an explicit ID of 2.
    EXPECT_ANY_THROW(await(db().insertInto(db().company(), CompanyCompanion{})));
    EXPECT_ANY_THROW(run(QStringLiteral("INSERT INTO Company (ID) VALUES (2)")));
    run(QStringLiteral("UPDATE Company SET Addresses = ''"));
    const CompanyData row = await(db().selectFrom(db().company())).value(0);
    EXPECT_EQ(row.id, 1);
    // The decimal is stored as its plain digits, with no exponent or added fraction.
    EXPECT_EQ(text(QStringLiteral("SELECT Ifu_threshold FROM Company")), "8000000");
    // An empty text reads as a list that is present and empty, while the null ListBankInfo reads
    // as no list. Callers must keep the two apart.
    ASSERT_TRUE(row.addresses);
    EXPECT_TRUE(row.addresses->isEmpty());
    EXPECT_FALSE(row.listBankInfo);
    // A null column is left unset in the companion, so writing it back does not touch the phone.
    EXPECT_FALSE(row.toCompanion().phone.present());
    // Counts the columns in the JSON, so adding or removing one has to be followed here.
    EXPECT_EQ(row.toJson().size(), 23);
    // The database accepts the unknown word; it is the converter that throws, and only when the
    // row is read.
    run(QStringLiteral("UPDATE Company SET Tax_regime = 'flat'"));
    EXPECT_ANY_THROW(await(db().selectFrom(db().company())));
}

TEST_F(CoreTablesTest, PartnersTakeTheirDefaultsAndConvertedColumns) {
    await(db().insertInto(db().partner(),
                          PartnerCompanion{.companyName = QStringLiteral("Cevital")}));
    // Read back, because the companion held just the name: the three flags below come from
    // defaults, while type and legal form have none and stay null.
    PartnerData row = await(db().selectFrom(db().partner())).value(0);
    EXPECT_EQ(row.active, true);
    EXPECT_EQ(row.archived, false);
    EXPECT_EQ(row.isCompany, false);
    EXPECT_FALSE(row.partnerType);
    EXPECT_FALSE(row.companyLegal);
    EXPECT_EQ(row.toJson().size(), 23);

    run(
        QStringLiteral("UPDATE Partner SET PartnerType = 'customer,provider', Addresses = '', "
                       "Company_legal = 'sarl'"));
    row = await(db().selectFrom(db().partner())).value(0);
    // The comma-separated text becomes a list in the same order.
    EXPECT_EQ(row.partnerType, QList<PartnerType>({PartnerType::customer, PartnerType::provider}));
    EXPECT_EQ(row.addresses, QList<qint64>());
    EXPECT_EQ(row.companyLegal, CompanyLegal::sarl);
    // For a list column an empty text means an empty list. For the single value Company_legal
    // below it matches no legal form, and the read throws.
    run(QStringLiteral("UPDATE Partner SET PartnerType = ''"));
    EXPECT_EQ(await(db().selectFrom(db().partner())).value(0).partnerType, QList<PartnerType>());
    run(QStringLiteral("UPDATE Partner SET Company_legal = ''"));
    EXPECT_ANY_THROW(await(db().selectFrom(db().partner())));
}

TEST_F(CoreTablesTest, TaxesNeedATypeThatTheDatabaseChecks) {
    const QList<TaxData> seeded =
        await(db().selectFrom(db().tax(), QStringLiteral("WHERE Name = 'TVA_19'")));
    ASSERT_EQ(seeded.size(), 1);
    EXPECT_EQ(seeded[0].taxType, TaxType::selling);
    EXPECT_EQ(seeded[0].calculatorClass, "fixed_tax");
    // No column is reported missing: SQLite's NOT NULL refuses the insert.
    EXPECT_TRUE(
        db().tax().validateIntegrity(TaxCompanion{.name = QStringLiteral("x")}, true).isEmpty());
    EXPECT_ANY_THROW(await(db().insertInto(db().tax(), TaxCompanion{.name = QStringLiteral("x")})));
}

TEST_F(CoreTablesTest, AccountMovesKeepTheirLinesAndCapitalMovementsFollowTheirEntry) {
    // The insert returns the new entry's ID, to which the lines and the capital movement refer.
    const qint64 move = await(db().insertInto(
        db().accountMove(),
        AccountMoveCompanion{.reference = QStringLiteral("Apport"), .journal = JournalEnum::ESP}));
    await(db().insertInto(db().accountMoveLine(),
                          AccountMoveLineCompanion{.account = QStringLiteral("108"),
                                                   .accountMoveID = move,
                                                   .credit = Decimal::parse(u"1350.5")}));
    // No entry has the ID move + 7, so the reference is refused.
    EXPECT_ANY_THROW(await(db().insertInto(db().accountMoveLine(),
                                           AccountMoveLineCompanion{.accountMoveID = move + 7})));
    // 1350.5 comes back digit for digit, with no rounding.
    EXPECT_EQ(await(db().selectFrom(db().accountMoveLine())).value(0).credit->toString(), "1350.5");

    // The three required values are arguments; optional columns such as the link to the entry come
    // in the trailing companion.
    await(db().insertInto(
        db().capitalMovementFx(),
        CapitalMovementFxCompanion::insert(QStringLiteral("EUR"), Decimal::parse(u"10"),
                                           Decimal::parse(u"135.05"),
                                           CapitalMovementFxCompanion{.accountMoveID = move})));
    // The amounts differ but the entry is the same: an entry takes one capital movement at most.
    EXPECT_ANY_THROW(
        await(db().insertInto(db().capitalMovementFx(),
                              CapitalMovementFxCompanion::insert(
                                  QStringLiteral("EUR"), Decimal::parse(u"1"), Decimal::parse(u"1"),
                                  CapitalMovementFxCompanion{.accountMoveID = move}))));
    // Lines first, then the entry: its capital row goes with it.
    await(db().insertInto(db().accountMoveLine(), AccountMoveLineCompanion{.accountMoveID = move}));
    // Lines block the delete of their entry, unlike the capital movement, which is removed along
    // with it.
    EXPECT_ANY_THROW(run(QStringLiteral("DELETE FROM AccountMove")));
    run(QStringLiteral("DELETE FROM AccountMoveLine"));
    run(QStringLiteral("DELETE FROM AccountMove"));
    EXPECT_EQ(text(QStringLiteral("SELECT count(*) FROM Capital_movement_fx")), "0");
}

TEST_F(CoreTablesTest, FilesReferenceDataAndUsers) {
    // Stored as empty content and not as null: the read below must find it present with length 0.
    await(db().insertInto(db().file(),
                          FileCompanion{.fileId = QStringLiteral("f-1"), .content = QByteArray()}));
    // The file ID is unique, so the same file cannot be inserted twice.
    EXPECT_ANY_THROW(
        await(db().insertInto(db().file(), FileCompanion{.fileId = QStringLiteral("f-1")})));
    const FileData file = await(db().selectFrom(db().file())).value(0);
    ASSERT_TRUE(file.content);
    EXPECT_TRUE(file.content->isEmpty());

    // Currencies, countries and accounts are seeded with the database; the test inserts none of
    // them.
    const QList<CurrencyData> dzd =
        await(db().selectFrom(db().currency(), QStringLiteral("WHERE CurrencySymbol = 'DZD'")));
    ASSERT_EQ(dzd.size(), 1);
    EXPECT_TRUE(dzd[0].label);
    EXPECT_EQ(await(db().selectFrom(db().country(), QStringLiteral("WHERE ID = 'DZ'"))).size(), 1);
    const QList<AccountData> accounts =
        await(db().selectFrom(db().account(), QStringLiteral("WHERE Number = '4457'")));
    ASSERT_EQ(accounts.size(), 1);
    EXPECT_TRUE(accounts[0].parent);

    await(db().insertInto(db().user(), UserCompanion{.userId = QStringLiteral("u1")}));
    // User IDs are unique in the same way as file IDs.
    EXPECT_ANY_THROW(
        await(db().insertInto(db().user(), UserCompanion{.userId = QStringLiteral("u1")})));
}

TEST(ColumnKeyTest, TheKeyIsKeptInTheSecureStorageAcrossStarts) {
    // Lives through the whole test and plays the part that survives a restart, while ColumnCipher
    // is emptied and set up again.
    MemorySecureStorage storage;
    await(installColumnKeyFromSecureStorage(storage));
    const std::optional<QString> stored =
        await(storage.read(QString::fromLatin1(kColumnKeyStorageKey)));
    ASSERT_TRUE(stored);
    // The storage holds text, so the 32 key bytes are kept as Base64.
    EXPECT_EQ(QByteArray::fromBase64(stored->toLatin1()).size(), 32);
    const QString secret = ColumnCipher::encrypt(QStringLiteral("tok"));
    // Acts as the program's end. With no key at hand, decrypt returns nothing and does not throw.
    ColumnCipher::install(nullptr);
    EXPECT_EQ(ColumnCipher::decrypt(secret), std::nullopt);
    await(installColumnKeyFromSecureStorage(storage));
    // The second start must find the key and reuse it; a new one would make everything encrypted
    // before unreadable.
    EXPECT_EQ(await(storage.read(QString::fromLatin1(kColumnKeyStorageKey))), stored);
    EXPECT_EQ(ColumnCipher::decrypt(secret), QStringLiteral("tok"));
    // There is no fixture here to clean up, so the shared cipher is emptied by hand before other
    // tests run.
    ColumnCipher::install(nullptr);
}

}  // namespace
}  // namespace kordavel::test
