/*
 * Holds the marketplace's categories, attributes and options as value types, along with a
 * publishing check and the company's delivery settings. Categories own their attributes and
 * children, and attributes own their options, all by value, so a copied category brings its whole
 * subtree. Most classes wrap a Fields struct that is filled by member name, moved into the
 * constructor and from then on read through const getters. The static tree functions work on a
 * list of roots that the caller supplies.
 */
#pragma once

#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/models/json/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace kordavel {

// Readers of the marketplace's category tree are strict: a required member missing or of the
// wrong kind throws TypeError, and the whole tree fails with it.

class TamsiraAttributeOption {
  public:
    // The defaults for position and active match what fromJson gives when those members are
    // absent. The id, key and French name have no such fallback there, so their defaults matter
    // only to code that fills the struct itself.
    struct Fields {
        qint64 id = 0;
        QString key{};
        QString nameFr{};
        std::optional<QString> nameEn{};
        std::optional<QString> nameAr{};
        int position = 0;
        bool active = true;
    };

    explicit TamsiraAttributeOption(Fields fields) : _f(std::move(fields)) {}
    static TamsiraAttributeOption fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    qint64 id() const { return _f.id; }
    const QString& key() const { return _f.key; }
    const QString& nameFr() const { return _f.nameFr; }
    const std::optional<QString>& nameEn() const { return _f.nameEn; }
    const std::optional<QString>& nameAr() const { return _f.nameAr; }
    int position() const { return _f.position; }
    // effectiveAttributes filters attributes, not their options, so code that offers choices still
    // meets inactive options and has to test this.
    bool active() const { return _f.active; }
    // The name in a language code, French when that one is missing or empty.
    QString name(const QString& languageCode) const;

  private:
    Fields _f;
};

// One property that products of a category can carry, with the flags that govern it. `required`
// and `perVariant` steer TamsiraAttributeValues::missingRequired, and `active` decides whether
// effectiveAttributes returns the attribute.
class TamsiraAttribute {
  public:
    struct Fields {
        qint64 id = 0;
        qint64 categoryId = 0;
        QString key{};
        QString nameFr{};
        std::optional<QString> nameEn{};
        std::optional<QString> nameAr{};
        TamsiraAttributeKind kind = TamsiraAttributeKind::text;
        std::optional<QString> unit{};
        bool required = false;
        bool filterable = false;
        // Lets the variants supply the value instead of the catalogue; a value on the catalogue
        // itself still fills the attribute.
        bool perVariant = false;
        int position = 0;
        bool active = true;
        QList<TamsiraAttributeOption> options{};
    };

    explicit TamsiraAttribute(Fields fields) : _f(std::move(fields)) {}
    static TamsiraAttribute fromJson(const QJsonObject& json);
    OrderedJson toJson() const;

    qint64 id() const { return _f.id; }
    qint64 categoryId() const { return _f.categoryId; }
    const QString& key() const { return _f.key; }
    const QString& nameFr() const { return _f.nameFr; }
    const std::optional<QString>& nameEn() const { return _f.nameEn; }
    const std::optional<QString>& nameAr() const { return _f.nameAr; }
    TamsiraAttributeKind kind() const { return _f.kind; }
    const std::optional<QString>& unit() const { return _f.unit; }
    bool required() const { return _f.required; }
    bool filterable() const { return _f.filterable; }
    bool perVariant() const { return _f.perVariant; }
    int position() const { return _f.position; }
    bool active() const { return _f.active; }
    const QList<TamsiraAttributeOption>& options() const { return _f.options; }
    // Follows the same French fallback as an option's name.
    QString name(const QString& languageCode) const;

  private:
    Fields _f;
};

// A node of the category tree. It can be read from JSON but, unlike attributes and options, has no
// writer.
class TamsiraCategory {
  public:
    struct Fields {
        qint64 id = 0;
        // Taken from the JSON as it stands; it is not checked against the category whose children
        // list holds this one.
        std::optional<qint64> parentId{};
        QString slug{};
        QString nameFr{};
        std::optional<QString> nameEn{};
        std::optional<QString> nameAr{};
        int position = 0;
        QList<TamsiraAttribute> attributes{};
        // A category can contain its own type because the list keeps its elements in separate
        // storage.
        QList<TamsiraCategory> children{};
    };

    explicit TamsiraCategory(Fields fields) : _f(std::move(fields)) {}
    static TamsiraCategory fromJson(const QJsonObject& json);

    qint64 id() const { return _f.id; }
    const std::optional<qint64>& parentId() const { return _f.parentId; }
    const QString& slug() const { return _f.slug; }
    const QString& nameFr() const { return _f.nameFr; }
    const std::optional<QString>& nameEn() const { return _f.nameEn; }
    const std::optional<QString>& nameAr() const { return _f.nameAr; }
    int position() const { return _f.position; }
    // Only this category's own attributes, inactive ones included; effectiveAttributes adds the
    // root's and leaves out the inactive.
    const QList<TamsiraAttribute>& attributes() const { return _f.attributes; }
    const QList<TamsiraCategory>& children() const { return _f.children; }
    QString name(const QString& languageCode) const;

    // The active attributes of a root, or of a root's child after its root's; nothing deeper.
    static QList<TamsiraAttribute> effectiveAttributes(const QList<TamsiraCategory>& tree,
                                                       std::optional<qint64> categoryId);
    // Every root followed by its direct children.
    static QList<TamsiraCategory> flatten(const QList<TamsiraCategory>& tree);

  private:
    Fields _f;
};

// Whether a catalogue can be published: a known category and no required attribute left empty.
class TamsiraReadiness {
  public:
    // Default construction means no category, and so not ready.
    TamsiraReadiness(bool hasCategory = false, QList<TamsiraAttribute> missing = {})
        : _hasCategory(hasCategory), _missing(std::move(missing)) {}
    bool hasCategory() const { return _hasCategory; }
    const QList<TamsiraAttribute>& missing() const { return _missing; }
    // Both tests are needed: without a category there are no effective attributes, so the missing
    // list is empty then too.
    bool ready() const { return _hasCategory && _missing.isEmpty(); }

  private:
    bool _hasCategory;
    QList<TamsiraAttribute> _missing;
};

// The company's marketplace delivery settings, carried in the company JSON.
class TamsiraDeliverySettings {
  public:
    // The defaults describe a company that has set nothing: both payment methods accepted, no free
    // delivery threshold and the store enabled.
    struct Fields {
        Decimal deliveryFee{};
        std::optional<Decimal> freeDeliveryFrom{};
        bool acceptsCard = true;
        bool acceptsCashOnDelivery = true;
        bool storeDisabled = false;
        std::optional<QString> storeDisabledReason{};
    };

    explicit TamsiraDeliverySettings(Fields fields) : _f(std::move(fields)) {}
    static TamsiraDeliverySettings fromCompanyJson(const QJsonObject& json);
    // The four members the company sends; the operator's store flag is never written.
    OrderedJson toCompanyJson() const;

    const Decimal& deliveryFee() const { return _f.deliveryFee; }
    const std::optional<Decimal>& freeDeliveryFrom() const { return _f.freeDeliveryFrom; }
    bool acceptsCard() const { return _f.acceptsCard; }
    bool acceptsCashOnDelivery() const { return _f.acceptsCashOnDelivery; }
    bool storeDisabled() const { return _f.storeDisabled; }
    const std::optional<QString>& storeDisabledReason() const { return _f.storeDisabledReason; }
    // A zero fee: delivery is included in the product prices.
    bool includedInPrices() const { return _f.deliveryFee.isZero(); }

  private:
    Fields _f;
};

}  // namespace kordavel
