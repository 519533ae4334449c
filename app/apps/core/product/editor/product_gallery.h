#pragma once

#include <QFrame>
#include <QString>

class QPushButton;

namespace kordavel {

class ImagePicker;
class ProductProvider;

// The catalogue's gallery in the product editor: the pictures picked for it, each with its title
// and the star that makes it the main picture. Drawn afresh only when the gallery changed.
class ProductGallery : public QFrame {
    Q_OBJECT
  public:
    ProductGallery(ProductProvider& provider, ImagePicker& images, QWidget* parent = nullptr);

    void render();
    // Texts in the current language; the tiles are drawn again at the next render.
    void retranslate();
    // The next render draws the tiles whatever they show.
    void forget() { _key.clear(); }
    // Asks for a picture and adds it to the gallery, titled by its file's name.
    void pickImages();
    // A blank title stops a save (focused and marked); the titles typed are handed to the
    // holder. False when one is blank.
    bool commitTitles();

  private:
    ProductProvider& _provider;
    ImagePicker& _images;
    QString _key;
    QPushButton* _choose = nullptr;
    QWidget* _tiles = nullptr;
};

}  // namespace kordavel
