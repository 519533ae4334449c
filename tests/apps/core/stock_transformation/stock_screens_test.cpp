/*
 * Plays a user at the stock screens: transformations, status, adjustments and recipes. Tests store
 * catalogues through the product service, open a page by its route, then click, choose and type
 * into widgets found by object name. What they check is read from three places: the widgets, the
 * snack bar messages and the database. Pages load asynchronously, so a test waits for a widget
 * that proves the load has ended before it asserts that something is present or missing. The
 * helpers let pending widget work settle after an action, so the next lookup sees its result.
 */
#include "apps/core/stock_transformation/stock_adjust_dialog.h"
#include "apps/core/stock_transformation/stock_line_row.h"
#include "apps/core/stock_transformation/stock_recipes_view.h"
#include "apps/core/stock_transformation/stock_status_view.h"
#include "apps/core/stock_transformation/stock_transformation_form.h"
#include "core/components/fields/searchable_combo_box.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/components/stock/stock_widgets.h"
#include "core/helpers/theme/app_colors.h"
#include "core/services/localization/localization.h"
#include "core/services/management/product/product_service.h"
#include "core/services/management/stock_adjustment/stock_adjustment_service.h"
#include "core/services/management/stock_transformation/stock_transformation_service.h"
#include "tests/apps/core/router/router_fixture.h"
#include "tests/support/model_values.h"
#include "tests/support/unlabelled_inputs.h"
#include "tests/support/visible_texts.h"
#include "tests/support/widget_lookup.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace kordavel::test {
namespace {

// Seeding helpers write the stock before a page opens, lookup helpers return null for a missing
// widget, and action helpers fail the test on null. An ASSERT inside a helper leaves that helper
// alone, so the calling test carries on after the failure.
class StockScreensTest : public RouterFixture {
  protected:
    void SetUp() override {
        RouterFixture::SetUp();
        initializeCompany();
    }

    // A catalogue with one variant per (option value, quantity); no option value for a plain one.
    qint64 catalogue(const QString& name, QList<QPair<QString, const char*>> variants,
                     ProductType type = ProductType::storable) {
        QList<ProductModel> products;
        // One variant makes a plain catalogue, and its value text is then ignored. Two or more
        // make a catalogue with the option "Couleur".
        const bool options = variants.size() > 1;
        for (const auto& [value, quantity] : variants) {
            ProductModel::Fields v{.description = name};
            if (options)
                v.optionsValues =
                    QList<ProductOptionValue>{ProductOptionValue(QStringLiteral("Couleur"), value)};
            v.sellPrice = Decimal(100);
            v.buyPrice = Decimal(10);
            products.append(ProductModel(v));
        }
        ProductCatalogModel::Fields f{.name = name, .productType = type, .products = products};
        f.withoutOptions = !options;
        if (options) {
            QStringList values;
            for (const auto& variant : variants) values << variant.first;
            // The option lists the same values the variants carry, taken from the same pairs, so
            // the two cannot drift apart.
            f.options = QList<ProductOptionPtr>{
                std::make_shared<const TextProductOption>(QStringLiteral("Couleur"), values)};
        }
        const qint64 id = await(services->products.addProductCatalog(ProductCatalogModel(f)));
        // Row i receives the quantity of pair i, so this relies on ids rising in the order the
        // variants were given. For {Rouge "0", Bleu "20"} the lower id gets 0 and the higher one
        // 20. The quantity is written straight into the table, so seeding leaves no correction in
        // the adjustment history.
        const SqlRows rows = await(db().select(
            "SELECT \"ID\" FROM \"Product\" WHERE \"ProductCatalog_ID\" = ? ORDER BY \"ID\"", id));
        for (qsizetype i = 0; i < rows.size(); ++i)
            await(db().execute("UPDATE \"Product\" SET \"Quantity\" = ? WHERE \"ID\" = ?",
                               QString::fromLatin1(variants.at(i).second),
                               rows.at(i).value("ID").toLongLong()));
        // This is the catalogue's id. Adjustments and recipe lines take a variant's id, which
        // variantOf() looks up.
        return id;
    }
    // The index counts from 0 in id order, the same order catalogue() fills quantities in, so
    // index 1 is the second pair passed there.
    qint64 variantOf(qint64 catalogueId, int index = 0) {
        return await(db().select(
                         "SELECT \"ID\" FROM \"Product\" WHERE \"ProductCatalog_ID\" = ? ORDER BY "
                         "\"ID\" LIMIT 1 OFFSET ?",
                         catalogueId, index))
            .value(0)
            .value("ID")
            .toLongLong();
    }
    // Gives the quantity as text, so tests compare with "8" or "-2" and also pin how the number is
    // written.
    QString onHand(qint64 product) {
        return await(db().select("SELECT \"Quantity\" AS q FROM \"Product\" WHERE \"ID\" = ?",
                                 product))
            .value(0)
            .value("q")
            .toString();
    }

