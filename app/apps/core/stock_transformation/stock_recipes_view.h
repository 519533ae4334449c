#pragma once

#include "apps/core/stock_transformation/stock_line_row.h"
#include "core/components/responsive/device_size.h"
#include "core/components/screen/record_holder.h"
#include "core/models/business/stock_recipe_model.h"

#include <QDialog>
#include <QObject>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class PermissionService;
class ProductService;
class StockTransformationService;

// The recipes and the catalogues their rows offer, as the last read that ended well left them.
struct StockRecipesState {
    QList<StockRecipeModel> recipes{};
    QList<ProductCatalogModel> catalogues{};
};

// The recipe a filled editor stands for: trimmed name and notes, active, the complete lines.
StockRecipeModel recipeFromEditor(std::optional<qint64> id, const QString& name,
                                  const QString& notes, const QList<StockLineDraftPtr>& inputs,
                                  const QList<StockLineDraftPtr>& outputs);

// The recipes screen's holder: the recipes and the catalogues their rows offer; a save reads
// both again.
class StockRecipesHolder : public RecordHolder<StockRecipesState> {
    Q_OBJECT
  public:
    StockRecipesHolder(StockTransformationService& transformations, ProductService& products,
                       QObject* parent = nullptr);

    // Nothing before the first read ends well.
    StockRecipesState state() const { return value().value_or(StockRecipesState{}); }
    // Stores the recipe (busy() until it ends); `done` learns the failure's text, empty on
    // success.
    void save(StockRecipeModel recipe, std::function<void(const QString& failure)> done);

  private:
    StockTransformationService& _transformations;
};

// The editor of one recipe: name, the consumed and produced rows, notes. A failed save keeps it
// open with what was typed.
class StockRecipeEditor : public QDialog {
    Q_OBJECT
  public:
    StockRecipeEditor(StockRecipesHolder& holder, std::optional<StockRecipeModel> existing,
                      QWidget* parent = nullptr);

    QString errorText() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void save();
    void retranslate();

    StockRecipesHolder& _holder;
    std::optional<qint64> _id;
    bool _isNew;
    QLabel* _title;
    QLineEdit* _name;
    QLabel* _consumes;
    QPushButton* _addInput;
    StockLineSection* _inputs;
    QLabel* _produces;
    QPushButton* _addOutput;
    StockLineSection* _outputs;
    QPlainTextEdit* _notes;
    QLabel* _error;
    QPushButton* _cancel;
    QPushButton* _save;
};

// The recipes, with New and Edit for members who manage stock.
class StockRecipesView : public QWidget {
    Q_OBJECT
  public:
    StockRecipesView(StockRecipesHolder& holder, PermissionService& permissions, DeviceSize size,
                     std::function<void()> back, QWidget* parent = nullptr);

    // Opens the editor (for a new recipe without one).
    StockRecipeEditor* openEditor(std::optional<StockRecipeModel> existing);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    void retranslate();

    StockRecipesHolder& _holder;
    PermissionService& _permissions;
    std::function<void()> _back;
    QLabel* _title;
    QPushButton* _backButton;
    QPushButton* _new;
    QVBoxLayout* _cards;
    QList<QWidget*> _shown;
};

}  // namespace kordavel
