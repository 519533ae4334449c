/*
 * Checks the paged delivery list: which rows it shows, in what order, with what total and with
 * what address. SetUp stores ten deliveries of one order, and the tests read them back three to a
 * page through fetch. Rows are compared by the number in the middle of their reference, so an
 * expected list needs no ids. Two tests first change rows by direct SQL, reaching them through the
 * number-to-id map that SetUp fills.
 */
#include "tests/core/services/management/delivery/delivery_fixture.h"

using namespace kordavel;
using kordavel::test::await;
using kordavel::test::d;

namespace {

// Eight live outgoing deliveries whose insertion, date and reference orders all differ, a
// cancelled one and an incoming one.
class DeliveryListTest : public kordavel::test::DeliveryFixture {
  protected:
    void SetUp() override {
        DeliveryFixture::SetUp();
        order = storedOrder();
        const qint64 orderLine = anyOrderLine(order);
        address = await(resources.addAddress(AddressModel(
            {.address1 = QStringLiteral("1 rue Didouche"), .city = QStringLiteral("Alger")})));
        // Each pair is a reference number and a day of May 2026, in storage order. 5 is stored
        // first, 8 has the earliest date and 7 the latest, so sorting by the wrong key gives a
        // different sequence.
        const struct {
            int number;
            int day;
        } rows[] = {{5, 3}, {1, 7}, {8, 1}, {3, 5}, {7, 8}, {2, 2}, {6, 6}, {4, 4}};
        for (const auto& row : rows) {
            // The line's quantity equals the reference number, which shows whether a row came back
            // with its own line. Number 1 gets the stored address; the others carry 999, which
            // names none.
            const qint64 id =
                add(delivery(order, {line(orderLine, QByteArray::number(row.number).constData())})
                        .copyWith({.deliveryAddressID = row.number == 1 ? address : 999,
                                   .deliveryDate = dayOf(row.day),
                                   .deliveryRef = QStringLiteral("DEL/%1/2026").arg(row.number)}));
            ids.insert(row.number, id);
        }
        // Numbers 9 and 10 have the latest dates, so either would lead the newest-first list if it
        // were let in.
        add(delivery(order, {}, DeliveryStatus::canceled)
                .copyWith({.deliveryDate = dayOf(9), .deliveryRef = QStringLiteral("DEL/9/2026")}));
        add(delivery(order, {}, DeliveryStatus::pending, DeliveryType::incoming)
                .copyWith(
                    {.deliveryDate = dayOf(10), .deliveryRef = QStringLiteral("DEL/10/2026")}));
    }
    static QDateTime dayOf(int day) {
        return QDateTime(QDate(2026, 5, day), QTime(10, 0), Qt::UTC);
    }

    // Pages count from zero and hold three rows, so the eight live outgoing deliveries fill pages
    // 0 to 2. The defaults filter by nothing but the outgoing type.
    Pagination<DeliveryModel> fetch(int page, QList<SortingProperty> sorts = {},
                                    std::optional<QString> reference = std::nullopt,
                                    std::optional<QString> state = std::nullopt,
                                    std::optional<QDateTime> date = std::nullopt,
                                    DeliveryType type = DeliveryType::outgoing) {
        return await(deliveries.fetchDelivery(date, reference, state, page, 3, sorts, type));
    }
    // The numbers of the references on the page.
    static QList<int> numbers(const Pagination<DeliveryModel>& page) {
        QList<int> found;
        // Section 1 of DEL/7/2026, split at the slashes, is 7.
        for (const DeliveryModel& model : page.items())
            found.append(model.deliveryRef().section(u'/', 1, 1).toInt());
        return found;
    }

