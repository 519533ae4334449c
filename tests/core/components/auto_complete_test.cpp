/*
 * Tests the search field with its result list and create buttons against a real catalogue
 * database. Each test builds one picker through make, types into it, waits for the searches to
 * answer and then looks at the rows, the field or the snack bar. The options wire the picker to
 * the fixture: its callbacks count searches, record selections and read switches such as gate and
 * failSearch, so a test changes the outcome by setting a field before the next key or click.
 */
#include "core/components/autocomplete/auto_complete.h"
#include "core/helpers/async/latch.h"
#include "norvane_shared/helpers/logger/console_logger.h"
#include "tests/core/components/component_support.h"
#include "tests/core/services/management/product/catalogue_fixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include <stdexcept>

using namespace kordavel;

namespace {

// The category field of the product editor, over the real catalogue service: searches by the
// typed name, shows the name, creates a catalogue named after the text.
class AutoCompleteTest : public test::CatalogueFixture {
  protected:
    void SetUp() override {
        CatalogueFixture::SetUp();
        scope.start();
        host.resize(800, 600);
        host.show();
        UIHelper::setFeedbackHost(&host);
        // The first four names come in pairs that tell a plain search from a wildcard one: with
        // LIKE wildcards left active, "50%" would also find "5050 mélange", and "c_1" would also
        // find "sacx10kg".
        for (const char* name : {"50% de remise", "5050 mélange", "sac_10kg", "sacx10kg",
                                 "Farine T55", "Farine T65", "Farine complète", "Farine de maïs"})
            catalogueRow(QString::fromUtf8(name));
    }
    void TearDown() override {
        // The picker goes first, while the fixture members its callbacks use and the services
        // behind them still work. It has no parent, so nothing else deletes it; deleting null is
        // fine when a test made none.
        delete picker;
        UIHelper::setFeedbackHost(nullptr);
        scope.stop();
        CatalogueFixture::TearDown();
    }

