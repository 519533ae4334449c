// The four seed files shipped in the resources, loaded the way a new database is seeded: split at
// every ";", blank pieces and pieces starting with "#" skipped, every other piece run as it stands,
// all in one transaction with foreign keys enforced.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

// This suite calls nothing else of the application library, so the linker would leave it out and
// its resources with it; registering them by name keeps it.
static void loadApplicationResources() {
    // Qt's macro declares a function and cannot be used inside a namespace, which is why this
    // helper stands outside the anonymous one.
    Q_INIT_RESOURCE(app_assets);
}

namespace {

// The tables as the schema creates them.
const char* const kTables[] = {
    R"(CREATE TABLE IF NOT EXISTS "Country" ("ID" TEXT PRIMARY KEY, "Label" TEXT);)",
    R"(CREATE TABLE IF NOT EXISTS "Currency" ("CurrencySymbol" TEXT PRIMARY KEY, "Label" TEXT, )"
    R"("ReferenceCurrencySymbol" TEXT, "Change_rate" TEXT, CONSTRAINT fk_reference FOREIGN )"
    R"(KEY(ReferenceCurrencySymbol)REFERENCES Currency(CurrencySymbol)ON UPDATE NO ACTION ON )"
    R"(DELETE NO ACTION);)",
    R"(CREATE TABLE IF NOT EXISTS "Tax" ("ID" INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, )"
    R"("Remote_ID" TEXT, "Name" TEXT, "Description" TEXT, "TaxType" TEXT NOT NULL, )"
    R"("Calculator_class" TEXT, "Data" TEXT);)",
    R"(CREATE TABLE IF NOT EXISTS "Account" ("ID" INTEGER NOT NULL PRIMARY KEY, "Number" TEXT, )"
    R"("Label" TEXT, "level" INTEGER, "Parent" INTEGER, "Country_ID" TEXT, CONSTRAINT fk_parent )"
    R"(FOREIGN KEY(Parent)REFERENCES Account(ID)ON UPDATE NO ACTION ON DELETE NO ACTION);)",
};

// In the order the database runs them.
const char* const kSeedFiles[] = {"init_countries.sql", "init_currencies.sql",
                                  "initial_accounting-dz.sql", "init_taxes.sql"};

using Row = std::vector<std::optional<QString>>;

// Accepts digits with an optional minus sign and an optional fraction, such as "19" or "-0.5".
// Refuses an empty text, ".5", "1,5" and "1e3".
bool isPlainDecimal(const QString& text) {
    static const QRegularExpression shape(QStringLiteral("^-?[0-9]+(\\.[0-9]+)?$"));
    return shape.match(text).hasMatch();
}

// Gives each test its own database file, seeded from nothing in SetUp. The seeding is itself
// checked, so a statement that fails to run fails every test here before its body starts. The
// tests then only read, through rows().
class SeedFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        loadApplicationResources();
        ASSERT_TRUE(_dir.isValid());
        // sqlite3_open takes its path as UTF-8, whatever the system's own file name encoding.
        const QByteArray path = _dir.filePath(QStringLiteral("seed.sqlite")).toUtf8();
        ASSERT_EQ(sqlite3_open(path.constData(), &_db), SQLITE_OK);
        exec("PRAGMA foreign_keys = ON");
        for (const char* table : kTables) exec(table);
        exec("BEGIN");
        // A fatal failure inside seed() returns from seed() only, so the remaining files are still
        // tried and report their own errors. GoogleTest then skips the test body.
        for (const char* file : kSeedFiles) {
            SCOPED_TRACE(file);
            seed(file);
        }
        exec("COMMIT");
    }

    // Runs before the members are destroyed, so the file is closed by the time _dir removes the
    // directory. Closing a null handle does nothing, which covers a SetUp that stopped before
    // opening.
    void TearDown() override { sqlite3_close(_db); }

    // Runs SQL whose result rows are not needed. It returns void because the ASSERT macros require
    // it, and a failure leaves this helper, not its caller.
    void exec(const char* sql) {
        char* error = nullptr;
        const int rc = sqlite3_exec(_db, sql, nullptr, nullptr, &error);
        ASSERT_EQ(rc, SQLITE_OK) << sql << ": " << (error ? error : "");
        sqlite3_free(error);
    }

    // Runs one resource file piece by piece. The split knows nothing of quotes, so a ";" inside a
    // label or a comment also ends a piece: the files must not hold one within a value, and a "#"
    // comment needs its own closing ";".
    void seed(const QString& name) {
        QFile file(QStringLiteral(":/content/database/") + name);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "missing resource " << name.toStdString();
        const QString text = QString::fromUtf8(file.readAll());
        int statements = 0;
        for (const QString& piece : text.split(QLatin1Char(';'))) {
            const QString trimmed = piece.trimmed();
            if (trimmed.isEmpty()) continue;
            if (trimmed.startsWith(QLatin1Char('#'))) {
                // A comment piece that lost its closing ";" swallows the statement after it.
                EXPECT_FALSE(trimmed.contains(QLatin1String("INSERT"), Qt::CaseInsensitive))
                    << "statement hidden in a comment piece: " << trimmed.toStdString();
                continue;
            }
            const QByteArray sql = piece.toUtf8();
            sqlite3_stmt* statement = nullptr;
            // sqlite3_prepare_v2 compiles only the first statement of the text and points tail at
            // what follows it, which is how leftover text is found below.
            const char* tail = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(_db, sql.constData(), int(sql.size()), &statement, &tail),
                      SQLITE_OK)
                << sqlite3_errmsg(_db) << " in: " << sql.left(200).toStdString();
            // For a piece that holds nothing but SQL comments, SQLite reports success and gives
            // back a null statement, so the return code alone does not show it.
            ASSERT_NE(statement, nullptr) << "empty piece: " << sql.toStdString();
            // One statement per piece: anything after it would never run.
            EXPECT_TRUE(QByteArray(tail).trimmed().isEmpty()) << "trailing text: " << tail;
            // One step completes a statement that returns no rows. A piece that yields a row gives
            // SQLITE_ROW instead and fails the check. The statement is finalized first, so it is
            // released on failure too.
            const int rc = sqlite3_step(statement);
            sqlite3_finalize(statement);
            ASSERT_EQ(rc, SQLITE_DONE) << sqlite3_errmsg(_db);
            ++statements;
        }
        // A file that is empty or holds only comments would otherwise pass without seeding a row.
        EXPECT_GT(statements, 0);
    }

    // Reads a whole result as text, whatever the column type, so an integer level of 1 comes back
    // as "1"; a NULL becomes an empty optional. It returns a value, so it can only use EXPECT:
    // when the SQL does not compile, the statement stays null, the loop is skipped and the result
    // is empty.
    std::vector<Row> rows(const char* sql) {
        std::vector<Row> result;
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(_db, sql, -1, &statement, nullptr), SQLITE_OK)
            << sqlite3_errmsg(_db);
        while (statement && sqlite3_step(statement) == SQLITE_ROW) {
            Row row;
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                // The type is asked before the text, because reading a column as text may convert
                // it and leave its type undefined. The text is copied into the QString at once,
                // since SQLite's pointer does not outlive the next step.
                if (sqlite3_column_type(statement, i) == SQLITE_NULL) {
                    row.emplace_back();
                } else {
                    row.emplace_back(QString::fromUtf8(
                        reinterpret_cast<const char*>(sqlite3_column_text(statement, i))));
                }
            }
            result.push_back(std::move(row));
        }
        sqlite3_finalize(statement);
        return result;
    }

    // NULL, an empty text and a text of spaces all count as missing.
    static bool present(const std::optional<QString>& value) {
        return value.has_value() && !value->trimmed().isEmpty();
    }

    QTemporaryDir _dir;
    sqlite3* _db = nullptr;
};

