#include "core/helpers/async/latch.h"
#include "core/models/errors/model_errors.h"
#include "core/services/database/log_interceptor.h"
#include "core/services/management/current_context/current_context_service_impl.h"
#include "core/services/secure_storage/memory_secure_storage.h"
#include "tests/core/services/database/database_fixture.h"
#include "tests/support/test_clock.h"
#include "tests/support/test_images.h"

#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>
#include <QTimer>

#include <functional>

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::imageBytes;

namespace {

const QString kKey = QStringLiteral("user_context");

// Memory storage whose writes can be made to fail, or the next one to wait for a gate.
class FailingStorage : public MemorySecureStorage {
  public:
    bool failWrites = false;
    int writes = 0;
    QTimer* gateNextWrite = nullptr;
    QCoro::Task<void> write(QString key, QString value) override {
        ++writes;
        if (failWrites) throw SecureStorageException(QStringLiteral("the keychain is locked"));
        if (QTimer* gate = std::exchange(gateNextWrite, nullptr)) {
            // Through a latch: awaiting the timeout signal itself binds its QPrivateSignal to null.
            auto opened = std::make_shared<Latch>();
            QObject::connect(
                gate, &QTimer::timeout, gate, [opened] { opened->finish(); },
                Qt::SingleShotConnection);
            co_await opened->wait();
        }
        co_await MemorySecureStorage::write(std::move(key), std::move(value));
    }
};

class CurrentContextTest : public kordavel::test::DatabaseFixture {
  protected:
    void SetUp() override {
        DatabaseFixture::SetUp();
        atYear(2026);
    }
    void atYear(int year, int month = 6) {
        clock.set(QDateTime(QDate(year, month, 15), QTime(12, 0)).toUTC());
    }
    // The stored record, once the saves nobody awaited are done.
    QJsonObject stored() {
        QCoreApplication::processEvents();
        return QJsonDocument::fromJson(storage.entries().value(kKey).toUtf8()).object();
    }
    void store(const QString& text) { await(storage.write(kKey, text)); }
    // The counter of that kind as the database file keeps it; empty when it keeps none.
    QString fileCounter(DocumentCounter kind) {
        static const QHash<int, QString> names{
            {int(DocumentCounter::order), QStringLiteral("lastOrderNumber")},
            {int(DocumentCounter::quote), QStringLiteral("lastQuoteNumber")},
            {int(DocumentCounter::delivery), QStringLiteral("lastDeliveryNumber")},
            {int(DocumentCounter::invoice), QStringLiteral("lastInvoiceNumber")},
            {int(DocumentCounter::ticket), QStringLiteral("lastTicketNumber")},
            {int(DocumentCounter::deliveryReturn), QStringLiteral("lastDeliveryReturnNumber")}};
        return await(db().select("SELECT \"Next\" FROM \"DocumentCounter\" WHERE \"Kind\" = ?",
                                 names.value(int(kind))))
            .value(0)
            .value("Next")
            .toString();
    }
    // A stored record whose members are replaced by `changes`, without the member `removed`.
    void storeWith(const QJsonObject& changes, const char* removed = nullptr) {
        QJsonObject record =
            QJsonDocument::fromJson(CompanyContext::firstStart(2026).toJson().toJson()).object();
        for (auto it = changes.begin(); it != changes.end(); ++it)
            record.insert(it.key(), it.value());
        if (removed) record.remove(QString::fromLatin1(removed));
        store(QString::fromUtf8(QJsonDocument(record).toJson()));
    }