    qint64 order = 0;
    qint64 address = 0;
    QHash<int, qint64> ids;
};

// Every sort key in both directions: the three pages hold the next deliveries in that order,
// and each delivery carries its own line.
TEST_F(DeliveryListTest, PagesFollowTheSortAcrossTheWholeList) {
    struct Case {
        const char* name;
        QList<SortingProperty> sorts;
        QList<int> expected;
    };
    // Newest first follows the days down: 7 is on day 8, 1 on day 7, 6 on day 6, and so on to 8 on
    // day 1. The key "date" must give the same order as "deliveryDate".
    const QList<Case> cases = {
        {"date, newest first",
         {SortingProperty(QStringLiteral("deliveryDate"), SortingMode::Descending)},
         {7, 1, 6, 3, 4, 5, 2, 8}},
        {"date, oldest first",
         {SortingProperty(QStringLiteral("deliveryDate"), SortingMode::Ascending)},
         {8, 2, 5, 4, 3, 6, 1, 7}},
        {"the header's date",
         {SortingProperty(QStringLiteral("date"), SortingMode::Ascending)},
         {8, 2, 5, 4, 3, 6, 1, 7}},
        {"reference ascending",
         {SortingProperty(QStringLiteral("deliveryRef"), SortingMode::Ascending)},
         {1, 2, 3, 4, 5, 6, 7, 8}},
        {"reference descending",
         {SortingProperty(QStringLiteral("deliveryRef"), SortingMode::Descending)},
         {8, 7, 6, 5, 4, 3, 2, 1}},
        {"no sort: storage order", {}, {5, 1, 8, 3, 7, 2, 6, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> all;
        for (int page = 0; page < 3; ++page) {
            const Pagination<DeliveryModel> found = fetch(page, c.sorts);
            EXPECT_EQ(found.total(), 8);
            EXPECT_EQ(found.page(), page);
            EXPECT_EQ(found.pageSize(), 3);
            EXPECT_EQ(found.items().size(), page < 2 ? 3 : 2);
            for (const DeliveryModel& model : found.items()) {
                ASSERT_EQ(model.deliveryLines().size(), 1);
                EXPECT_EQ(model.deliveryLines().first().quantityToDeliver(),
                          Decimal(model.deliveryRef().section(u'/', 1, 1).toInt()));
                EXPECT_FALSE(model.deliveryLines().first().returned());
            }
            all += numbers(found);
        }
        EXPECT_EQ(all, c.expected);
    }
    // Page 3 would start at the tenth row of eight: it has no items, yet the total still counts
    // the whole list.
    const Pagination<DeliveryModel> past = fetch(3);
    EXPECT_TRUE(past.items().isEmpty());
    EXPECT_EQ(past.total(), 8);
}

// The state sorts by the stored state name; a field the list does not offer fails the
// listing instead of sorting by the date.
TEST_F(DeliveryListTest, TheStateSortsByStateAndAnUnknownFieldIsRefused) {
    await(db().update("UPDATE \"Delivery\" SET \"state\" = 'sent' WHERE \"ID\" IN (?, ?)", ids[6],
                      ids[3]))
        .ignored();
    // Storage order is 5, 1, 8, 3, 7, 2, 6, 4, so the sent rows come as 3, 6 and the rest keep
    // their sequence. Descending applies to the state and not to the tie-break.
    QList<int> all;
    for (int page = 0; page < 3; ++page)
        all += numbers(
            fetch(page, {SortingProperty(QStringLiteral("state"), SortingMode::Descending)}));
    // "sent" after "pending"; equal states in storage order.
    EXPECT_EQ(all, (QList<int>{3, 6, 5, 1, 8, 7, 2, 4}));
    EXPECT_EQ(DeliveryService::deliverySortKeys(),
              (QStringList{"deliveryDate", "date", "deliveryRef", "state"}));
    // The stored column name and the empty text are refused as sort fields too.
    for (const char* field : {"whatever", "Delivery_date", ""}) {
        SCOPED_TRACE(field);
        EXPECT_THROW(
            fetch(0, {SortingProperty(QString::fromLatin1(field), SortingMode::Ascending)}),
            AppException);
    }
}

// Each filter, with the total it counts; cancelled deliveries never show.
TEST_F(DeliveryListTest, FiltersNarrowTheListAndTheTotal) {
    await(db().update("UPDATE \"Delivery\" SET \"state\" = 'sent' WHERE \"ID\" IN (?, ?)", ids[2],
                      ids[6]))
        .ignored();
    // The same instant written with an offset, as another device writes it.
    await(db().update("UPDATE \"Delivery\" SET \"Delivery_date\" = '2026-05-04T11:00:00.000 "
                      "+01:00' WHERE \"ID\" = ?",
                      ids[4]))
        .ignored();
    struct Case {
        const char* name;
        std::optional<QString> reference;
        std::optional<QString> state;
        std::optional<QDateTime> date;
        DeliveryType type;
        QList<int> expected;
    };
    // The text "ent" occurs in "sent" but not in "pending". In an SQL LIKE the underscore matches
    // any character, so "DEL_" would find every reference here if it were not taken literally.
    // Delivery 4 is now stored as 11:00 +01:00, which is 10:00 UTC and so equals dayOf(4). In the
    // combined case only 5 falls on day 3.
    const QList<Case> cases = {
        {"state canceled", {}, QStringLiteral("canceled"), {}, DeliveryType::outgoing, {}},
        {"state contains", {}, QStringLiteral("ent"), {}, DeliveryType::outgoing, {2, 6}},
        {"reference contains", QStringLiteral("/7/"), {}, {}, DeliveryType::outgoing, {7}},
        {"reference taken literally", QStringLiteral("DEL_"), {}, {}, DeliveryType::outgoing, {}},
        {"date at the same instant", {}, {}, dayOf(4), DeliveryType::outgoing, {4}},
        {"type", {}, {}, {}, DeliveryType::incoming, {10}},
        {"combined",
         QStringLiteral("DEL/"),
         QStringLiteral("pend"),
         dayOf(3),
         DeliveryType::outgoing,
         {5}},
    };
    const QList<SortingProperty> byRef = {
        SortingProperty(QStringLiteral("deliveryRef"), SortingMode::Ascending)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Pagination<DeliveryModel> found =
            fetch(0, byRef, c.reference, c.state, c.date, c.type);
        // No case expects more than three rows, so page 0 holds the whole result and the total
        // must equal its size.
        EXPECT_EQ(numbers(found), c.expected);
        EXPECT_EQ(found.total(), c.expected.size());
    }
}

TEST_F(DeliveryListTest, RowsCarryTheirAddressOrNoneWhenItsIdNamesNoAddress) {
    const QList<SortingProperty> byRef = {
        SortingProperty(QStringLiteral("deliveryRef"), SortingMode::Ascending)};
    // The first page is 1, 2 and 3: one row with the stored address, two with the id 999. The
    // model keeps that id even though no address is found for it.
    const Pagination<DeliveryModel> first = fetch(0, byRef);
    ASSERT_EQ(numbers(first), QList<int>({1, 2, 3}));
    ASSERT_TRUE(first.items().at(0).deliveryAddress());
    EXPECT_EQ(first.items().at(0).deliveryAddress()->city(), QStringLiteral("Alger"));
    EXPECT_EQ(first.items().at(1).deliveryAddressID(), 999);
    EXPECT_FALSE(first.items().at(1).deliveryAddress());
}

}  // namespace
