/*
 * Models the options of a product: an abstract ProductOption carries a name and a type, and its
 * subclasses add their own value lists. Code holding a ProductOptionPtr can read the name, type
 * and flat values, or serialise, without knowing the subclass. Each subclass has a public
 * constructor that fixes its type and a protected one for the type its reader decoded. Separate
 * value classes cover paid extras and the values chosen for a variant. None of the classes has
 * setters, so a change means building a new object.
 */
#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/models/json/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

namespace kordavel {

// One picture choice of an image option.
class ImageProductOptionItem {
  public:
    ImageProductOptionItem(QString text, QString fileId)
        : _text(std::move(text)), _fileId(std::move(fileId)) {}
    static ImageProductOptionItem fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    const QString& text() const { return _text; }
    const QString& fileId() const { return _fileId; }
    // Compares both members, so the same picture under another text is a different item.
    bool operator==(const ImageProductOptionItem& other) const = default;

  private:
    QString _text;
    QString _fileId;
};

// An option of a catalogue (size, colour, picture...). Readers throw on a missing member or one
// of the wrong kind, and on a missing or unknown "type".
class ProductOption {
  public:
    // Virtual so that destroying a subclass object through a base pointer runs the subclass
    // destructor.
    virtual ~ProductOption() = default;
    const QString& name() const { return _name; }
    ProductOptionType type() const { return _type; }
    // The option's values as texts; the file ids of an image option.
    virtual QStringList getValues() const = 0;
    // Not virtual: a subclass shapes its JSON through valuesJson only, which keeps the name and
    // type members alike for all options.
    OrderedJson toJson() const;

    // "text", "image" or "color" in text; throws ArgumentError otherwise.
    static ProductOptionType decodeType(const QJsonValue& value);

  protected:
    ProductOption(QString name, ProductOptionType type) : _name(std::move(name)), _type(type) {}
    // Supplies the "values" member of toJson: an array of texts for text and colour options, an
    // array of objects for image options.
    virtual OrderedJson valuesJson() const = 0;

  private:
    QString _name;
    ProductOptionType _type;
};

using ProductOptionPtr = std::shared_ptr<const ProductOption>;

class TextProductOption : public ProductOption {
  public:
    TextProductOption(QString name, QStringList values)
        : ProductOption(std::move(name), ProductOptionType::text), _values(std::move(values)) {}
    static TextProductOption fromJson(const QJsonObject& json);
    const QStringList& values() const { return _values; }
    // Returns the list by value, unlike values(), whose reference is good only while this option
    // lives.
    QStringList getValues() const override { return _values; }

  protected:
    // Used by the readers, which keep the decoded type.
    TextProductOption(QString name, ProductOptionType type, QStringList values)
        : ProductOption(std::move(name), type), _values(std::move(values)) {}
    OrderedJson valuesJson() const override;

  private:
    QStringList _values;
};

// Holds its colours as strings and treats them just as the text option does; the constructors
// check no colour format.
class ColorProductOption : public ProductOption {
  public:
    ColorProductOption(QString name, QStringList values)
        : ProductOption(std::move(name), ProductOptionType::color), _values(std::move(values)) {}
    static ColorProductOption fromJson(const QJsonObject& json);
    const QStringList& values() const { return _values; }
    QStringList getValues() const override { return _values; }

  protected:
    ColorProductOption(QString name, ProductOptionType type, QStringList values)
        : ProductOption(std::move(name), type), _values(std::move(values)) {}
    OrderedJson valuesJson() const override;

  private:
    QStringList _values;
};

// The flat getValues() loses the text of each picture, so code that needs it must work with this
// type and call values().
class ImageProductOption : public ProductOption {
  public:
    ImageProductOption(QString name, QList<ImageProductOptionItem> values)
        : ProductOption(std::move(name), ProductOptionType::image), _values(std::move(values)) {}
    static ImageProductOption fromJson(const QJsonObject& json);
    const QList<ImageProductOptionItem>& values() const { return _values; }
    QStringList getValues() const override;

  protected:
    // Protected so that ordinary callers cannot pair picture items with a type other than image.
    ImageProductOption(QString name, ProductOptionType type, QList<ImageProductOptionItem> values)
        : ProductOption(std::move(name), type), _values(std::move(values)) {}
    OrderedJson valuesJson() const override;

  private:
    QList<ImageProductOptionItem> _values;
};

// A paid extra offered with a product.
class ProductExtension {
  public:
    ProductExtension(QString description, Decimal addedCost)
        : _description(std::move(description)), _addedCost(std::move(addedCost)) {}
    static ProductExtension fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    const QString& description() const { return _description; }
    const Decimal& addedCost() const { return _addedCost; }
    // Costs are compared by Decimal's own equality, descriptions character by character.
    bool operator==(const ProductExtension& other) const = default;

  private:
    QString _description;
    Decimal _addedCost;
};

// The value of one option chosen for a variant.
class ProductOptionValue {
  public:
    // The option is referred to by its name, not by an id, and nothing here checks that the name
    // or the value exists among a catalogue's options.
    ProductOptionValue(QString name, QString value)
        : _name(std::move(name)), _value(std::move(value)) {}
    static ProductOptionValue fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    const QString& name() const { return _name; }
    const QString& value() const { return _value; }
    bool operator==(const ProductOptionValue& other) const = default;

  private:
    QString _name;
    QString _value;
};

}  // namespace kordavel
