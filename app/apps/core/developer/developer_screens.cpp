/*
 * Builds a picture carousel, a product form that only checks its input, and a small editable
 * table. The carousel decodes and crops its pictures through rounded() and falls back to an icon
 * when there is nothing to draw. The form feeds two carousels from one gallery list, so
 * showGallery() has to follow a change to that list. The table stands apart and gets its keyboard
 * behaviour from a subclass of QTableWidget.
 */
#include "apps/core/developer/developer_screens.h"

#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/seams/image_picker.h"
#include "core/components/snack_bar/snack_bar_widget.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace kordavel {

namespace {

// Scales the picture until it covers the box, centres it and cuts the corners to a radius of 8. A
// 300x100 picture for a 150x150 box becomes 450x150 and is drawn at x = (150 - 450) / 2 = -150, so
// its middle third shows. Bytes that can't be decoded give a null pixmap, which show() replaces
// with the icon.
QPixmap rounded(const QByteArray& bytes, QSize size) {
    QPixmap source;
    if (!source.loadFromData(bytes)) return {};
    const QPixmap scaled =
        source.scaled(size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QPixmap out(size);
    // A new pixmap starts with undefined content; without the fill, the corners outside the clip
    // would show it.
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(size)), 8, 8);
    painter.setClipPath(clip);
    painter.drawPixmap((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2,
                       scaled);
    return out;
}

}  // namespace

ImageCarousel::ImageCarousel(QList<QByteArray> images, QSize size, int turnMs, QWidget* parent)
    : QWidget(parent), _size(size) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _view = new PlainLabel(this);
    _view->setAlignment(Qt::AlignCenter);
    _view->setFixedSize(size);
    layout->addWidget(_view, 0, Qt::AlignCenter);
    // With an interval of 0 or less there is no timer and _timer stays null, which setImages()
    // tests for.
    if (turnMs > 0) {
        _timer = new QTimer(this);
        _timer->setInterval(turnMs);
        connect(_timer, &QTimer::timeout, this, &ImageCarousel::turn);
    }
    // Comes last, because it draws into _view and starts the timer.
    setImages(std::move(images));
}

// Goes back to the first picture. Starting a running timer begins its interval anew, so that
// picture gets its full time; with fewer than two pictures the timer rests.
void ImageCarousel::setImages(QList<QByteArray> images) {
    _images = std::move(images);
    show(0);
    if (_timer) {
        if (_images.size() > 1)
            _timer->start();
        else
            _timer->stop();
    }
}

// Wraps at the end: at index 2 of three pictures, (2 + 1) % 3 gives 0. The size test also keeps
// the modulo from dividing by zero on an empty list.
void ImageCarousel::turn() {
    if (_images.size() > 1) show((_current + 1) % int(_images.size()));
}

// An index past the end is allowed, as in show(0) on an empty list, and draws the icon. The name
// hides QWidget::show() for an ImageCarousel, so visibility is switched with setVisible().
void ImageCarousel::show(int index) {
    _current = index;
    const QPixmap picture = index < _images.size() ? rounded(_images[index], _size) : QPixmap();
    _view->setProperty("placeholder", picture.isNull());
    if (picture.isNull()) {
        const int side = qMin(_size.width(), _size.height());
        // The icon takes two thirds of the shorter side: 100 pixels in a 480x150 box, 33 in a
        // 50x50 one.
        _view->setPixmap(appIconPixmap(AppIcon::addPhoto, AppColors::textMuted(), side * 2 / 3));
    } else {
        _view->setPixmap(picture);
    }
}

AddProductDialogTest::AddProductDialogTest(std::optional<ProductCatalogModel> catalogue,
                                           ImagePicker& images, QWidget* parent)
    : QDialog(parent), _images(images) {
    setObjectName(QStringLiteral("test-product-dialog"));
    setWindowTitle(catalogue ? QStringLiteral("Update Product") : QStringLiteral("Add Product"));
    resize(1000, 700);
    auto* split = new QHBoxLayout(this);

    auto* picture = new QPushButton(this);
    picture->setObjectName(QStringLiteral("test-product-image"));
    picture->setAccessibleName(QStringLiteral("Pick an image"));
    picture->setFlat(true);
    auto* pictureLayout = new QVBoxLayout(picture);
    // Interval 0: this one holds at most one picture and stays still.
    _first = new ImageCarousel({}, QSize(150, 150), 0, picture);
    pictureLayout->addWidget(_first);
    picture->setMinimumHeight(170);
    connect(picture, &QPushButton::clicked, this, &AddProductDialogTest::pick);
    split->addWidget(picture, 1, Qt::AlignTop);

    auto* form = new QVBoxLayout();
    const auto field = [&](const QString& label, const QString& name) {
        auto* f = new QLineEdit(this);
        f->setObjectName(name);
        f->setPlaceholderText(label);
        f->setAccessibleName(label);
        form->addWidget(new PlainLabel(label, this));
        form->addWidget(f);
        return f;
    };
    _name = field(QStringLiteral("Product Name"), QStringLiteral("test-product-name"));
    _name->setMaxLength(100);
    form->addWidget(new PlainLabel(QStringLiteral("Description"), this));
    _description = new QPlainTextEdit(this);
    _description->setObjectName(QStringLiteral("test-product-description"));
    _description->setFixedHeight(_description->fontMetrics().lineSpacing() * 3 + 16);
    form->addWidget(_description);
    _price = field(QStringLiteral("Price ($)"), QStringLiteral("test-product-price"));
    _price->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    _quantity = field(QStringLiteral("Quantity on Hand"), QStringLiteral("test-product-quantity"));
    _quantity->setInputMethodHints(Qt::ImhDigitsOnly);
    _carousel = new ImageCarousel({}, QSize(480, 150), 4000, this);
    _carousel->setObjectName(QStringLiteral("test-product-carousel"));
    form->addWidget(_carousel);
    form->addStretch();
    auto* submit = new QPushButton(
        catalogue ? QStringLiteral("Update Product") : QStringLiteral("Add Product"), this);
    submit->setObjectName(QStringLiteral("test-product-submit"));
    connect(submit, &QPushButton::clicked, this, &AddProductDialogTest::submit);
    form->addWidget(submit);
    split->addLayout(form, 2);

    if (catalogue) {
        _name->setText(catalogue->name().value_or(QString()));
        _description->setPlainText(catalogue->description().value_or(QString()));
        // Placeholders that read as no number: submitting them unedited is refused.
        _price->setText(QStringLiteral("prices test"));
        _quantity->setText(QStringLiteral("qty test "));
        _gallery = catalogue->gallery().value_or(QList<QByteArray>());
    }
    // Needed without a catalogue too: the empty gallery puts the icon on the picture button and
    // hides the carousel.
    showGallery();
}

