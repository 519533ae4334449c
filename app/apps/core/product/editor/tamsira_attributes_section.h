#pragma once

#include "core/models/tamsira/tamsira_category.h"

#include <QJsonValue>
#include <QList>
#include <QSet>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QVBoxLayout;

namespace kordavel {

class ProductProvider;

// A number typed in an attribute field: trimmed, "," read as "."; a whole number gives an
// integer, another finite number a real one; anything else (unreadable, not finite) none.
QJsonValue attributeNumber(const QString& text);
// An attribute value as a user reads it ("3 cm", "Yes", an option's name); empty without a value.
QString attributeDisplay(const TamsiraAttribute& attribute, const QJsonValue& value,
                         const QString& language);

// The marketplace properties of the catalogue under edit for its category: one field an
// attribute at catalogue level and, for an attribute that may differ by variant, one a variant
// once its switch is on. Missing required ones are framed and counted.
class TamsiraAttributesSection : public QWidget {
    Q_OBJECT
  public:
    TamsiraAttributesSection(ProductProvider& provider, QWidget* parent = nullptr);
    void setTree(QList<TamsiraCategory> tree);

  private:
    void render();
    void rebuild();
    void refreshMarks();
    QWidget* field(const TamsiraAttribute& attribute, const QJsonValue& value, const QString& name,
                   std::function<void(const QJsonValue&)> set);

    ProductProvider& _provider;
    QList<TamsiraCategory> _tree;
    QSet<qint64> _byVariant;
    QString _shownKey;
    QLabel* _title = nullptr;
    QLabel* _hint = nullptr;
    QVBoxLayout* _fields = nullptr;
    QWidget* _fieldsBox = nullptr;
};

}  // namespace kordavel