TEST_F(SeedFiles, CountriesCoverTheWorldWithAlgeria) {
    const auto all = rows(R"(SELECT "ID", "Label" FROM "Country")");
    // A floor, not an exact count: rows can be added freely, but a list cut short fails.
    EXPECT_GT(all.size(), 240u);
    const QRegularExpression code(QStringLiteral("^[A-Z]{2}$"));
    for (const Row& row : all) {
        // present() has to come first, as it keeps an empty optional from being dereferenced. The
        // case can arise: SQLite allows NULL in a TEXT primary key.
        EXPECT_TRUE(present(row[0]) && code.match(*row[0]).hasMatch())
            << row[0].value_or("NULL").toStdString();
        EXPECT_TRUE(present(row[1])) << row[0].value_or("NULL").toStdString();
    }
    const auto algeria = rows(R"(SELECT "Label" FROM "Country" WHERE "ID" = 'DZ')");
    ASSERT_EQ(algeria.size(), 1u);
    // The accented letter also shows that UTF-8 text comes through the file, the split and the
    // table unchanged.
    EXPECT_EQ(algeria[0][0], QStringLiteral("Algérie"));
}

TEST_F(SeedFiles, CurrenciesCarryTheDinarAndOnlyReadableRates) {
    const auto all = rows(
        R"(SELECT "CurrencySymbol", "Label", "ReferenceCurrencySymbol", "Change_rate" FROM "Currency")");
    EXPECT_GT(all.size(), 150u);
    const QRegularExpression code(QStringLiteral("^[A-Z]{3}$"));
    for (const Row& row : all) {
        const std::string symbol = row[0].value_or("NULL").toStdString();
        EXPECT_TRUE(present(row[0]) && code.match(*row[0]).hasMatch()) << symbol;
        EXPECT_TRUE(present(row[1])) << symbol;
        // A rate means nothing without the currency it is counted in, and the reverse.
        EXPECT_EQ(row[2].has_value(), row[3].has_value()) << symbol;
        if (row[3]) {
            // A rate of "0", "-1", "1,5" or "1e2" fails: the first two are not above zero, the
            // others are not plain decimals.
            EXPECT_TRUE(isPlainDecimal(*row[3]) && row[3]->toDouble() > 0) << symbol;
        }
    }
    const auto dinar = rows(
        R"(SELECT "Label", "ReferenceCurrencySymbol", "Change_rate" FROM "Currency" WHERE "CurrencySymbol" = 'DZD')");
    ASSERT_EQ(dinar.size(), 1u);
    EXPECT_EQ(dinar[0][0], QStringLiteral("Dinar algérien"));
    // The dinar is its own reference, at a rate of 1. The foreign key accepts this because a row
    // may satisfy its own reference within the same statement.
    EXPECT_EQ(dinar[0][1], QStringLiteral("DZD"));
    EXPECT_EQ(dinar[0][2], QStringLiteral("1"));
    EXPECT_TRUE(rows("PRAGMA foreign_key_check").empty());
}