    FailingStorage storage;
    kordavel::test::ManualClock clock;
    CurrentContextServiceImpl contexts{storage, clock};
};

QString failureOf(const std::function<void()>& call) {
    try {
        call();
    } catch (const std::exception& error) {
        return messageOf(error);
    }
    return {};
}

// Nothing stored: the first-start record is made and written at once, every key in its order.
TEST_F(CurrentContextTest, AFirstStartWritesTheFreshRecordWithItsDefaults) {
    await(contexts.init());
    EXPECT_EQ(storage.entries().value(kKey),
              QStringLiteral(
                  "{\"initialized\":false,\"userId\":null,\"fullName\":null,\"companyName\":null,"
                  "\"userType\":null,\"language\":null,\"theme\":null,\"email\":null,"
                  "\"photoId\":null,\"phoneNumber\":null,\"personalAddress\":null,"
                  "\"isDarkModeEnabled\":false,\"preferredCurrency\":\"DZD\","
                  "\"paymentMode\":\"check\",\"paymentTerm\":\"immediat\","
                  "\"lastOrderNumber\":\"CMD/0/2026\",\"lastDeliveryNumber\":\"DEL/0/2026\","
                  "\"lastInvoiceNumber\":\"INV/0/2026\",\"lastTicketNumber\":\"TCK/0/2026\","
                  "\"lastQuoteNumber\":\"DV/0/2026\",\"lastDeliveryReturnNumber\":\"RET/0/\","
                  "\"selectedCompanyId\":null,\"countryId\":\"DZ\"}"));
    EXPECT_FALSE(contexts.contextInitialized());
    EXPECT_FALSE(contexts.selectedCompanyId().has_value());
}

// The reading rules: required members must be there with their kind, texts may be absent, the
// payment names must name a value, the company id may be any number.
TEST_F(CurrentContextTest, ReadsAStoredRecordStrictly) {
    struct Case {
        const char* name;
        QJsonObject changes;
        const char* removed;
        bool fails;
    };
    const Case cases[] = {
        {"no quote counter", {}, "lastQuoteNumber", true},
        {"initialized null", {{"initialized", QJsonValue()}}, nullptr, true},
        {"dark mode as text", {{"isDarkModeEnabled", "true"}}, nullptr, true},
        {"an unknown payment mode", {{"paymentMode", "cheque"}}, nullptr, true},
        {"an unknown payment term", {{"paymentTerm", "later"}}, nullptr, true},
        {"a company id as text", {{"selectedCompanyId", "12"}}, nullptr, true},
        {"no photo", {}, "photoId", false},
        {"a company id of 12.0", {{"selectedCompanyId", 12.0}}, nullptr, false},
        {"a company id of 12.7", {{"selectedCompanyId", 12.7}}, nullptr, false},
        {"no payment names",
         {{"paymentMode", QJsonValue()}, {"paymentTerm", QJsonValue()}},
         nullptr,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        storeWith(c.changes, c.removed);
        CurrentContextServiceImpl service(storage, clock);
        if (c.fails) {
            EXPECT_THROW(await(service.init()), AppException);
            EXPECT_EQ(service.context(), nullptr);
            continue;
        }
        const int writes = storage.writes;
        await(service.init());
        ASSERT_NE(service.context(), nullptr);
        EXPECT_EQ(storage.writes, writes);  // a record read is not written again
        EXPECT_FALSE(service.context()->photoId.has_value());
    }
    storeWith({{"selectedCompanyId", 12.0}});
    await(contexts.init());
    EXPECT_EQ(contexts.selectedCompanyId(), 12);

    // Absent texts read as none, not as the first-start defaults.
    store(QStringLiteral(
        "{\"initialized\":true,\"isDarkModeEnabled\":true,\"lastOrderNumber\":\"CMD/3/2026\","
        "\"lastDeliveryNumber\":\"a\",\"lastInvoiceNumber\":\"b\",\"lastTicketNumber\":\"c\","
        "\"lastQuoteNumber\":\"d\",\"lastDeliveryReturnNumber\":\"RET/4/\"}"));
    await(contexts.init());
    EXPECT_TRUE(contexts.contextInitialized());
    EXPECT_FALSE(contexts.context()->preferredCurrency.has_value());
    EXPECT_FALSE(contexts.context()->paymentMode.has_value());
    EXPECT_EQ(contexts.context()->lastOrderNumber, QStringLiteral("CMD/3/2026"));

    for (const char* broken : {"not json", "[1, 2]", ""}) {
        store(QString::fromLatin1(broken));
        CurrentContextServiceImpl service(storage, clock);
        EXPECT_THROW(await(service.init()), AppException) << broken;
    }
}

// The increment rules of each counter, in 2026.
TEST(DocumentCounters, AdvanceByTheirRules) {
    struct Case {
        DocumentCounter kind;
        const char* stored;
        const char* advanced;
    };
    const Case cases[] = {
        {DocumentCounter::order, "CMD/5/2026", "CMD/6/2026"},
        {DocumentCounter::order, "CMD/5/2025", "CMD/0/2026"},
        {DocumentCounter::order, "X", "CMD/1/2026"},
        {DocumentCounter::order, "CMD/5", "CMD/1/2026"},
        {DocumentCounter::order, "CMD/abc/2026", "CMD/1/2026"},
        {DocumentCounter::order, "CMD/5/xx", "CMD/6/2026"},
        {DocumentCounter::order, "CMD/-4/2026", "CMD/1/2026"},
        {DocumentCounter::invoice, "INV/57/2025", "INV/0/2026"},
        {DocumentCounter::quote, "DV/0/2026", "DV/1/2026"},
        {DocumentCounter::delivery, "DEL/9/2026", "DEL/10/2026"},
        {DocumentCounter::ticket, "TCK/99/2027", "TCK/0/2026"},
        {DocumentCounter::deliveryReturn, "RET/0/", "RET/1/"},
        {DocumentCounter::deliveryReturn, "RET/9/", "RET/10/"},
        {DocumentCounter::deliveryReturn, "RET/9/2025", "RET/10/"},
        {DocumentCounter::deliveryReturn, "RET", "RET/1/"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(advancedCounter(c.kind, QString::fromLatin1(c.stored), 2026),
                  QString::fromLatin1(c.advanced))
            << c.stored;
    }
}

// The increments change the loaded record and the stored one follows; without a record they do
// nothing.
TEST_F(CurrentContextTest, IncrementsAdvanceTheCountersAndSave) {
    await(contexts.init());
    contexts.incrementOrderNumber();
    contexts.incrementOrderNumber();
    contexts.incrementDeliveryReturnNumber();
    atYear(2027, 1);
    contexts.incrementInvoiceNumber();
    contexts.incrementQuoteNumber();
    const QJsonObject record = stored();
    EXPECT_EQ(record["lastOrderNumber"], QStringLiteral("CMD/2/2026"));
    EXPECT_EQ(record["lastDeliveryReturnNumber"], QStringLiteral("RET/1/"));
    EXPECT_EQ(record["lastInvoiceNumber"], QStringLiteral("INV/0/2027"));
    EXPECT_EQ(record["lastQuoteNumber"], QStringLiteral("DV/0/2027"));
    EXPECT_EQ(record["lastTicketNumber"], QStringLiteral("TCK/0/2026"));

    CurrentContextServiceImpl unloaded(storage, clock);
    const int writes = storage.writes;
    unloaded.incrementTicketNumber();
    QCoreApplication::processEvents();
    EXPECT_EQ(storage.writes, writes);
    EXPECT_EQ(unloaded.context(), nullptr);
}

// A fresh record keeps only the language, the theme and dark mode.
TEST_F(CurrentContextTest, ReinitKeepsTheDisplayPreferencesOnly) {
    await(contexts.init());
    CompanyContext& c = *contexts.context();
    c.language = QStringLiteral("ar");
    c.theme = QStringLiteral("dark");
    c.isDarkModeEnabled = true;
    c.initialized = true;
    c.selectedCompanyId = 42;
    c.userType = QStringLiteral("store");
    c.fullName = QStringLiteral("Amine");
    c.email = QStringLiteral("amine@example.dz");
    c.lastInvoiceNumber = QStringLiteral("INV/12/2026");
    c.paymentMode = PaymentMode::cash;
    await(contexts.save());

    await(contexts.reinit());
    const QJsonObject record = stored();
    EXPECT_EQ(record["language"], QStringLiteral("ar"));
    EXPECT_EQ(record["theme"], QStringLiteral("dark"));
    EXPECT_EQ(record["isDarkModeEnabled"], true);
    EXPECT_EQ(record["initialized"], false);
    EXPECT_TRUE(record["selectedCompanyId"].isNull());
    EXPECT_TRUE(record["userType"].isNull());
    EXPECT_TRUE(record["fullName"].isNull());
    EXPECT_TRUE(record["email"].isNull());
    EXPECT_EQ(record["lastInvoiceNumber"], QStringLiteral("INV/0/2026"));
    EXPECT_EQ(record["paymentMode"], QStringLiteral("check"));
    EXPECT_EQ(record["preferredCurrency"], QStringLiteral("DZD"));

    // Without a record, reinit starts from nothing kept.
    CurrentContextServiceImpl unloaded(storage, clock);
    await(unloaded.reinit());
    EXPECT_TRUE(stored()["language"].isNull());
    EXPECT_EQ(stored()["isDarkModeEnabled"], false);
}

// The setters write their field and save; without a record, the save they start writes a new
// record (without the first-start defaults) over the unreadable text.
TEST_F(CurrentContextTest, SettersWriteTheirFieldAndAnUnreadableRecordIsReplaced) {
    await(contexts.init());
    contexts.setComapnyName(QStringLiteral("Cevital"));
    contexts.setSelectedCompanyId(7);
    contexts.setCountryId(QStringLiteral("FR"));
    contexts.setIsDarkModeEnabled(true);
    contexts.setInitialized(true);
    contexts.setBusinessProfile(BusinessProfile::transformation);
    QJsonObject record = stored();
    EXPECT_EQ(record["companyName"], QStringLiteral("Cevital"));
    EXPECT_EQ(record["selectedCompanyId"], 7);
    EXPECT_EQ(record["countryId"], QStringLiteral("FR"));
    EXPECT_EQ(record["isDarkModeEnabled"], true);
    EXPECT_EQ(record["initialized"], true);
    EXPECT_EQ(record["userType"], QStringLiteral("transformation"));
    EXPECT_EQ(contexts.businessProfile(), BusinessProfile::transformation);
    EXPECT_EQ(contexts.selectedCompanyId(), 7);

    store(QStringLiteral("garbage"));
    CurrentContextServiceImpl unreadable(storage, clock);
    EXPECT_THROW(await(unreadable.init()), AppException);
    unreadable.setFullName(QStringLiteral("Lina"));
    record = stored();
    EXPECT_TRUE(record["fullName"].isNull());
    EXPECT_TRUE(record["preferredCurrency"].isNull());
    EXPECT_EQ(record["lastOrderNumber"], QStringLiteral("CMD/0/2026"));
    ASSERT_NE(unreadable.context(), nullptr);
}

// A slow write started first does not land over a later one: the stored record is the latest.
TEST_F(CurrentContextTest, SavesLandInTheOrderTheyWereMade) {
    await(contexts.init());
    QTimer gate;
    gate.setSingleShot(true);
    storage.gateNextWrite = &gate;
    contexts.setFullName(QStringLiteral("first"));
    contexts.setFullName(QStringLiteral("second"));
    QCoreApplication::processEvents();
    EXPECT_NE(stored()["fullName"], QStringLiteral("second"));
    gate.start(0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !gate.isActive(); }, 2000));
    // The saves nobody awaits have all ended, however loaded the machine.
    ASSERT_TRUE(kordavel::test::settleDetached());
    EXPECT_EQ(stored()["fullName"], QStringLiteral("second"));
    EXPECT_EQ(storage.writes, 3);
}

// The photo is kept as a JPEG of at most 256 pixels a side, never enlarged; what is no image is
// refused and leaves the photo as it was.
TEST_F(CurrentContextTest, ThePhotoIsScaledDownToAJpegAndUnreadableImagesAreRefused) {
    await(contexts.init());
    struct Case {
        int width;
        int height;
        QSize kept;
    };
    for (const Case c :
         {Case{1000, 500, {256, 128}}, Case{300, 900, {85, 256}}, Case{100, 80, {100, 80}}}) {
        SCOPED_TRACE(c.width);
        const QByteArray png = imageBytes(c.width, c.height, "PNG", Qt::blue);
        contexts.setPhotoId(QString::fromLatin1(png.toBase64()));
        const QByteArray kept = QByteArray::fromBase64(stored()["photoId"].toString().toLatin1());
        EXPECT_TRUE(kept.startsWith("\xff\xd8\xff"));
        const QImage image = QImage::fromData(kept, "JPEG");
        EXPECT_EQ(image.size(), c.kept);
    }
    const QString before = contexts.context()->photoId.value();
    for (const QString& refused :
         {QString::fromLatin1(QByteArray("not an image").toBase64()), QStringLiteral("%%%")}) {
        EXPECT_THROW(contexts.setPhotoId(refused), ArgumentError);
        EXPECT_EQ(contexts.context()->photoId, before);
    }
    contexts.setPhotoId(std::nullopt);
    EXPECT_TRUE(stored()["photoId"].isNull());
}

// Taking a reference inside the storing transaction: the counter's number unless the table
// already holds that number or a higher one of the year, the year change, two in a row, returns.
TEST_F(CurrentContextTest, TakesReferencesThatNoStoredDocumentHolds) {
    await(db().execute(
        "INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\") VALUES ('CMD/7/2026', "
        "'draft'), ('CMD/3/2026', 'draft'), ('CMD/99/2025', 'draft'), ('CMD/x1/2026', 'draft'), "
        "('CMD/123456789012345678/2026', 'draft'), ('CMD/50/2026/2', 'draft')"));
    await(
        db().execute("INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Discount\", \"Payment_term\", "
                     "\"Payment_mode\", \"Invoice_state\") VALUES ('INV/500/2025', '0', "
                     "'immediat', 'cash', 'draft'), ('AV/900/2026', '0', 'immediat', 'cash', "
                     "'draft')"));
    await(
        db().execute("INSERT INTO \"Delivery\" (\"Delivery_ref\", \"state\") VALUES "
                     "('RET/5/DEL/4/2025', 'done'), ('DEL/2/2026', 'done')"));
    struct Case {
        const char* name;
        DocumentCounter kind;
        const char* counter;
        int year;
        const char* taken;
        const char* after;
    };
    const Case cases[] = {
        {"behind the highest stored", DocumentCounter::order, "CMD/2/2026", 2026, "CMD/8/2026",
         "CMD/9/2026"},
        {"ahead of the highest stored", DocumentCounter::order, "CMD/20/2026", 2026, "CMD/20/2026",
         "CMD/21/2026"},
        {"last year's numbers do not count", DocumentCounter::invoice, "INV/0/2026", 2026,
         "INV/0/2026", "INV/1/2026"},
        {"a counter of last year", DocumentCounter::invoice, "INV/57/2025", 2026, "INV/0/2026",
         "INV/1/2026"},
        {"a new year over last year's documents", DocumentCounter::invoice, "INV/501/2025", 2025,
         "INV/501/2025", "INV/502/2025"},
        {"an unreadable counter", DocumentCounter::ticket, "TCK", 2026, "TCK/0/2026", "TCK/1/2026"},
        {"the highest delivery counts, returns aside", DocumentCounter::delivery, "DEL/0/2026",
         2026, "DEL/3/2026", "DEL/4/2026"},
        {"returns count every year", DocumentCounter::deliveryReturn, "RET/2/", 2026, "RET/6/",
         "RET/7/"},
        {"quotes without documents", DocumentCounter::quote, "DV/4/2026", 2026, "DV/4/2026",
         "DV/5/2026"},
    };
    await(contexts.init());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        atYear(c.year);
        // Each case as a file that keeps no counter yet: the context's copy starts it.
        await(db().execute("DELETE FROM \"DocumentCounter\""));
        contexts.context()->counter(c.kind) = QString::fromLatin1(c.counter);
        const QString taken = await(
            db().transaction([&](Transaction& tx) { return contexts.takeReference(c.kind, tx); }));
        EXPECT_EQ(taken, QString::fromLatin1(c.taken));
        EXPECT_EQ(contexts.context()->counter(c.kind), QString::fromLatin1(c.after));
        EXPECT_EQ(fileCounter(c.kind), QString::fromLatin1(c.after));
        // The copy is saved once the document is committed.
        ASSERT_TRUE(kordavel::test::settleDetached());
        const CompanyContext saved =
            CompanyContext::fromJson(storage.entries().value(kKey), c.year);
        EXPECT_EQ(saved.counter(c.kind), QString::fromLatin1(c.after));
    }
}

