/*
 * Shows one picked picture with buttons to add and delete it, and hands the value to the `onSaved`
 * callback when `save` is called. Initial values, deletions and successful picks go through
 * `setValue`, which decodes the picture, settles `_value`, `_image` and `_unreadable` together and
 * calls `rebuild` to match the widgets to them. Afterwards `_image` and `_value` are both set or
 * both empty. Picking runs detached, and a failed pick bypasses `setValue` so that the current
 * value survives. Theme changes call `rebuild`, language changes `retranslate`.
 */
#include "core/components/images/single_image_picker.h"

#include "core/components/basics/app_icons.h"
#include "core/components/basics/plain_label.h"
#include "core/components/basics/text_views.h"
#include "core/components/seams/image_picker.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_colors.h"
#include "core/helpers/theme/app_theme_data.h"
#include "core/services/localization/localization.h"
#include "norvane_shared/helpers/logger/console_logger.h"

#include <QLabel>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace kordavel {

namespace {

constexpr int kSide = 200;

// The image cropped to fill a square of `side`.
QPixmap covering(const QImage& image, int side, qreal ratio) {
    // The pixmap is sized in device pixels, the painting below in logical ones: side 200 at ratio
    // 1.5 makes 300 pixels.
    QPixmap out(qRound(side * ratio), qRound(side * ratio));
    out.setDevicePixelRatio(ratio);
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QSizeF scaled =
        QSizeF(image.size()).scaled(QSizeF(side, side), Qt::KeepAspectRatioByExpanding);
    // A 400 by 200 image at side 200 stays 400 wide and starts at x = -100, so both ends are cut
    // off equally.
    p.drawImage(QRectF(QPointF((side - scaled.width()) / 2, (side - scaled.height()) / 2), scaled),
                image);
    return out;
}

// The picture with the delete button at its top end corner.
class PictureFrame : public QWidget {
  public:
    // Places both widgets by hand instead of through a layout, because the button overlaps the
    // picture. As their parent, the frame also deletes them.
    PictureFrame(QLabel* picture, QToolButton* remove, QWidget* parent)
        : QWidget(parent), _picture(picture), _remove(remove) {
        picture->setParent(this);
        remove->setParent(this);
        setFixedSize(kSide, kSide);
        picture->setGeometry(0, 0, kSide, kSide);
    }

  protected:
    void resizeEvent(QResizeEvent*) override { place(); }
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LayoutDirectionChange) place();
        QWidget::changeEvent(event);
    }
    // The button gets its icon and style after the frame is built, which can change its size hint,
    // so it is placed again on showing.
    void showEvent(QShowEvent*) override { place(); }

  private:
    void place() {
        const QSize size = _remove->sizeHint();
        // 8 from the edge: a button 30 wide sits at x = 162 in a left-to-right frame of 200, and
        // at 8 in a right-to-left one.
        const int x = layoutDirection() == Qt::RightToLeft ? 8 : width() - 8 - size.width();
        _remove->setGeometry(QRect(QPoint(x, 8), size));
        _remove->raise();
    }
    QLabel* _picture;
    QToolButton* _remove;
};

}  // namespace