    AutoComplete<ProductCatalogModel>::Options options() {
        AutoComplete<ProductCatalogModel>::Options o;
        o.fetchRecords = [this](QString text) -> QCoro::Task<QList<ProductCatalogModel>> {
            ++searches;
            searched << text;
            // A local copy keeps the latch alive while the coroutine is suspended and ties this
            // search to the gate that was set when it began.
            std::shared_ptr<Latch> wait = gate;
            if (wait) co_await wait->wait();
            // Checked after the wait, so the switch as it stands when the search answers decides.
            if (failSearch) throw std::runtime_error("database is locked");
            ProductService::CatalogListQuery query;
            query.name = text;
            query.pageSize = 10;
            QCoro::Task<Pagination<ProductCatalogModel>> pending =
                products.listProductCatalogs(std::move(query));
            const Pagination<ProductCatalogModel> page = co_await std::move(pending);
            co_return page.items();
        };
        o.onSelect = [this](const ProductCatalogModel& c) {
            // Reads the field at the moment of the callback, which lets a test prove that the host
            // hears of the record before the text changes.
            textWhenSelected = picker->text();
            selected << c.name().value_or(QString());
        };
        o.itemBuilder =
            [](const ProductCatalogModel& c,
               AutoComplete<ProductCatalogModel>::OnTypedItemSelected picked) -> QWidget* {
            auto* row = new QPushButton(c.name().value_or(QString()));
            row->setObjectName(QStringLiteral("row_") + c.name().value_or(QString()));
            row->setAccessibleName(row->text());
            row->setProperty("variant", QStringLiteral("text"));
            // The row is the context object, so the connection ends with it; the record is
            // captured by copy because the reference c need not outlive this call.
            QObject::connect(row, &QPushButton::clicked, row, [picked, c] { picked(c); });
            return row;
        };
        // Stores the text as a new catalogue and reads it back by its id, so the picker gets the
        // record as the table holds it. The switch is read before the insert, so a none answer
        // leaves no row behind.
        o.onQuickAdd = [this](QString text) -> QCoro::Task<std::optional<ProductCatalogModel>> {
            if (quickAddGivesNone) co_return std::nullopt;
            const ProductCatalogModel draft({.name = text});
            QCoro::Task<qint64> adding = products.addProductCatalog(draft);
            const qint64 id = co_await std::move(adding);
            QCoro::Task<std::optional<ProductCatalogModel>> reading =
                products.getProductCatalog(id);
            std::optional<ProductCatalogModel> made = co_await std::move(reading);
            co_return made;
        };
        // Plays the host's editor without opening one: it notes the text it was given and answers
        // whatever editGives holds.
        o.onAddAndEdit = [this](QString text) -> QCoro::Task<std::optional<ProductCatalogModel>> {
            editedTexts << text;
            co_return editGives;
        };
        // Only "name" has a text here, the same key that displayField names below; another key
        // would show an empty field.
        o.displayText = [](const ProductCatalogModel& c, const QString& field) {
            return field == QLatin1String("name") ? c.name().value_or(QString()) : QString();
        };
        o.displayField = QStringLiteral("name");
        o.decoration = {.label = trText(QStringLiteral("product.category")),
                        .hint = trText(QStringLiteral("product.category_hint"))};
        return o;
    }
    // Call it once in a test: TearDown deletes just the picker that the pointer holds last. The
    // picker is shown because visibility and mouse clicks are tested on it.
    void make(std::optional<ProductCatalogModel> initial = std::nullopt) {
        auto o = options();
        o.initialValue = std::move(initial);
        picker = new AutoComplete<ProductCatalogModel>(o);
        picker->resize(420, 320);
        picker->show();
    }
    QLineEdit* field() const { return picker->field(); }
    // Types as a user slower than the database does: each keystroke's search answers before
    // the next key (searches that overlap answer in no set order).
    void type(const QString& text) {
        // One key at a time makes one search per prefix: "50%" searches for "5", "50" and "50%".
        for (const QChar c : text) {
            QTest::keyClicks(field(), QString(c));
            waitForAnswers();
        }
    }
    // Until every search started has answered.
    void waitForAnswers() {
        ASSERT_TRUE(test::settleDetached());
        QCoreApplication::processEvents();
    }
    QStringList rows() const {
        QStringList names;
        // Rows marked gone or hidden belong to an earlier answer, so they are left out of the
        // list.
        for (QPushButton* b : picker->findChildren<QPushButton*>())
            if (b->objectName().startsWith(QLatin1String("row_")) &&
                !b->property("gone").toBool() && b->isVisibleTo(picker))
                names << b->text();
        return names;
    }
    // The button of that name on screen (rows replaced a moment ago may linger hidden).
    QPushButton* button(const char* name) const {
        for (QPushButton* b : picker->findChildren<QPushButton*>(QString::fromLatin1(name)))
            if (b->isVisibleTo(picker)) return b;
        return nullptr;
    }

    test::ComponentScope scope;
    QWidget host;
    AutoComplete<ProductCatalogModel>* picker = nullptr;
    int searches = 0;
    QStringList searched;
    // Null lets searches answer at once; with a latch set, each search started from then on waits
    // until it is finished.
    std::shared_ptr<Latch> gate;
    bool failSearch = false;
    bool quickAddGivesNone = false;
    std::optional<ProductCatalogModel> editGives;
    QStringList editedTexts;
    QStringList selected;
    QString textWhenSelected;
};

TEST_F(AutoCompleteTest, EveryKeystrokeSearchesAndPercentAndUnderscoreMatchThemselves) {
    make();
    type(QStringLiteral("50%"));
    EXPECT_EQ(searched, QStringList({"5", "50", "50%"}));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), QStringList({QStringLiteral("50% de remise")}));

    QTest::mouseClick(picker->findChild<QWidget*>(QStringLiteral("autocomplete_clear")),
                      Qt::LeftButton);
    type(QStringLiteral("c_1"));
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), QStringList({QStringLiteral("sac_10kg")}));
    EXPECT_TRUE(test::rawKeys(picker).isEmpty()) << test::rawKeys(picker).join(", ").toStdString();
    EXPECT_TRUE(test::unnamedControls(picker).isEmpty())
        << test::unnamedControls(picker).join(", ").toStdString();
}

