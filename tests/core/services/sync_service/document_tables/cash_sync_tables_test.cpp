/*
 * Sends cash rows from one device database to another and checks what arrives, what stays local
 * and what is refused. A JSON record is written as a row on device A, turned back into wire text,
 * applied on device B and compared there; other tests apply hand-written records straight to B.
 * The table descriptors say which columns are encrypted and which tables mark rows as pulled,
 * while the registered configs do the reading and applying. Both are looked up by the same sync
 * key. A column cipher must be installed before any credential is written or read, which the
 * fixture does for each test.
 */
#include "core/services/sync_service/tables/cash_sync_tables.h"
#include "core/services/database/secret/column_cipher.h"
#include "core/services/database/secret/in_memory_column_key_store.h"
#include "core/services/sync_service/tables/sync_tables.h"
#include "core/services/sync_service/tables/sync_wire.h"
#include "tests/core/services/sync_service/document_tables/document_sync_fixture.h"
#include "tests/support/failures.h"

namespace kordavel {
namespace {

class CashSyncTablesTest : public test::DocumentSyncFixture {
  protected:
    void SetUp() override {
        test::DocumentSyncFixture::SetUp();
        // The cipher is installed through a static call, so it is shared state. A new in-memory
        // key store for each test keeps keys from carrying over, and TearDown takes it out again
        // before the base fixture ends.
        ColumnCipher::install(std::make_shared<InMemoryColumnKeyStore>());
    }
    void TearDown() override {
        ColumnCipher::install(nullptr);
        test::DocumentSyncFixture::TearDown();
    }

    // Returns a reference, so an unknown key has no empty answer to give: it throws, and the test
    // fails at the lookup instead of going on with a wrong table.
    static const CashSyncTable& descriptor(const QString& syncKey) {
        for (const CashSyncTable& table : cashSyncTables()) {
            if (table.syncKey == syncKey) return table;
        }
        throw AppException("no cash table " + syncKey);
    }
    static const SyncTableConfig& config(const QString& syncKey) {
        const SyncTableConfig* found = configForSyncKey(syncKey);
        if (!found) throw AppException("not registered: " + syncKey);
        return *found;
    }

