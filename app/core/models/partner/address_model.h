/*
 * Carries a postal address whose parts may each be unknown, with read access through getters and a
 * one-line text form. The getters return references into the object, so they must not outlive it.
 */
#pragma once

#include <QString>

#include <optional>

namespace kordavel {

// A postal address; `countryId` is the country code.
class AddressModel {
  public:
    // An empty optional means that the value was not given, which differs from an empty text. The
    // formatted string skips both.
    struct Fields {
        std::optional<qint64> id{};
        std::optional<QString> address1{};
        std::optional<QString> address2{};
        std::optional<QString> address3{};
        std::optional<QString> city{};
        std::optional<QString> state{};
        std::optional<QString> countryId{};
        std::optional<QString> postalCode{};
        std::optional<double> latitude{};
        std::optional<double> longitude{};
    };

    // Leaves all fields empty; the formatted string is then empty too.
    AddressModel() = default;
    // Takes the fields as they are, without checking for example that latitude and longitude come
    // together.
    explicit AddressModel(Fields fields) : _f(std::move(fields)) {}

    const std::optional<qint64>& id() const { return _f.id; }
    const std::optional<QString>& address1() const { return _f.address1; }
    const std::optional<QString>& address2() const { return _f.address2; }
    const std::optional<QString>& address3() const { return _f.address3; }
    const std::optional<QString>& city() const { return _f.city; }
    const std::optional<QString>& state() const { return _f.state; }
    const std::optional<QString>& countryId() const { return _f.countryId; }
    const std::optional<QString>& postalCode() const { return _f.postalCode; }
    const std::optional<double>& latitude() const { return _f.latitude; }
    const std::optional<double>& longitude() const { return _f.longitude; }

    // The non-empty parts joined by one space, the postal code before the country.
    QString toFormattedString() const;

  private:
    Fields _f;
};

}  // namespace kordavel
