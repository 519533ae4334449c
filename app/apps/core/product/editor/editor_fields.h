#pragma once

#include "core/models/decimal/decimal.h"

#include <QByteArray>
#include <QPixmap>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLayout;
class QLineEdit;
class QWidget;

namespace kordavel {

class ImagePicker;
struct PickedImage;

// A typed price or quantity: trimmed, blanks and thousands spaces removed, "," read as ".".
// None when it does not read; `empty` tells an empty text apart.
struct TypedAmount {
    bool empty = true;
    std::optional<Decimal> value{};
    bool valid() const { return !empty && value && *value >= Decimal(0); }
    static TypedAmount read(const QString& text);
};

// The small pieces the product editor's parts share.
namespace editor_fields {

// The line under a field that tells what is wrong with it, in the danger tone, hidden at first.
QLabel* errorLine(QWidget* parent, const QString& name);
// The muted name shown above a field, which stays once the field is filled (a placeholder does
// not); named after the field with "_label", its text set by the caller.
QLabel* fieldLabel(QWidget* field, QWidget* parent);
// Marks a field as invalid (the style sheet's danger border) with its message under it, or
// clears both when the message is empty.
void markField(QLineEdit* field, QLabel* error, const QString& message);
// A square picture of the bytes, cropped to fill; a null pixmap when they are no image.
QPixmap squarePicture(const QByteArray& bytes, int size);
// Deletes what a layout holds, its inner layouts too.
void clearLayout(QLayout* layout);
// Empties the widget's layout and gives it the fresh one.
void resetLayoutOf(QWidget* box, QLayout* fresh = nullptr);

// Asks the user for a picture under `title` and hands it to `use`, unless the owner is gone by
// then or the user cancelled.
void pickPicture(QWidget* owner, ImagePicker& images, const QString& title,
                 std::function<void(const PickedImage&)> use);

}  // namespace editor_fields

}  // namespace kordavel