    // Writes a local row of device A from a record: "id" as its server id, booleans as 0 and 1,
    // credentials encrypted, plus the local-only columns given.
    qint64 insertFromRecord(const CashSyncTable& table, const QJsonObject& record,
                            const QVariantMap& localOnly) {
        QStringList names;
        SqlArgs values;
        for (auto it = record.constBegin(); it != record.constEnd(); ++it) {
            const QString name = it.key() == "id" ? "Remote_ID" : it.key();
            names.append("\"" + name + "\"");
            // The server id is stored as text, so 6001 becomes "6001", the form in which
            // rowByRemoteId is later asked for it.
            if (it.key() == "id")
                values.append(QString::number(it->toInteger()));
            else if (it->isBool())
                values.append(qint64(it->toBool() ? 1 : 0));
            else if (table.encryptedColumns.contains(name))
                values.append(ColumnCipher::encrypt(it->toString()));
            else
                values.append(it->toVariant());
        }
        for (auto it = localOnly.constBegin(); it != localOnly.constEnd(); ++it) {
            names.append("\"" + it.key() + "\"");
            values.append(it.value());
        }
        QStringList marks;
        // One mark for each name. Names and values are appended in pairs by both loops above, so
        // the nth mark receives the value of the nth column.
        for (qsizetype i = 0; i < names.size(); ++i) marks.append("?");
        // The insert and the reading of its id share one unit of work and one session, so the id
        // returned is that of this row.
        return test::await(deviceA().unitOfWork([&](SqlSession& s) {
            // Table and column names cannot be bound as parameters, so they are joined into the
            // text in quotes; only the values are bound. The names come from the test's own
            // records and descriptors.
            SqlStatement st = s.prepare("INSERT INTO \"" + table.sqlTable + "\" (" +
                                        names.join(", ") + ") VALUES (" + marks.join(", ") + ")");
            st.bindArgs(values).run();
            return st.lastInsertId();
        }));
    }
};

TEST_F(CashSyncTablesTest, TheTenTablesComeLastInTheirOrder) {
    // Compared as a list, so a missing key, an extra one or two keys in swapped places all fail.
    const QStringList expected = {
        "cash_setting",  "cash_user",  "cash_register", "cash_session",   "cash_transfer",
        "cash_movement", "cash_count", "cash_closing",  "cash_audit_log", "integration"};
    QStringList keys;
    for (const CashSyncTable& table : cashSyncTables()) keys.append(table.syncKey);
    EXPECT_EQ(keys, expected);
    for (const QString& key : expected) {
        SCOPED_TRACE(key.toStdString());
        EXPECT_EQ(config(key).chunkSize, 20);
        EXPECT_FALSE(config(key).pushOnly);
        EXPECT_FALSE(config(key).afterPush);
        EXPECT_FALSE(config(key).mergePending);
        EXPECT_TRUE(feedTables().contains(key));
    }
}

TEST_F(CashSyncTablesTest, EveryCashRowCrossesToAnotherDeviceUnchanged) {
    const QVariantMap noLocal;
    // The local-only columns get real values on A, such as 77 for account_move_id. Without them,
    // the null checks on B would pass even if these columns were sent.
    const QList<std::pair<QString, QVariantMap>> cases = {
        {"cash_setting", noLocal},
        {"cash_user", noLocal},
        {"cash_register", noLocal},
        {"cash_session", {{"from_sync", 0}}},
        {"cash_transfer", {{"account_move_id", 77}, {"from_sync", 0}}},
        {"cash_movement", {{"account_move_id", 78}, {"source_local_id", 12}}},
        {"cash_count", noLocal},
        {"cash_closing", {{"account_move_id", 79}}},
        {"cash_audit_log", noLocal},
        {"integration", noLocal},
    };
    for (const auto& [key, localOnly] : cases) {
        SCOPED_TRACE(key.toStdString());
        const CashSyncTable& table = descriptor(key);
        const QString expected = expectedWire(key);
        const QJsonObject record = QJsonDocument::fromJson(expected.toUtf8()).object();
        ASSERT_FALSE(record.isEmpty());
        const qint64 id = insertFromRecord(table, record, localOnly);

        // The record is compared as text, so the order of its keys and the way each value is
        // written count as well as the values.
        const QString sent = wireText(deviceA(), config(key), id);
        EXPECT_EQ(sent, expected);

        applyOn(deviceB(), config(key), sent);
        const QString remoteId = QString::number(record.value("id").toInteger());
        const SqlRow onA = rowByRemoteId(deviceA(), table.sqlTable, remoteId);
        const SqlRow onB = rowByRemoteId(deviceB(), table.sqlTable, remoteId);
        ASSERT_EQ(onA["ID"].toLongLong(), id);
        ASSERT_FALSE(onB.values().isEmpty());
        // Reading B's row back into wire form also covers the encrypted columns, which the column
        // loop below leaves out.
        EXPECT_EQ(wireText(deviceB(), config(key), onB["ID"].toLongLong()), expected);
        for (const QString& column : onA.labels()) {
            // ID is numbered by each database on its own, and the local links and from_sync are
            // meant to differ. Encrypted columns are skipped because their stored text need not
            // match, even when both decrypt to the same value.
            if (column == "ID" || column == "account_move_id" || column == "source_local_id" ||
                column == "from_sync" || table.encryptedColumns.contains(column))
                continue;
            SCOPED_TRACE(column.toStdString());
            EXPECT_EQ(onB[column], onA[column]);
        }
        // Local links never cross; hand-overs and sessions are marked as another device's.
        EXPECT_TRUE(onB["account_move_id"].isNull());
        EXPECT_TRUE(onB["source_local_id"].isNull());
        if (onA.contains("from_sync")) {
            // A stored 0 in this column, so a 1 on B comes from applying the record and not from
            // the record itself.
            EXPECT_EQ(onB["from_sync"].toLongLong(), table.marksFromSync ? 1 : 0);
        }
    }
}

TEST_F(CashSyncTablesTest, ACredentialTravelsInTheClearAndIsStoredEncrypted) {
    applyOn(
        deviceB(), config("integration"),
        R"({"id":6001,"uuid":"i1","provider":"yalidine","api_url":"https://x","api_key":"k-1","enabled":true})");
    const SqlRow row = rowByRemoteId(deviceB(), "integrations", "6001");
    const QString stored = row["api_key"].toString();
    // Three separate checks: the stored text is recognised as encrypted, the plain key cannot be
    // found inside it, and decrypting gives back exactly "k-1".
    EXPECT_TRUE(ColumnCipher::isEncrypted(stored));
    EXPECT_FALSE(stored.contains("k-1"));
    EXPECT_EQ(ColumnCipher::decrypt(stored), QString("k-1"));
    EXPECT_EQ(row["enabled"].toLongLong(), 1);

    // A key this machine cannot decrypt is left out of the record, never sent as it is stored.
    test::await(deviceB().execute(
        "UPDATE \"integrations\" SET \"api_key\" = 'enc:v1:AAAA' WHERE \"Remote_ID\" = '6001'"));
    const std::optional<OrderedJson> sent =
        wireOf(deviceB(), config("integration"), row["ID"].toLongLong());
    // The record may be absent, so this must hold before it is dereferenced. An unreadable
    // credential drops only its own key: the row still yields a record, with api_url in it.
    ASSERT_TRUE(sent);
    EXPECT_FALSE(sent->contains("api_key"));
    EXPECT_TRUE(sent->contains("api_url"));
}

TEST_F(CashSyncTablesTest, APulledRowMeetsTheLocalRowOfItsNaturalKey) {
    test::await(deviceB().execute(
        "INSERT INTO \"integrations\" (\"uuid\", \"provider\", \"api_url\", \"api_key\") VALUES "
        "('mine', 'velkar', 'https://old', 'enc')"));
    const qint64 local = rowsOf(deviceB(), "integrations").last()["ID"].toLongLong();
    // The uuids differ and the provider is the same, so it is the provider that joins the two
    // rows. The record also carries keys that must not be taken over: "ID":99 leaves the local ID
    // as it was.
    applyOn(
        deviceB(), config("integration"),
        R"({"id":6002,"uuid":"theirs","provider":"velkar","api_url":"https://new","api_key":"k","enabled":false,"company_id":4,"unknown":"x","ID":99})");
    const SqlRows rows = rowsOf(deviceB(), "integrations");
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]["ID"].toLongLong(), local);
    EXPECT_EQ(rows[0]["Remote_ID"].toString(), "6002");
    EXPECT_EQ(rows[0]["api_url"].toString(), "https://new");
    EXPECT_EQ(rows[0]["enabled"].toLongLong(), 0);
}

TEST_F(CashSyncTablesTest, ARequiredTimeLeftNullIsNowOnInsertAndKeptOnUpdate) {
    const QString record =
        R"({"id":6003,"uuid":"r9","code":"C9","name":"Caisse 9","status":"closed","created_at":null,"archived":false})";
    applyOn(deviceB(), config("cash_register"), record);
    const QString created =
        rowByRemoteId(deviceB(), "cash_registers", "6003")["created_at"].toString();
    // The difference is taken without its sign, so a stored time up to 5 seconds either side of
    // now passes.
    EXPECT_LE(std::abs(sql::parseDateTime(created).secsTo(QDateTime::currentDateTime())), 5);
    // An old time is planted so that the two outcomes can be told apart: had the second apply
    // filled in "now" again, 2020 would be gone.
    test::await(deviceB().execute(
        "UPDATE \"cash_registers\" SET \"created_at\" = '2020-01-01T00:00:00.000Z' WHERE "
        "\"uuid\" = 'r9'"));
    applyOn(deviceB(), config("cash_register"), record);
    EXPECT_EQ(rowByRemoteId(deviceB(), "cash_registers", "6003")["created_at"].toString(),
              "2020-01-01T00:00:00.000Z");
}

TEST_F(CashSyncTablesTest, WrongKindsAndStrangeKeysNeverReachTheTable) {
    // Each refused record has one fault, such as 5.5 where an amount must be whole. The last one
    // is accepted: its strange keys are ignored, including "Value", which differs from a known key
    // only by case.
    const struct {
        const char* what;
        const char* key;
        const char* record;
        bool refused;
    } cases[] = {
        {"an amount as text", "cash_session",
         R"({"id":6101,"uuid":"s1","reference":"S","register_id":"r","cashier_id":"c","cashier_name":"n","status":"open","opening_kind":"float","opening_amount":"500","opened_at":"2025-03-01T08:00:00.000Z"})",
         true},
        {"a fractional amount", "cash_session",
         R"({"id":6102,"uuid":"s2","reference":"S","register_id":"r","cashier_id":"c","cashier_name":"n","status":"open","opening_kind":"float","opening_amount":5.5,"opened_at":"2025-03-01T08:00:00.000Z"})",
         true},
        {"a flag as text", "cash_user",
         R"({"id":6103,"uuid":"u9","code":"C","first_name":"a","last_name":"b","role":"admin","pin_hash":"h","active":"yes","pin_changed_at":"2025-03-01T08:00:00.000Z","created_at":"2025-03-01T08:00:00.000Z"})",
         true},
        {"a time as a number", "cash_audit_log",
         R"({"id":6104,"uuid":"a9","at":1740816000,"audit_action":"x","severity":"info"})", true},
        {"an unreadable time", "cash_audit_log",
         R"({"id":6105,"uuid":"a8","at":"soon","audit_action":"x","severity":"info"})", true},
        {"no natural key", "cash_setting", R"({"id":6106,"value":"1"})", true},
        {"no id", "cash_setting", R"({"setting_key":"k6107","value":"1"})", true},
        {"a key that is SQL", "cash_setting",
         R"({"id":6108,"setting_key":"k6108","value":"1","value\" = 'x'; --":"2","Value":"3"})",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const qint64 before = countOf(deviceB(), descriptor(c.key).sqlTable);
        bool refused = false;
        try {
            applyOn(deviceB(), config(c.key), QString(c.record));
        } catch (const SyncRecordError&) {
            // Only this error type counts as a refusal; any other exception leaves the loop and
            // fails the test.
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
        // The count is taken afresh for each case, so a refused record must add 0 rows and the
        // accepted one exactly 1.
        EXPECT_EQ(countOf(deviceB(), descriptor(c.key).sqlTable), before + (c.refused ? 0 : 1));
    }
    // "1" shows that neither the "2" under the SQL key nor the "3" under "Value" reached the
    // column.
    EXPECT_EQ(rowByRemoteId(deviceB(), "cash_settings", "6108")["value"].toString(), "1");
}

TEST_F(CashSyncTablesTest, TheStoreStillRefusesAPulledChangeOfAFrozenMovement) {
    const QString movement =
        R"({"id":6201,"uuid":"m1","reference":"M1","register_id":"r","session_id":"s","user_id":"u","kind":"manualIn","direction":"inflow","amount":%1,"payment_mode":"cash","status":"valid","created_at":"2025-03-01T08:00:00.000Z"})";
    // The first apply creates the movement with 1000. The second has the same id and differs only
    // in its amount, 9000, so the refusal can only concern that change.
    applyOn(deviceB(), config("cash_movement"), movement.arg(1000));
    // The message is matched too, so a failure for some other reason does not pass as the freeze.
    EXPECT_TRUE(test::failureDetailOf([&] {
                    applyOn(deviceB(), config("cash_movement"), movement.arg(9000));
                }).contains(QStringLiteral("cash movement values are frozen")));
    EXPECT_EQ(rowByRemoteId(deviceB(), "cash_movements", "6201")["amount"].toLongLong(), 1000);
}

TEST_F(CashSyncTablesTest, TheGreatestServerIdOfAnEmptyTableIsZero) {
    // The query needs a session, hence the unit of work. With no rows there is no maximum, and the
    // answer is 0 instead of null.
    const qint64 greatest = test::await(
        deviceB().unitOfWork([](SqlSession& s) { return config("cash_closing").maxRemoteId(s); }));
    EXPECT_EQ(greatest, 0);
}

}  // namespace
}  // namespace kordavel
