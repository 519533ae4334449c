// The till's sale view over the real checkout, cash and printing services: the catalogue and
// the cart, the payment, the roads to stored documents and the drawer, and printing.
#include "apps/core/cash/till/till_page.h"
#include "apps/core/delivery/presentation/platform/ship_with_delivery_dialog.h"
#include "core/components/quantity/quantity_entry_dialog.h"
#include "core/models/business/unit_of_mesure.h"
#include "core/services/management/cash/cash_app_state_impl.h"
#include "tests/apps/core/cash/till_sale_fixture.h"
#include "tests/support/local_peer.h"
#include "tests/support/visible_texts.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>

namespace kordavel::test {
namespace {

// Drives the sale view with real clicks and keys, then checks both what the widgets show and what
// the holder's state and the database hold. The work behind a click runs detached, so a test waits
// with until() or priced() on the state it expects before it reads a result. A test calls
// openSale() first, since the helpers here work on the view and holder it makes. Money appears in
// two scales: Decimal amounts in dinars in the holder, whole hundredths in the widgets and stored
// movements.
class TillSaleViewTest : public TillSaleFixture {
  protected:
    // Clicks a cell of the cart.
    void clickCart(int row, int column) {
        // A failed ASSERT in a helper leaves the helper and not the test, so a missing cart marks
        // the test failed while the lines after the call still run.
        auto* table = in<QTableView>(QStringLiteral("posCart"));
        ASSERT_TRUE(table);
        // visualRect answers in the coordinates of the viewport, which is why the click goes to
        // the viewport and not to the table.
        const QRect cell = table->visualRect(table->model()->index(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, cell.center());
    }
    // Reads the ids in cart order, so a comparison checks the order of the lines as well as their
    // presence. A variant without an id comes out as 0.
    QList<qint64> cartVariants() {
        QList<qint64> ids;
        for (const TillCartLine& line : holder->state().cart) ids << line.variant.id().value_or(0);
        return ids;
    }
    // Fills the cart with that many baguettes (50 DA each), priced.
    void baguettes(int n) {
        tapTile(baguette);
        ASSERT_TRUE(until([&] { return holder->state().cart.size() == 1; }));
        if (n > 1) holder->setQuantity(0, Decimal(static_cast<long long>(n)));
        ASSERT_TRUE(priced());
    }
    // Sends the amount key by key instead of setting the text, so whatever the field refuses while
    // typing is refused here too. The field is cleared first because the keys add to what it
    // holds.
    void typePaid(const QString& amount) {
        QLineEdit* paid = in<QLineEdit>(QStringLiteral("posPaid"));
        paid->clear();
        QTest::keyClicks(paid, amount);
    }
};

TEST_F(TillSaleViewTest, TheViewTakesOneTwoOrThreeColumnsByItsOwnWidth) {
    openSale(1400);
    // Each limit is tried from both sides, 799 against 800 and 1249 against 1250. The last case
    // jumps from three columns straight back to one, a change the growing widths do not cover.
    const struct {
        int width;
        PosView::Layout layout;
    } cases[] = {{799, PosView::Layout::oneColumn},
                 {800, PosView::Layout::twoColumns},
                 {1249, PosView::Layout::twoColumns},
                 {1250, PosView::Layout::threeColumns},
                 {799, PosView::Layout::oneColumn}};
    for (const auto& c : cases) {
        view->window()->resize(c.width, 900);
        settleWidgets();
        // The window is what gets resized, while the layout follows the view's own width. If
        // margins took even one pixel, the cases at the limits would test another width than the
        // one they name.
        EXPECT_EQ(view->width(), c.width);
        EXPECT_EQ(view->layoutMode(), c.layout) << c.width;
        // The columns survive every change of frame, with the tiles in them.
        EXPECT_TRUE(shown<QWidget>(view, QStringLiteral("posTile_") + QString::number(polo.id)));
    }
    // The loop ended on 799, so the one-column frame is the one in place for the checks that
    // follow.
    EXPECT_TRUE(in<QWidget>(QStringLiteral("posOneColumn")));
    // Before anything: an empty cart, controls off, no last sale.
    EXPECT_TRUE(shown<QLabel>(view, QStringLiteral("posCartEmpty")));
    EXPECT_EQ(text(QStringLiteral("posCartEmpty")), translate(QStringLiteral("cash.pos.empty")));
    EXPECT_EQ(in<MoneyText>(QStringLiteral("posSubtotal"))->amount(), 0);
    EXPECT_EQ(text(QStringLiteral("posQtyValue")), QStringLiteral("-"));
    // With no line selected the quantity buttons have nothing to act on, with an empty cart there
    // is nothing to confirm, and with no last sale there is nothing to print. The quantity value
    // is a button as well, because a tap on it edits the quantity.
    for (const char* name : {"posQtyMinus", "posQtyValue", "posQtyPlus", "posQtyDelete",
                             "posConfirm", "posPrint", "posReprint", "posPrintAgain"})
        EXPECT_FALSE(in<QPushButton>(QString::fromLatin1(name))->isEnabled()) << name;
    EXPECT_EQ(text(QStringLiteral("posLastSale")), QStringLiteral("-"));
    EXPECT_FALSE(in<QLabel>(QStringLiteral("posPrintedAt"))->isVisible());
    // The shift: who, since when, and the drawer's float.
    EXPECT_EQ(text(QStringLiteral("posCashierName")), QStringLiteral("Karim Saidi"));
    // Amounts are in hundredths: 100000 is a float of 1000 DA. The balance and the amount to hand
    // over are equal here as nothing has been sold yet.
    EXPECT_EQ(in<MoneyText>(QStringLiteral("posBalance"))->amount(), 100000);
    EXPECT_EQ(in<MoneyText>(QStringLiteral("posAmountToHand"))->amount(), 100000);
    const QStringList faults = rawKeys(view->window());
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
}

TEST_F(TillSaleViewTest, APhoneNestsNoScrollAreaAndASaleBringsEveryColumnBackToTheTop) {
    openSale(400);
    view->window()->resize(400, 700);
    settleWidgets();
    ASSERT_EQ(view->layoutMode(), PosView::Layout::oneColumn);
    // No scroll area inside another: the tiles and the cart each scroll in their own.
    for (QScrollArea* scroll : view->findChildren<QScrollArea*>()) {
        // A hidden area takes no scrolling from the user, so it cannot nest in a way that matters.
        if (!scroll->isVisible()) continue;
        // Climbs from the area's parent up to the view and looks at each ancestor, so nesting is
        // found at any depth and not just in the direct parent.
        for (QWidget* up = scroll->parentWidget(); up && up != view; up = up->parentWidget())
            EXPECT_FALSE(qobject_cast<QScrollArea*>(up))
                << scroll->objectName().toStdString() << " inside "
                << up->objectName().toStdString();
    }
    auto* tiles = in<QScrollArea>(QStringLiteral("posProductsScroll"));
    auto* sale = in<QScrollArea>(QStringLiteral("posListScroll"));
    ASSERT_TRUE(tiles && sale);
    auto* cart = in<QWidget>(QStringLiteral("posCart"));
    // The cart has to be inside the area's content widget, the part that moves; only then does it
    // scroll with the rest of the sale.
    ASSERT_TRUE(cart && sale->widget()->isAncestorOf(cart));
    // Both areas lie in the window, one above the other.
    const QRect window = view->rect();
    // Both rectangles are mapped into the view's coordinates. The two areas may have different
    // parents, and their own geometry could then not be compared with each other or with the view.
    const QRect tilesAt(tiles->mapTo(view, QPoint(0, 0)), tiles->size());
    const QRect saleAt(sale->mapTo(view, QPoint(0, 0)), sale->size());
    EXPECT_TRUE(window.contains(tilesAt));
    EXPECT_TRUE(window.contains(saleAt));
    // QRect::bottom() is the last row inside the rectangle: an area at 0 with a height of 300 ends
    // at 299, and one placed right below it starts at 300.
    EXPECT_LE(tilesAt.bottom(), saleAt.top());

    // Scrolled down in both, a sale brings them back to the top.
    tapTile(baguette);
    ASSERT_TRUE(until([&] { return holder->state().cart.size() == 1; }));
    ASSERT_TRUE(priced());
    // The list must really have somewhere to scroll. With a maximum of 0 the bar would stand at 0
    // throughout and the check after the sale would prove nothing.
    ASSERT_GT(sale->verticalScrollBar()->maximum(), 0);
    sale->verticalScrollBar()->setValue(sale->verticalScrollBar()->maximum());
    tiles->verticalScrollBar()->setValue(tiles->verticalScrollBar()->maximum());
    // The sale is confirmed through the holder, so no click has to reach a button that the
    // scrolling may have moved out of sight.
    startDetached(holder->confirm(), QStringLiteral("a sale"));
    ASSERT_TRUE(until([&] { return holder->state().lastTicket.has_value(); }));
    settleWidgets();
    EXPECT_EQ(sale->verticalScrollBar()->value(), 0);
    EXPECT_EQ(tiles->verticalScrollBar()->value(), 0);
}

TEST_F(TillSaleViewTest, TilesAddVariantsAndMeasuredQuantitiesAndMergeTheSameVariant) {
    openSale();
    // One variant: straight in; again: the same line grows and stays selected.
    tapTile(baguette);
    ASSERT_TRUE(until([&] { return holder->state().cart.size() == 1; }));
    tapTile(baguette);
    ASSERT_TRUE(until([&] { return holder->state().cart.at(0).quantity == Decimal(2); }));
    EXPECT_EQ(holder->state().cart.size(), 1);
    EXPECT_EQ(holder->state().selected, 0);

    // Several variants: a choice; dismissed, nothing is added.
    tapTile(polo);
    ASSERT_TRUE(saleWindow(QStringLiteral("tillVariantDialog")));
    press(QStringLiteral("tillVariantCancel"));
    settleWidgets();
    EXPECT_EQ(holder->state().cart.size(), 1);
    tapTile(polo);
    chooseVariant(polo.variants.at(0));
    ASSERT_TRUE(until([&] { return holder->state().cart.size() == 2; }));
    // Lines merge by variant and not by product: the second polo variant gets a line of its own,
    // and that newest line, index 2, becomes the selected one.
    tapTile(polo);
    chooseVariant(polo.variants.at(1));
    ASSERT_TRUE(until([&] { return holder->state().cart.size() == 3; }));
    EXPECT_EQ(holder->state().selected, 2);
    EXPECT_EQ(holder->state().cart.at(1).cartLine().description(),
              QStringLiteral("Polo \u2014 Red \u00b7 XL"));

    // Measured: every addition asks for the quantity; a cancel adds nothing.
    tapTile(olives);
    ASSERT_TRUE(saleWindow(QStringLiteral("quantity_dialog")));
    press(QStringLiteral("quantity_cancel"));
    settleWidgets();
    EXPECT_EQ(holder->state().cart.size(), 3);
    tapTile(olives);
    enterQuantity("1,5");
    ASSERT_TRUE(until([&] { return holder->state().cart.size() == 4; }));
    tapTile(olives);
    enterQuantity("0,25");
    ASSERT_TRUE(
        until([&] { return holder->state().cart.at(3).quantity == Decimal::parse(u"1.75"); }));
    EXPECT_EQ(holder->state().cart.size(), 4);
    // The quantity button shows the selected line, here the olives that were just added to, with
    // their unit behind the figure.
    EXPECT_EQ(text(QStringLiteral("posQtyValue")),
              tillQuantityText(Decimal::parse(u"1.75"), UnitOfMesure::kg));
    EXPECT_TRUE(text(QStringLiteral("posQtyValue")).endsWith(label(UnitOfMesure::kg)));

    // Priced: 2 x 50 + 1200 + 1100 + 1.75 x 400.
    ASSERT_TRUE(priced());
    EXPECT_EQ(holder->state().subtotal, Decimal(3100));
    // The holder keeps 3100 as a Decimal in dinars and the widget shows hundredths, hence 310000.
    // In the same way the olives' total of 1.75 x 400 = 700 is formatted from 70000 and their
    // price of 400 from 40000.
    EXPECT_EQ(in<MoneyText>(QStringLiteral("posSubtotal"))->amount(), 310000);
    auto* table = in<QTableView>(QStringLiteral("posCart"));
    EXPECT_EQ(table->model()->index(3, TillCartModel::total).data().toString(),
              Money::format(70000, false, QString()));
    EXPECT_EQ(
        table->model()->index(3, TillCartModel::price).data().toString(),
        Money::format(40000, false, QString()) + QStringLiteral(" / ") + label(UnitOfMesure::kg));
    // The tile of a measured product gives its price by the unit.
    auto* oliveTile = in<QWidget>(QStringLiteral("posTile_") + QString::number(olives.id));
    EXPECT_TRUE(oliveTile->findChild<QLabel*>(QStringLiteral("posTilePrice"))
                    ->text()
                    .endsWith(QStringLiteral(" / ") + label(UnitOfMesure::kg)));
}

TEST_F(TillSaleViewTest, StepsEditsAndDeletesMoveTheSelectionAsTheLinesGo) {
    openSale();
    // Rebuilds the same three lines, each with quantity 1, before a case. Adding through the
    // holder skips the variant choice and the quantity dialog, which the tiles of the polo and the
    // olives would open. The product indices rely on the order Baguette, Olives, Polo.
    const auto fill = [&] {
        while (!holder->state().cart.isEmpty()) holder->remove(0);
        const TillProduct& b = holder->state().products->at(0);  // Baguette
        const TillProduct& o = holder->state().products->at(1);  // Olives
        const TillProduct& p = holder->state().products->at(2);  // Polo
        holder->add(b, b.variants().at(0), Decimal(1));
        holder->add(o, o.variants().at(0), Decimal(1));
        holder->add(p, p.variants().at(0), Decimal(1));
    };
    const struct {
        int line;
        std::optional<int> selectedAfter;
        int left;
    } minusOnOne[] = {{1, 1, 2}, {2, 1, 2}};
    for (const auto& c : minusOnOne) {
        fill();
        // The buttons act on the selected line, so the click on the product cell comes first and
        // the selection is asserted before minus is pressed.
        clickCart(c.line, TillCartModel::product);
        ASSERT_EQ(holder->state().selected, c.line);
        press(QStringLiteral("posQtyMinus"));
        EXPECT_EQ(holder->state().cart.size(), c.left) << c.line;
        EXPECT_EQ(holder->state().selected, c.selectedAfter) << c.line;
    }
    // The middle line removed: its follower is selected.
    fill();
    clickCart(1, TillCartModel::product);
    press(QStringLiteral("posQtyMinus"));
    // Checked by variant id: a size of 2 would not tell whether the olives went or one of their
    // neighbours.
    EXPECT_EQ(cartVariants(), (QList<qint64>{baguette.variants.at(0), polo.variants.at(0)}));
    EXPECT_EQ(holder->state().selected, 1);
    // Delete, by the row's mark or the button, selects the first line left.
    clickCart(1, TillCartModel::remove);
    EXPECT_EQ(cartVariants(), (QList<qint64>{baguette.variants.at(0)}));
    EXPECT_EQ(holder->state().selected, 0);
    press(QStringLiteral("posQtyPlus"));
    EXPECT_EQ(holder->state().cart.at(0).quantity, Decimal(2));
    press(QStringLiteral("posQtyMinus"));
    // The first minus takes the quantity from 2 to 1, this one takes the line away. With no line
    // left the selection is empty rather than 0, and the delete button goes off with it.
    press(QStringLiteral("posQtyMinus"));
    EXPECT_TRUE(holder->state().cart.isEmpty());
    EXPECT_FALSE(holder->state().selected);
    EXPECT_FALSE(in<QPushButton>(QStringLiteral("posQtyDelete"))->isEnabled());

    // A tap on the quantity edits it; a cancel keeps it.
    fill();
    clickCart(2, TillCartModel::quantity);
    enterQuantity("4");
    ASSERT_TRUE(until([&] { return holder->state().cart.at(2).quantity == Decimal(4); }));
    clickCart(2, TillCartModel::quantity);
    press(QStringLiteral("quantity_cancel"));
    settleWidgets();
    EXPECT_EQ(holder->state().cart.at(2).quantity, Decimal(4));
    press(QStringLiteral("posQtyDelete"));
    EXPECT_EQ(holder->state().cart.size(), 2);
    EXPECT_EQ(holder->state().selected, 0);
}

TEST_F(TillSaleViewTest, APricingOvertakenByANewerCartIsDroppedAndUnpricedLinesShowAnEllipsis) {
    openSale();
    // Every state drawn: a priced line's total always belongs to its quantity.
    QStringList wrong;
    // Runs at each change the holder announces, so a wrong total that lasts for a single state is
    // caught as well. A total of 50, priced for one baguette and landing on a line that now holds
    // three, would be noted here. Lines without a total are still being priced and are skipped.
    QObject::connect(holder.get(), &TillSaleHolder::changed, holder.get(), [&] {
        for (const TillCartLine& line : holder->state().cart)
            if (line.total && *line.total != line.quantity * line.variant.sellPrice())
                wrong << line.quantity.toString() + QStringLiteral(" priced ") +
                             line.total->toString();
    });
    const TillProduct& b = holder->state().products->at(0);
    holder->add(b, b.variants().at(0), Decimal(1));
    // Read straight after the add, with no wait between: the pricing has not come back, and the
    // total cell must say so instead of showing an old or zero amount.
    EXPECT_EQ(in<QTableView>(QStringLiteral("posCart"))
                  ->model()
                  ->index(0, TillCartModel::total)
                  .data()
                  .toString(),
              QStringLiteral("\u2026"));
    // Neither change waits for the pricing already under way, so three pricings overlap, for the
    // quantities 1, 2 and 3. The first two answer for a cart that no longer exists and are
    // dropped, which gives the count of 2; the third gives 3 x 50 = 150.
    holder->changeQuantity(0, 1);
    holder->changeQuantity(0, 1);
    ASSERT_TRUE(priced());
    EXPECT_TRUE(wrong.isEmpty()) << wrong.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(holder->droppedPricings(), 2);
    EXPECT_EQ(holder->state().subtotal, Decimal(150));
    // A later line shows its ellipsis while the earlier ones keep their totals.
    const TillProduct& p = holder->state().products->at(2);
    // The second polo variant costs 1100. Until its pricing arrives the subtotal stays at the 150
    // of the first line; afterwards it is 150 + 1100 = 1250.
    holder->add(p, p.variants().at(1), Decimal(1));
    auto* model = in<QTableView>(QStringLiteral("posCart"))->model();
    EXPECT_EQ(model->index(1, TillCartModel::total).data().toString(), QStringLiteral("\u2026"));
    EXPECT_EQ(model->index(0, TillCartModel::total).data().toString(),
              Money::format(15000, false, QString()));
    EXPECT_EQ(holder->state().subtotal, Decimal(150));
    ASSERT_TRUE(priced());
    EXPECT_EQ(holder->state().subtotal, Decimal(1250));
}

TEST_F(TillSaleViewTest, TheSearchRunsOnce300msAfterTheLastKeyAndABlankTextBringsBackTheFeatured) {
    openSale();
    // The number of searches run so far, taken as a base because opening the view may already have
    // run some.
    const int before = holder->searchesRun();
    auto* search = in<QLineEdit>(QStringLiteral("posSearch"));
    QTest::keyClicks(search, QStringLiteral("Po"));
    timer.advance(200);
    QTest::keyClicks(search, QStringLiteral("l"));
    // 499 ms have gone by since the first keys but 299 since the last one. A wait that did not
    // start again with each key would have fired by now.
    timer.advance(299);
    EXPECT_EQ(holder->searchesRun(), before);
    // Exactly 300 ms after the last key. The count goes up by one, so the earlier keys left no
    // search of their own behind.
    timer.advance(1);
    EXPECT_EQ(holder->searchesRun(), before + 1);
    waitTiles(1);
    EXPECT_EQ(holder->state().products->at(0).name(), QStringLiteral("Polo"));
    // Without a match.
    QTest::keyClicks(search, QStringLiteral("zzz"));
    // The keys were added to the text already there, so the search is for "Polzzz". Its message
    // differs from the one shown further down, where nothing is searched and nothing is featured.
    timer.advance(300);
    waitTiles(0);
    EXPECT_EQ(text(QStringLiteral("posProductsMessage")),
              translate(QStringLiteral("cash.pos.no_result")));
    // Blanks: the featured ones again.
    search->setText(QStringLiteral("   "));
    timer.advance(300);
    waitTiles(3);
    // Nothing featured and nothing searched: the hint.
    await(db().execute(QStringLiteral("UPDATE \"ProductCatalog\" SET \"FeaturedInTill\" = 0")));
    // Going from blanks to an empty text is an edit of the field, and it has the featured products
    // read again after the usual wait, this time finding none.
    search->clear();
    timer.advance(300);
    waitTiles(0);
    EXPECT_EQ(text(QStringLiteral("posProductsMessage")),
              translate(QStringLiteral("cash.pos.no_featured")));
}

TEST_F(TillSaleViewTest, TheAmountReceivedIsCheckedAgainstTheTotalInCashAndGivesTheChange) {
    openSale();
    // Each amount is set against a total of 250, with the change in hundredths. "300" gives 50, so
    // 5000; "1 000,5" reads as 1000.50 and gives 750.50, so 75050. An empty field and "1.234,56"
    // read as no amount: the sale still goes through, with a change of 0. A null changeBox leaves
    // the box unchecked at that point.
    const struct {
        const char* typed;
        bool refused;
        const char* changeBox;  // "-" when the field reads as no amount
        qint64 change;
    } cases[] = {{"200", true, nullptr, 0},
                 {"250", false, nullptr, 0},
                 {"300", false, nullptr, 5000},
                 {"", false, "-", 0},
                 {"1.234,56", false, "-", 0},
                 {"1 000,5", false, nullptr, 75050},
                 // The sixteenth digit is refused where it is typed: fifteen nines are paid.
                 {"9999999999999999", false, nullptr, 99999999999974900}};
    for (const auto& c : cases) {
        // Every round needs an empty cart to start from. A stored sale empties it by itself, a
        // refused one is cleared at the end of its round.
        baguettes(5);
        // Stamp duty off: the total to pay is 250.
        QCheckBox* stamp = in<QCheckBox>(QStringLiteral("posStamp"));
        ASSERT_TRUE(stamp->isVisible());
        // With the duty of 1 % the total would be 252.50 and an exact 250 would be refused, so the
        // box is unticked in each round; a stored sale ticks it again.
        stamp->setChecked(false);
        EXPECT_EQ(text(QStringLiteral("posTotal")), money(25000));
        typePaid(QString::fromLatin1(c.typed));
        // The field and the holder must agree on the shortened text. The change is then
        // 999999999999999 - 250 dinars, which is 99999999999974900 in hundredths and still fits a
        // qint64.
        if (qstrlen(c.typed) > 15) {
            EXPECT_EQ(in<QLineEdit>(QStringLiteral("posPaid"))->text(),
                      QString(15, QLatin1Char('9')));
            EXPECT_EQ(holder->state().paidText, QString(15, QLatin1Char('9')));
        }
        // Read before the confirmation, because a stored sale empties the amount received and the
        // change with it. The refused case compares this same text further down.
        const QString box = text(QStringLiteral("posChange"));
        if (c.changeBox) {
            EXPECT_EQ(box, QString::fromLatin1(c.changeBox)) << c.typed;
        }
        const int tickets = count("\"Ticket\"");
        press(QStringLiteral("posConfirm"));
        if (c.refused) {
            EXPECT_EQ(snack(), translate(QStringLiteral("cash.pos.paid_too_low"))) << c.typed;
            EXPECT_FALSE(holder->state().busy);
            // 200 received for 250: the box shows the 50 that are missing as a negative amount.
            EXPECT_EQ(box, QStringLiteral("-") + money(5000));
            // Gives a store started by mistake the time to finish, so that the unchanged ticket
            // count means something.
            settleWidgets();
            EXPECT_EQ(count("\"Ticket\""), tickets);
            EXPECT_EQ(holder->state().cart.size(), 1);
            EXPECT_EQ(holder->state().paidText, QString::fromLatin1(c.typed));
            holder->clear();
            continue;
        }
        // The cart is emptied once the sale is stored, so this wait is also the sign that the
        // ticket and the last sale can be read.
        ASSERT_TRUE(until([&] { return holder->state().cart.isEmpty(); })) << c.typed;
        EXPECT_EQ(count("\"Ticket\""), tickets + 1);
        const QString ref = holder->state().lastTicket->ticketRef();
        EXPECT_EQ(snack(), translate(QStringLiteral("cash.pos.done"),
                                     {{QStringLiteral("ref"), ref},
                                      {QStringLiteral("change"), money(c.change)}}))
            << c.typed;
        // The next sale starts again: cash, stamp duty by default, nothing typed.
        EXPECT_TRUE(holder->state().applyStamp);
        EXPECT_EQ(holder->state().mode, PaymentMode::cash);
        EXPECT_TRUE(in<QLineEdit>(QStringLiteral("posPaid"))->text().isEmpty());
        EXPECT_EQ(text(QStringLiteral("posLastSale")), ref);
    }
    // The drawer holds the float and the five cash sales of 250.
    ASSERT_TRUE(until([&] {
        // Seven cases less the refused one make six sales: 100000 + 6 x 25000 = 250000. The drawer
        // grows by the price of each sale and not by the amount received, as the change is handed
        // back.
        return in<MoneyText>(QStringLiteral("posBalance"))->amount() == 100000 + 6 * 25000;
    }));
}

TEST_F(TillSaleViewTest, StampDutyIsAddedForCashOnlyAndACardSaleLeavesTheDrawerAlone) {
    openSale();
    baguettes(5);
    // 1 % of 250 in cash.
    EXPECT_TRUE(in<QWidget>(QStringLiteral("posStamp"))->isVisible());
    // 1 % of 250 is 2.50, so 250 in hundredths, and the total becomes 252.50.
    EXPECT_EQ(in<MoneyText>(QStringLiteral("posStampAmount"))->amount(), 250);
    EXPECT_EQ(text(QStringLiteral("posTotal")), money(25250));
    typePaid(QStringLiteral("300"));
    // Card: no stamp duty, no amount received; the typed text stays for the change message.
    press(QStringLiteral("posMode_creditCard"));
    EXPECT_FALSE(in<QWidget>(QStringLiteral("posStamp"))->isVisible());
    EXPECT_FALSE(in<QWidget>(QStringLiteral("posPaid"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("posTotal")), money(25000));
    press(QStringLiteral("posConfirm"));
    ASSERT_TRUE(until([&] { return holder->state().cart.isEmpty(); }));
    // The change is still worked out from the hidden text: 300 typed less the card total of 250 is
    // 50. The full stop closes the translated message, so the amount has to be its last word.
    EXPECT_TRUE(snack().endsWith(money(5000) + u'.')) << snack().toStdString();
    ASSERT_EQ(sales().size(), 1);
    EXPECT_EQ(sales().at(0).paymentMode, CashPaymentMode::card);
    EXPECT_EQ(sales().at(0).amount, 25000);
    // The balance is refreshed after the sale, so the widgets settle first; an unchanged float
    // read too early would prove nothing.
    settleWidgets();
    EXPECT_EQ(in<MoneyText>(QStringLiteral("posBalance"))->amount(), 100000);

    // Unticked in cash: the order is stored without stamp duty; the next sale is ticked again.
    baguettes(5);
    in<QCheckBox>(QStringLiteral("posStamp"))->setChecked(false);
    press(QStringLiteral("posConfirm"));
    ASSERT_TRUE(until([&] { return holder->state().cart.isEmpty(); }));
    // 25000 and not 25250: the amount recorded in the drawer follows the unticked box.
    EXPECT_EQ(sales().at(0).amount, 25000);
    EXPECT_TRUE(in<QCheckBox>(QStringLiteral("posStamp"))->isChecked());

    // Off in the settings: no row and no stamp duty, for a view made after the change.
    CashSettingsData settings = await(cash().station().settings());
    settings.saleStampDuty = false;
    await(cash().station().saveSettings(actorOf(admin), settings));
    for (QWidget* window : owned) delete window;
    // The windows were deleted just above; the list must not keep pointers to them when the next
    // view is opened.
    owned.clear();
    openSale();
    // The settings reach a new view some time after it opens. Filling the cart before that would
    // check the total against the initial default.
    ASSERT_TRUE(until([&] { return !holder->state().stampDefault; }));
    baguettes(5);
    EXPECT_FALSE(in<QWidget>(QStringLiteral("posStamp"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("posTotal")), money(25000));
}

TEST_F(TillSaleViewTest, AFailedDrawerRecordStoresNoSaleAndTheRetryStoresExactlyOne) {
    openSale();
    // 300 received covers the 252.50 due, stamp duty included, so the failure that follows can
    // come from the drawer record alone.
    baguettes(5);
    typePaid(QStringLiteral("300"));
    await(db().execute(QStringLiteral(
        "CREATE TRIGGER test_till_sale_fails BEFORE INSERT ON cash_movements WHEN NEW.kind = "
        "'cashSale' BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END")));
    // The trigger aborts the insert of the drawer's movement and nothing else. The order and the
    // ticket belong to the same piece of work, so the counts of 0 show that they are not left
    // behind without their movement.
    press(QStringLiteral("posConfirm"));
    ASSERT_TRUE(until([&] { return !holder->state().busy; }));
    // The message formatted with an empty error is its fixed beginning. The real one carries the
    // database's own text after it, which is not compared.
    EXPECT_TRUE(snack().startsWith(
        translate(QStringLiteral("cash.err.unexpected"), {{QStringLiteral("error"), QString()}})))
        << snack().toStdString();
    EXPECT_EQ(count("\"Ticket\""), 0);
    EXPECT_EQ(count("\"Order\""), 0);
    EXPECT_TRUE(sales().isEmpty());
    // What was typed stays.
    EXPECT_EQ(holder->state().cart.size(), 1);
    EXPECT_EQ(in<QLineEdit>(QStringLiteral("posPaid"))->text(), QStringLiteral("300"));
    EXPECT_FALSE(holder->state().lastTicket);

    await(db().execute(QStringLiteral("DROP TRIGGER test_till_sale_fails")));
    // A second tap while the first runs does nothing.
    auto* confirm = in<QPushButton>(QStringLiteral("posConfirm"));
    // The two checks that follow run as soon as the click returns: the holder must be busy and the
    // button off before the stored sale has had time to finish.
    QTest::mouseClick(confirm, Qt::LeftButton);
    EXPECT_TRUE(holder->state().busy);
    EXPECT_FALSE(confirm->isEnabled());
    // The disabled button would swallow a second click, so the holder is called directly. This
    // tests its own guard, the one that holds whatever the widgets do.
    startDetached(holder->confirm(), QStringLiteral("second confirmation"));
    ASSERT_TRUE(until([&] { return holder->state().cart.isEmpty(); }));
    settleWidgets();
    EXPECT_EQ(count("\"Ticket\""), 1);
    EXPECT_EQ(count("\"Order\""), 1);
    ASSERT_EQ(sales().size(), 1);
    // The drawer's movement points to the ticket by its local id, which ties the single payment to
    // the single receipt.
    EXPECT_EQ(sales().at(0).sourceLocalId, holder->state().lastTicket->id());
}

TEST_F(TillSaleViewTest, ARefusalOfTheRegisterStoresNothingAndKeepsTheSale) {
    openSale();
    baguettes(2);
    // With a customer the sale becomes an invoice, so it is the Invoice table that must stay empty
    // below.
    holder->setCustomer(*await(services->partners.getPartner(seed.customer)));
    press(QStringLiteral("posMode_check"));
    // Karim is put at the till so that the frozen session is the reason met; with nobody there the
    // sale would be refused as signed out.
    services->cash.setTill(actorOf(karim));
    // A hand-over declared elsewhere freezes the session.
    await(cash().registers().declareTransfer(actorOf(karim), front.uuid, 100000, nadia.uuid,
                                             QString()));
    press(QStringLiteral("posConfirm"));
    ASSERT_TRUE(until([&] { return !holder->state().busy; }));
    EXPECT_EQ(snack(), translate(QStringLiteral("cash.err.session_frozen")));
    EXPECT_EQ(count("\"Invoice\""), 0);
    EXPECT_EQ(holder->state().cart.size(), 1);
    EXPECT_TRUE(holder->state().customer);
    // A stored sale sets the mode back to cash. Finding the check still chosen shows that nothing
    // was reset after the refusal.
    EXPECT_EQ(holder->state().mode, PaymentMode::check);
}

TEST_F(TillSaleViewTest, ASaleViewThatOutlivedItsCashierStoresNothing) {
    struct Case {
        const char* name;
        // Who is signed in when the sale is confirmed; an empty value means nobody. The view
        // itself was opened for Karim and keeps him.
        std::optional<CashActor> atTheTill;
        bool customer;
    };
    const Case cases[] = {
        {"signed out, walk-in", std::nullopt, false},
        {"signed out, customer", std::nullopt, true},
        {"another cashier signed in", actorOf(nadia), false},
    };
    // One sale serves every case: each refusal leaves it whole, so the next case confirms the same
    // cart.
    openSale();
    baguettes(2);
    typePaid(QStringLiteral("300"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refusal keeps the customer, so once set here it also stays for the case after and for
        // the sale that goes through at the end.
        if (c.customer) holder->setCustomer(*await(services->partners.getPartner(seed.customer)));
        services->cash.setTill(c.atTheTill);
        press(QStringLiteral("posConfirm"));
        ASSERT_TRUE(until([&] { return !holder->state().busy; }));
        // The same text for an empty till and for another cashier: what counts is whether the one
        // signed in is the one the view was opened for.
        EXPECT_EQ(snack(), translate(QStringLiteral("cash.err.till_signed_out")));
        EXPECT_EQ(count("\"Ticket\""), 0);
        EXPECT_EQ(count("\"Invoice\""), 0);
        // No order either: the refusal comes before anything is written, not between the order and
        // its document.
        EXPECT_EQ(count("\"Order\""), 0);
        EXPECT_TRUE(sales().isEmpty());
        EXPECT_EQ(holder->state().cart.size(), 1);
    }
    // Karim back at the till: the kept sale goes through once.
    services->cash.setTill(actorOf(karim));
    press(QStringLiteral("posConfirm"));
    ASSERT_TRUE(until([&] { return holder->state().cart.isEmpty(); }));
    EXPECT_EQ(sales().size(), 1);
}

// A movement dialog keeps the cashier it was opened for; signed out meanwhile, that cashier's
// movement is refused with the till's text, the dialog keeps what was typed, and the same save
// goes through once the cashier is back.
TEST_F(TillSaleViewTest, AMovementDialogThatOutlivedItsCashierStoresNothing) {
    openSale();
    // Counts the session's movements in the database. The test compares with a first count instead
    // of 0, so movements already in the session do not matter.
    const auto movements = [&] {
        return await(cash().registers().sessionMovements(session.uuid)).size();
    };
    const qsizetype before = movements();
    const struct {
        const char* name;
        std::optional<CashActor> atTheTill;
    } tills[] = {{"signed out", std::nullopt}, {"another cashier signed in", actorOf(nadia)}};
    press(QStringLiteral("posCashIn"));
    // The dialog is a window of its own, so its fields are looked up among the windows and not
    // inside the sale view.
    QLineEdit* amount = saleWindow<QLineEdit>(QStringLiteral("movementAmount"));
    ASSERT_TRUE(amount);
    QTest::keyClicks(amount, QStringLiteral("25"));
    QTest::keyClicks(saleWindow<QLineEdit>(QStringLiteral("movementReason")),
                     QStringLiteral("Apport"));
    for (const auto& t : tills) {
        SCOPED_TRACE(t.name);
        // Both cases expect the same text. Without a neutral message in between, the second wait
        // would end on the one left by the first, before the second save had answered.
        UIHelper::showSnackBar(QStringLiteral("-"));
        services->cash.setTill(t.atTheTill);
        press(QStringLiteral("movementSave"));
        ASSERT_TRUE(until([&] { return snack() != QStringLiteral("-"); }));
        EXPECT_EQ(snack(), translate(QStringLiteral("cash.err.till_signed_out")));
        EXPECT_EQ(movements(), before);
        EXPECT_EQ(amount->text(), QStringLiteral("25"));
        ASSERT_TRUE(saleWindow(QStringLiteral("movementDialog"), 0));
    }
    services->cash.setTill(actorOf(karim));
    // Nothing is typed again: the amount and the reason kept through the refusals are what gets
    // saved.
    press(QStringLiteral("movementSave"));
    ASSERT_TRUE(until([&] { return movements() == before + 1; }));
    // The movement is booked under Karim, for whom the dialog was opened.
    EXPECT_EQ(await(cash().registers().sessionMovements(session.uuid)).first().userId, karim.uuid);
}

TEST_F(TillSaleViewTest, TheInvoiceRoadPicksTheCustomerAndEveryPrintButtonPrintsTheLastSale) {
    openSale();
    // Before any sale nothing prints; a receipt first.
    baguettes(2);
    press(QStringLiteral("posConfirm"));
    ASSERT_TRUE(until([&] { return holder->state().lastTicket.has_value(); }));
    const QString ticketRef = holder->state().lastTicket->ticketRef();
    EXPECT_EQ(text(QStringLiteral("posLastSale")), ticketRef);
    press(QStringLiteral("posPrint"));
    ASSERT_TRUE(until([&] { return holder->state().printedAt.has_value(); }));
    // The print seam records the document names it was asked for. A name is the reference with its
    // slashes turned into hyphens, as a slash would split a file name.
    EXPECT_EQ(seams.print.asked.last(), QStringLiteral("ticket_") +
                                            QString(ticketRef).replace(u'/', u'-') +
                                            QStringLiteral(".pdf"));
    EXPECT_TRUE(in<QLabel>(QStringLiteral("posPrintedAt"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("posPrintedAt")), QStringLiteral("16/12/2026 09:30"));

    // The customer asks for an invoice.
    baguettes(3);
    press(QStringLiteral("posInvoiceCustomer"));
    auto* list = saleWindow<QListWidget>(QStringLiteral("customer_picker_list"));
    ASSERT_TRUE(list);
    // The picker loads its customers after it opens, so the list is searched once it is visible
    // and filled.
    ASSERT_TRUE(until([&] { return list->isVisible() && list->count() > 0; }));
    int row = -1;
    // Compares the beginning of the text, which leaves room for more details behind the name. The
    // row stays -1 without a match, and the assertion below stops the test there.
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(QStringLiteral("Sarl Tassili"))) row = i;
    ASSERT_GE(row, 0);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                      list->visualItemRect(list->item(row)).center());
    ASSERT_TRUE(until([&] { return holder->state().customer.has_value(); }));
    EXPECT_EQ(text(QStringLiteral("posInvoiceTo")),
              translate(QStringLiteral("cash.pos.invoice_to"),
                        {{QStringLiteral("name"), QStringLiteral("Sarl Tassili")}}));
    EXPECT_EQ(text(QStringLiteral("posConfirm")),
              translate(QStringLiteral("cash.pos.confirm_invoice")));
    press(QStringLiteral("posConfirm"));
    ASSERT_TRUE(until([&] { return holder->state().lastInvoice.has_value(); }));
    // Only one of the two documents is the last sale: the invoice takes the place of the ticket,
    // which is how the print buttons know what to print.
    EXPECT_FALSE(holder->state().lastTicket);
    EXPECT_FALSE(holder->state().customer);
    const QString invoiceRef = holder->state().lastInvoice->invoiceRef();
    EXPECT_TRUE(invoiceRef.startsWith(QStringLiteral("INV/")));
    EXPECT_EQ(text(QStringLiteral("posLastSale")), invoiceRef);
    ASSERT_EQ(sales().size(), 2);
    // Sales come newest first, so index 0 is the invoice's payment and the receipt sold before it
    // is at 1.
    EXPECT_EQ(sales().at(0).sourceType, QStringLiteral("invoice_payment"));
    EXPECT_EQ(count("\"Invoice\""), 1);

    // Print, Reprint and Print again: the invoice each time; a cancelled dialog keeps the time.
    const QString invoiceName = QStringLiteral("invoice_") +
                                QString(invoiceRef).replace(u'/', u'-') + QStringLiteral(".pdf");
    // Two minutes on, so that a new printing time, 09:32, can be told from the 09:30 of the
    // receipt.
    seams.clock.set(seams.clock.now().addSecs(120));
    for (const char* button : {"posPrint", "posReprint", "posPrintAgain"}) {
        // The document name is the same for all three buttons, so the growing number of requests
        // is what shows that each button really asked.
        const int asked = int(seams.print.asked.size());
        press(QString::fromLatin1(button));
        ASSERT_TRUE(until([&] { return seams.print.asked.size() == asked + 1; })) << button;
        EXPECT_EQ(seams.print.asked.last(), invoiceName) << button;
    }
    ASSERT_TRUE(until([&] { return text(QStringLiteral("posPrintedAt")) == "16/12/2026 09:32"; }));
    seams.print.accept = false;
    // Had the cancelled print been counted, the label would read 09:42.
    seams.clock.set(seams.clock.now().addSecs(600));
    press(QStringLiteral("posPrint"));
    // A cancelled print changes no state that could be waited for, so the detached work itself is
    // waited for before the time is read.
    EXPECT_TRUE(settleDetached());
    EXPECT_EQ(text(QStringLiteral("posPrintedAt")), QStringLiteral("16/12/2026 09:32"));
}

// The lock and the idle time-out keep the sale for the session's cashier, at the till page.
class TillSaleLockTest : public TillSaleFixture {
  protected:
    // Opens the whole till page instead of the sale view alone, as locking and sessions are
    // decided there. Karim is signed in before the page is built. It returns without waiting, so a
    // test waits for "operating" and then sets view from shownSale().
    TillPage* openTill() {
        services->cash.setTill(actorOf(karim));
        auto* window = own(new QWidget);
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        page = new TillPage(*services, location, window);
        layout->addWidget(page);
        window->resize(1400, 900);
        window->show();
        return page;
    }
    // The sale view in the till's body (a body replaced goes later).
    PosView* visibleSale() { return qobject_cast<PosView*>(page->frame()->body()); }
    // Waits for the sale view to become the body and returns null if it does not within the wait,
    // so callers assert the result before using it.
    PosView* shownSale() {
        PosView* found = nullptr;
        (void)until([&] { return (found = visibleSale()) != nullptr; });
        return found;
    }
    bool waitState(const char* state) {
        return until([&] { return page->stateName() == QString::fromLatin1(state); });
    }
    // Types the PIN as key presses on the pad and ends with Return. It does not wait for the
    // unlocking, which callers do with waitState.
    void unlockAs(const char* pin) {
        press(QStringLiteral("tillUnlock"));
        PinPad* pad = saleWindow<PinPad>(QStringLiteral("pinPad"));
        ASSERT_TRUE(pad);
        for (const char* c = pin; *c; ++c) QTest::keyClick(pad, *c);
        QTest::keyClick(pad, Qt::Key_Return);
    }
    TillPage* page = nullptr;
};

TEST_F(TillSaleLockTest, ALanguageChangeKeepsTheFrameTheCartAndWhatWasTyped) {
    openTill();
    ASSERT_TRUE(waitState("operating"));
    view = shownSale();
    ASSERT_TRUE(view);
    // The address is kept to prove later that the page still uses this very holder, and not a new
    // one filled with equal values.
    TillSaleHolder* kept = &view->holder();
    ASSERT_TRUE(
        until([&] { return kept->state().products && kept->state().products->size() == 3; }));
    tapTile(baguette);
    tapTile(baguette);
    ASSERT_TRUE(until([&] {
        return kept->state().cart.size() == 1 && kept->state().cart.at(0).quantity == Decimal(2);
    }));
    auto* paid = in<QLineEdit>(QStringLiteral("posPaid"));
    ASSERT_TRUE(paid);
    QTest::keyClicks(paid, QStringLiteral("500"));
    auto* search = in<QLineEdit>(QStringLiteral("posSearch"));
    QTest::keyClicks(search, QStringLiteral("Bag"));
    TillFrame* frame = page->frame();
    // The sale view and its widgets, which a change of language keeps.
    PosView* const sale = view;
    // Compared as a list of pointers after each change of language: one widget rebuilt, even with
    // the same text, would make the lists differ.
    const QList<QWidget*> widgets = sale->findChildren<QWidget*>();
    QString before = QStringLiteral("fr");

    // The page starts in French and comes back to it last, so each step is a real change and the
    // return is covered too.
    for (const char* language : {"ar", "en", "fr"}) {
        switchLanguage(QString::fromLatin1(language));
        settleWidgets();
        SCOPED_TRACE(language);
        // The frame stays and reads the new language; the sale is the one kept above the page.
        EXPECT_EQ(page->frame(), frame);
        EXPECT_EQ(frame->findChild<QPushButton*>(QStringLiteral("tillNavHome"))->text(),
                  translate(QStringLiteral("cash.frame.nav_home")));
        EXPECT_EQ(page->stateName(), QStringLiteral("operating"));
        view = shownSale();
        ASSERT_TRUE(view);
        EXPECT_EQ(view, sale);
        EXPECT_EQ(view->findChildren<QWidget*>(), widgets);
        EXPECT_EQ(&view->holder(), kept);
        ASSERT_EQ(kept->state().cart.size(), 1);
        EXPECT_EQ(kept->state().cart.at(0).quantity, Decimal(2));
        EXPECT_EQ(in<QTableView>(QStringLiteral("posCart"))->model()->rowCount(), 1);
        EXPECT_EQ(in<QLineEdit>(QStringLiteral("posPaid"))->text(), QStringLiteral("500"));
        EXPECT_EQ(in<QLineEdit>(QStringLiteral("posSearch"))->text(), QStringLiteral("Bag"));
        EXPECT_EQ(text(QStringLiteral("posWalkIn")), translate(QStringLiteral("cash.pos.walk_in")));
        // The date in the frame's corner has the same digits as every figure of the language.
        const QString date = frame->findChild<QLabel*>(QStringLiteral("tillDate"))->text();
        // The range holds the Arabic-Indic digits. None may appear, in Arabic either, since the
        // prices are written with the other set.
        EXPECT_TRUE(std::none_of(date.begin(), date.end(), [](QChar c) {
            return c.unicode() >= 0x0660 && c.unicode() <= 0x0669;
        })) << date.toStdString();
        const QStringList faults = rawKeys(page->window());
        EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
        // Every text of the sale reads the new language, none is left from the one before.
        const QString shown = QString::fromLatin1(language);
        // The language before is passed along because a forgotten text would still read in it; it
        // moves on at the end of each round.
        const QStringList stale = untranslated(visibleTexts(view), shown, before);
        EXPECT_TRUE(stale.isEmpty()) << stale.join(QLatin1Char('\n')).toStdString();
        // The tiles' prices in the language's figures and units.
        for (const TillProduct& product : *kept->state().products) {
            auto* tile = in<QPushButton>(QStringLiteral("posTile_") +
                                         QString::number(product.catalogue().id().value_or(0)));
            ASSERT_TRUE(tile);
            // A product without a unit counts as sold by the piece, and the expected price text is
            // built on the same rule.
            const UnitOfMesure unit =
                product.catalogue().unitOfMesure().value_or(UnitOfMesure::unit);
            EXPECT_EQ(tile->findChild<QLabel*>(QStringLiteral("posTilePrice"))->text(),
                      Money::format(*tillMinor(product.fromPrice()), false, kept->currency()) +
                          tillPerUnit(unit));
        }
        before = shown;
    }
}

TEST_F(TillSaleLockTest, TheRefundDialogListsEachSaleWithItsAmountBesideItsAction) {
    openTill();
    ASSERT_TRUE(waitState("operating"));
    view = shownSale();
    ASSERT_TRUE(view);
    TillSaleHolder* sale = &view->holder();
    ASSERT_TRUE(
        until([&] { return sale->state().products && sale->state().products->size() == 3; }));
    // A copy, so the product stays usable even if the holder replaces its list meanwhile.
    const TillProduct b = sale->state().products->at(0);
    sale->add(b, b.variants().at(0), Decimal(2));
    startDetached(sale->confirm(), QStringLiteral("a sale"));
    ASSERT_TRUE(until([&] { return sale->state().lastTicket.has_value(); }));
    const QList<CashMovement> sold = await(cash().registers().refundableSales(session.uuid));
    ASSERT_EQ(sold.size(), 1);

    press(QStringLiteral("tillNavReport"));
    press(QStringLiteral("tillRefund"));
    // The button is named after the reference of the sold document, or after the movement's own
    // reference when there is none.
    auto* action = saleWindow<QPushButton>(QStringLiteral("refund_") +
                                           sold.at(0).sourceRef.value_or(sold.at(0).reference));
    ASSERT_TRUE(action);
    // The tile is reached from the button, so the amount checked is the one of the same sale and
    // not that of another row.
    auto* tile = qobject_cast<MovementTile*>(action->parentWidget());
    ASSERT_TRUE(tile);
    auto* amount = tile->findChild<QLabel*>(QStringLiteral("movementAmount"));
    ASSERT_TRUE(amount);
    EXPECT_TRUE(amount->isVisible());
    EXPECT_EQ(amount->text(), Money::format(sold.at(0).amount, true, services->cash.currency()));
    // The amount reads before its action.
    EXPECT_LT(amount->geometry().right(), action->geometry().left());
    press(QStringLiteral("refundClose"));
}

TEST_F(TillSaleLockTest, LockingKeepsTheCartCustomerAndLastSaleForTheSameCashierOnly) {
    openTill();
    ASSERT_TRUE(waitState("operating"));
    view = shownSale();
    ASSERT_TRUE(view);
    TillSaleHolder* kept = &view->holder();
    ASSERT_TRUE(
        until([&] { return kept->state().products && kept->state().products->size() == 3; }));
    const TillProduct b = kept->state().products->at(0);
    kept->add(b, b.variants().at(0), Decimal(2));
    startDetached(kept->confirm(), QStringLiteral("a first sale"));
    ASSERT_TRUE(until([&] { return kept->state().lastTicket.has_value(); }));
    const QString last = kept->state().lastTicket->ticketRef();
    const TillProduct p = kept->state().products->at(2);
    // The second sale is filled in after the first is stored, because storing empties the cart,
    // the customer and the amount. This leaves a last ticket and an unfinished sale to keep side
    // by side.
    kept->add(p, p.variants().at(1), Decimal(1));
    kept->setCustomer(*await(services->partners.getPartner(seed.customer)));
    kept->setPaidText(QStringLiteral("2 000"));
    kept->setSearchText(QStringLiteral("Pol"));
    // Checks what the holder must carry across a lock. The search text is read from its field
    // instead, in the test itself.
    const auto sameSale = [&](TillSaleHolder& h) {
        EXPECT_EQ(h.state().cart.size(), 1);
        EXPECT_EQ(h.state().cart.at(0).variant.id(), polo.variants.at(1));
        EXPECT_EQ(h.state().customer->id(), seed.customer);
        EXPECT_EQ(h.state().lastTicket->ticketRef(), last);
        EXPECT_EQ(h.state().paidText, QStringLiteral("2 000"));
    };

    // By hand.
    press(QStringLiteral("tillLock"));
    ASSERT_TRUE(waitState("locked"));
    EXPECT_FALSE(visibleSale());
    unlockAs(kKarimPin);
    ASSERT_TRUE(waitState("operating"));
    // The view is fetched again after the unlocking, as the body was replaced while the till was
    // locked; the holder behind it must be the same one.
    view = shownSale();
    ASSERT_TRUE(view);
    EXPECT_EQ(&view->holder(), kept);
    sameSale(view->holder());
    EXPECT_EQ(in<QLineEdit>(QStringLiteral("posPaid"))->text(), QStringLiteral("2 000"));
    EXPECT_EQ(in<QLineEdit>(QStringLiteral("posSearch"))->text(), QStringLiteral("Pol"));
    EXPECT_EQ(text(QStringLiteral("posLastSale")), last);

    // After 300 s without a sign-in, by the idle check on the injected clock.
    auto* state = dynamic_cast<CashAppStateImpl*>(&services->cash);
    ASSERT_TRUE(state);
    seams.clock.advanceSeconds(299);
    state->checkIdle();
    EXPECT_EQ(page->stateName(), QStringLiteral("operating"));
    // 299 + 2 = 301 seconds, past the limit of 300 whether or not the limit itself counts.
    seams.clock.advanceSeconds(2);
    state->checkIdle();
    ASSERT_TRUE(waitState("locked"));
    unlockAs(kKarimPin);
    ASSERT_TRUE(waitState("operating"));
    view = shownSale();
    sameSale(view->holder());

    // Another cashier signed in never reaches it: the till stays locked on Karim's name.
    services->cash.setTill(actorOf(nadia));
    // The session is still Karim's, so signing Nadia in is not enough to open it.
    ASSERT_TRUE(waitState("locked"));
    EXPECT_FALSE(visibleSale());

    // A new session (closed, then opened by Nadia) starts with an empty sale.
    services->cash.setTill(actorOf(karim));
    ASSERT_TRUE(waitState("operating"));
    // Closing with the theoretical amount as the counted one leaves no difference to explain. The
    // session must be closed before Nadia can open hers at the same register.
    const SessionTotals totals = await(cash().registers().totals(session.uuid));
    await(cash().registers().closeSession(actorOf(karim), front.uuid, totals.theoretical(),
                                          QString()));
    ASSERT_TRUE(waitState("closed"));
    services->cash.setTill(actorOf(nadia));
    await(cash().registers().openSession(actorOf(nadia), front.uuid, 0));
    ASSERT_TRUE(waitState("operating"));
    // The new session gets its own sale: the polo, the customer and the last ticket left by Karim
    // must not show up in it.
    view = shownSale();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->holder().state().cart.isEmpty());
    EXPECT_FALSE(view->holder().state().customer);
    EXPECT_FALSE(view->holder().state().lastTicket);
    EXPECT_EQ(text(QStringLiteral("posCashierName")), QStringLiteral("Nadia Ouali"));
}

}  // namespace
}  // namespace kordavel::test

namespace kordavel::test {
namespace {

// Canned answers for the local peer, each naming the path it replies to. They follow the steps of
// a booking: the catalogue gives the category, the quote a price of 400, the booking the reference
// DL9001 that the test looks for in the message and in the database.
const char* kSaleCatalog =
    R"({"path":"/api/v1/catalog/services","json":{"drivers_propose_price":false,
  "payment_methods":["receiver_cash","sender_cash"],
  "services":[{"category":"small_parcel","name":"Petit colis","service_levels":["standard"]}]}})";
const char* kSaleQuote = R"({"path":"/api/v1/quotes","json":{"options":[
  {"quote_id":"q1","vehicle_type":"motorbike","vehicle_type_name":"Moto","distance_km":12,"price":{"amount":400,"currency":"DZD"}}]}})";
