#pragma once

#include "core/models/business/product_catalog_model.h"

#include <QByteArray>
#include <QDialog>
#include <QList>
#include <QSize>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QTableWidget;
class QTimer;

namespace kordavel {

class ImagePicker;

// Pictures shown one at a time in a box of a fixed size, turned every `turnMs` (never when 0 or
// with a single picture), back to the first after the last; an image icon while it has none.
class ImageCarousel : public QWidget {
    Q_OBJECT

  public:
    ImageCarousel(QList<QByteArray> images, QSize size, int turnMs, QWidget* parent = nullptr);

    void setImages(QList<QByteArray> images);
    int current() const { return _current; }
    int count() const { return int(_images.size()); }
    // Shows the next picture, as the timer does.
    void turn();

  private:
    void show(int index);

    QList<QByteArray> _images;
    QSize _size;
    QLabel* _view = nullptr;
    QTimer* _timer = nullptr;
    int _current = 0;
};

// The developers' product form: it checks its fields and closes, storing nothing. With a
// catalogue it edits that catalogue's name, description and gallery.
class AddProductDialogTest : public QDialog {
    Q_OBJECT

  public:
    AddProductDialogTest(std::optional<ProductCatalogModel> catalogue, ImagePicker& images,
                         QWidget* parent = nullptr);

    const QList<QByteArray>& gallery() const { return _gallery; }

  private:
    void pick();
    void submit();
    void showGallery();

    ImagePicker& _images;
    QList<QByteArray> _gallery;
    ImageCarousel* _first = nullptr;
    ImageCarousel* _carousel = nullptr;
    QLineEdit* _name = nullptr;
    QPlainTextEdit* _description = nullptr;
    QLineEdit* _price = nullptr;
    QLineEdit* _quantity = nullptr;
};

// A fixed table of three people in an editable grid; edits stay in the grid.
class DataGridDemo : public QWidget {
    Q_OBJECT

  public:
    explicit DataGridDemo(QWidget* parent = nullptr);
};

}  // namespace kordavel