TEST_F(AutoCompleteTest, TheListIsFiftySixARowUpToThreeThenTwoHundredWithAScrollBar) {
    make();
    struct Case {
        const char* text;
        int rows;
        int height;
    };
    // Rows are 56 high: two give 112 and one gives 56. Four would need 224 and get 200, which
    // leaves part of the list to scroll.
    const Case cases[] = {
        {"sac", 2, 112}, {"Farine T", 2, 112}, {"Farine", 4, 200}, {"T55", 1, 56}};
    for (const Case& c : cases) {
        field()->clear();
        type(QString::fromLatin1(c.text));
        QCoreApplication::processEvents();
        EXPECT_EQ(picker->resultCount(), c.rows) << c.text;
        EXPECT_EQ(picker->resultListHeight(), c.height) << c.text;
        auto* list = picker->findChild<QScrollArea*>(QStringLiteral("autocomplete_results"));
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    }
    // Three results: 168.
    catalogueRow(QStringLiteral("sac de 25 kg"));
    // The new row is in the table only; the list changes when a search runs again. Three matches
    // then give 3 × 56 = 168.
    field()->clear();
    type(QStringLiteral("sac"));
    EXPECT_EQ(picker->resultListHeight(), 168);
}

TEST_F(AutoCompleteTest, PickingReportsTheRecordBeforeTheFieldShowsIt) {
    make();
    type(QStringLiteral("T6"));
    QCoreApplication::processEvents();
    ASSERT_NE(button("row_Farine T65"), nullptr);
    QTest::mouseClick(button("row_Farine T65"), Qt::LeftButton);
    EXPECT_EQ(selected, QStringList({QStringLiteral("Farine T65")}));
    // Still the typed text, so the callback ran before the picker wrote the full name.
    EXPECT_EQ(textWhenSelected, QStringLiteral("T6"));
    EXPECT_EQ(field()->text(), QStringLiteral("Farine T65"));
    EXPECT_TRUE(picker->hasSelection());
    EXPECT_EQ(picker->resultCount(), 0);
    // Setting the text from the program started no search.
    EXPECT_EQ(searches, 2);

    // The next keystroke searches with the edited text; the host keeps its record.
    QTest::keyClick(field(), Qt::Key_Backspace);
    waitForAnswers();
    // One edit is enough to drop the selection, and "Farine T65" less its last character is
    // searched as it stands.
    EXPECT_FALSE(picker->hasSelection());
    EXPECT_EQ(searched.last(), QStringLiteral("Farine T6"));
    EXPECT_EQ(selected, QStringList({QStringLiteral("Farine T65")}));
}

TEST_F(AutoCompleteTest, ClearingEmptiesTheListAtOnceAndALateAnswerStillRefillsIt) {
    make();
    gate = std::make_shared<Latch>();
    // Three keys start three searches that all stop at the gate, so the picker stays loading.
    QTest::keyClicks(field(), QStringLiteral("Far"));
    EXPECT_TRUE(picker->isLoading());
    // Deleting the whole text while the searches wait.
    field()->selectAll();
    QTest::keyClick(field(), Qt::Key_Delete);
    EXPECT_EQ(picker->resultCount(), 0);
    EXPECT_FALSE(picker->showsNoResults());
    // The searches for the earlier texts answer now and fill the list (they are not numbered).
    gate->finish();
    waitForAnswers();
    // "F", "Fa" and "Far" each match just the four Farine names, so the count is 4 whichever
    // answer comes last.
    EXPECT_EQ(picker->resultCount(), 4);
    EXPECT_EQ(field()->text(), QString());
}