    template <typename Condition>
    bool until(Condition condition, int ms = 3000) {
        return waitUntil(condition, ms);
    }
    // Dialogs are windows of their own, so the search goes over the visible top-level widgets and
    // not just the main window. It returns the first match, or null when there is none, which is
    // how tests check that something is gone.
    template <typename T = QWidget>
    T* find(const QString& name) {
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            // The window itself is tested before its children. If the name fits but the type does
            // not, the search goes on inside it.
            if (top->objectName() == name)
                if (auto* t = qobject_cast<T*>(top)) return t;
            if (T* w = shown<T>(top, name)) return w;
        }
        return nullptr;
    }
    // Names such as stock_line_quantity repeat in each row, so a row's field has to be looked up
    // from that row. A null root gives null, which lets a lookup be nested in another that may
    // fail.
    template <typename T = QWidget>
    T* within(QWidget* root, const QString& name) {
        return root ? shown<T>(root, name) : nullptr;
    }
    void click(QWidget* button) {
        ASSERT_NE(button, nullptr);
        // A check box takes clicks on its box and label, at the start of its line.
        const QPoint at = qobject_cast<QCheckBox*>(button) ? QPoint(8, button->height() / 2)
                                                           : button->rect().center();
        QTest::mouseClick(button, Qt::LeftButton, {}, at);
        settleWidgets();
    }
    // Looking for QAbstractButton covers push buttons, check boxes and tool buttons with one
    // helper.
    void click(const QString& name) {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        click(button);
    }
    // Chooses an item of a drop-down by its text, as a user picking it.
    static void choose(QComboBox* box, const QString& text) {
        ASSERT_NE(box, nullptr);
        // Matching the start lets an item carry more text after its name. The match ignores case
        // and the first fitting item wins, so test names must not be the beginning of one another.
        const int index = box->findText(text, Qt::MatchStartsWith);
        ASSERT_GE(index, 0) << text.toStdString();
        box->setCurrentIndex(index);
        // Qt emits activated for a user's choice and not for setCurrentIndex(), so it is sent by
        // hand for pages that listen to it.
        emit box->activated(index);
        settleWidgets();
    }
    // Sends real key events, so the field's own input rules apply, as they would not with
    // setText(). The old text goes with select all and Backspace, because keyClicks() with an
    // empty text sends nothing and would leave it in place.
    void type(QLineEdit* field, const QString& text) {
        ASSERT_NE(field, nullptr);
        field->setFocus();
        field->selectAll();
        QTest::keyClick(field, Qt::Key_Backspace);
        QTest::keyClicks(field, text);
        settleWidgets();
    }
    // Gathers the text of each snack bar still in the widget tree, without asking whether it is
    // visible. Older messages can be among them, so callers search the list for their text and do
    // not compare it whole.
    QStringList banners() const {
        QStringList texts;
        for (QWidget* top : QApplication::topLevelWidgets())
            for (AnimatedSnackBar* banner : top->findChildren<AnimatedSnackBar*>())
                texts << banner->text();
        return texts;
    }
    // Reads the page again with its refresh button; what it showed stays until the read ends.
    void refresh(const QString& prefix) {
        // The prefix names the page: "sts" clicks sts_refresh and waits for sts_busy to go.
        click(prefix + QStringLiteral("_refresh"));
        ASSERT_TRUE(until([&] { return find(prefix + QStringLiteral("_busy")) == nullptr; }));
    }
    QString text(const QString& name) {
        auto* label = find<QLabel>(name);
        return label ? label->text() : QStringLiteral("<none>");
    }
};