// Works in two passes. The first loads the accounts into byId and idOf, refusing empty or repeated
// numbers; the second needs the full maps to look up parents and to climb from an account to its
// class.
TEST_F(SeedFiles, ChartHoldsEveryPostedAccountUnderItsClass) {
    struct Account {
        QString number;
        QString label;
        int level = 0;
        std::optional<int> parent;
    };
    std::map<int, Account> byId;
    std::map<QString, int> idOf;
    for (const Row& row :
         rows(R"(SELECT "ID", "Number", "Label", "level", "Parent" FROM "Account")")) {
        const int id = row[0]->toInt();
        ASSERT_TRUE(present(row[1]) && present(row[2])) << "account row " << id;
        // emplace() leaves an existing entry alone and returns false in second, which reveals a
        // number used by two rows.
        EXPECT_TRUE(idOf.emplace(*row[1], id).second) << "number twice: " << row[1]->toStdString();
        // A NULL level is read as 0, which fails the check below for a top-level account, where 1
        // is expected.
        byId[id] = {*row[1], *row[2], row[3].value_or("0").toInt(),
                    row[4] ? std::optional<int>(row[4]->toInt()) : std::nullopt};
    }
    EXPECT_GT(byId.size(), 200u);

    QStringList topLevel;
    // The map goes through ids in ascending order, so topLevel is filled by id. The comparison
    // after the loop thus also requires the classes "1" to "7" to have rising ids.
    for (const auto& [id, account] : byId) {
        const std::string number = account.number.toStdString();
        if (!account.parent) {
            topLevel << account.number;
            EXPECT_EQ(account.level, 1) << number;
            continue;
        }
        // Stops here when the parent is unknown, since the at() on the next line would throw.
        ASSERT_TRUE(byId.count(*account.parent)) << number;
        const Account& parent = byId.at(*account.parent);
        // Parents come first so that the foreign key holds while the seed runs.
        EXPECT_LT(*account.parent, id) << number;
        // A child's number extends its parent's: "44575" may stand under "4457", but not under
        // "401" nor under another "44575".
        EXPECT_TRUE(account.number.startsWith(parent.number) && account.number != parent.number)
            << number << " under " << parent.number.toStdString();
        EXPECT_EQ(account.level, parent.level + 1) << number;
    }
    EXPECT_EQ(topLevel, (QStringList{"1", "2", "3", "4", "5", "6", "7"}));

    // Written by the posting rules, the cash register, owner capital and the delivery fee, or
    // totalled by the tax returns and the dashboard.
    const QStringList used = {"411",  "401",  "700",   "601", "4457", "4456", "4471",
                              "4449", "4428", "44575", "645", "53",   "511",  "512",
                              "467",  "108",  "581",   "658", "758",  "6241", "70"};
    for (const QString& number : used) {
        ASSERT_TRUE(idOf.count(number)) << "missing account " << number.toStdString();
        // Climbs from parent to parent up to the account without one, whose number must be the
        // first digit of the start: "44575" passes through "4457" and "445" and has to end at "4".
        // The climb ends because parents have smaller ids than their children, as checked above.
        const Account* account = &byId.at(idOf.at(number));
        while (account->parent) account = &byId.at(*account->parent);
        EXPECT_EQ(account->number, number.left(1)) << number.toStdString();
    }
    // Fixes the direct parents, which the climb does not: "44575" placed straight under "445"
    // would still end at "4".
    EXPECT_EQ(byId.at(idOf.at("44575")).parent, idOf.at("4457"));
    EXPECT_EQ(byId.at(idOf.at("4457")).parent, idOf.at("445"));
}

