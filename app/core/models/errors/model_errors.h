#pragma once

#include "core/errors/app_exception.h"

namespace kordavel {

// Kinds of failure raised while reading stored or received values. They carry the plain English
// message; the kind tells a caller whether the text, the shape or the value was wrong.

// A text that does not have the expected form (decimals, integers, JSON).
class FormatError : public AppException {
  public:
    using AppException::AppException;
};

// A JSON member that is missing or of another kind than expected.
class TypeError : public AppException {
  public:
    using AppException::AppException;
};

// A stored name that matches no value of a closed set ("No element").
class StateError : public AppException {
  public:
    using AppException::AppException;
};

// An argument outside what an operation accepts.
class ArgumentError : public AppException {
  public:
    using AppException::AppException;
};

}  // namespace kordavel