// Follows one form from an empty save to a posted transformation. The recipe is stored before the
// application starts, and the later steps work on the rows it filled in.
TEST_F(StockScreensTest, TheFormFillsFromARecipeFollowsItsBoxesAndPostsWhatIsComplete) {
    const qint64 flour = catalogue(QStringLiteral("Farine"), {{QString(), "10"}});
    const qint64 bread = catalogue(QStringLiteral("Pain"), {{QString(), "0"}});
    await(services->stockTransformations.saveRecipe(StockRecipeModel(
        {.name = QStringLiteral("Fournée"),
         .lines = {StockRecipeLineModel({.productId = variantOf(flour),
                                         .quantity = d("2"),
                                         .role = StockMoveDirection::directionIn}),
                   StockRecipeLineModel({.productId = variantOf(bread),
                                         .quantity = d("5"),
                                         .role = StockMoveDirection::directionOut})}})));
    start();
    // The bare stock address leads on to the list.
    EXPECT_EQ(go(QStringLiteral("/stock_transformations")), "/stock_transformations/list");
    ASSERT_TRUE(until([&] { return find(QStringLiteral("stl_none")) != nullptr; }));
    click(QStringLiteral("stl_new"));
    EXPECT_EQ(at(), "/stock_transformations/new");
    ASSERT_TRUE(until([&] { return find(QStringLiteral("stf_recipe")) != nullptr; }));

    // Nothing complete yet: refused, nothing sent.
    click(QStringLiteral("stf_save"));
    // The outputs are not deferred here, so the message asks for both an input and an output. The
    // form stays open for the steps that follow.
    EXPECT_TRUE(banners().contains(translate("stock.add_input_output")))
        << banners().join(u'|').toStdString();

    choose(find<QComboBox>(QStringLiteral("stf_recipe")), QStringLiteral("Fournée"));
    // The rows are looked up after the recipe is chosen, so they are the ones it filled.
    QWidget* input = find(QStringLiteral("stf_input_row_0"));
    QWidget* output = find(QStringLiteral("stf_output_row_0"));
    ASSERT_NE(input, nullptr);
    ASSERT_NE(output, nullptr);
    // The recipe line holds a variant's id, and the row has to find its way back to the
    // catalogue's name.
    EXPECT_EQ(within<QComboBox>(input, QStringLiteral("stock_line_catalogue"))->currentText(),
              "Farine");
    EXPECT_EQ(within<QLineEdit>(input, QStringLiteral("stock_line_quantity"))->text(), "2");
    EXPECT_EQ(within<QLineEdit>(output, QStringLiteral("stock_line_quantity"))->text(), "5");
    EXPECT_EQ(within<QLineEdit>(input, QStringLiteral("stock_line_cost")), nullptr)
        << "consumed lines carry no cost";
    EXPECT_NE(within<QLineEdit>(output, QStringLiteral("stock_line_cost")), nullptr);

    // The deferral clears and disables the signature and hides the outputs.
    auto* signature = find<QCheckBox>(QStringLiteral("stf_requires_signature"));
    // Ticked first, so that the deferral below has something to clear.
    click(signature);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("stf_save"))->text(),
              translate("stock.create_awaiting"));
    click(QStringLiteral("stf_outputs_unknown"));
    EXPECT_FALSE(signature->isChecked());
    EXPECT_FALSE(signature->isEnabled());
    EXPECT_EQ(find(QStringLiteral("stf_output_row_0")), nullptr);
    EXPECT_EQ(find<QPushButton>(QStringLiteral("stf_save"))->text(),
              translate("stock.issue_inputs"));
    click(QStringLiteral("stf_outputs_unknown"));
    EXPECT_NE(find(QStringLiteral("stf_output_row_0")), nullptr) << "the outputs come back";
    // The button says "post" and not "awaiting": undoing the deferral brings the outputs back but
    // leaves the signature cleared.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("stf_save"))->text(), translate("stock.post"));

    // A second, incomplete input ("1,5" does not read) is left out without a word.
    click(QStringLiteral("stf_add_input"));
    QWidget* second = find(QStringLiteral("stf_input_row_1"));
    ASSERT_NE(second, nullptr);
    choose(within<QComboBox>(second, QStringLiteral("stock_line_catalogue")),
           QStringLiteral("Pain"));
    // A catalogue is chosen, so the unreadable quantity alone makes this row incomplete.
    type(within<QLineEdit>(second, QStringLiteral("stock_line_quantity")), QStringLiteral("1,5"));
    click(QStringLiteral("stf_save"));
    ASSERT_TRUE(until([&] { return at() == "/stock_transformations/list"; }));
    EXPECT_TRUE(banners().contains(translate("stock.posted")));
    // The recipe took 2 from 10 and added 5 to 0. Had the second input counted as 1.5 of Pain, the
    // bread would not stand at 5.
    EXPECT_EQ(onHand(variantOf(flour)), "8");
    EXPECT_EQ(onHand(variantOf(bread)), "5");
    // The list read again once the form closed.
    ASSERT_TRUE(until([&] { return find(QStringLiteral("stl_card_1")) != nullptr; }));
    // One input in the summary confirms that the incomplete row was not stored.
    EXPECT_TRUE(text(QStringLiteral("stl_card_subtitle"))
                    .contains(translate("stock.line_counts", {{"inputs", "1"}, {"outputs", "1"}})))
        << text(QStringLiteral("stl_card_subtitle")).toStdString();
}

// With the outputs deferred, one complete input is enough to post. The same form is first refused,
// then accepted after its quantity is corrected.
TEST_F(StockScreensTest, ADeferredTransformationNeedsOneCompleteInputAndIssuesIt) {
    const qint64 flour = catalogue(QStringLiteral("Farine"), {{QString(), "1"}});
    start();
    go(QStringLiteral("/stock_transformations/new"));
    ASSERT_TRUE(until([&] { return find(QStringLiteral("stf_input_row_0")) != nullptr; }));
    click(QStringLiteral("stf_outputs_unknown"));
    QWidget* input = find(QStringLiteral("stf_input_row_0"));
    choose(within<QComboBox>(input, QStringLiteral("stock_line_catalogue")),
           QStringLiteral("Farine"));
    type(within<QLineEdit>(input, QStringLiteral("stock_line_quantity")), QStringLiteral("1,5"));
    click(QStringLiteral("stf_save"));
    // The sole input reads "1,5", which is no quantity here, so no complete line is left. The
    // message names the input alone because the outputs are deferred.
    EXPECT_TRUE(banners().contains(translate("stock.add_input")));

    type(within<QLineEdit>(input, QStringLiteral("stock_line_quantity")), QStringLiteral("3"));
    click(QStringLiteral("stf_save"));
    // Issuing 3 out of 1 is allowed and leaves -2. Stock may go below zero through a
    // transformation, while the adjustment dialog refuses it.
    ASSERT_TRUE(until([&] { return onHand(variantOf(flour)) == "-2"; }));
    // Going below zero adds a warning after the success message. Only the beginning is compared,
    // up to the warning sign, so the wording of the warning stays free.
    ASSERT_TRUE(until([&] {
        for (const QString& shown : banners())
            if (shown.startsWith(translate("stock.inputs_issued") + " ⚠ ")) return true;
        return false;
    })) << banners().join(u'|').toStdString();
}

