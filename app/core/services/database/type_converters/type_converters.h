#pragma once

#include "core/models/company/bank_info.h"
#include "core/models/decimal/decimal.h"
#include "core/models/enums/enums.h"
#include "core/models/serialisable/product/product_option.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kordavel {

// Converters between model values and the TEXT columns that hold them. Each is stateless:
// `toSql` never fails for values the model allows; `fromSql` throws StateError (no enumeration
// value), FormatError (decimals, integers, JSON text) or TypeError (JSON members) into the query
// that reads the row.

template <typename E>
class EnumConverter {
  public:
    using Model = E;
    QString toSql(E value) const { return enumName(value); }
    E fromSql(const QString& text) const { return enumByName<E>(text); }
};

using CompanyLegalStatusConverter = EnumConverter<CompanyLegal>;
using DeliveryMethodConverter = EnumConverter<DeliveryMethod>;
using DeliveryStatusConverter = EnumConverter<DeliveryStatus>;
using DeliveryTypeConverter = EnumConverter<DeliveryType>;
using IfuActivityConverter = EnumConverter<IfuActivity>;
using InvoiceStatusConverter = EnumConverter<InvoiceStatus>;
using JournalConverter = EnumConverter<JournalEnum>;
using OrderStatusConverter = EnumConverter<OrderStatus>;
using OrderTypeConverter = EnumConverter<OrderType>;
using PaymentModeConverter = EnumConverter<PaymentMode>;
using PaymentStateConverter = EnumConverter<PaymentState>;
using PaymentTermConverter = EnumConverter<PaymentTerm>;
using QuoteStatusConverter = EnumConverter<QuoteStatus>;
using StockMoveDirectionConverter = EnumConverter<StockMoveDirection>;
using TaxRegimeConverter = EnumConverter<TaxRegime>;
using TaxTypeConverter = EnumConverter<TaxType>;
using TicketStatusConverter = EnumConverter<TicketStatus>;
using UnitOfMesureConverter = EnumConverter<UnitOfMesure>;

// Any text that names no kind reads as an invoice.
class InvoiceKindConverter {
  public:
    using Model = InvoiceKind;
    QString toSql(InvoiceKind value) const { return enumName(value); }
    InvoiceKind fromSql(const QString& text) const { return invoiceKindFromName(text); }
};

// "service" is a service, every other text storable.
class ProductTypeConverter {
  public:
    using Model = ProductType;
    QString toSql(ProductType value) const { return enumName(value); }
    ProductType fromSql(const QString& text) const { return parseProductType(text); }
};

// Plain decimal text; reads plain notation with an optional exponent.
class DecimalConverter {
  public:
    using Model = Decimal;
    QString toSql(const Decimal& value) const { return value.toString(); }
    Decimal fromSql(const QString& text) const { return Decimal::parse(text); }
};

// Comma-joined lists: no spaces, no quoting; the empty text is the empty list, every other
// piece (empty ones included) is an element.
class ListIDsConverter {
  public:
    using Model = QList<qint64>;
    QString toSql(const QList<qint64>& ids) const;
    QList<qint64> fromSql(const QString& text) const;
};

class ListTagsConverter {
  public:
    using Model = QStringList;
    QString toSql(const QStringList& tags) const { return tags.join(u','); }
    QStringList fromSql(const QString& text) const;
};

class FileGalleryConverter {
  public:
    using Model = QStringList;
    QString toSql(const QStringList& fileIds) const { return fileIds.join(u','); }
    QStringList fromSql(const QString& text) const;
};

class PartnerTypeConverter {
  public:
    using Model = QList<PartnerType>;
    QString toSql(const QList<PartnerType>& types) const;
    QList<PartnerType> fromSql(const QString& text) const;
};

// JSON arrays written compactly, one object per element.
class BankInfoConverter {
  public:
    using Model = QList<BankInfo>;
    QString toSql(const QList<BankInfo>& accounts) const;
    QList<BankInfo> fromSql(const QString& text) const;
};

class ProductExtensionConverter {
  public:
    using Model = QList<ProductExtension>;
    QString toSql(const QList<ProductExtension>& extensions) const;
    QList<ProductExtension> fromSql(const QString& text) const;
};

class ProductOptionValuesConverter {
  public:
    using Model = QList<ProductOptionValue>;
    QString toSql(const QList<ProductOptionValue>& values) const;
    QList<ProductOptionValue> fromSql(const QString& text) const;
};

// An element without a known "type" is read as a text option.
class ProductOptionConverter {
  public:
    using Model = QList<ProductOptionPtr>;
    QString toSql(const QList<ProductOptionPtr>& options) const;
    QList<ProductOptionPtr> fromSql(const QString& text) const;
};

// A nullable column: a missing value is SQL NULL and NULL reads as missing, without the
// converter.
template <typename Converter>
class Nullable {
  public:
    using Model = std::optional<typename Converter::Model>;
    explicit Nullable(Converter converter = {}) : _converter(std::move(converter)) {}
    std::optional<QString> toSql(const Model& value) const {
        if (!value) return std::nullopt;
        return _converter.toSql(*value);
    }
    Model fromSql(const std::optional<QString>& text) const {
        if (!text) return std::nullopt;
        return _converter.fromSql(*text);
    }

  private:
    Converter _converter;
};

}  // namespace kordavel
