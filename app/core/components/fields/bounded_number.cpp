/*
 * Puts a limit on digits in front of a line edit's own validator. boundNumberField wraps the
 * validator already set in a BoundedNumberValidator, which counts digits first and asks the inner
 * one only when the count is within bounds. On a rejected input the handler reads the reason that
 * validate left in _lastRefusal and reports it.
 */
#include "core/components/fields/bounded_number.h"

#include "core/components/ui_helper/ui_helper.h"
#include "core/models/business/amount_bounds.h"
#include "core/services/localization/localization.h"

#include <QLineEdit>

namespace kordavel {

namespace {

struct Digits {
    int whole = 0;
    int places = 0;
};

// The digits before and after the first decimal separator; blanks and signs do not count.
Digits digitsOf(const QString& text) {
    // "-12 345,678" counts 5 whole digits and 3 places.
    Digits counted;
    bool afterSeparator = false;
    for (const QChar c : text) {
        if (c == QLatin1Char('.') || c == QLatin1Char(',')) {
            afterSeparator = true;
        } else if (c.isDigit()) {
            ++(afterSeparator ? counted.places : counted.whole);
        }
    }
    return counted;
}

}  // namespace

int wholeDigitsOf(NumberBound bound) {
    switch (bound) {
        case NumberBound::money:
            return bounds::kMoneyDigits;
        case NumberBound::quantity:
            return bounds::kQuantityDigits;
        case NumberBound::percent:
            // Limits the count of digits, not the value: 999 fits as well as 100.
            return 3;
    }
    return bounds::kMoneyDigits;
}

BoundedNumberValidator::BoundedNumberValidator(NumberBound bound, QValidator* inner,
                                               QObject* parent)
    : QValidator(parent), _bound(bound), _inner(inner) {
    // Adopted, so that the inner validator lives as long as the plain pointer to it.
    if (_inner) _inner->setParent(this);
}

// The first limit exceeded gives the message. For a percentage, 1234 has too many whole digits,
// and 12.1234567 has seven places where six are kept.
QString BoundedNumberValidator::problem(const QString& text) const {
    const Digits digits = digitsOf(text);
    if (digits.whole > wholeDigitsOf(_bound))
        return translate(QStringLiteral("error.number_too_large"),
                         {{QStringLiteral("digits"), QString::number(wholeDigitsOf(_bound))}});
    if (digits.places > kPlaces)
        return translate(QStringLiteral("error.number_too_precise"),
                         {{QStringLiteral("places"), QString::number(kPlaces)}});
    // A text far longer than any number it could hold (blanks pasted by the thousand).
    if (text.size() > 64)
        return translate(QStringLiteral("validation.max_length"),
                         {{QStringLiteral("max"), QStringLiteral("64")}});
    return {};
}

QValidator::State BoundedNumberValidator::validate(QString& input, int& position) const {
    // Written on every call, even when empty, so that a refusal by the inner rule does not repeat
    // an older message.
    _lastRefusal = problem(input);
    if (!_lastRefusal.isEmpty()) return Invalid;
    return _inner ? _inner->validate(input, position) : Acceptable;
}

void boundNumberField(QLineEdit* field, NumberBound bound,
                      std::function<void(const QString& message)> refused) {
    // The field hands out a const pointer, but the new validator has to become its parent.
    auto* inner = const_cast<QValidator*>(field->validator());
    auto* validator = new BoundedNumberValidator(bound, inner, field);
    field->setValidator(validator);
    // A refusal of the field's own rule (a letter in a quantity) stays as quiet as it was.
    QObject::connect(field, &QLineEdit::inputRejected, field, [validator, refused] {
        const QString message = validator->lastRefusal();
        if (message.isEmpty()) return;
        if (refused)
            refused(message);
        else
            UIHelper::showErrorSnackBar(message);
    });
}

}  // namespace kordavel