TEST_F(SeedFiles, TaxesHaveThePostedNamesAndReadableData) {
    struct Expected {
        const char* name;
        const char* type;
        const char* calculator;
        const char* value;  // the fixed rate, or nullptr for a progressive tax
    };
    const Expected expected[] = {
        {"TVA_19", "selling", "fixed_tax", "19"},
        {"TVA_9", "selling", "fixed_tax", "9"},
        {"TAP", "others", "fixed_tax", "2"},
        {"IBS_19", "others", "fixed_tax", "19"},
        {"IBS_23", "others", "fixed_tax", "23"},
        {"IBS_26", "others", "fixed_tax", "26"},
        {"Impôt_Forfaitaire_5", "others", "fixed_tax", "5"},
        {"Impôt_Forfaitaire_12", "others", "fixed_tax", "12"},
    };
    // The order matters for the last two checks, which take the first two rows by position.
    // Remote_ID is read so that it can be checked as NULL.
    const auto all = rows(
        R"(SELECT "Name", "TaxType", "Calculator_class", "Data", "Remote_ID" FROM "Tax" ORDER BY "ID")");
    // Equal counts, together with each expected name being found exactly once below, leave no room
    // for an extra tax.
    ASSERT_EQ(all.size(), std::size(expected));

    for (const Expected& tax : expected) {
        SCOPED_TRACE(tax.name);
        // Holds pointers into all, which is const and outlives the loop, so they stay valid.
        // Collecting the matches rather than stopping at the first exposes a name seeded twice.
        std::vector<const Row*> found;
        for (const Row& row : all)
            if (row[0] == QString::fromUtf8(tax.name)) found.push_back(&row);
        ASSERT_EQ(found.size(), 1u);
        const Row& row = *found.front();
        // Compares an optional with a plain text: a NULL column equals no text, so it fails here
        // without being dereferenced.
        EXPECT_EQ(row[1], QString::fromUtf8(tax.type));
        EXPECT_EQ(row[2], QString::fromUtf8(tax.calculator));
        EXPECT_FALSE(row[4].has_value());
        ASSERT_TRUE(row[3].has_value());

        QJsonParseError error;
        const QJsonDocument data = QJsonDocument::fromJson(row[3]->toUtf8(), &error);
        ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
        ASSERT_TRUE(data.isObject());
        if (tax.value) {
            // Decimals travel as strings; a JSON number is refused by the calculator.
            const QJsonValue value = data.object().value(QStringLiteral("value"));
            // {"value": "19"} passes, {"value": 19} fails. A missing key fails as well, because it
            // reads as undefined, which is not a string.
            ASSERT_TRUE(value.isString());
            EXPECT_EQ(value.toString(), QString::fromUtf8(tax.value));
            continue;
        }
        const QJsonValue ranges = data.object().value(QStringLiteral("ranges"));
        ASSERT_TRUE(ranges.isArray());
        ASSERT_FALSE(ranges.toArray().isEmpty());
        for (const QJsonValue& range : ranges.toArray()) {
            ASSERT_TRUE(range.isObject());
            const QJsonObject bounds = range.toObject();
            for (const char* required : {"start", "pourcentage"}) {
                const QJsonValue field = bounds.value(QLatin1String(required));
                EXPECT_TRUE(field.isString() && isPlainDecimal(field.toString())) << required;
            }
            const QJsonValue end = bounds.value(QStringLiteral("end"));
            EXPECT_TRUE(end.isUndefined() || end.isNull() ||
                        (end.isString() && isPlainDecimal(end.toString())));
        }
    }
    // A progressive rule charges the rate of the range reached on the whole base, so the IRG
    // scale, which the law applies range by range, is not seeded.
    for (const Row& row : all) {
        EXPECT_NE(row[0], QStringLiteral("IRG"));
        EXPECT_NE(row[2], QStringLiteral("progressive_tax")) << row[0]->toStdString();
    }
    // The product editor looks for the two VAT rates in the first page of ten taxes.
    EXPECT_EQ(all[0][0], QStringLiteral("TVA_19"));
    EXPECT_EQ(all[1][0], QStringLiteral("TVA_9"));
}

}  // namespace