// The permission to view opens the list and the status, but not the form, even when its address is
// entered directly.
TEST_F(StockScreensTest, WithoutManageStockTheListHidesNewAndTheFormIsRefused) {
    storePermissions({QStringLiteral("view_stock")});
    start();
    EXPECT_EQ(go(QStringLiteral("/stock_transformations/new")), "/no-access");
    go(QStringLiteral("/stock_transformations/list"));
    // Waiting for the empty list first shows that the page has loaded, so the missing button below
    // is not just late.
    ASSERT_TRUE(until([&] { return find(QStringLiteral("stl_none")) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("stl_new")), nullptr);
    EXPECT_EQ(go(QStringLiteral("/stock_transformations/status")), "/stock_transformations/status");
}

// The stock is chosen so that the filters differ: Sel 3 is low, Sucre 0 is out, Riz 5.01 is in
// stock, and the T-shirt has one variant out and one in stock.
TEST_F(StockScreensTest, TheStatusCountsFiltersSearchesAndShowsTheMatrixOnlyWhenNothingNarrows) {
    catalogue(QStringLiteral("Sel"), {{QString(), "3"}});
    catalogue(QStringLiteral("Sucre"), {{QString(), "0"}});
    catalogue(QStringLiteral("Riz"), {{QString(), "5.01"}});
    // A service is not stocked. With its 0 it would raise both the total and the out of stock
    // count if it were listed.
    catalogue(QStringLiteral("Livraison"), {{QString(), "0"}}, ProductType::service);
    const qint64 shirt =
        catalogue(QStringLiteral("T-shirt"), {{QStringLiteral("Rouge"), "0"}, {"Bleu", "20"}});
    start();
    go(QStringLiteral("/stock_transformations/status"));
    ASSERT_TRUE(until([&] { return find(QStringLiteral("sts_card_%1").arg(shirt)) != nullptr; }));
    // A chip counts the rows it shows: the T-shirt is one row, whatever its variants.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("sts_filter_all"))->text(), "Tous (4)");
    // The T-shirt is counted here for Rouge and again under in stock for Bleu, so the three states
    // add up to 5 while the total is 4.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("sts_filter_out"))->text(), "En rupture (2)");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("sts_filter_low"))->text(), "Stock bas (1)");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("sts_filter_in"))->text(), "En stock (2)");
    // Counts the visible cards. Parts of a card share the prefix, as in sts_card_badge, so what
    // follows its 9 characters must read as a positive number: "badge" reads as 0 and is skipped.
    // Hidden cards are found by findChildren() too, hence the visibility test.
    const auto shownCards = [&] {
        int cards = 0;
        for (QWidget* card : find(QStringLiteral("sts_scroll"))->findChildren<QWidget*>())
            if (card->objectName().startsWith(QStringLiteral("sts_card_")) &&
                card->objectName().mid(9).toLongLong() > 0 && card->isVisible())
                ++cards;
        return cards;
    };
    // The chip for everything comes last, so the page is left unfiltered for the steps below.
    for (const char* chip :
         {"sts_filter_out", "sts_filter_low", "sts_filter_in", "sts_filter_all"}) {
        SCOPED_TRACE(chip);
        click(QString::fromLatin1(chip));
        const QString text = find<QPushButton>(QString::fromLatin1(chip))->text();
        // Takes the number between the brackets: "En rupture (2)" gives "2)" and then "2".
        const QString count = text.section(u'(', 1).section(u')', 0, 0);
        EXPECT_TRUE(until([&] { return shownCards() == count.toInt(); }))
            << text.toStdString() << " over " << shownCards() << " cards";
    }
    QWidget* shirtCard = find(QStringLiteral("sts_card_%1").arg(shirt));
    // Rouge at 0 outweighs Bleu at 20.
    EXPECT_EQ(within<StockStatusBadge>(shirtCard, QStringLiteral("sts_card_badge"))->status(),
              StockStatus::outOfStock)
        << "the worst of its variants";
    // Nothing narrows: the card opens on the matrix.
    EXPECT_EQ(within(shirtCard, QStringLiteral("sts_card_body")), nullptr) << "closed at first";
    click(within<QToolButton>(shirtCard, QStringLiteral("sts_card_toggle")));
    EXPECT_NE(within(shirtCard, QStringLiteral("sts_matrix")), nullptr);

    // Neither 0 nor 20 is low, so the T-shirt has no variant to show under this filter and its
    // card goes.
    click(QStringLiteral("sts_filter_low"));
    ASSERT_EQ(find(QStringLiteral("sts_card_%1").arg(shirt)), nullptr);
    QStringList titles;
    for (QLabel* title :
         find(QStringLiteral("sts_scroll"))->findChildren<QLabel*>("sts_card_title"))
        if (title->isVisible()) titles << title->text();
    EXPECT_EQ(titles, QStringList{"Sel"});

    // A search on a variant's label shows it alone, open, as a list; the counts stay.
    click(QStringLiteral("sts_filter_all"));
    // The spaces around the word and its capitals must not matter: this has to find "Bleu".
    type(find<QLineEdit>(QStringLiteral("sts_search")), QStringLiteral("  BLEU "));
    shirtCard = find(QStringLiteral("sts_card_%1").arg(shirt));
    ASSERT_NE(shirtCard, nullptr);
    EXPECT_EQ(within(shirtCard, QStringLiteral("sts_matrix")), nullptr);
    // Bleu was given second, so it is index 1, and Rouge is index 0.
    EXPECT_NE(within(shirtCard, QStringLiteral("sts_variant_%1").arg(variantOf(shirt, 1))),
              nullptr);
    EXPECT_EQ(within(shirtCard, QStringLiteral("sts_variant_%1").arg(variantOf(shirt, 0))),
              nullptr);
    // The chip still counts the whole stock, not what the search left.
    EXPECT_EQ(find<QPushButton>(QStringLiteral("sts_filter_all"))->text(), "Tous (4)");
    type(find<QLineEdit>(QStringLiteral("sts_search")), QStringLiteral("absent"));
    EXPECT_NE(find(QStringLiteral("sts_no_match")), nullptr);
}

// A correction is tied to the quantity the dialog was opened with. If the stock has moved since,
// it is refused and nothing is written, and the user starts again from a fresh reading.
TEST_F(StockScreensTest, AnAdjustmentFromAQuantityThatMovedIsRefusedAndTheRetryIsRecorded) {
    const qint64 salt = catalogue(QStringLiteral("Sel"), {{QString(), "3"}});
    const qint64 product = variantOf(salt);
    start();
    go(QStringLiteral("/stock_transformations/status"));
    ASSERT_TRUE(
        until([&] { return find(QStringLiteral("sts_adjust_%1").arg(product)) != nullptr; }));
    click(QStringLiteral("sts_adjust_%1").arg(product));
    auto* dialog = find<StockAdjustDialog>(QStringLiteral("stock_adjust_dialog"));
    ASSERT_NE(dialog, nullptr);
    // This field reads a decimal comma, unlike the quantity of a transformation line. The preview
    // writes it with a point: 12.5 less 3 is +9.5.
    type(within<QLineEdit>(dialog, QStringLiteral("sad_quantity")), QStringLiteral("12,5"));
    EXPECT_EQ(dialog->previewText(), "3 → 12.5 (+9.5)");
    click(within(dialog, QStringLiteral("sad_confirm")));
    // The quantity is good at this point, so the missing reason is what stops the confirmation.
    EXPECT_EQ(dialog->errorText(), translate("stock_adjust.reason_required"));
    choose(within<QComboBox>(dialog, QStringLiteral("sad_reason")),
           translate("enum.stock_adjustment_reason.found"));

    // A till sale lands between the reading and the correction.
    await(db().execute("UPDATE \"Product\" SET \"Quantity\" = '2' WHERE \"ID\" = ?", product));
    click(within(dialog, QStringLiteral("sad_confirm")));
    ASSERT_TRUE(until([&] { return !dialog->errorText().isEmpty(); }));
    // The message carries the quantity now stored, 2, and not the 3 the dialog was opened with.
    EXPECT_EQ(dialog->errorText(), translate("stock.err.changed_meanwhile", {{"qty", "2"}}));
    EXPECT_EQ(onHand(product), "2");
    EXPECT_EQ(within<QLineEdit>(dialog, QStringLiteral("sad_quantity"))->text(), "12,5")
        << "what was typed stays";
    click(within(dialog, QStringLiteral("sad_cancel")));
    ASSERT_TRUE(until([&] { return find(QStringLiteral("stock_adjust_dialog")) == nullptr; }));

    // The page still holds the old reading. It has to read again before the next dialog opens, or
    // that one would start from 3 as well.
    refresh(QStringLiteral("sts"));
    ASSERT_TRUE(
        until([&] { return find(QStringLiteral("sts_adjust_%1").arg(product)) != nullptr; }));
    click(QStringLiteral("sts_adjust_%1").arg(product));
    dialog = find<StockAdjustDialog>(QStringLiteral("stock_adjust_dialog"));
    ASSERT_NE(dialog, nullptr);
    // In this mode the field holds the difference and takes a minus: 2 with -2 gives 0.
    click(within(dialog, QStringLiteral("sad_mode_delta")));
    type(within<QLineEdit>(dialog, QStringLiteral("sad_quantity")), QStringLiteral("-2"));
    EXPECT_EQ(dialog->previewText(), "2 → 0 (-2)");
    choose(within<QComboBox>(dialog, QStringLiteral("sad_reason")),
           translate("enum.stock_adjustment_reason.loss"));
    click(within(dialog, QStringLiteral("sad_confirm")));
    ASSERT_TRUE(until([&] { return find(QStringLiteral("stock_adjust_dialog")) == nullptr; }));
    EXPECT_EQ(onHand(product), "0");
    EXPECT_TRUE(banners().contains(translate("stock_adjust.done")));
    // No refresh is clicked here: the page reads again by itself after the correction. The card
    // may be missing in the meantime, and within() turns that into a null badge, so the wait
    // simply goes on.
    ASSERT_TRUE(until([&] {
        QWidget* card = find(QStringLiteral("sts_card_%1").arg(salt));
        auto* badge = within<StockStatusBadge>(card, QStringLiteral("sts_card_badge"));
        return badge && badge->status() == StockStatus::outOfStock;
    })) << "the status read again";

    // Without the right to manage stock there is nothing to adjust.
    storePermissions({QStringLiteral("view_stock")});
    services->permissions.hasPermission(QStringLiteral("view_stock"));
    refresh(QStringLiteral("sts"));
    // The card is back before the button is looked for, so its absence comes from the permission
    // and not from a page still loading.
    ASSERT_TRUE(until([&] { return find(QStringLiteral("sts_card_%1").arg(salt)) != nullptr; }));
    EXPECT_EQ(find(QStringLiteral("sts_adjust_%1").arg(product)), nullptr);
}

// Every field of a transformation's lines and of the adjustment keeps its name on screen once
// filled, in either reading direction; the reason list asks for a reason without offering its
// own name as one.
TEST_F(StockScreensTest, TheFormsLinesAndTheAdjustmentNameEveryField) {
    // Two variants are needed for the row to show its variant field, which is checked further
    // down.
    catalogue(QStringLiteral("T-shirt"),
              {{QStringLiteral("Rouge"), "3"}, {QStringLiteral("Bleu"), "4"}});
    const qint64 salt = variantOf(catalogue(QStringLiteral("Sel"), {{QString(), "5"}}));
    start();
    // French reads from left to right and Arabic from right to left.
    for (const char* language : {"fr", "ar"}) {
        SCOPED_TRACE(language);
        Localization::instance().setLanguage(QString::fromLatin1(language));
        // On the second round the form of the first is still open. Passing by the list leaves it,
        // so that the next one is built in the new language.
        go(QStringLiteral("/stock_transformations"));
        go(QStringLiteral("/stock_transformations/new"));
        ASSERT_TRUE(until([&] { return find(QStringLiteral("stf_input_row_0")) != nullptr; }));
        QWidget* input = find(QStringLiteral("stf_input_row_0"));
        choose(within<QComboBox>(input, QStringLiteral("stock_line_catalogue")),
               QStringLiteral("T-shirt"));
        type(within<QLineEdit>(input, QStringLiteral("stock_line_quantity")), QStringLiteral("2"));
        QWidget* output = find(QStringLiteral("stf_output_row_0"));
        ASSERT_NE(output, nullptr);
        // The cost is typed into an output because inputs have no such field.
        type(within<QLineEdit>(output, QStringLiteral("stock_line_cost")), QStringLiteral("12"));
        settleWidgets();
        ASSERT_TRUE(within(input, QStringLiteral("stock_line_variant"))->isVisible());
        QStringList unnamed = unlabelledInputs(find(QStringLiteral("stock_transformation_form")));
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u',').toStdString();

        auto* dialog = own(
            new StockAdjustDialog(services->stockAdjustments, QStringLiteral("Sel"), d("5"), salt));
        // The cast makes the call go to QWidget's show(), whatever the dialog declares under that
        // name.
        static_cast<QWidget*>(dialog)->show();
        settleWidgets();
        unnamed = unlabelledInputs(dialog);
        EXPECT_TRUE(unnamed.isEmpty()) << unnamed.join(u',').toStdString();
        auto* reason = within<QComboBox>(dialog, QStringLiteral("sad_reason"));
        // Nothing is chosen at first, so the box shows its placeholder. Neither the placeholder
        // nor the field's name may be an item, or it could be picked as a reason.
        EXPECT_EQ(reason->currentIndex(), -1);
        EXPECT_EQ(reason->placeholderText(), translate("stock_adjust.reason_required"));
        EXPECT_EQ(reason->findText(translate("stock_adjust.reason")), -1);
        EXPECT_EQ(reason->findText(reason->placeholderText()), -1);
        // Closed before the next language, so that no dialog of the earlier round stays open.
        delete dialog;
    }
    // The localization is one shared instance, and other tests here compare French texts such as
    // "En rupture (2)".
    Localization::instance().setLanguage(QStringLiteral("fr"));
}