const char* kSaleBooking =
    R"({"method":"POST","path":"/api/v1/shipments","json":{"reference":"DL9001","price":{"amount":"400","currency":"DZD"}}})";

// The delivery road against the local carrier peer: the platform's access stored, delivery sales
// on in the cash settings, the customer's address placed on the map.
class TillSaleDeliveryTest : public TillSaleFixture {
  protected:
    // The peer is started once and shared by the tests of the suite. If it fails to start, the
    // pointer is reset, so the assertion in SetUp stops each test instead of letting it run
    // against nothing.
    static void SetUpTestSuite() {
        if (_peer) return;
        _peer = std::make_unique<LocalPeer>(QStringLiteral("carriers"));
        if (!_peer->start()) {
            const QString error = _peer->errorText();
            _peer.reset();
            FAIL() << error.toStdString();
        }
    }
    static void TearDownTestSuite() { _peer.reset(); }
    void SetUp() override {
        TillSaleFixture::SetUp();
        ASSERT_TRUE(_peer);
        DotEnv::loadFromText(QStringLiteral("velkarApi=%1\nvelkarWeb=https://track.example\n")
                                 .arg(_peer->baseUrl()));
        // The peer's address is known only once it runs, so the configuration is given here and
        // what was read before is forgotten.
        Config::forget();
        // The peer outlives a single test, so answers and recorded requests left by an earlier one
        // are removed.
        _peer->clearAnswers();
        _peer->clearRequests();
        // The settings, the access, the pickup place and the address are all in the database
        // before openSale(), so the view finds delivery ready when it loads them.
        CashSettingsData settings = await(cash().station().settings());
        settings.saleDelivery = true;
        await(cash().station().saveSettings(actorOf(admin), settings));
        DeliveryIntegrationStore store(services->database, seams.clock);
        await(store.save(DeliveryIntegration{.apiKey = QStringLiteral("key"), .enabled = true}));
        await(store.savePickup(DeliveryPlace(QStringLiteral("Dépôt"), 36.72, 3.18)));
        await(db().execute(QStringLiteral("UPDATE \"Address\" SET \"Latitude\" = 36.76, "
                                          "\"Longitude\" = 3.05 WHERE \"ID\" = ?"),
                           seed.homeAddress));
    }
    // Looks through the application's top-level windows, because the dialog is opened by the sale
    // and no pointer to it is handed out. Returns null if none is visible when the wait runs out;
    // the dialog is not the caller's to delete.
    ShipWithDeliveryDialog* booking() {
        ShipWithDeliveryDialog* found = nullptr;
        (void)until(
            [&] {
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<ShipWithDeliveryDialog*>(w); d && d->isVisible())
                        found = d;
                return found != nullptr;
            },
            15000);
        return found;
    }
    // Clicks the customer whose address SetUp placed on the map, which the delivery needs as its
    // destination.
    void pickTassili() {
        auto* list = saleWindow<QListWidget>(QStringLiteral("customer_picker_list"));
        ASSERT_TRUE(list);
        ASSERT_TRUE(until([&] { return list->isVisible() && list->count() > 0; }));
        int row = -1;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text().startsWith(QStringLiteral("Sarl Tassili"))) row = i;
        ASSERT_GE(row, 0);
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                          list->visualItemRect(list->item(row)).center());
    }
    // Declared inline, so the static member is defined right here in the class.
    static inline std::unique_ptr<LocalPeer> _peer;
};

