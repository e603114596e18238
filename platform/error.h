// The error kinds of the program. Every failure that ends a run is one of
// these: a kind name (shown in the report of an unhandled error), a message,
// and the code address at which it was raised, from which the report derives
// the module and the offset.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#if defined(__GNUC__)
#define TWINFOLD_NOINLINE __attribute__((noinline))
#else
#define TWINFOLD_NOINLINE
#endif

namespace platform {

class Error : public std::runtime_error {
 public:
  Error(std::string_view kind, std::string message, const void* address)
      : std::runtime_error(message), kind_(kind), message_(std::move(message)), address_(address) {}

  // The kind's name, for example "EOleException".
  const std::string& kind() const { return kind_; }
  // The message whole; what() ends at a null character that it may hold
  // (a field of a host's text, for example).
  const std::string& message() const { return message_; }
  // The code address at which the error was raised (inside the raising
  // routine's caller, see Raise below).
  const void* address() const { return address_; }

 private:
  std::string kind_;
  std::string message_;
  const void* address_;
};

#define TWINFOLD_ERROR_KIND(Name)                                                                 \
  class Name : public Error {                                                                     \
   public:                                                                                        \
    Name(std::string message, const void* address) : Error(#Name, std::move(message), address) {} \
  };

// Failed host calls.
TWINFOLD_ERROR_KIND(EOleError)
TWINFOLD_ERROR_KIND(EOleException)
// Host values that cannot be converted.
TWINFOLD_ERROR_KIND(EVariantError)
// Floating-point faults.
TWINFOLD_ERROR_KIND(EInvalidOp)
TWINFOLD_ERROR_KIND(EOverflow)
TWINFOLD_ERROR_KIND(EZeroDivide)
// A text that is not a number.
TWINFOLD_ERROR_KIND(EConvertError)
#undef TWINFOLD_ERROR_KIND

// A failed status of the component services; keeps the status code.
class EOleSysError : public Error {
 public:
  EOleSysError(std::string message, std::int32_t status, const void* address)
      : Error("EOleSysError", std::move(message), address), status_(status) {}
  std::int32_t status() const { return status_; }

 private:
  std::int32_t status_;
};

// Raise<Kind>(message) throws the kind with the address of the code that
// called Raise. It is never inlined, so that its return address lies in the
// caller's code.
template <class Kind>
[[noreturn]] TWINFOLD_NOINLINE void Raise(std::string message) {
  throw Kind(std::move(message), __builtin_return_address(0));
}

[[noreturn]] TWINFOLD_NOINLINE inline void RaiseOleSysError(std::string message,
                                                            std::int32_t status) {
  throw EOleSysError(std::move(message), status, __builtin_return_address(0));
}

// Fixed messages shared by several layers.
inline constexpr const char* kInvalidFloatingPointOperation = "Invalid floating point operation";
inline constexpr const char* kFloatingPointDivisionByZero = "Floating point division by zero";
inline constexpr const char* kFloatingPointOverflow = "Floating point overflow";
inline constexpr const char* kInvalidVariantTypeConversion = "Invalid variant type conversion";
inline constexpr const char* kInvalidVariantOperation = "Invalid variant operation";
inline constexpr const char* kNoAutomationObject =
    "Variant does not reference an automation object";

}  // namespace platform
