// The owners of the automation types' resources: UniqueVariant owns one
// VARIANT and clears it (releasing a BSTR or an interface it holds) when it
// goes or is reset; UniqueSafeArray owns one SAFEARRAY and destroys it;
// SafeArrayData holds an array's data accessed for as long as it lives;
// Bstr owns one BSTR.
#pragma once

#include <string>
#include <string_view>
#include <utility>

#include "host/com/com_api.h"

namespace host::com {

class UniqueVariant {
 public:
  UniqueVariant() { VariantInit(&v_); }
  ~UniqueVariant() { VariantClear(&v_); }
  UniqueVariant(const UniqueVariant&) = delete;
  UniqueVariant& operator=(const UniqueVariant&) = delete;

  void reset() { VariantClear(&v_); }
  VARIANT* get() { return &v_; }
  const VARIANT* get() const { return &v_; }
  VARIANT* operator->() { return &v_; }
  const VARIANT* operator->() const { return &v_; }
  // Hands the value over; this one is left empty.
  VARIANT release() {
    VARIANT out = v_;
    VariantInit(&v_);
    return out;
  }

 private:
  VARIANT v_;
};

class UniqueSafeArray {
 public:
  explicit UniqueSafeArray(SAFEARRAY* array) : array_(array) {}
  ~UniqueSafeArray() {
    if (array_) SafeArrayDestroy(array_);
  }
  UniqueSafeArray(const UniqueSafeArray&) = delete;
  UniqueSafeArray& operator=(const UniqueSafeArray&) = delete;

  SAFEARRAY* get() const { return array_; }
  // Hands the array over; this one is left holding none.
  SAFEARRAY* release() { return std::exchange(array_, nullptr); }

 private:
  SAFEARRAY* array_;
};

// The data of an array, accessed (SafeArrayAccessData) on construction and
// given back (SafeArrayUnaccessData) on destruction; data() is null when
// the access failed.
class SafeArrayData {
 public:
  explicit SafeArrayData(SAFEARRAY* array) : array_(array) {
    if (FAILED(SafeArrayAccessData(array_, &data_))) data_ = nullptr;
  }
  ~SafeArrayData() {
    if (data_) SafeArrayUnaccessData(array_);
  }
  SafeArrayData(const SafeArrayData&) = delete;
  SafeArrayData& operator=(const SafeArrayData&) = delete;

  const void* data() const { return data_; }

 private:
  SAFEARRAY* array_;
  void* data_ = nullptr;
};

class Bstr {
 public:
  Bstr() = default;
  // A new BSTR holding the UTF-8 text (see NewBstr).
  explicit Bstr(std::string_view utf8);
  // Takes over a BSTR that the caller owns.
  static Bstr Adopt(BSTR b) {
    Bstr owner;
    owner.b_ = b;
    return owner;
  }
  ~Bstr() { SysFreeString(b_); }
  Bstr(Bstr&& other) noexcept : b_(std::exchange(other.b_, nullptr)) {}
  Bstr& operator=(Bstr&& other) noexcept {
    std::swap(b_, other.b_);
    return *this;
  }
  Bstr(const Bstr&) = delete;
  Bstr& operator=(const Bstr&) = delete;

  BSTR get() const { return b_; }
  BSTR release() { return std::exchange(b_, nullptr); }

 private:
  BSTR b_ = nullptr;
};

// The system's copy of a VARIANT (VariantCopyInd with `indirect`, which
// copies what a reference points to, else VariantCopy), but a BSTR copied
// byte for byte: the system's copy may make a null BSTR an empty one (wine
// does). `out` must be empty; returns the copy's status.
HRESULT CopyVariant(VARIANT& out, const VARIANT& in, bool indirect);

// A BSTR's text as UTF-8, every UTF-16 unit kept, and a null BSTR and the
// last byte of an odd byte length in their own forms (host/utf16_text.h).
// Embedded NULs are kept: the length is the BSTR's own.
std::string BstrToUtf8(BSTR text);
// A new BSTR holding the UTF-8 text, the null text a null BSTR; raises
// EOutOfMemory-like EOleSysError E_OUTOFMEMORY when none can be had.
BSTR NewBstr(std::string_view utf8);

}  // namespace host::com