TEST_F(TillSaleDeliveryTest, ADeliverySaleIsInvoicedBookedAtThePlatformAndLeavesTheDrawerAlone) {
    openSale();
    // Delivery is offered once its settings have loaded, and the switch is used only after that.
    ASSERT_TRUE(until([&] { return holder->state().delivery.has_value(); }));
    EXPECT_TRUE(in<QWidget>(QStringLiteral("posDriversCash"))->isVisible());
    // The switch on while paying by card: cash, and no chips.
    press(QStringLiteral("posMode_creditCard"));
    // The driver collects cash, so the switch takes the mode back from card to cash and hides the
    // choice of mode.
    in<QCheckBox>(QStringLiteral("posDeliver"))->setChecked(true);
    EXPECT_EQ(holder->state().mode, PaymentMode::cash);
    EXPECT_FALSE(in<QWidget>(QStringLiteral("posMode_cash"))->isVisible());
    EXPECT_EQ(text(QStringLiteral("posConfirm")),
              translate(QStringLiteral("cash.pos.confirm_delivery")));
    tapTile(baguette);
    ASSERT_TRUE(until([&] { return holder->state().cart.size() == 1; }));
    holder->setQuantity(0, Decimal(10));
    ASSERT_TRUE(priced());

    // Without a customer the picker comes first; closed, nothing is stored.
    press(QStringLiteral("posConfirm"));
    press(QStringLiteral("customer_picker_cancel"));
    settleWidgets();
    EXPECT_EQ(count("\"Order\""), 0);
    // Closing the picker must also free the holder, or the second confirmation below would be
    // ignored.
    EXPECT_FALSE(holder->state().busy);

    // The answers are in place before the confirmation, since the dialog starts asking the
    // platform as soon as it opens.
    _peer->answer(kSaleCatalog);
    _peer->answer(kSaleQuote);
    _peer->answer(kSaleBooking);
    press(QStringLiteral("posConfirm"));
    pickTassili();
    ShipWithDeliveryDialog* dialog = booking();
    ASSERT_TRUE(dialog);
    // Stored before the booking: the order, its unpaid invoice and its pending delivery.
    EXPECT_EQ(count("\"Invoice\""), 1);
    // The argument is a table name followed by a condition, both going into the counting query.
    EXPECT_EQ(count("\"Delivery\" WHERE \"state\" = 'pending'"), 1);
    EXPECT_EQ(count("\"Payment\""), 0);
    ASSERT_TRUE(until([&] { return !dialog->busy() && dialog->category().has_value(); }, 15000))
        << dialog->errorText().toStdString();
    // The driver collects the goods and their stamp duty: 500 + 1 % = 505, the same 50500
    // hundredths as in the final message. The carrier's price of 400 is not part of it.
    EXPECT_EQ(dialog->codValue(), Decimal(500) + StampDuty::on(Decimal(500)));
    // One button leads through two steps: this press asks for the quotes and fills the options,
    // the next one books. Each waits until the dialog is no longer busy, so no press falls into a
    // running request.
    press(QStringLiteral("ship_main"));
    ASSERT_TRUE(until([&] { return dialog->options().has_value() && !dialog->busy(); }, 15000))
        << dialog->errorText().toStdString();
    press(QStringLiteral("ship_main"));
    ASSERT_TRUE(until([&] { return holder->state().cart.isEmpty(); }, 15000))
        << dialog->errorText().toStdString();
    EXPECT_TRUE(_peer->paths().contains(QStringLiteral("/api/v1/shipments")))
        << _peer->paths().join(u' ').toStdString();
    const QString invoiceRef = holder->state().lastInvoice->invoiceRef();
    EXPECT_EQ(text(QStringLiteral("posLastSale")), invoiceRef);
    EXPECT_EQ(snack(), translate(QStringLiteral("cash.pos.delivery_booked"),
                                 {{QStringLiteral("ref"), invoiceRef},
                                  {QStringLiteral("shipment"), QStringLiteral("DL9001")},
                                  {QStringLiteral("amount"), money(50500)}}));
    // Read from the table and not from the holder, to show that the platform's reference was
    // stored with the delivery.
    const SqlRow delivery =
        await(db().select(QStringLiteral("SELECT \"Tracking_ref\" AS t FROM \"Delivery\"")))
            .value(0);
    EXPECT_EQ(delivery.value(QStringLiteral("t")).toString(), QStringLiteral("DL9001"));
    // No cash at the sale: it reaches the drawer with the driver.
    EXPECT_TRUE(sales().isEmpty());
    // The switch goes off again, so the next sale is an ordinary one at the counter.
    EXPECT_FALSE(holder->state().deliver);
}

}  // namespace
}  // namespace kordavel::test
