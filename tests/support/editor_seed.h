/*
 * Plants a small, known set of business rows in a database and returns their IDs, so that tests
 * can refer to rows without searching for them. The steps run one after the other, each awaited,
 * because later rows store the IDs of earlier ones: catalogues need their taxes, variants their
 * catalogue, and the customer its addresses. The database must already hold the taxes TVA_19 and
 * TVA_9.
 */
#pragma once

#include "core/models/enums/enums.h"
#include "core/services/database/db_definition/app_database.h"
#include "tests/support/async.h"

#include <QString>

namespace kordavel::test {

// The ground of the sales document editor's tests, pictures and benchmarks: a company of the
// given regime, the seeded taxes plus a progressive one, a catalogue without options, one with
// the options "Red · XL", a service, and a customer with two addresses.
struct EditorSeed {
    qint64 tva19 = 0;
    qint64 tva9 = 0;
    qint64 progressive = 0;
    qint64 coffeeCatalog = 0;
    qint64 coffee = 0;  // 250 DA, bought 180, kg, 40 in stock, TVA 19 %
    qint64 shirtCatalog = 0;
    qint64 shirtRedXl = 0;  // 1200 DA, bought 700, unit, 5 in stock, TVA 19 %
    // 1100 DA, bought 700, unit, 3 in stock, TVA 19 %
    qint64 shirtBlueM = 0;
    qint64 serviceCatalog = 0;
    qint64 service = 0;  // 3000 DA, no buy price, progressive tax
    qint64 customer = 0;
    qint64 homeAddress = 0;
    qint64 shopAddress = 0;
    qint64 supplier = 0;

    static EditorSeed plant(AppDatabase& db, TaxRegime regime = TaxRegime::real) {
        EditorSeed s;
        // The company goes in with the fixed ID 1, which would clash with a row already holding
        // it. The other tables are not emptied by a statement here.
        await(db.execute("DELETE FROM \"Company\""));
        await(
            db.execute("INSERT INTO \"Company\" (\"ID\", \"CompanyName\", \"Tax_regime\") VALUES "
                       "(1, 'Atlas', ?)",
                       enumName(regime)));
        // Looks the ID up by name, so the seed does not depend on the order in which the taxes
        // were inserted.
        const auto taxId = [&db](const char* name) {
            return await(db.select("SELECT \"ID\" FROM \"Tax\" WHERE \"Name\" = ?",
                                   QString::fromUtf8(name)))
                .value(0)
                .value("ID")
                .toLongLong();
        };
        s.tva19 = taxId("TVA_19");
        s.tva9 = taxId("TVA_9");
        // Two ranges that meet at 1000, the second open-ended through its null end: the service's
        // price of 3000 goes past the first range, into the 10 one.
        s.progressive = await(db.insert(
            "INSERT INTO \"Tax\" (\"Name\", \"Description\", \"TaxType\", \"Calculator_class\", "
            "\"Data\") VALUES ('TS', 'Taxe de service', 'selling', 'progressive_tax', "
            "'{\"ranges\":[{\"start\":\"0\",\"end\":\"1000\",\"pourcentage\":\"5\"},"
            "{\"start\":\"1000\",\"end\":null,\"pourcentage\":\"10\"}]}')"));
        // Null options are bound as std::nullopt, not as an empty text. Names go through UTF-8 for
        // accents such as in "Café"; the type and unit codes are plain ASCII.
        const auto catalog = [&db](const char* name, const char* type, const char* unit,
                                   bool withoutOptions, const QString& taxes, const char* options) {
            return await(db.insert(
                "INSERT INTO \"ProductCatalog\" (\"Name\", \"Product_type\", \"UnitOfMesure\", "
                "\"WithoutOptions\", \"Tax_ids\", \"Options\") VALUES (?, ?, ?, ?, ?, ?)",
                QString::fromUtf8(name), QString::fromLatin1(type), QString::fromLatin1(unit),
                withoutOptions ? 1 : 0, taxes,
                options ? std::optional<QString>(QString::fromUtf8(options)) : std::nullopt));
        };
        // The buy price comes before the sell price, and as both are plain strings a swap would
        // still compile: "180", "250" means bought at 180 and sold at 250.
        const auto variant = [&db](qint64 catalog, const char* description, const char* buy,
                                   const char* sell, const char* quantity, const char* options) {
            return await(db.insert(
                "INSERT INTO \"Product\" (\"Description\", \"BuyPrice\", \"SellPrice\", "
                "\"Quantity\", \"OptionsValues\", \"ProductCatalog_ID\") VALUES (?, ?, ?, ?, ?, ?)",
                QString::fromUtf8(description), QString::fromLatin1(buy), QString::fromLatin1(sell),
                QString::fromLatin1(quantity),
                options ? std::optional<QString>(QString::fromUtf8(options)) : std::nullopt,
                catalog));
        };
        s.coffeeCatalog =
            catalog("Café moulu", "storable", "kg", true, QString::number(s.tva19), nullptr);
        s.coffee = variant(s.coffeeCatalog, "Café moulu", "180", "250", "40", nullptr);
        s.shirtCatalog = catalog(
            "T-shirt", "storable", "unit", false, QString::number(s.tva19),
            R"([{"name":"Couleur","type":"text","values":["Red","Blue"]},{"name":"Taille","type":"text","values":["XL","M"]}])");
        // Option names and values are spelled as in the catalogue's own list above. Of its four
        // combinations, two are planted: Red with XL and Blue with M.
        s.shirtRedXl =
            variant(s.shirtCatalog, "T-shirt", "700", "1200", "5",
                    R"([{"name":"Couleur","value":"Red"},{"name":"Taille","value":"XL"}])");
        s.shirtBlueM =
            variant(s.shirtCatalog, "T-shirt", "700", "1100", "3",
                    R"([{"name":"Couleur","value":"Blue"},{"name":"Taille","value":"M"}])");
        s.serviceCatalog = catalog("Installation", "service", "unit", true,
                                   QString::number(s.progressive), nullptr);
        // The missing buy price is stored as "0", not as null, and so is the quantity, as a
        // service has no stock.
        s.service = variant(s.serviceCatalog, "Installation", "0", "3000", "0", nullptr);
        s.homeAddress = await(
            db.insert("INSERT INTO \"Address\" (\"Address1\", \"City\", \"PostalCode\") VALUES "
                      "('12 rue Didouche Mourad', 'Alger', '16000')"));
        s.shopAddress = await(
            db.insert("INSERT INTO \"Address\" (\"Address1\", \"City\", \"PostalCode\") VALUES "
                      "('3 boulevard Zighout Youcef', 'Constantine', '25000')"));
        // Addresses holds the IDs joined by a comma: home 4 and shop 5 give "4,5". The default
        // address is the home one, which is also in that list.
        s.customer = await(db.insert(
            "INSERT INTO \"Partner\" (\"PartnerType\", \"CompanyName\", \"PhoneNumber\", "
            "\"Default_Address_ID\", \"Addresses\") VALUES ('customer', 'Sarl Tassili', "
            "'0555123456', ?, ?)",
            s.homeAddress, QStringLiteral("%1,%2").arg(s.homeAddress).arg(s.shopAddress)));
        // Has neither phone number nor address, unlike the customer.
        s.supplier = await(db.insert(
            "INSERT INTO \"Partner\" (\"PartnerType\", \"CompanyName\") VALUES ('provider', "
            "'Import Djurdjura')"));
        return s;
    }
};

}  // namespace kordavel::test
