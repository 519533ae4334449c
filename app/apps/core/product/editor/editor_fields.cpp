/*
 * Holds the helpers that the product editor's parts build on: reading typed amounts, labelling and
 * marking fields, replacing layouts and picking pictures. They keep no state of their own; widgets
 * they create belong to the parent passed in.
 */
#include "apps/core/product/editor/editor_fields.h"

#include "core/components/basics/plain_label.h"
#include "core/components/seams/image_picker.h"
#include "core/components/theme/tone.h"
#include "core/helpers/async/detached.h"
#include "core/helpers/theme/app_theme_data.h"

#include <QLayout>
#include <QLineEdit>
#include <QWidget>

namespace kordavel {

TypedAmount TypedAmount::read(const QString& text) {
    QString plain = text.trimmed();
    // Plain, no-break and narrow no-break spaces all go, since locales group thousands with any of
    // them: "1 250,50" becomes "1250.50".
    plain.remove(u' ');
    plain.remove(QChar(0x00A0));
    plain.remove(QChar(0x202F));
    plain.replace(u',', u'.');
    TypedAmount amount;
    amount.empty = plain.isEmpty();
    // Unreadable text leaves the value empty while `empty` is false, which is how callers tell a
    // mistake from a blank field.
    if (!amount.empty) amount.value = Decimal::tryParse(plain);
    return amount;
}

namespace editor_fields {

QLabel* errorLine(QWidget* parent, const QString& name) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(name);
    setTone(label, Tone::danger);
    label->setWordWrap(true);
    label->hide();
    return label;
}

QLabel* fieldLabel(QWidget* field, QWidget* parent) {
    auto* label = new PlainLabel(parent);
    label->setObjectName(field->objectName() + QStringLiteral("_label"));
    label->setProperty("tone", "muted");
    AppFonts::apply(label, 12);
    label->setBuddy(field);
    return label;
}

void markField(QLineEdit* field, QLabel* error, const QString& message) {
    field->setProperty("invalid", !message.isEmpty());
    setTone(field, message.isEmpty() ? Tone::neutral : Tone::danger);
    if (error) {
        error->setText(message);
        error->setVisible(!message.isEmpty());
    }
}

QPixmap squarePicture(const QByteArray& bytes, int size) {
    QPixmap pixmap;
    if (!pixmap.loadFromData(bytes)) return {};
    return pixmap.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
}

void clearLayout(QLayout* layout) {
    while (QLayoutItem* item = layout->takeAt(0)) {
        // takeAt() hands the item over, so it is deleted below, but the widget waits for the event
        // loop in case one of its signals is still running.
        if (QWidget* w = item->widget()) w->deleteLater();
        if (QLayout* inner = item->layout()) clearLayout(inner);
        delete item;
    }
}

void resetLayoutOf(QWidget* box, QLayout* fresh) {
    if (QLayout* old = box->layout()) {
        // A widget accepts a new layout only once the old one is gone, so the order matters.
        clearLayout(old);
        delete old;
    }
    if (fresh) box->setLayout(fresh);
}

void pickPicture(QWidget* owner, ImagePicker& images, const QString& title,
                 std::function<void(const PickedImage&)> use) {
    startDetached(
        owner, [&images, owner, title] { return images.pickImage(owner, title); },
        QStringLiteral("Product editor"),
        [use = std::move(use)](Outcome<std::optional<PickedImage>>&& picked) {
            // Failure and cancelling both end here silently.
            if (picked.ok() && picked.value()) use(*picked.value());
        });
}

}  // namespace editor_fields

}  // namespace kordavel