SingleImagePicker::SingleImagePicker(ImagePicker& picker, OnSaved onSaved, bool enabled,
                                     std::optional<Media> initialValue, QWidget* parent)
    : QWidget(parent), _picker(picker), _onSaved(std::move(onSaved)), _initial(initialValue) {
    setObjectName(QStringLiteral("single_image_picker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    _picture = new PlainLabel;
    _picture->setObjectName(QStringLiteral("image_picker_picture"));
    _picture->setAlignment(Qt::AlignCenter);
    _delete = new QToolButton;
    _delete->setObjectName(QStringLiteral("image_picker_delete"));
    _delete->setIconSize(QSize(22, 22));
    _delete->setCursor(Qt::PointingHandCursor);
    // Deleting only empties the field; the file itself is not touched.
    connect(_delete, &QToolButton::clicked, this, [this] { setValue(std::nullopt); });
    column->addWidget(new PictureFrame(_picture, _delete, this), 0, Qt::AlignHCenter);

    _title = new ElidedLabel;
    _title->setObjectName(QStringLiteral("image_picker_title"));
    _title->setAlignment(Qt::AlignHCenter);
    AppFonts::apply(_title, 18, QFont::Bold);
    column->addWidget(_title);
    _hint = new ElidedLabel;
    _hint->setObjectName(QStringLiteral("image_picker_hint"));
    _hint->setMaxLines(0);
    _hint->setAlignment(Qt::AlignHCenter);
    _hint->setColour([] { return AppColors::textSecondary(); });
    AppFonts::apply(_hint, 14);
    column->addWidget(_hint);
    _error = new ElidedLabel;
    _error->setObjectName(QStringLiteral("image_picker_error"));
    _error->setMaxLines(0);
    _error->setAlignment(Qt::AlignHCenter);
    _error->setColour([] { return AppColors::danger(); });
    AppFonts::apply(_error, 13);
    column->addWidget(_error);

    column->addSpacing(10);
    _add = new QToolButton;
    _add->setObjectName(QStringLiteral("image_picker_add"));
    _add->setFixedSize(40, 40);
    _add->setIconSize(QSize(22, 22));
    _add->setCursor(Qt::PointingHandCursor);
    _add->setEnabled(enabled);
    connect(_add, &QToolButton::clicked, this, &SingleImagePicker::pick);
    column->addWidget(_add, 0, Qt::AlignHCenter);

    // Registered once the child widgets exist, since both callbacks write to them.
    followThemeMode(this, [this] { rebuild(); });
    followLanguage(this, [this] { retranslate(); });
    setValue(initialValue);
    retranslate();
}

void SingleImagePicker::setInitialValue(std::optional<Media> initial) {
    // Compared with the last initial value, not the current one, so passing the same initial again
    // keeps what the user has picked or deleted since.
    if (initial == _initial) return;
    _initial = initial;
    setValue(std::move(initial));
}

void SingleImagePicker::save() {
    // An empty field is reported too, as none.
    if (_onSaved) _onSaved(_value);
}

QString SingleImagePicker::errorText() const {
    // The label holds its text even while hidden, so the flag decides whether there is an error.
    return _unreadable ? _error->text() : QString();
}

void SingleImagePicker::pick() {
    // A click during a running pick is ignored; the flag is cleared first thing when the pick
    // ends, on success and failure alike.
    if (_picking) return;
    _picking = true;
    startDetached(
        this,
        [this] { return _picker.pickImage(this, translate(QStringLiteral("product.add_image"))); },
        QStringLiteral("Picking an image"),
        [this](Outcome<std::optional<PickedImage>> outcome) {
            _picking = false;
            if (!outcome.ok()) {
                // The file could not be read (the failure is logged): the field keeps its value
                // and says so.
                _unreadable = true;
                _error->setVisible(true);
                return;
            }
            const std::optional<PickedImage> picked = std::move(outcome).value();
            // Cancelling changes nothing. The bytes already read are passed on, so the file is not
            // opened a second time.
            if (picked) setValue(Media{picked->path}, &picked->bytes);
        });
}

void SingleImagePicker::setValue(std::optional<Media> value, const QByteArray* bytes) {
    // Reset first, so that an earlier picture or error cannot outlast the new value; none as the
    // value leaves the field empty.
    _image.reset();
    _unreadable = false;
    if (value) {
        QImage image = bytes ? QImage::fromData(*bytes) : QImage(value->path);
        if (image.isNull()) {
            // A file that is no picture is refused: the field keeps no value and says why.
            ConsoleLogger(QStringLiteral("Images"))
                .error(QStringLiteral("The picked file could not be read as a picture: ") +
                       value->path);
            _unreadable = true;
            value.reset();
        } else {
            _image = std::move(image);
        }
    }
    // Must precede `rebuild`, which reads `_value` to show or hide widgets.
    _value = std::move(value);
    rebuild();
}

void SingleImagePicker::rebuild() {
    const qreal ratio = devicePixelRatioF();
    if (_image) {
        _picture->setPixmap(covering(*_image, kSide, ratio));
    } else {
        const QImage placeholder(QStringLiteral(":/content/images/add_pic.PNG"));
        _picture->setPixmap(placeholder.isNull() ? QPixmap() : covering(placeholder, kSide, ratio));
    }
    _delete->setVisible(_value.has_value());
    _delete->setIcon(appIcon(AppIcon::remove, AppColors::destructive(), 22));
    _delete->setStyleSheet(
        QStringLiteral("QToolButton { background-color: %1; border-radius: 15px; }")
            .arg(AppColors::css(AppColors::withOpacity(AppColors::surface(), 0.85))));
    _title->setVisible(!_value);
    _hint->setVisible(!_value);
    // The error can appear in two states: beside the title and hint after a refused file, or with
    // the kept picture, if there is one, after a failed read.
    _error->setVisible(_unreadable);
    _add->setIcon(appIcon(AppIcon::addPhoto, AppColors::white(), 22));
    _add->setStyleSheet(
        QStringLiteral("QToolButton { background-color: %1; border-radius: 20px; }"
                       "QToolButton:disabled { background-color: %2; }")
            .arg(AppColors::css(AppColors::ink()), AppColors::css(AppColors::textMuted())));
}

void SingleImagePicker::retranslate() {
    _title->setText(translate(QStringLiteral("product.add_image")));
    _hint->setText(translate(QStringLiteral("product.add_image_hint")));
    _error->setText(translate(QStringLiteral("image.unreadable")));
    _add->setToolTip(translate(QStringLiteral("product.add_image")));
    _add->setAccessibleName(translate(QStringLiteral("product.add_image")));
    _delete->setToolTip(translate(QStringLiteral("image_picker.remove")));
    _delete->setAccessibleName(translate(QStringLiteral("image_picker.remove")));
    _picture->setAccessibleName(translate(QStringLiteral("product.add_image")));
}

}  // namespace kordavel
