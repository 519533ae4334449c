/*
 * Checks how accountant links, cards and payments are read and what they answer. The reading tests
 * take valid JSON, alter one piece and expect a value or a certain exception. A date that cannot
 * be read becomes an absent value, while a bad id or amount refuses the whole object.
 */
#include "core/models/accountant/accountant_models.h"
#include "core/models/errors/model_errors.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace kordavel {
namespace {

// Malformed text gives an empty object here and no error of its own, so a slip in a test's JSON
// shows up as a model's exception.
QJsonObject object(const QByteArray& text) {
    return QJsonDocument::fromJson(text).object();
}

// The date "soon" is there to be unreadable: the link must be read all the same.
const QByteArray kLink = R"({"id":1,"company_id":2,"company_name":"Sarl X","company_code":null,
  "status":"awaiting_owner","requested_at":"2025-03-01T10:00:00Z","decided_at":"soon",
  "decision_note":null,"accountant":{"email":"a@b.dz"},
  "kyc":{"company_id":2,"status":"submitted","company_name":"Sarl X",
         "documents":[{"id":5,"kind":"rc","file_name":"rc.pdf","size":100}]}})";

TEST(AccountantModelsTest, ReadsALink) {
    const auto link = AccountantLink::fromJson(object(kLink));
    EXPECT_EQ(link.id(), 1);
    EXPECT_TRUE(link.isActive());
    EXPECT_EQ(link.requestedAt(), QDateTime(QDate(2025, 3, 1), QTime(10, 0), Qt::UTC));
    EXPECT_EQ(link.accountant().title(), QStringLiteral("a@b.dz"));

    QByteArray noCompanyName = kLink;
    // The company name occurs twice; the status in front of it limits the change to the kyc
    // object.
    noCompanyName.replace(R"("status":"submitted","company_name":"Sarl X")",
                          R"("status":"submitted")");
    EXPECT_THROW(AccountantLink::fromJson(object(noCompanyName)), TypeError);
    QByteArray badId = kLink;
    // Only the outer object has company_name right after company_id, so the kyc id stays a number.
    badId.replace(R"("company_id":2,"company_name")", R"("company_id":"2","company_name")");
    EXPECT_THROW(AccountantLink::fromJson(object(badId)), TypeError);
}

TEST(AccountantModelsTest, StatusesTitlesAndCodes) {
    for (const char* status : {"awaiting_owner", "pending", "approved"})
        EXPECT_TRUE(LinkStatus::isActive(QString::fromLatin1(status)));
    for (const char* status : {"revoked", "declined", "cancelled", "Approved", ""})
        EXPECT_FALSE(LinkStatus::isActive(QString::fromLatin1(status)));
    // A firm name given as QString() still wins over the name; only one left out, as in the next
    // case, lets the name through.
    EXPECT_EQ(AccountantCard({.name = QStringLiteral("N"), .firmName = QString()}).title(),
              QString());
    EXPECT_EQ(AccountantCard({.name = QStringLiteral("N"), .email = QStringLiteral("e")}).title(),
              QStringLiteral("N"));
    EXPECT_EQ(AccountantCard({}).title(), QString());
    // Seven characters stay whole, eight are split after the fourth.
    EXPECT_EQ(displayCode(QStringLiteral("ABCDEFG")), QStringLiteral("ABCDEFG"));
    EXPECT_EQ(displayCode(QStringLiteral("ABCDEFGH")), QStringLiteral("ABCD-EFGH"));
}

// The amount is a whole JSON member, so a case can leave it out or add another. Both arguments are
// raw JSON and bring their own quotes.
QByteArray payment(const char* amount, const char* expiresAt) {
    return QByteArray(
               R"({"id":3,"company_id":2,"company_name":"X","purpose":"kyc","label":"Frais",)") +
           amount + R"(,"status":"pending","expires_at":)" + expiresAt + "}";
}

TEST(AccountantModelsTest, SellerPayments) {
    // A time without an offset is read as UTC.
    const auto utc =
        SellerPayment::fromJson(object(payment(R"("amount":1500.5)", R"("2025-01-02T03:04:05")")));
    EXPECT_EQ(utc.amount(), Decimal::parse(u"1500.5"));
    EXPECT_EQ(utc.expiresAt(), QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));
    EXPECT_TRUE(utc.payable());
    EXPECT_EQ(utc.attempts(), 0);
    EXPECT_TRUE(utc.details().isEmpty());

    // An amount may also come as text, and 1500.50 equals 1500.5. The offset of one hour is kept:
    // 03:04:05 there is 02:04:05 in UTC.
    const auto offset = SellerPayment::fromJson(
        object(payment(R"("amount":"1500.50")", R"("2025-01-02T03:04:05+01:00")")));
    EXPECT_EQ(offset.amount(), utc.amount());
    EXPECT_EQ(offset.expiresAt()->offsetFromUtc(), 3600);
    EXPECT_EQ(offset.expiresAt()->toUTC().time(), QTime(2, 4, 5));

    EXPECT_EQ(
        SellerPayment::fromJson(object(payment(R"("amount":"1")", R"("tomorrow")"))).expiresAt(),
        std::nullopt);
    // The amount is missing here, which is a FormatError like the decimal comma below; details of
    // the wrong JSON type are a TypeError.
    EXPECT_THROW(SellerPayment::fromJson(object(payment(R"("x":1)", "null"))), FormatError);
    EXPECT_THROW(SellerPayment::fromJson(object(payment(R"("amount":"1,5")", "null"))),
                 FormatError);
    EXPECT_THROW(SellerPayment::fromJson(object(payment(R"("amount":1,"details":[])", "null"))),
                 TypeError);
}

}  // namespace
}  // namespace kordavel