// A device of a company with several numbers in its own series: its references carry the code
// after the prefix, the other devices' references (pulled) never move its counter, and a counter
// left from the plain series starts the device's series at 0.
TEST_F(CurrentContextTest, ADeviceInASeriesNumbersInItAlone) {
    await(
        db().execute("INSERT INTO \"SyncState\" (\"ID\", \"DeviceID\", \"SeriesCode\") VALUES "
                     "(1, 'device-b', '2')"));
    await(db().execute(
        "INSERT INTO \"Order\" (\"Order_ref\", \"Order_state\") VALUES ('CMD/40/2026', 'draft'), "
        "('CMD-3/12/2026', 'draft'), ('CMD-2/4/2026', 'draft'), ('CMD-22/9/2026', 'draft')"));
    await(
        db().execute("INSERT INTO \"Delivery\" (\"Delivery_ref\", \"state\") VALUES "
                     "('RET/9/DEL/1/2026', 'done'), ('RET-2/1/DEL-2/3/2026', 'done')"));
    await(
        db().execute("INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Discount\", \"Payment_term\", "
                     "\"Payment_mode\", \"Invoice_state\") VALUES ('INV/8/2026', '0', "
                     "'immediat', 'cash', 'draft')"));
    struct Case {
        const char* name;
        DocumentCounter kind;
        const char* counter;
        const char* taken;
        const char* after;
    };
    const Case cases[] = {
        {"the device's own highest counts, the others' do not", DocumentCounter::order,
         "CMD-2/1/2026", "CMD-2/5/2026", "CMD-2/6/2026"},
        {"a counter of the plain series starts the device's", DocumentCounter::invoice,
         "INV/9/2026", "INV-2/0/2026", "INV-2/1/2026"},
        {"returns in the series", DocumentCounter::deliveryReturn, "RET/10/", "RET-2/2/",
         "RET-2/3/"},
    };
    await(contexts.init());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        contexts.context()->counter(c.kind) = QString::fromLatin1(c.counter);
        const QString taken = await(
            db().transaction([&](Transaction& tx) { return contexts.takeReference(c.kind, tx); }));
        EXPECT_EQ(taken, QString::fromLatin1(c.taken));
        EXPECT_EQ(contexts.context()->counter(c.kind), QString::fromLatin1(c.after));
    }
    // The plain series, as the device bound first (or one given no series) has it; the file's
    // counter of the device's series does not count in it.
    await(db().execute("UPDATE \"SyncState\" SET \"SeriesCode\" = ''"));
    contexts.context()->counter(DocumentCounter::order) = QStringLiteral("CMD/0/2026");
    EXPECT_EQ(await(db().transaction([&](Transaction& tx) {
                  return contexts.takeReference(DocumentCounter::order, tx);
              })),
              "CMD/41/2026");
}

