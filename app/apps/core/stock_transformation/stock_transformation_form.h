#pragma once

#include "apps/core/stock_transformation/stock_line_row.h"
#include "core/components/responsive/device_size.h"
#include "core/components/screen/record_holder.h"
#include "core/models/business/stock_recipe_model.h"

#include <QObject>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class CustomElevatedButton;
class PermissionService;
class ProductService;
class StatusBar;
class SearchableComboBox;
class StockTransformationService;

// What the form offers: the stocked catalogues and the active recipes, in the service's order.
struct StockFormSources {
    QList<ProductCatalogModel> catalogues{};
    QList<StockRecipeModel> recipes{};
};

// What the new-transformation form holds; the drafts are the rows' own objects, so a row writes
// straight into them.
struct StockTransformationFormState {
    bool saving = false;
    bool requiresSignature = false;
    // The outputs are recorded later, from the list.
    bool outputsPending = false;
    QString notes{};
    QList<StockLineDraftPtr> inputs{};
    QList<StockLineDraftPtr> outputs{};
};

// The form's state holder, owned by the page entry so that a change of layout loses nothing. Its
// record is what the form offers, read once when the form opens (and again on Retry): a read
// under the user's typing would rebuild the rows they type in.
class StockTransformationForm : public RecordHolder<StockFormSources> {
    Q_OBJECT
  public:
    StockTransformationForm(ProductService& products, StockTransformationService& transformations,
                            QObject* parent = nullptr);

    const StockTransformationFormState& state() const { return _state; }
    // Nothing before the first read ends well.
    StockFormSources sources() const { return value().value_or(StockFormSources{}); }

    void setRequiresSignature(bool on);
    // Setting it clears the signature; the outputs typed stay for when it is cleared.
    void setOutputsPending(bool on);
    void setNotes(const QString& notes);
    void setInputs(QList<StockLineDraftPtr> drafts);
    void setOutputs(QList<StockLineDraftPtr> drafts);
    // Fills both sections from the recipe's lines (the recipe itself is not recorded).
    void loadRecipe(qint64 recipeId);
    // Sends the complete lines; too few of them say so and send nothing.
    void save();
    // The primary button's label key.
    QString saveLabelKey() const;

  signals:
    // The sections' drafts or their catalogues were replaced (a recipe or a read ended).
    void linesReplaced();
    // The transformation was stored: the message to show, and whether it carries warnings.
    void saved(const QString& message, bool withWarnings);
    void failed(const QString& message);

  private:
    void replace(StockTransformationFormState state);

    StockTransformationService& _transformations;
    StockTransformationFormState _state;
    // The revision of the sources the rows were last given.
    int _filled = 0;
};

// The new-transformation form: recipe picker, the consumed and produced sections, notes, the
// deferral and signature boxes and the primary button; the same on every device size.
class StockTransformationFormView : public QWidget {
    Q_OBJECT
  public:
    StockTransformationFormView(StockTransformationForm& form, PermissionService& permissions,
                                DeviceSize size, std::function<void()> close,
                                QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void render();
    void fillLines();
    void retranslate();

    StockTransformationForm& _form;
    PermissionService& _permissions;
    std::function<void()> _close;
    QWidget* _busy;
    StatusBar* _loadError;
    QWidget* _body;
    QLabel* _title;
    QLabel* _recipeLabel;
    SearchableComboBox* _recipe;
    QLabel* _consumeTitle;
    QPushButton* _addInput;
    StockLineSection* _inputs;
    QLabel* _laterHint;
    QWidget* _produce;
    QLabel* _produceTitle;
    QPushButton* _addOutput;
    StockLineSection* _outputs;
    QLabel* _costHint;
    QPlainTextEdit* _notes;
    QLabel* _notesLabel;
    QCheckBox* _pending;
    QLabel* _pendingHint;
    QCheckBox* _signature;
    QLabel* _signatureHint;
    CustomElevatedButton* _save;
};

}  // namespace kordavel