TEST_F(AutoCompleteTest, NothingFoundOffersToCreateTheRecordFromTheText) {
    make();
    type(QStringLiteral("Semoule"));
    QCoreApplication::processEvents();
    ASSERT_TRUE(picker->showsNoResults());
    EXPECT_EQ(picker->findChild<ElidedLabel*>(QStringLiteral("autocomplete_no_results"))->text(),
              QStringLiteral("Aucun résultat"));
    EXPECT_EQ(button("autocomplete_create")->text(), QStringLiteral("Créer…"));
    EXPECT_EQ(button("autocomplete_create_edit")->text(), QStringLiteral("Créer et modifier…"));

    // A create that answers none says so and leaves the buttons.
    quickAddGivesNone = true;
    ASSERT_NE(button("autocomplete_create"), nullptr);
    QTest::mouseClick(button("autocomplete_create"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            return UIHelper::currentSnackBar() ==
                   QStringLiteral("L'élément n'a pas pu être ajouté.");
        },
        5000));
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker->showsCreateButtons());
    EXPECT_TRUE(selected.isEmpty());

    // A create stores the catalogue in the real table and selects it.
    quickAddGivesNone = false;
    ASSERT_NE(button("autocomplete_create"), nullptr);
    QTest::mouseClick(button("autocomplete_create"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !selected.isEmpty(); }, 5000));
    EXPECT_EQ(selected, QStringList({QStringLiteral("Semoule")}));
    EXPECT_EQ(field()->text(), QStringLiteral("Semoule"));
    EXPECT_TRUE(picker->hasSelection());
    // Exactly one row: the first attempt stored nothing and the second stored the text once.
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM \"ProductCatalog\" WHERE \"Name\" = ?"),
                     {QStringLiteral("Semoule")}),
              1);
    EXPECT_FALSE(picker->showsCreateButtons());
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("Ajouté."));
}

TEST_F(AutoCompleteTest, CreateAndEditThatGivesNothingHidesTheButtonsUntilTheNextKeystroke) {
    make();
    type(QStringLiteral("Levure"));
    QCoreApplication::processEvents();
    ASSERT_NE(button("autocomplete_create_edit"), nullptr);
    QTest::mouseClick(button("autocomplete_create_edit"), Qt::LeftButton);
    // The selection flag also turns true when the editor gives no record, so it marks the end of
    // the attempt here and not a chosen catalogue.
    ASSERT_TRUE(
        QTest::qWaitFor([this] { return !editedTexts.isEmpty() && picker->hasSelection(); }, 5000));
    EXPECT_EQ(editedTexts, QStringList({QStringLiteral("Levure")}));
    EXPECT_EQ(UIHelper::currentSnackBar(),
              QStringLiteral("L'élément n'a pas pu être ajouté ou modifié."));
    QCoreApplication::processEvents();
    EXPECT_FALSE(picker->showsCreateButtons());
    EXPECT_FALSE(picker->showsNoResults());
    // The text becomes "Levures", which matches nothing either, so the offer to create comes back.
    type(QStringLiteral("s"));
    QCoreApplication::processEvents();
    EXPECT_TRUE(picker->showsCreateButtons());

    // A create with the host's editor that gives a record selects it and says so.
    editGives = ProductCatalogModel({.id = 99, .name = QStringLiteral("Levure fraîche")});
    ASSERT_NE(button("autocomplete_create_edit"), nullptr);
    QTest::mouseClick(button("autocomplete_create_edit"), Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !selected.isEmpty(); }, 5000));
    // The field takes the name of the record the editor gave, not the "Levures" that was typed.
    EXPECT_EQ(field()->text(), QStringLiteral("Levure fraîche"));
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("Ajouté."));
    // The snack bar of the picker lasts 2 s.
    scope.timer.advance(1999);
    // The clock is moved by hand: at 1999 ms the message still stands, and the next millisecond
    // ends it.
    EXPECT_EQ(UIHelper::currentSnackBar(), QStringLiteral("Ajouté."));
    scope.timer.advance(1);
    EXPECT_EQ(UIHelper::currentSnackBar(), QString());
}