// Two documents stored one after the other in one transaction, and two stores that overlap,
// never share a number.
TEST_F(CurrentContextTest, TwoDocumentsInARowTakeTwoNumbers) {
    await(contexts.init());
    const auto storeTicket = [&](Transaction& tx) -> QCoro::Task<QString> {
        const QString reference = co_await contexts.takeReference(DocumentCounter::ticket, tx);
        co_await tx.insert(
            "INSERT INTO \"Ticket\" (\"Ticket_ref\", \"Payment_mode\", "
            "\"Ticket_state\") VALUES (?, 'cash', 'confirmed')",
            reference);
        co_return reference;
    };
    const QString first = await(db().transaction([&](Transaction& tx) -> QCoro::Task<QString> {
        const QString a = co_await storeTicket(tx);
        const QString b = co_await storeTicket(tx);
        co_return a + u' ' + b;
    }));
    EXPECT_EQ(first, QStringLiteral("TCK/0/2026 TCK/1/2026"));

    QCoro::Task<QString> one = db().transaction([&](Transaction& tx) { return storeTicket(tx); });
    QCoro::Task<QString> two = db().transaction([&](Transaction& tx) { return storeTicket(tx); });
    const QString a = await(std::move(one));
    const QString b = await(std::move(two));
    EXPECT_NE(a, b);
    EXPECT_EQ(QSet<QString>({a, b}), QSet<QString>({"TCK/2/2026", "TCK/3/2026"}));
    EXPECT_EQ(contexts.context()->lastTicketNumber, QStringLiteral("TCK/4/2026"));
}