// Brings both carousels in line with _gallery. The button shows the first picture alone, the
// carousel all of them, and it is hidden while there are none.
void AddProductDialogTest::showGallery() {
    _first->setImages(_gallery.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{_gallery[0]});
    _carousel->setImages(_gallery);
    _carousel->setVisible(!_gallery.isEmpty());
}

// The dialog may be closed and destroyed while the picker is open, so `self` is checked before the
// gallery is touched. A cancelled pick changes nothing; a new picture goes to the end, so the
// first one stays on the button.
void AddProductDialogTest::pick() {
    QPointer<AddProductDialogTest> self(this);
    const auto picking = [self]() -> QCoro::Task<void> {
        const std::optional<PickedImage> picked =
            co_await self->_images.pickImage(self, QStringLiteral("Product image"));
        if (!self || !picked) co_return;
        self->_gallery.append(picked->bytes);
        self->showGallery();
    };
    startDetached(this, picking, QStringLiteral("Picking a product image"));
}

// A number that can't be read becomes 0, and the test for values above 0 then refuses it. `ok` is
// shared by both conversions, so each result is judged before the next one. "2.5" passes as a
// price, but as a quantity toInt() fails, giving 0 and the error message.
void AddProductDialogTest::submit() {
    bool ok = false;
    double price = _price->text().trimmed().toDouble(&ok);
    if (!ok) price = 0;
    int quantity = _quantity->text().trimmed().toInt(&ok);
    if (!ok) quantity = 0;
    if (_name->text().trimmed().isEmpty() || _description->toPlainText().trimmed().isEmpty() ||
        price <= 0 || quantity <= 0) {
        SnackBarWidget::show(this, QStringLiteral("Please fill all fields correctly."),
                             SnackBarType::error);
        return;
    }
    accept();
}

namespace {

// Enter edits the current cell and, once the edit is kept, moves down; Tab moves to the next.
class DemoGrid : public QTableWidget {
  public:
    using QTableWidget::QTableWidget;

  protected:
    // While a cell is being edited, or with no current cell, Enter goes on to the base class like
    // the other keys.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
            state() != QAbstractItemView::EditingState && currentIndex().isValid()) {
            edit(currentIndex());
            return;
        }
        QTableWidget::keyPressEvent(event);
    }
    // Qt's delegate reports Enter as SubmitModelCache. The base class gets NoHint instead and just
    // closes the editor, after which the row moves here. Other hints, such as the one for Tab,
    // pass unchanged. In the last of three rows 2 + 1 < 3 fails and the cell stays.
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override {
        const bool down = hint == QAbstractItemDelegate::SubmitModelCache;
        QTableWidget::closeEditor(editor, down ? QAbstractItemDelegate::NoHint : hint);
        if (down && currentRow() + 1 < rowCount())
            setCurrentCell(currentRow() + 1, currentColumn());
    }
};

}  // namespace

DataGridDemo::DataGridDemo(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("data-grid-demo"));
    auto* column = new QVBoxLayout(this);
    auto* title = new PlainLabel(QStringLiteral("Data grid demo"), this);
    title->setObjectName(QStringLiteral("data-grid-title"));
    QFont big = title->font();
    big.setPointSizeF(big.pointSizeF() * 1.3);
    big.setBold(true);
    title->setFont(big);
    column->addWidget(title);
    auto* grid = new DemoGrid(3, 3, this);
    grid->setObjectName(QStringLiteral("data-grid"));
    grid->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral("Nom"), QStringLiteral("Age")});
    grid->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    grid->horizontalHeader()->setSectionsMovable(false);
    grid->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                          QAbstractItemView::AnyKeyPressed);
    struct Person {
        const char* id;
        const char* name;
        int age;
    };
    const Person people[] = {{"1", "Amina", 34}, {"2", "Yacine", 27}, {"3", "Lina", 45}};
    for (int r = 0; r < 3; ++r) {
        grid->setItem(r, 0, new QTableWidgetItem(QString::fromLatin1(people[r].id)));
        grid->setItem(r, 1, new QTableWidgetItem(QString::fromUtf8(people[r].name)));
        auto* age = new QTableWidgetItem();
        // Kept as an int rather than text, so that Qt's default delegate edits it with a spin box.
        age->setData(Qt::EditRole, people[r].age);
        grid->setItem(r, 2, age);
    }
    // Gives Enter a cell to edit from the start, since keyPressEvent() needs a valid current
    // index.
    grid->setCurrentCell(0, 0);
    column->addWidget(grid, 1);
}

}  // namespace kordavel
