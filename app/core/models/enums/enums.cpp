/*
 * Turns stored names back into enumeration values: the declaration text kept by KORDAVEL_ENUM is
 * cut into names here, and the readers after it choose a fallback where an unknown name is
 * acceptable.
 */
#include "core/models/enums/enums.h"

#include "core/models/errors/model_errors.h"

namespace kordavel {

namespace enum_detail {

QStringList splitNames(std::string_view declaration) {
    QStringList names;
    for (const QString& piece :
         QString::fromLatin1(declaration.data(), static_cast<qsizetype>(declaration.size()))
             .split(u',')) {
        // The declaration keeps the space after a comma, so "admin, till" yields " till" until
        // trimmed. A name's place in the list doubles as its enumerator's value.
        names.append(piece.trimmed());
    }
    return names;
}

void throwNoElement() {
    throw StateError(QStringLiteral("No element"));
}

}  // namespace enum_detail

InvoiceKind invoiceKindFromName(QStringView name) {
    return enumFromName<InvoiceKind>(name).value_or(InvoiceKind::invoice);
}

ProductType parseProductType(QStringView text) {
    return text == u"service" ? ProductType::service : ProductType::storable;
}

TamsiraAttributeKind tamsiraAttributeKindFromName(QStringView name) {
    return enumFromName<TamsiraAttributeKind>(name).value_or(TamsiraAttributeKind::text);
}

std::optional<BusinessProfile> businessProfileFromName(const std::optional<QString>& name) {
    if (!name) return std::nullopt;
    return enumFromName<BusinessProfile>(*name);
}

}  // namespace kordavel