// The stored references are read once a session for each counter: after that, while the counter
// is as the service left it, only its own number is looked up (by the reference's index). A
// document stored meanwhile under that number, a counter moved by someone else, another company
// or a record loaded again bring the whole read back.
TEST_F(CurrentContextTest, AfterTheFirstNumberOnlyTheCountersOwnReferenceIsLookedUp) {
    await(contexts.init());
    QStringList statements;
    const StatementLog::Sink previous =
        StatementLog::setSink([&](const QString& line) { statements.append(line); });
    const auto take = [&](DocumentCounter kind) {
        statements.clear();
        return await(
            db().transaction([&](Transaction& tx) { return contexts.takeReference(kind, tx); }));
    };
    const auto readAll = [&] { return !statements.filter(QStringLiteral("MAX(CAST")).isEmpty(); };
    const auto store = [&](const char* reference) {
        await(
            db().execute(QStringLiteral("INSERT INTO \"Ticket\" (\"Ticket_ref\", \"Payment_mode\", "
                                        "\"Ticket_state\") VALUES ('%1', 'cash', 'confirmed')")
                             .arg(QLatin1String(reference))));
    };
    struct Step {
        const char* name;
        std::function<void()> before;
        const char* taken;
        bool readsAll;
    };
    const Step steps[] = {
        {"the first of the session", [] {}, "TCK/0/2026", true},
        {"the next", [&] { store("TCK/0/2026"); }, "TCK/1/2026", false},
        {"a document stored under the next number",
         [&] {
             store("TCK/2/2026");
             store("TCK/9/2026");
         },
         "TCK/10/2026", true},
        {"after that", [] {}, "TCK/11/2026", false},
        // Taken in a committed transaction, 10 and 11 are gone even without their documents:
        // a copy moved back never gives a number twice.
        {"a counter moved by someone else",
         [&] { contexts.context()->counter(DocumentCounter::ticket) = "TCK/3/2026"; },
         "TCK/12/2026", true},
        {"a counter moved on by someone else",
         [&] { contexts.context()->counter(DocumentCounter::ticket) = "TCK/20/2026"; },
         "TCK/20/2026", true},
        {"another company chosen", [&] { contexts.setSelectedCompanyId(7); }, "TCK/21/2026", true},
        {"a record loaded again", [&] { await(contexts.init()); }, "TCK/22/2026", true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.before();
        EXPECT_EQ(take(DocumentCounter::ticket), QString::fromLatin1(step.taken));
        EXPECT_EQ(readAll(), step.readsAll);
    }
    // A return's number is looked up as the beginning of its references.
    EXPECT_EQ(take(DocumentCounter::deliveryReturn), QStringLiteral("RET/0/"));
    EXPECT_TRUE(readAll());
    await(
        db().execute("INSERT INTO \"Delivery\" (\"Delivery_ref\", \"state\") VALUES "
                     "('RET/1/DEL/4/2026', 'done')"));
    EXPECT_EQ(take(DocumentCounter::deliveryReturn), QStringLiteral("RET/2/"));
    EXPECT_TRUE(readAll());
    EXPECT_EQ(take(DocumentCounter::deliveryReturn), QStringLiteral("RET/3/"));
    EXPECT_FALSE(readAll());
    StatementLog::setSink(previous);
    // The look-up goes through the index, not the table.
    const SqlRows plan = await(db().select(QStringLiteral(
        "EXPLAIN QUERY PLAN SELECT 1 FROM \"Ticket\" WHERE \"Ticket_ref\" = 'x' LIMIT 1")));
    EXPECT_TRUE(plan.value(0)
                    .value(QStringLiteral("detail"))
                    .toString()
                    .contains(QStringLiteral("ticket_reference")));
}

// The file keeps the counter with the document: a save of the context's copy that fails costs
// neither the document nor its number, a document rolled back gives its number back, and
// without a record nothing is taken.
TEST_F(CurrentContextTest, TheFilesCounterCommitsAndRollsBackWithItsDocument) {
    await(contexts.init());
    contexts.context()->lastInvoiceNumber = QStringLiteral("INV/5/2026");
    const auto storeInvoice = [&](bool fail) {
        return failureOf([&] {
            await(db().transaction([&](Transaction& tx) -> QCoro::Task<void> {
                const QString reference =
                    co_await contexts.takeReference(DocumentCounter::invoice, tx);
                co_await tx.insert(
                    "INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Discount\", "
                    "\"Payment_term\", \"Payment_mode\", \"Invoice_state\") VALUES "
                    "(?, '0', 'immediat', 'cash', 'draft')",
                    reference);
                if (fail) throw AppException(QStringLiteral("the disk is full"));
            }));
        });
    };
    const auto references = [&] {
        QStringList list;
        for (const SqlRow& row :
             await(db().select("SELECT \"Invoice_ref\" AS r FROM \"Invoice\" ORDER BY \"ID\"")))
            list << row.value("r").toString();
        return list.join(u' ');
    };
    struct Step {
        const char* name;
        bool failWrites;
        bool failDocument;
        const char* stored;
        const char* inFile;
        const char* copy;
    };
    const Step steps[] = {
        {"the copy cannot be saved", true, false, "INV/5/2026", "INV/6/2026", "INV/6/2026"},
        {"a document rolled back", false, true, "INV/5/2026", "INV/6/2026", "INV/6/2026"},
        {"the next one", false, false, "INV/5/2026 INV/6/2026", "INV/7/2026", "INV/7/2026"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        storage.failWrites = step.failWrites;
        EXPECT_EQ(storeInvoice(step.failDocument).isEmpty(), !step.failDocument);
        kordavel::test::settleDetached();
        EXPECT_EQ(references(), QString::fromLatin1(step.stored));
        EXPECT_EQ(fileCounter(DocumentCounter::invoice), QString::fromLatin1(step.inFile));
        EXPECT_EQ(contexts.context()->lastInvoiceNumber, QString::fromLatin1(step.copy));
    }
    EXPECT_EQ(stored()["lastInvoiceNumber"], QStringLiteral("INV/7/2026"));

    CurrentContextServiceImpl unloaded(storage, clock);
    EXPECT_TRUE(failureOf([&] {
                    await(unloaded.takeReference(DocumentCounter::order, db()));
                }).startsWith(QStringLiteral("Failed to take a document reference: ")));
}

}  // namespace
