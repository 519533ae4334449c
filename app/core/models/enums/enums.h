#pragma once

#include "core/models/enums/enum_support.h"

#include <QString>

#include <optional>

namespace kordavel {

KORDAVEL_ENUM(TaxRegime, real, ifu)
KORDAVEL_ENUM(IfuActivity, goods, services, autoEntrepreneur)
KORDAVEL_ENUM(CompanyLegal, sarl, spa, snc, spas, eurl)
KORDAVEL_ENUM(PartnerType, customer, provider, transportProvider)
KORDAVEL_ENUM(InvoiceStatus, draft, confirmed, partiallyPaid, paid, canceled)
KORDAVEL_ENUM(InvoiceKind, invoice, creditNote)
KORDAVEL_ENUM(OrderStatus, draft, confirmed, blocked, canceled)
KORDAVEL_ENUM(OrderType, buy, sell)
KORDAVEL_ENUM(TicketStatus, confirmed, canceled)
KORDAVEL_ENUM(QuoteStatus, open, accepted, declined)
KORDAVEL_ENUM(DeliveryStatus, draft, pending, sent, done, partiallyReturned, returned, canceled)
KORDAVEL_ENUM(DeliveryType, incoming, outgoing, internal)
KORDAVEL_ENUM(DeliveryMethod, ownDelivery, externalTransport, customerPickup)
KORDAVEL_ENUM(PaymentMode, cash, bank, virement, check, creditCard, others)
KORDAVEL_ENUM(PaymentTerm, immediat, delayed)
KORDAVEL_ENUM(PaymentState, draft, confirmed, canceled)
KORDAVEL_ENUM(TaxType, selling, others)
KORDAVEL_ENUM(JournalEnum, ACH, VTE, TAX, ESP, BAQ, DIV)
KORDAVEL_ENUM(StockMoveDirection, directionIn, directionOut)
KORDAVEL_ENUM(UnitOfMesure, unit, kg, g, qx, m, cm, litre, ml)
KORDAVEL_ENUM(ProductType, service, storable)
KORDAVEL_ENUM(ProductOptionType, text, image, color)
KORDAVEL_ENUM(TamsiraAttributeKind, choice, boolean, number, text)
KORDAVEL_ENUM(BusinessProfile, service, store, transformation)
KORDAVEL_ENUM(ActivityStatus, paid, pending, cancelled, draft, purchase, creditNote, injection,
              withdrawal)
KORDAVEL_ENUM(StockStatus, outOfStock, lowStock, inStock)

// The enumerations whose stored texts fall back instead of failing.

// Any text but the name of another kind is an invoice.
InvoiceKind invoiceKindFromName(QStringView name);
// "service" exactly is a service; every other text, the empty one included, is storable.
ProductType parseProductType(QStringView text);
// Unknown kinds are plain text attributes.
TamsiraAttributeKind tamsiraAttributeKindFromName(QStringView name);
// No text, or one that names no profile, gives no profile.
std::optional<BusinessProfile> businessProfileFromName(const std::optional<QString>& name);

}  // namespace kordavel
