/*
 * Shows the holder's gallery as a row of tiles and sends what the user does on them back to the
 * holder. Clicks on the star and the cross, picked pictures and edited titles go to
 * ProductProvider; the tiles themselves are drawn from its state by render(), which compares a key
 * of what is shown with what is stored. Nothing here listens to the holder, so the owner must call
 * render() after a change, and retranslate() to give the button its text. A save should go through
 * commitTitles() first, since a title may still be typed but not handed over.
 */
#include "apps/core/product/editor/product_gallery.h"

#include "apps/core/product/editor/editor_fields.h"
#include "apps/core/product/state/product_provider.h"
#include "core/components/basics/plain_label.h"
#include "core/components/seams/image_picker.h"
#include "core/services/localization/localization.h"
#include "core/services/management/file/file_signature.h"

#include <QFileInfo>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kordavel {

using namespace editor_fields;

namespace {

// The title a picked gallery file gets: its name without folder, cut at the first dot.
QString titleOfPath(const QString& path) {
    // Cut at backslashes first, because QFileInfo takes them as separators on Windows alone.
    // "C:\pics\red.shoe.jpg" becomes "red.shoe.jpg" here and "red" after the cut at the first dot.
    QString name = path.section(u'\\', -1);
    name = QFileInfo(name).fileName();
    return name.section(u'.', 0, 0);
}

}  // namespace

ProductGallery::ProductGallery(ProductProvider& provider, ImagePicker& images, QWidget* parent)
    : QFrame(parent), _provider(provider), _images(images) {
    setObjectName(QStringLiteral("product_gallery"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    _choose = new QPushButton(this);
    _choose->setObjectName(QStringLiteral("product_choose_images"));
    connect(_choose, &QPushButton::clicked, this, &ProductGallery::pickImages);
    column->addWidget(_choose, 0, Qt::AlignLeading);
    _tiles = new QWidget(this);
    column->addWidget(_tiles);
}

void ProductGallery::retranslate() {
    _choose->setText(translate(QStringLiteral("product.choose_images")));
    forget();
}

void ProductGallery::pickImages() {
    // The callback holds the holder and not this widget, so it does not need the widget to exist
    // when the picture arrives.
    ProductProvider& provider = _provider;
    pickPicture(this, _images, translate(QStringLiteral("product.choose_images")),
                [&provider](const PickedImage& picked) {
                    provider.addImagesToGallery({FileModel(picked.bytes, mimeTypeOf(picked.bytes),
                                                           titleOfPath(picked.path))});
                });
}

void ProductGallery::render() {
    const QList<FileModel>& gallery = _provider.state().gallery;
    // The key has the count, then for each file its title, the address of its bytes and a mark for
    // the main one: "2|red:1000*blue:2000 ". Comparing addresses avoids reading whole pictures. An
    // empty gallery still gives "0|", so the key cleared by forget() never matches and the next
    // render draws.
    QString key = QString::number(gallery.size()) + u'|';
    for (const FileModel& f : gallery)
        key += f.title() + u':' + QString::number(qintptr(f.content().constData())) +
               (_provider.isMainImage(f) ? u'*' : u' ');
    if (_key == key) return;
    _key = key;
    auto* line = new QHBoxLayout;
    line->setSpacing(8);
    resetLayoutOf(_tiles, line);
    if (gallery.isEmpty()) {
        auto* none = new PlainLabel(translate(QStringLiteral("product.no_image")), _tiles);
        none->setObjectName(QStringLiteral("product_no_image"));
        line->addWidget(none);
        return;
    }
    for (int i = 0; i < gallery.size(); ++i) {
        const FileModel& file = gallery[i];
        auto* tile = new QWidget(_tiles);
        tile->setObjectName(QStringLiteral("product_gallery_tile_%1").arg(i));
        auto* column = new QVBoxLayout(tile);
        auto* buttons = new QHBoxLayout;
        const bool main = _provider.isMainImage(file);
        auto* star = new QPushButton(main ? QStringLiteral("★") : QStringLiteral("☆"), tile);
        star->setObjectName(QStringLiteral("product_gallery_main_%1").arg(i));
        // The main picture's star is disabled: the main picture is changed by starring another
        // tile, not by switching this one off.
        star->setEnabled(!main);
        star->setToolTip(translate(main ? QStringLiteral("product.main_image")
                                        : QStringLiteral("product.set_main_image")));
        star->setAccessibleName(star->toolTip());
        // Copied for the handler, because the reference into the gallery may no longer be valid
        // when the star is clicked.
        const QByteArray bytes = file.content();
        connect(star, &QPushButton::clicked, this,
                [this, bytes] { _provider.setImageProductCatalog(bytes); });
        auto* remove = new QPushButton(QStringLiteral("×"), tile);
        remove->setObjectName(QStringLiteral("product_gallery_remove_%1").arg(i));
        remove->setToolTip(translate(QStringLiteral("product.remove_image")));
        remove->setAccessibleName(remove->toolTip());
        connect(remove, &QPushButton::clicked, this,
                [this, i] { _provider.removeImageFromGallery(i); });
        buttons->addWidget(star);
        buttons->addStretch(1);
        buttons->addWidget(remove);
        column->addLayout(buttons);
        auto* image = new PlainLabel(tile);
        image->setObjectName(QStringLiteral("product_gallery_picture_%1").arg(i));
        image->setFixedSize(100, 100);
        image->setPixmap(squarePicture(file.content(), 100));
        // The main picture is framed in the warning tone of the theme in force.
        if (main) image->setProperty("variant", "chosen");
        column->addWidget(image);
        auto* title = new QLineEdit(file.title(), tile);
        title->setObjectName(QStringLiteral("product_gallery_title_%1").arg(i));
        title->setFixedWidth(100);
        title->setAccessibleName(translate(QStringLiteral("popt.image_title")));
        // Typing just marks the field. The title is stored when editing ends, since a stored title
        // changes the key and the next render would replace the field under the cursor.
        connect(title, &QLineEdit::textEdited, this, [title](const QString& t) {
            markField(title, nullptr, t.trimmed().isEmpty() ? QStringLiteral(" ") : QString());
        });
        // This also fires when the field loses focus, perhaps after the gallery shrank, hence the
        // range check. Blank and unchanged titles are not handed on.
        connect(title, &QLineEdit::editingFinished, this, [this, i, title] {
            const QList<FileModel>& now = _provider.state().gallery;
            if (i < now.size() && !title->text().trimmed().isEmpty() &&
                title->text() != now[i].title())
                _provider.updateTitleImageGallery(i, title->text());
        });
        column->addWidget(title);
        line->addWidget(tile);
    }
    line->addStretch(1);
}

// Works in two passes: all fields are checked for blanks before the first title is stored, so a
// refused save hands over none of them.
bool ProductGallery::commitTitles() {
    for (auto* title : _tiles->findChildren<QLineEdit*>()) {
        if (title->text().trimmed().isEmpty()) {
            markField(title, nullptr, QStringLiteral(" "));
            title->setFocus();
            return false;
        }
    }
    for (int i = 0; i < _provider.state().gallery.size(); ++i) {
        auto* title =
            _tiles->findChild<QLineEdit*>(QStringLiteral("product_gallery_title_%1").arg(i));
        if (title && title->text() != _provider.state().gallery[i].title())
            _provider.updateTitleImageGallery(i, title->text());
    }
    return true;
}

}  // namespace kordavel