// Runs a fresh dialog over a stock of 5 for each case and confirms it. All cases end in a refusal,
// and the message shows which check spoke first.
TEST_F(StockScreensTest, TheAdjustmentDialogsChecksComeInOrder) {
    const qint64 product = variantOf(catalogue(QStringLiteral("Sel"), {{QString(), "5"}}));
    struct Case {
        const char* name;
        // True switches the dialog from a counted quantity to a difference.
        bool delta;
        const char* typed;
        const char* shown;  // what the field holds after typing
        // Whether a reason is chosen before confirming.
        bool reason;
        // Translation key of the expected message.
        const char* refusal;
        // Empty when the text is no number or would change nothing.
        const char* preview;
    };
    // The cases without a quantity also lack a reason and are still refused for the quantity, so
    // that check comes before the reason. A difference of -7 takes 5 to -2: the preview shows it
    // although confirming is refused. In the last case the minus is not accepted while counting,
    // so "-2" becomes 2, a valid change of -3 that lacks just its reason.
    const Case cases[] = {
        {"counted, the same", false, "5", "5", true, "stock_adjust.no_change", ""},
        {"delta of zero", true, "0", "0", true, "stock_adjust.no_change", ""},
        {"below zero", true, "-7", "-7", true, "stock_adjust.negative", "5 → -2 (-7)"},
        {"empty", false, "", "", false, "stock_adjust.qty_required", ""},
        {"two points", false, "1.2.3", "1.2.3", false, "stock_adjust.qty_required", ""},
        {"counted drops a minus", false, "-2", "2", false, "stock_adjust.reason_required",
         "5 → 2 (-3)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto* dialog = own(new StockAdjustDialog(services->stockAdjustments, QStringLiteral("Sel"),
                                                 d("5"), product));
        static_cast<QWidget*>(dialog)->show();
        // The mode is set before typing, because it decides whether the field takes a minus.
        if (c.delta) click(within(dialog, QStringLiteral("sad_mode_delta")));
        auto* field = within<QLineEdit>(dialog, QStringLiteral("sad_quantity"));
        type(field, QString::fromLatin1(c.typed));
        EXPECT_EQ(field->text(), QString::fromLatin1(c.shown));
        // The preview contains an arrow, which Latin-1 cannot hold, so this text is read as UTF-8.
        EXPECT_EQ(dialog->previewText(), QString::fromUtf8(c.preview));
        if (c.reason)
            choose(within<QComboBox>(dialog, QStringLiteral("sad_reason")),
                   translate("enum.stock_adjustment_reason.other"));
        click(within(dialog, QStringLiteral("sad_confirm")));
        EXPECT_EQ(dialog->errorText(), translate(QString::fromLatin1(c.refusal)));
        delete dialog;
    }
    // After all the refusals the stock is unchanged and the history is empty.
    EXPECT_EQ(onHand(product), "5");
    EXPECT_TRUE(await(services->stockAdjustments.list()).isEmpty());
}

