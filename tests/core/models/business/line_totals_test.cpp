/*
 * Checks the money arithmetic of one order line and the two objects that carry such a line. The
 * first tests pass quantity, price, discount percentage and taxes to LineTotals::compute and
 * compare the rounded results as text. The display row tests then follow text cells that a row
 * shares with its copies, so an edit made through one row shows up in the others and the steps of
 * that test depend on their order. The last test checks which fields an OrderLineModel copy takes
 * over from its source.
 */
#include "core/models/business/line_totals.h"
#include "core/models/business/order_line_display_dto.h"
#include "core/models/business/order_line_model.h"
#include "tests/support/label_translations.h"
#include "tests/support/model_values.h"

#include <gtest/gtest.h>

namespace kordavel {
namespace {

using kordavel::test::d;

// Offers its percentage through fixedRate(). The -999 from apply would distort the expected totals
// if compute asked for the amount instead of using the rate.
class FixedRate : public BusinessTax {
  public:
    explicit FixedRate(Decimal rate) : _rate(std::move(rate)) {}
    Decimal apply(const Decimal&) const override { return Decimal(-999); }  // must not be used
    std::optional<Decimal> fixedRate() const override { return _rate; }

  private:
    Decimal _rate;
};

// A rule that is not a fixed rate: a flat 7 on any amount.
class Flat : public BusinessTax {
  public:
    // fixedRate() is left to the base class, so compute has to call apply. The answer ignores the
    // amount, which makes the expected tax exactly 7.
    Decimal apply(const Decimal&) const override { return Decimal(7); }
};

// The rate is a percentage: "19" adds 19 to a net amount of 100.
TaxModel fixedTax(qint64 id, const char* rate) {
    return TaxModel({.id = id, .tax = std::make_shared<FixedRate>(d(rate))});
}

// Inputs and expected results are decimal text, so no value passes through a binary float.
// discount is a percentage, while discountAmount is the money it takes off.
struct TotalsCase {
    const char* quantity;
    const char* price;
    const char* discount;  // nullptr: none given
    const char* discountAmount;
    const char* totalHT;
};

TEST(LineTotalsTest, GrossDiscountAndNet) {
    // Halves round away from zero: 10.005 gives 10.01 and -10.005 gives -10.01. The discount is
    // rounded before it is subtracted. In the last row the gross is 2 x 0.005 = 0.01 and half of
    // it, 0.005, rounds to 0.01, so the net is 0; subtracting the unrounded half would leave
    // 0.005, which rounds to 0.01.
    const TotalsCase cases[] = {
        {"3", "19.99", nullptr, "0", "59.97"},    {"1", "10.005", nullptr, "0", "10.01"},
        {"-1", "10.005", nullptr, "0", "-10.01"}, {"1", "100", "12.5", "12.5", "87.5"},
        {"3", "0.333", "33", "0.33", "0.67"},     {"1", "5", nullptr, "0", "5"},
        {"2", "0.005", "50", "0.01", "0"},
    };
    for (const auto& c : cases) {
        const auto totals =
            LineTotals::compute(d(c.quantity), d(c.price),
                                c.discount ? std::optional<Decimal>(d(c.discount)) : std::nullopt);
        EXPECT_EQ(totals.discountAmount().toString(), QString::fromLatin1(c.discountAmount))
            << c.quantity << " x " << c.price;
        EXPECT_EQ(totals.totalHT().toString(), QString::fromLatin1(c.totalHT));
        // compute gets no tax list here, so the tax is zero and the final amount equals the net.
        EXPECT_EQ(totals.totalTax(), Decimal(0));
        EXPECT_EQ(totals.totalAmount(), totals.totalHT());
    }
    // Trailing zeros are stripped from results: a total of five has scale 0, so it reads 5 and not
    // 5.00.
    EXPECT_EQ(LineTotals::compute(Decimal(1), Decimal(5)).totalAmount().scale(), 0);
}

TEST(LineTotalsTest, TaxesOnTheNetAmountInAnyOrder) {
    // Each tax is taken on the net amount, not on the gross or on top of another tax. The net is
    // 100 - 12.5 = 87.5, the taxes are 16.625 and 1.75, and their sum 18.375 rounds to 18.38.
    // Compounding them would give more than 105.88.
    const QList<TaxModel> taxes{fixedTax(1, "19"), fixedTax(2, "2")};
    const QList<TaxModel> reversed{fixedTax(2, "2"), fixedTax(1, "19")};
    for (const auto& list : {taxes, reversed}) {
        const auto totals = LineTotals::compute(Decimal(1), Decimal(100), d("12.5"), list);
        EXPECT_EQ(totals.totalHT().toString(), QStringLiteral("87.5"));
        EXPECT_EQ(totals.totalTax().toString(), QStringLiteral("18.38"));
        EXPECT_EQ(totals.totalAmount().toString(), QStringLiteral("105.88"));
    }
    // Other rules are asked; a tax without a rule adds nothing.
    const QList<TaxModel> mixed{TaxModel({.id = 3, .tax = std::make_shared<Flat>()}),
                                TaxModel({.id = 4})};
    EXPECT_EQ(LineTotals::compute(Decimal(1), Decimal(10), std::nullopt, mixed).totalTax(),
              Decimal(7));
}

// Two taxes with one id are equal even when their names differ, so comparing TaxModel values can't
// reveal a renamed tax.
TEST(LineTotalsTest, TaxModelsCompareByIdAlone) {
    EXPECT_EQ(TaxModel({.id = 1, .name = QStringLiteral("TVA_19")}),
              TaxModel({.id = 1, .name = QStringLiteral("other")}));
    EXPECT_FALSE(TaxModel({.id = 1}) == TaxModel({.id = 2}));
}

// The amount is left out, so the row's amount counts as 0 until a copy sets it.
OrderLineDisplayDto row(const char* quantity, const char* price, QString unit) {
    return OrderLineDisplayDto({.discountPer = Decimal(0),
                                .quantity = d(quantity),
                                .unit = std::move(unit),
                                .unitPrice = d(price)});
}

TEST(OrderLineDisplayDtoTest, InitialCellTexts) {
    // The unit label depends on the language in force, so the language is set before the row is
    // built.
    test::ScopedLabelLanguage french{QStringLiteral("fr")};
    const auto line = OrderLineDisplayDto({.discountPer = d("12.50"),
                                           .quantity = d("1.23456"),
                                           .unit = QStringLiteral("unit"),
                                           .unitPrice = d("12.50")});
    EXPECT_EQ(line.unitController().text(), QStringLiteral("Unité"));
    // Quantities are shown with at most three decimals, rounded: 1.23456 becomes 1.235.
    EXPECT_EQ(line.quantityController().text(), QStringLiteral("1.235"));
    EXPECT_EQ(line.unitPriceController().text(), QStringLiteral("12.5"));
    EXPECT_EQ(line.amountController().text(), QStringLiteral("0"));
    EXPECT_EQ(line.discountPerController().text(), QStringLiteral("12.5"));
    EXPECT_EQ(line.unitOfMesure(), UnitOfMesure::unit);

    // A unit text that names no UnitOfMesure value is kept as typed and gives no enum value.
    const auto freeText = row("1", "1", QStringLiteral("carton"));
    EXPECT_EQ(freeText.unitOfMesure(), std::nullopt);
    EXPECT_EQ(freeText.unitController().text(), QStringLiteral("carton"));

    const auto empty = OrderLineDisplayDto::empty();
    EXPECT_EQ(empty.quantityController().text(), QStringLiteral("0"));
    EXPECT_EQ(empty.unitController().text(), QString());
}

TEST(OrderLineDisplayDtoTest, CopiesShareCellsAndRetextOnlyChangedValues) {
    const auto line = row("1.5", "10", QStringLiteral("kg"));
    int changes = 0;
    line.quantityController().setListener([&](const QString&) { ++changes; });

    line.quantityController().setText(QStringLiteral("1,50"));  // typed by the user
    // Forgets the change caused by the typing, so that the counter below reflects copyWith alone.
    changes = 0;
    // "1,50" reads as 1.5, the value passed in, so the cell keeps the user's spelling and the
    // listener stays silent.
    const auto same = line.copyWith({.quantity = d("1.5")});
    // Compares addresses: the copy holds the very same cell, not an equal one.
    EXPECT_EQ(&same.quantityController(), &line.quantityController());
    EXPECT_EQ(same.quantityController().text(), QStringLiteral("1,50"));
    EXPECT_EQ(changes, 0);

    // The cell's 1.5 no longer matches 3, so the text is rewritten once. The listener was set
    // through the first row and still hears it.
    const auto changed = same.copyWith({.quantity = Decimal(3)});
    EXPECT_EQ(changed.quantityController().text(), QStringLiteral("3"));
    EXPECT_EQ(changes, 1);

    // Grouped text reading as the row's value stays; unreadable text is replaced.
    changed.quantityController().setText(QStringLiteral("2 000,5"));
    EXPECT_EQ(changed.copyWith({.quantity = d("2000.5")}).quantityController().text(),
              QStringLiteral("2 000,5"));
    changed.unitPriceController().setText(QStringLiteral("abc"));
    EXPECT_EQ(changed.copyWith({}).unitPriceController().text(), QStringLiteral("10"));
    // An empty cell counts as 0.
    changed.amountController().setText(QString());
    // The row's amount is still 0, so the blank cell matches it and is left blank. With 4.5 it no
    // longer matches and is filled in.
    EXPECT_EQ(changed.copyWith({}).amountController().text(), QString());
    EXPECT_EQ(changed.copyWith({.amount = d("4.5")}).amountController().text(),
              QStringLiteral("4.5"));

    const auto relabelled = changed.copyWith({.unit = QStringLiteral("g")});
    // This test sets no language, so the cell shows the translation key instead of a label.
    EXPECT_EQ(relabelled.unitController().text(), QStringLiteral("enum.unit.g"));
    EXPECT_EQ(relabelled.quantity(), Decimal(3));

    // Clearing through the latest copy also empties the first row, because the cells are shared
    // along the whole chain of copies.
    relabelled.clearControllers();
    EXPECT_EQ(line.unitController().text(), QString());
    EXPECT_EQ(line.quantityController().text(), QString());
}

TEST(OrderLineModelTest, CopyKeepsIdentityAndCancelledQuantity) {
    const OrderLineModel line({.id = 4,
                               .orderId = 9,
                               .productId = 2,
                               .description = QStringLiteral("Pain"),
                               .quantity = Decimal(2),
                               .cancelledQuantity = Decimal(1)});
    // Fields not named in the call keep their value. The cancelled quantity stays 1 even though
    // the quantity goes from 2 to 5.
    const auto copy = line.copyWith({.quantity = Decimal(5), .unitPrice = d("1.5")});
    EXPECT_EQ(copy.id(), 4);
    EXPECT_EQ(copy.orderId(), 9);
    EXPECT_EQ(copy.cancelledQuantity(), Decimal(1));
    EXPECT_EQ(copy.quantity(), Decimal(5));
    EXPECT_EQ(copy.description(), QStringLiteral("Pain"));
    EXPECT_EQ(copy.unitPrice(), d("1.5"));
}

}  // namespace
}  // namespace kordavel
