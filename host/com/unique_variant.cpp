/*
 * Copies VARIANTs and turns BSTRs into UTF-8 text and back. Both text directions pass through a
 * BstrContent, which keeps a null BSTR apart from an empty one and holds an odd last byte beside
 * the whole units. Lengths are taken in bytes, so neither an embedded NUL nor an odd byte cuts a
 * string short.
 */
#include "host/com/unique_variant.h"

#include <cstdint>
#include <cstring>

#include "host/status.h"
#include "host/utf16_text.h"

namespace host::com {

Bstr::Bstr(std::string_view utf8) : b_(NewBstr(utf8)) {}

HRESULT CopyVariant(VARIANT& out, const VARIANT& in, bool indirect) {
  // Follows the reference here, so that a BSTR in the inner VARIANT also reaches the byte copy
  // below.
  if (indirect && in.vt == (VT_BYREF | VT_VARIANT) && in.pvarVal) {
    return CopyVariant(out, *in.pvarVal, indirect);
  }
  const bool text = in.vt == VT_BSTR || (indirect && in.vt == (VT_BYREF | VT_BSTR) && in.pbstrVal);
  if (!text) {
    VARIANT* source = const_cast<VARIANT*>(&in);
    return indirect ? VariantCopyInd(&out, source) : VariantCopy(&out, source);
  }
  const BSTR from = in.vt == VT_BSTR ? in.bstrVal : *in.pbstrVal;
  BSTR copy = nullptr;
  if (from) {
    copy = SysAllocStringByteLen(reinterpret_cast<const char*>(from), SysStringByteLen(from));
    if (!copy) return E_OUTOFMEMORY;
  }
  // Written without clearing, so a value that out already held would leak. A null source arrives
  // here as a null copy.
  out.vt = VT_BSTR;
  out.bstrVal = copy;
  return S_OK;
}

static_assert(sizeof(OLECHAR) == sizeof(char16_t));

// By its byte length, so that a last byte that no unit holds is kept.
std::string BstrToUtf8(BSTR text) {
  BstrContent content;
  content.null = text == nullptr;
  if (text) {
    const UINT bytes = SysStringByteLen(text);
    content.units.assign(reinterpret_cast<const char16_t*>(text), bytes / 2);
    // Of 5 bytes, units takes the first 4 as 2 units, and the byte at index 4 is kept here.
    if (bytes % 2 != 0) content.odd_byte = reinterpret_cast<const std::uint8_t*>(text)[bytes - 1];
  }
  return TextOfBstr(content);
}

BSTR NewBstr(std::string_view utf8) {
  const BstrContent content = BstrOfText(utf8);
  if (content.null) return nullptr;
  const std::size_t unit_bytes = content.units.size() * sizeof(char16_t);
  const UINT bytes = static_cast<UINT>(unit_bytes + (content.odd_byte ? 1 : 0));
  BSTR b = SysAllocStringByteLen(nullptr, bytes);
  if (!b) RaiseKnownStatus(kStatusOutOfMemory);
  std::memcpy(b, content.units.data(), unit_bytes);
  if (content.odd_byte) reinterpret_cast<std::uint8_t*>(b)[bytes - 1] = *content.odd_byte;
  return b;
}

}  // namespace host::com