// Uses one editor for a save that fails and then succeeds, and a second one for a blank name. The
// row pointers are kept throughout, which also checks that the rows themselves survive.
TEST_F(StockScreensTest, RecipesKeepTheirCompleteLinesAndAFailedSaveKeepsTheEditor) {
    const qint64 flour = catalogue(QStringLiteral("Farine"), {{QString(), "10"}});
    catalogue(QStringLiteral("Pain"), {{QString(), "0"}});
    start();
    go(QStringLiteral("/stock_transformations/recipes"));
    ASSERT_TRUE(until([&] { return find(QStringLiteral("srv_none")) != nullptr; }));
    click(QStringLiteral("srv_new"));
    auto* editor = find(QStringLiteral("stock_recipe_editor"));
    ASSERT_NE(editor, nullptr);
    // Removing the only row leaves an empty one.
    click(within(within(editor, QStringLiteral("sre_input_row_0")),
                 QStringLiteral("stock_line_remove")));
    ASSERT_NE(within(editor, QStringLiteral("sre_input_row_0")), nullptr);
    EXPECT_EQ(within(editor, QStringLiteral("sre_input_row_1")), nullptr);

    type(within<QLineEdit>(editor, QStringLiteral("sre_name")), QStringLiteral("Fournee"));
    QWidget* in0 = within(editor, QStringLiteral("sre_input_row_0"));
    choose(within<QComboBox>(in0, QStringLiteral("stock_line_catalogue")),
           QStringLiteral("Farine"));
    type(within<QLineEdit>(in0, QStringLiteral("stock_line_quantity")), QStringLiteral("2"));
    click(within(editor, QStringLiteral("sre_input_add")));
    QWidget* in1 = within(editor, QStringLiteral("sre_input_row_1"));
    // This row gets a catalogue but no quantity, so it is incomplete and must be missing from the
    // stored recipe.
    choose(within<QComboBox>(in1, QStringLiteral("stock_line_catalogue")), QStringLiteral("Pain"));
    QWidget* out0 = within(editor, QStringLiteral("sre_output_row_0"));
    choose(within<QComboBox>(out0, QStringLiteral("stock_line_catalogue")), QStringLiteral("Pain"));
    type(within<QLineEdit>(out0, QStringLiteral("stock_line_quantity")), QStringLiteral("5"));
    EXPECT_EQ(within<QLineEdit>(in0, QStringLiteral("stock_line_quantity"))->text(), "2")
        << "a row keeps its text while others come and go";

    // A refused save keeps the editor and its rows.
    await(
        db().execute("CREATE TRIGGER refuse BEFORE INSERT ON \"StockRecipe\" BEGIN SELECT "
                     "RAISE(ABORT, 'disk full'); END"));
    click(within(editor, QStringLiteral("sre_save")));
    // The editor is looked up again each time, so the wait ends when it is still open and shows
    // the database's own message.
    ASSERT_TRUE(until([&] {
        auto* still = find<StockRecipeEditor>(QStringLiteral("stock_recipe_editor"));
        return still && still->errorText().contains("disk full");
    }));
    EXPECT_EQ(within<QLineEdit>(in0, QStringLiteral("stock_line_quantity"))->text(), "2");
    await(db().execute("DROP TRIGGER refuse"));
    // Nothing is typed again: the rows kept from the failed save are what gets stored.
    click(within(editor, QStringLiteral("sre_save")));
    ASSERT_TRUE(until([&] { return find(QStringLiteral("stock_recipe_editor")) == nullptr; }));
    ASSERT_TRUE(until([&] { return find(QStringLiteral("srv_card_1")) != nullptr; }));
    EXPECT_EQ(text(QStringLiteral("srv_card_summary")),
              translate("stock.recipe_summary", {{"inputs", "1"}, {"outputs", "1"}}));
    const QList<StockRecipeModel> stored = await(services->stockTransformations.listRecipes());
    ASSERT_EQ(stored.size(), 1);
    // One line for Farine and one for the Pain output. The input row without a quantity was left
    // out.
    ASSERT_EQ(stored.first().lines().size(), 2);
    // The input comes first, and the line holds the variant's id and not the catalogue's.
    EXPECT_EQ(stored.first().lines().first().productId(), variantOf(flour));

    // A blank name stores nothing and says nothing.
    click(QStringLiteral("srv_new"));
    click(QStringLiteral("sre_save"));
    // The editor closes here, unlike after a failed save, and the count below stays at 1.
    ASSERT_TRUE(until([&] { return find(QStringLiteral("stock_recipe_editor")) == nullptr; }));
    EXPECT_EQ(await(services->stockTransformations.listRecipes()).size(), 1);
}

