#pragma once

#include "apps/core/stock_transformation/stock_line_row.h"
#include "core/components/responsive/device_size.h"
#include "core/components/screen/record_holder.h"
#include "core/models/business/stock_transformation_model.h"

#include <QDialog>
#include <QMap>
#include <QObject>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kordavel {

class AppDialog;
class AuthService;
class CurrentContextService;
class PermissionService;
class ProductService;
class StockTransformationService;

// The three states a transformation's card follows.
bool awaitsSignature(const StockTransformationModel& transformation);
// Awaiting a signature, someone signed in, and that someone is not its creator (a transformation
// made while nobody was signed in can be signed by nobody).
bool canSign(const StockTransformationModel& transformation,
             const std::optional<QString>& currentUser);
bool awaitsOutputs(const StockTransformationModel& transformation);
// The lines under a card's title, in order.
QStringList transformationSubtitle(const StockTransformationModel& transformation,
                                   const QMap<QString, QString>& names,
                                   const std::optional<QString>& currentUser);

// What the list reads: the transformations newest first, with the members' names.
struct StockTransformationsRead {
    QList<StockTransformationModel> transformations{};
    QMap<QString, QString> names{};
};

// The transformations list's holder: the list newest first with the members' names, signing
// and the completion of deferred outputs. A later successful load clears a failed one's text.
class StockTransformationsHolder : public RecordHolder<StockTransformationsRead> {
    Q_OBJECT
  public:
    StockTransformationsHolder(StockTransformationService& transformations, AuthService& auth,
                               CurrentContextService& context, QObject* parent = nullptr);

    // Nothing before the first read ends well.
    StockTransformationsRead state() const { return value().value_or(StockTransformationsRead{}); }
    std::optional<QString> currentUser() const;

    // A signature runs while busy().
    void sign(qint64 id);
    bool completing() const { return _completing; }
    void setCompleting(bool on);

  signals:
    // A text for the bottom message bar (the warnings of a signature, or its refusal).
    void message(const QString& text);

  private:
    StockTransformationService& _transformations;
    AuthService& _auth;
    bool _completing = false;
};

// What the list needs of the router.
struct StockListNavigation {
    std::function<void()> toDashboard{};
    std::function<void()> toRecipes{};
    // Opens the new-transformation form over the list.
    std::function<void()> openForm{};
};

// The transformations list: the title bar with its actions, one card a transformation with Sign
// or Complete, the form and the recipes one tap away. The list reads again when it shows after
// the form it opened.
class StockTransformationsListView : public QWidget {
    Q_OBJECT
  public:
    StockTransformationsListView(StockTransformationsHolder& holder, ProductService& products,
                                 StockTransformationService& transformations,
                                 PermissionService& permissions, DeviceSize size,
                                 StockListNavigation navigation, QWidget* parent = nullptr);

  protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

  private:
    void render();
    void retranslate();
    void complete(qint64 id);

    StockTransformationsHolder& _holder;
    ProductService& _products;
    StockTransformationService& _transformations;
    PermissionService& _permissions;
    DeviceSize _size;
    StockListNavigation _navigation;
    bool _formOpen = false;
    QLabel* _title;
    QPushButton* _back;
    QPushButton* _recipes;
    QPushButton* _new;
    QVBoxLayout* _body;
    QList<QWidget*> _shown;
};

// The produced lines of a transformation whose outputs were deferred: rows with their unit
// cost, at least one complete. Closes with Accepted once recorded, Rejected on Cancel.
class CompleteTransformationDialog : public QDialog {
    Q_OBJECT
  public:
    CompleteTransformationDialog(qint64 transformationId, ProductService& products,
                                 StockTransformationService& transformations,
                                 QWidget* parent = nullptr);

    QString errorText() const;

  protected:
    void changeEvent(QEvent* event) override;

  private:
    void loaded(QList<ProductCatalogModel> catalogues);
    void save();
    void render();
    void retranslate();

    qint64 _id;
    ProductService& _products;
    StockTransformationService& _transformations;
    bool _loading = true;
    bool _saving = false;
    QString _error;
    QWidget* _busy;
    QWidget* _content;
    QLabel* _title;
    QLabel* _hint;
    QLabel* _produce;
    QPushButton* _add;
    StockLineSection* _rows;
    QLabel* _costHint;
    QLabel* _errorLabel;
    QPushButton* _cancel;
    QPushButton* _confirm;
};

}  // namespace kordavel
