#include "core/services/database/queries/paged_query.h"
#include "core/services/management/search/global_search_service_impl.h"
#include "tests/core/services/database/database_fixture.h"

using namespace kordavel;
using kordavel::test::await;

namespace {

class GlobalSearchTest : public kordavel::test::DatabaseFixture {
  protected:
    qint64 insert(const QString& sql, SqlArgs args) {
        return await(db().insertArgs(sql, std::move(args)));
    }
    qint64 partner(const QVariant& company, const QVariant& first = {}, const QVariant& last = {},
                   const QVariant& types = {}, const QVariant& phone = {},
                   const QVariant& email = {}, const QVariant& nif = {}, bool archived = false) {
        return insert(QStringLiteral("INSERT INTO \"Partner\" (\"CompanyName\", \"FirstName\", "
                                     "\"LastName\", \"PartnerType\", \"PhoneNumber\", \"Email\", "
                                     "\"NIF\", \"Archived\") VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                      {company, first, last, types, phone, email, nif, archived});
    }
    qint64 catalogue(const QVariant& name, bool archived = false) {
        return insert(QStringLiteral("INSERT INTO \"ProductCatalog\" (\"Name\", \"Archived\") "
                                     "VALUES (?, ?)"),
                      {name, archived});
    }
    qint64 variant(qint64 catalogId, const QVariant& sku, const QVariant& id = {}) {
        return insert(QStringLiteral("INSERT INTO \"Product\" (\"ID\", \"ProductCatalog_ID\", "
                                     "\"sku\", \"BuyPrice\", \"SellPrice\") VALUES (?, ?, ?, '1', "
                                     "'2')"),
                      {id, catalogId, sku});
    }
    qint64 order(const QVariant& ref, const char* type, const char* date,
                 const QVariant& partnerId = {}) {
        return insert(QStringLiteral("INSERT INTO \"Order\" (\"Order_ref\", \"OrderType\", "
                                     "\"Order_date\", \"Partner_ID\", \"Order_state\") VALUES (?, "
                                     "?, ?, ?, 'draft')"),
                      {ref, QString::fromLatin1(type), QString::fromLatin1(date), partnerId});
    }
    qint64 quote(const QVariant& ref, const char* date, const QVariant& partnerId = {}) {
        return insert(QStringLiteral("INSERT INTO \"Quote\" (\"Quote_ref\", \"Quote_date\", "
                                     "\"Partner_ID\", \"Quote_state\") VALUES (?, ?, ?, 'draft')"),
                      {ref, QString::fromLatin1(date), partnerId});
    }
    qint64 invoice(const QVariant& ref, const char* date, const QVariant& partnerId = {},
                   const QVariant& orderId = {}, const char* state = "posted") {
        return insert(
            QStringLiteral("INSERT INTO \"Invoice\" (\"Invoice_ref\", \"Invoice_date\", "
                           "\"Partner_ID\", \"Order_ID\", \"Discount\", "
                           "\"Payment_term\", \"Payment_mode\", \"Invoice_state\") "
                           "VALUES (?, ?, ?, ?, '0', 'immediate', 'cash', ?)"),
            {ref, QString::fromLatin1(date), partnerId, orderId, QString::fromLatin1(state)});
    }
    QList<SearchHit> search(const QString& text) { return await(searcher.search(text)); }
    static QStringList titles(const QList<SearchHit>& hits) {
        QStringList list;
        for (const SearchHit& hit : hits) list.append(hit.title());
        return list;
    }
    static QList<SearchHitKind> kinds(const QList<SearchHit>& hits) {
        QList<SearchHitKind> list;
        for (const SearchHit& hit : hits) list.append(hit.kind());
        return list;
    }

    GlobalSearchServiceImpl searcher{service};
};

// Fewer than two characters, spaces aside, give nothing and run no statement; the text is
// searched without its surrounding spaces.
TEST_F(GlobalSearchTest, ShortTextsRunNoQueryAndTextsAreTrimmed) {
    partner(QStringLiteral("Cevital"));
    await(db().select("SELECT 1"));  // opens the file before the log is read
    log.clear();
    for (const char* text : {"", "c", "   ", "  c  ", "\t\n"}) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(search(QString::fromLatin1(text)).isEmpty());
    }
    EXPECT_TRUE(log.isEmpty()) << log.join(u'\n').toStdString();
    EXPECT_EQ(titles(search(QStringLiteral("  CEVI  "))), QStringList{QStringLiteral("Cevital")});
}

// What the user types matches literally: %, _, \ and quotes are themselves; very long or
// hostile texts find nothing and break nothing.
TEST_F(GlobalSearchTest, TypedTextMatchesLiterally) {
    for (const char* name : {"50% off", "500 units", "a_b", "axb", "back\\slash", "backXslash",
                             "O'Brien", "Robert'); DROP TABLE \"Partner\";--"})
        partner(QString::fromLatin1(name));
    struct Case {
        const char* text;
        QStringList expected;
    };
    const Case cases[] = {
        {"50%", {QStringLiteral("50% off")}},
        {"50", {QStringLiteral("50% off"), QStringLiteral("500 units")}},
        {"a_b", {QStringLiteral("a_b")}},
        {"k\\s", {QStringLiteral("back\\slash")}},
        {"o'b", {QStringLiteral("O'Brien")}},
        {"%%", {}},
        {"__", {}},
        {"'); drop", {QStringLiteral("Robert'); DROP TABLE \"Partner\";--")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(titles(search(QString::fromLatin1(c.text))), c.expected);
    }
    EXPECT_TRUE(search(QString(20000, QLatin1Char('x'))).isEmpty());
    EXPECT_EQ(await(db().select("SELECT count(*) AS n FROM \"Partner\"")).value(0)["n"].toInt(), 8);
    EXPECT_EQ(GlobalSearchServiceImpl::escape(QStringLiteral("\\%_")),
              QStringLiteral("\\\\\\%\\_"));
}

// A partner is a customer when it is typed customer or has no type, a supplier otherwise;
// archived partners are never found; the hit carries the display name and the contacts.
TEST_F(GlobalSearchTest, PartnersAreCustomersOrSuppliersWithTheirContacts) {
    const qint64 both = partner({}, QStringLiteral("Zina"), QStringLiteral("Match"),
                                QStringLiteral("customer,provider"), QStringLiteral("0550"),
                                QStringLiteral("z@m.dz"));
    const qint64 carrier =
        partner(QStringLiteral("  Match Transport  "), {}, {},
                QStringLiteral("provider,transportProvider"), QStringLiteral(" "));
    const qint64 untyped =
        partner({}, QStringLiteral("Match"), {}, {}, {}, QStringLiteral("m@x.dz"));
    partner(QStringLiteral("Match archived"), {}, {}, {}, {}, {}, {}, true);
    const qint64 byNif = partner(QStringLiteral("Other"), {}, {}, QStringLiteral("provider"), {},
                                 {}, QStringLiteral("MATCH-NIF"));

    const QList<SearchHit> hits = search(QStringLiteral("match"));
    ASSERT_EQ(hits.size(), 4);
    EXPECT_EQ(kinds(hits),
              (QList<SearchHitKind>{SearchHitKind::customer, SearchHitKind::customer,
                                    SearchHitKind::supplier, SearchHitKind::supplier}));
    // Customers by display name, then suppliers by display name.
    EXPECT_EQ(hits[0].id(), untyped);
    EXPECT_EQ(hits[0].title(), QStringLiteral("Match"));
    EXPECT_EQ(hits[0].subtitle(), QStringLiteral("m@x.dz"));
    EXPECT_EQ(hits[1].id(), both);
    EXPECT_EQ(hits[1].title(), QStringLiteral("Zina Match"));
    EXPECT_EQ(hits[1].subtitle(), QStringLiteral("0550 · z@m.dz"));
    EXPECT_EQ(hits[1].phone(), QStringLiteral("0550"));
    EXPECT_EQ(hits[1].email(), QStringLiteral("z@m.dz"));
    EXPECT_EQ(hits[2].id(), carrier);
    EXPECT_EQ(hits[2].title(), QStringLiteral("Match Transport"));
    EXPECT_EQ(hits[2].subtitle(), QStringLiteral(""));
    EXPECT_EQ(hits[2].phone(), QStringLiteral(" "));
    EXPECT_EQ(hits[3].id(), byNif);
    EXPECT_FALSE(hits[3].catalogId());
}

// The ten partner rows are shared: five of each kind at most, customers first.
TEST_F(GlobalSearchTest, PartnersShareTenRowsFiveOfEachKind) {
    for (char c = 'A'; c <= 'G'; ++c)
        partner(QStringLiteral("%1 client").arg(QLatin1Char(c)), {}, {},
                QStringLiteral("customer"));
    for (char c = 'A'; c <= 'G'; ++c)
        partner(QStringLiteral("%1 supplier").arg(QLatin1Char(c)), {}, {},
                QStringLiteral("provider"));
    // By name the ten rows are A..E of both kinds: "client" sorts before "supplier" per letter.
    const QList<SearchHit> all = search(QStringLiteral("li"));  // "client" and "supplier"
    EXPECT_EQ(titles(all),
              (QStringList{"A client", "B client", "C client", "D client", "E client", "A supplier",
                           "B supplier", "C supplier", "D supplier", "E supplier"}));
}

// A catalogue is found by its name or by a variant's SKU, shows its lowest variant and SKU, and
// is never found when archived.
TEST_F(GlobalSearchTest, CataloguesMatchByNameOrSku) {
    const qint64 oil = catalogue(QStringLiteral("Huile Elio"));
    variant(oil, QStringLiteral("ELIO-5L"), 40);
    variant(oil, QStringLiteral("ELIO-1L"), 41);
    const qint64 sugar = catalogue(QStringLiteral("Sucre"));
    variant(sugar, QStringLiteral("SUC-ELIO"), 50);
    const qint64 empty = catalogue(QStringLiteral("Elio vide"));
    const qint64 hidden = catalogue(QStringLiteral("Elio old"), true);
    variant(hidden, QStringLiteral("ELIO-OLD"));
    const qint64 unnamed = catalogue({});
    variant(unnamed, QStringLiteral("X-ELIO"), 60);

    const QList<SearchHit> hits = search(QStringLiteral("elio"));
    ASSERT_EQ(hits.size(), 4);
    // Ordered by name, a missing name first.
    EXPECT_EQ(hits[0].catalogId(), unnamed);
    EXPECT_EQ(hits[0].title(), QStringLiteral(""));
    EXPECT_EQ(hits[1].catalogId(), empty);
    EXPECT_EQ(hits[1].id(), empty);
    EXPECT_FALSE(hits[1].subtitle());
    EXPECT_EQ(hits[2].catalogId(), oil);
    EXPECT_EQ(hits[2].id(), 40);
    EXPECT_EQ(hits[2].subtitle(), QStringLiteral("ELIO-1L"));
    EXPECT_EQ(hits[3].catalogId(), sugar);
    EXPECT_EQ(hits[3].id(), 50);
    for (const SearchHit& hit : hits) EXPECT_EQ(hit.kind(), SearchHitKind::product);

    for (int i = 0; i < 7; ++i) catalogue(QStringLiteral("Elio %1").arg(i));
    EXPECT_EQ(search(QStringLiteral("elio")).size(), GlobalSearchServiceImpl::kHitsPerKind);
}

// Documents of every state are found by reference or partner name, newest first by instant
// (whatever the stored form of the date), titled "#<id>" without a reference.
TEST_F(GlobalSearchTest, DocumentsComeNewestFirstWithTheirPartner) {
    const qint64 client = partner(QStringLiteral("Sarl Kadi"));
    const qint64 older = invoice(QStringLiteral("INV/1/2024"), "2024-05-02T11:00:00.000 +01:00",
                                 client, {}, "cancelled");
    const qint64 salesOrder =
        order(QStringLiteral("CMD/1/2024"), "sell", "2024-05-01T09:00:00.000Z", client);
    const qint64 newer = invoice({}, "2024-05-02T10:30:00.000Z", client, salesOrder);
    const qint64 quoteId = quote(QStringLiteral("DV/1/2024"), "2024-04-01T09:00:00.000Z");
    const qint64 purchase = order(QStringLiteral("CMD/2/2024"), "buy", "2024-05-03T09:00:00.000Z");

    QList<SearchHit> hits = search(QStringLiteral("kadi"));
    EXPECT_EQ(kinds(hits), (QList<SearchHitKind>{SearchHitKind::customer, SearchHitKind::sale,
                                                 SearchHitKind::invoice, SearchHitKind::invoice}));
    EXPECT_EQ(hits[1].id(), salesOrder);
    EXPECT_EQ(hits[1].subtitle(), QStringLiteral("Sarl Kadi"));
    EXPECT_EQ(hits[2].id(), newer);
    EXPECT_EQ(hits[2].title(), QStringLiteral("#%1").arg(newer));
    EXPECT_EQ(hits[2].orderId(), salesOrder);
    EXPECT_EQ(hits[3].id(), older);
    EXPECT_EQ(hits[3].title(), QStringLiteral("INV/1/2024"));
    EXPECT_FALSE(hits[3].orderId());

    hits = search(QStringLiteral("/2024"));
    EXPECT_EQ(kinds(hits), (QList<SearchHitKind>{SearchHitKind::quote, SearchHitKind::sale,
                                                 SearchHitKind::purchase, SearchHitKind::invoice}));
    EXPECT_EQ(hits[0].id(), quoteId);
    EXPECT_FALSE(hits[0].subtitle());
    EXPECT_EQ(hits[2].id(), purchase);
}

// Sales and purchases share ten rows: ten newer sales leave no room for the purchases.
TEST_F(GlobalSearchTest, TenNewerSalesHideOlderPurchases) {
    for (int i = 0; i < 3; ++i)
        order(QStringLiteral("REF-B%1").arg(i), "buy", "2024-01-01T09:00:00.000Z");
    for (int i = 0; i < 10; ++i)
        order(QStringLiteral("REF-%1").arg(i), "sell",
              qPrintable(QStringLiteral("2024-02-%1T09:00:00.000Z").arg(i + 10)));
    EXPECT_EQ(titles(search(QStringLiteral("ref"))),
              (QStringList{"REF-9", "REF-8", "REF-7", "REF-6", "REF-5"}));
    order(QStringLiteral("REF-BUY"), "buy", "2024-03-01T09:00:00.000Z");
    const QList<SearchHit> mixed = search(QStringLiteral("ref"));
    EXPECT_EQ(titles(mixed), (QStringList{"REF-9", "REF-8", "REF-7", "REF-6", "REF-5", "REF-BUY"}));
    EXPECT_EQ(mixed.last().kind(), SearchHitKind::purchase);
}

// Among many matching documents (more than a list counts) the newest are read first; among few,
// the reference's index and the partner's documents gather them: either way the newest come
// first, and a document found both ways shows once.
TEST_F(GlobalSearchTest, ManyOrFewMatchingDocumentsGiveTheNewestFirst) {
    const qint64 rare = partner(QStringLiteral("Rare Sarl"));
    order(QStringLiteral("OLD/1"), "sell", "2020-01-01T09:00:00.000Z", rare);
    order(QStringLiteral("CMD/rare/2020"), "sell", "2020-01-02T09:00:00.000Z", rare);
    await(db().execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1100) INSERT "
        "INTO \"Order\" (\"Order_ref\", \"OrderType\", \"Order_date\", \"Order_state\") SELECT "
        "'CMD/' || i || '/2024', 'sell', strftime('%Y-%m-%dT%H:%M:%fZ', '2024-01-01', '+' || i || "
        "' minutes'), 'draft' FROM n")));
    const struct {
        const char* text;
        QStringList titles;
    } cases[] = {
        {"CMD/",
         {"CMD/1100/2024", "CMD/1099/2024", "CMD/1098/2024", "CMD/1097/2024", "CMD/1096/2024"}},
        {"cmd/10",
         {"CMD/1099/2024", "CMD/1098/2024", "CMD/1097/2024", "CMD/1096/2024", "CMD/1095/2024"}},
        {"/1100/", {"CMD/1100/2024"}},
        {"rare", {"Rare Sarl", "CMD/rare/2020", "OLD/1"}},
        {"D/rare", {"CMD/rare/2020"}},
        {"2020", {"CMD/rare/2020"}},
        {"1%0/", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(search(QString::fromUtf8(c.text))), c.titles) << c.text;
}

// Names are also found by the starts of their words with accents and letter case folded; inside
// a word, and in the other fields, a text matches as typed, A to Z lowered.
TEST_F(GlobalSearchTest, NamesFoldAccentsByTheirWordsAndTheRestMatchesAsTyped) {
    partner({}, QStringLiteral("Émilie"), QStringLiteral("Zerrouki"), {}, {},
            QStringLiteral("émilie@exemple.dz"));
    partner(QStringLiteral("Boulangerie Hélène"));
    catalogue(QStringLiteral("Café moulu"));
    catalogue(QStringLiteral("Crème brûlée"));
    const struct {
        const char* text;
        QStringList titles;
    } cases[] = {
        {"émilie", {"Émilie Zerrouki"}},
        {"ÉMILIE", {"Émilie Zerrouki"}},
        {"emil", {"Émilie Zerrouki"}},
        {"emilie zerr", {"Émilie Zerrouki"}},
        {"MILIE", {"Émilie Zerrouki"}},  // inside a word, as typed
        {"zERRou", {"Émilie Zerrouki"}},
        {"milie zer", {"Émilie Zerrouki"}},  // as typed
        {"milie errou", {}},                 // the middle of a word is not the start of one
        {"helene", {"Boulangerie Hélène"}},
        {"HÉL", {"Boulangerie Hélène"}},
        {"cafe", {"Café moulu"}},
        {"creme brul", {"Crème brûlée"}},
        {"brulee", {"Crème brûlée"}},
        // Words are looked for only in a text of words: any other character is matched as
        // typed, inside the names, and never reaches the index.
        {"\"cafe", {}},
        {"cafe*", {}},
        {"-cafe", {}},
        {"cafe:", {}},
        {"(cafe)", {}},
        {"é-", {}},
        {"cafe NEAR moulu", {}},
        {"cafe OR creme", {}},
        {"cafe   moulu", {"Café moulu"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(search(QString::fromUtf8(c.text))), c.titles) << c.text;
    EXPECT_THROW(search(QStringLiteral("caf") + QChar(0) + QStringLiteral("e")), FilterError);
}

// The names' index follows the partners and catalogues as they are renamed and removed.
TEST_F(GlobalSearchTest, TheNameIndexFollowsRenamesAndRemovals) {
    const qint64 person = partner({}, QStringLiteral("Amine"), QStringLiteral("Benali"));
    const qint64 company = partner(QStringLiteral("Épicerie"), QStringLiteral("Karim"));
    const qint64 product = catalogue(QStringLiteral("Thé vert"));
    EXPECT_EQ(titles(search(QStringLiteral("benal"))), (QStringList{"Amine Benali"}));
    // The shown name is the company's: the contact's first name is not it.
    EXPECT_EQ(titles(search(QStringLiteral("karim"))), QStringList());
    EXPECT_EQ(titles(search(QStringLiteral("epic"))), (QStringList{"Épicerie"}));
    (void)await(db().update(QStringLiteral("UPDATE \"Partner\" SET \"LastName\" = 'Saïdi' WHERE "
                                           "\"ID\" = ?"),
                            person));
    (void)await(db().update(QStringLiteral("UPDATE \"Partner\" SET \"CompanyName\" = NULL WHERE "
                                           "\"ID\" = ?"),
                            company));
    (void)await(db().update(QStringLiteral("UPDATE \"ProductCatalog\" SET \"Name\" = 'Thé noir' "
                                           "WHERE \"ID\" = ?"),
                            product));
    EXPECT_EQ(titles(search(QStringLiteral("benal"))), QStringList());
    EXPECT_EQ(titles(search(QStringLiteral("saidi"))), (QStringList{"Amine Saïdi"}));
    EXPECT_EQ(titles(search(QStringLiteral("epic"))), QStringList());
    EXPECT_EQ(titles(search(QStringLiteral("karim"))), (QStringList{"Karim"}));
    EXPECT_EQ(titles(search(QStringLiteral("the vert"))), QStringList());
    EXPECT_EQ(titles(search(QStringLiteral("the noir"))), (QStringList{"Thé noir"}));
    (void)await(db().remove(QStringLiteral("DELETE FROM \"Partner\" WHERE \"ID\" = ?"), person));
    EXPECT_EQ(titles(search(QStringLiteral("saidi"))), QStringList());
}

// A label's QR content names a variant by id, anything else is an exact SKU; archived
// catalogues hide their variants.
TEST_F(GlobalSearchTest, CodesFindVariantsByLabelOrExactSku) {
    const qint64 oil = catalogue(QStringLiteral("Huile"));
    variant(oil, QStringLiteral("ELIO-5L"), 12);
    variant(oil, QStringLiteral("kordavel:product:99"), 13);
    const qint64 unnamed = catalogue({});
    variant(unnamed, QStringLiteral("NONAME"), 20);
    const qint64 old = catalogue(QStringLiteral("Old"), true);
    variant(old, QStringLiteral("OLD-1"), 30);
    await(db().execute("INSERT INTO \"lot\" (\"Reference\") VALUES ('LOT-7')"));
    struct Case {
        const char* code;
        std::optional<qint64> variant;
    };
    const Case cases[] = {
        {"kordavel:product:12", 12},
        {"  kordavel:product:12  ", 12},
        {"kordavel:product:abc", std::nullopt},
        {"kordavel:product:", std::nullopt},
        {"kordavel:product:99", std::nullopt},  // a label names an id, never a SKU
        {"kordavel:product:30", std::nullopt},
        {"ELIO-5L", 12},
        {" ELIO-5L\t", 12},
        {"elio-5l", std::nullopt},
        {"ELIO", std::nullopt},
        {"ELIO%", std::nullopt},
        {"OLD-1", std::nullopt},
        {"LOT-7", std::nullopt},
        {"NONAME", 20},
        {"", std::nullopt},
        {"   ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::optional<ScannedProduct> found =
            await(searcher.productForCode(QString::fromLatin1(c.code)));
        ASSERT_EQ(found.has_value(), c.variant.has_value());
        if (!found) continue;
        EXPECT_EQ(found->productId(), *c.variant);
    }
    const std::optional<ScannedProduct> label =
        await(searcher.productForCode(QStringLiteral("kordavel:product:12")));
    EXPECT_EQ(label->catalogId(), oil);
    EXPECT_EQ(label->catalogName(), QStringLiteral("Huile"));
    EXPECT_EQ(await(searcher.productForCode(QStringLiteral("NONAME")))->catalogName(),
              QStringLiteral(""));
}

}  // namespace