// Two corrections are recorded before the page opens, the sugar last, so it has to come out on
// top.
TEST_F(StockScreensTest, TheHistoryListsCorrectionsNewestFirstAndSearchesNotesAndNames) {
    const qint64 salt = variantOf(catalogue(QStringLiteral("Sel"), {{QString(), "5"}}));
    const qint64 sugar = variantOf(catalogue(QStringLiteral("Sucre"), {{QString(), "3"}}));
    // The first argument is the quantity counted, not the difference: 3 on a stock of 5 is shown
    // as -2, and 5 on a stock of 3 as +2.
    await(services->stockAdjustments.adjust(d("3"), QStringLiteral("Sac percé"), salt,
                                            StockAdjustmentReason::damaged));
    await(
        services->stockAdjustments.adjust(d("5"), QString(), sugar, StockAdjustmentReason::found));
    start();
    go(QStringLiteral("/stock_transformations/adjustments"));
    // Tiles are numbered from 0, so the second one being there means both corrections are listed.
    ASSERT_TRUE(until([&] { return find(QStringLiteral("sah_tile_1")) != nullptr; }));
    QWidget* newest = find(QStringLiteral("sah_tile_0"));
    EXPECT_EQ(within<QLabel>(newest, QStringLiteral("sah_title"))->text(), "Sucre");
    EXPECT_EQ(within<QLabel>(newest, QStringLiteral("sah_delta"))->text(), "+2");
    EXPECT_EQ(within<QLabel>(newest, QStringLiteral("sah_change"))->text(), "3 → 5");
    QWidget* older = find(QStringLiteral("sah_tile_1"));
    EXPECT_EQ(within<QLabel>(older, QStringLiteral("sah_delta"))->text(), "-2");
    EXPECT_EQ(
        within<QLabel>(older, QStringLiteral("sah_delta"))->palette().color(QPalette::WindowText),
        AppColors::danger());
    EXPECT_TRUE(
        within<QLabel>(older, QStringLiteral("sah_subtitle"))->text().contains("Sac percé"));

    // Capitals do not matter, and part of the note is enough. The tiles are numbered anew after a
    // search, so the older correction is now tile 0.
    type(find<QLineEdit>(QStringLiteral("sah_search")), QStringLiteral("SAC PERC"));
    EXPECT_EQ(
        within<QLabel>(find(QStringLiteral("sah_tile_0")), QStringLiteral("sah_title"))->text(),
        "Sel");
    EXPECT_EQ(find(QStringLiteral("sah_tile_1")), nullptr);
    // The sugar was recorded with the reason "found" and without a note, so a word for that reason
    // has nothing to match.
    find<QLineEdit>(QStringLiteral("sah_search"))->setText(QStringLiteral("retrouvé"));
    settleWidgets();
    EXPECT_NE(find(QStringLiteral("sah_empty")), nullptr) << "the reason is not searched";
}

}  // namespace
}  // namespace kordavel::test