TEST_F(AutoCompleteTest, AFailedSearchIsLoggedAndKeepsTheResultsItHad) {
    QStringList lines;
    ConsoleLogger::setSink([&](const QString& text) { lines << text; });
    make();
    type(QStringLiteral("Farine"));
    ASSERT_EQ(picker->resultCount(), 4);
    failSearch = true;
    type(QStringLiteral(" T"));
    // The sink captures the local lines by reference, so it is taken away before the test ends.
    ConsoleLogger::setSink({});
    EXPECT_FALSE(picker->isLoading());
    // A search for "Farine T" would have given 2, so 4 shows that the old results stayed.
    EXPECT_EQ(picker->resultCount(), 4);
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const QString& line) {
        return line.contains(QStringLiteral("Error fetching data: database is locked"));
    })) << lines.join("\n").toStdString();
}

TEST_F(AutoCompleteTest, TextShrinksFromTenCharactersAndAnInitialRecordStartsNoSearch) {
    make(ProductCatalogModel({.id = 3, .name = QStringLiteral("sac_10kg")}));
    EXPECT_EQ(field()->text(), QStringLiteral("sac_10kg"));
    EXPECT_TRUE(picker->hasSelection());
    QCoreApplication::processEvents();
    EXPECT_EQ(searches, 0);
    // "sac_10kg" has 8 characters, below the limit of 10, so it keeps the 14 size. The sizes are
    // compared with a tolerance because they are floating-point numbers.
    EXPECT_NEAR(field()->font().pointSizeF(), AppFonts::pointSize(14), 0.01);
    QTest::keyClicks(field(), QStringLiteral("x"));  // 9 characters
    waitForAnswers();
    EXPECT_NEAR(field()->font().pointSizeF(), AppFonts::pointSize(14), 0.01);
    QTest::keyClicks(field(), QStringLiteral("y"));  // 10
    waitForAnswers();
    EXPECT_NEAR(field()->font().pointSizeF(), AppFonts::pointSize(12), 0.01);
    // Two keys, two searches: the initial record added none.
    EXPECT_EQ(searches, 2);
}

TEST_F(AutoCompleteTest, ThePickerSpeaksArabicRightToLeft) {
    make();
    type(QStringLiteral("zzz"));
    // Switched after the picker is built and showing its create buttons, so the visible texts must
    // change in place.
    test::switchLanguage(QStringLiteral("ar"));
    QCoreApplication::processEvents();
    EXPECT_EQ(picker->layoutDirection(), Qt::RightToLeft);
    EXPECT_EQ(button("autocomplete_create")->text(), QStringLiteral("إنشاء…"));
    EXPECT_TRUE(test::rawKeys(picker).isEmpty()) << test::rawKeys(picker).join(", ").toStdString();
    // The clear button sits at the start of the line, the end of an Arabic field.
    auto* clear = picker->findChild<QWidget*>(QStringLiteral("autocomplete_clear"));
    EXPECT_LT(clear->x(), field()->width() / 2);
    // The typed text starts clear of the button, and the card keeps its content's height.
    QTest::keyClick(field(), Qt::Key_Home);
    const QRect cursor = field()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
    EXPECT_GT(cursor.left(), clear->geometry().right()) << cursor.left();
    auto* card = picker->findChild<QWidget*>(QStringLiteral("autocomplete_card"));
    EXPECT_EQ(card->height(), card->sizeHint().height());
    test::ComponentScope::grab(picker, support.path(), QStringLiteral("autocomplete_ar"));
}

}  // namespace
