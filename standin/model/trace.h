// The trace of every invocation, held compactly so that a run of millions
// of host calls fits in memory: the labels of objects, the names of members
// and the texts of values are each held once and named by number, every
// value takes 16 bytes, an object is held as its label (so that the trace
// keeps no object alive), and the outputs of by-value arguments (which are
// their inputs) are not held twice. A TraceEntry is made from it on demand.
//
//   trace.Add("Sector[2]", "GetVertex", host::CallForm::Call, true, args_before, args, result, "");
//   for (const TraceEntry& e : trace) ...
#pragma once

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "host/call_form.h"
#include "host/variant.h"
#include "standin/model/trace_entry.h"

namespace host {
struct Arg;
}

namespace standin {

// Texts held once each, named by number from 0 in the order first seen.
class TextTable {
 public:
  std::uint32_t Intern(std::string_view text);
  const std::string& operator[](std::uint32_t id) const { return *texts_[id]; }
  std::size_t size() const { return texts_.size(); }

 private:
  std::vector<std::unique_ptr<std::string>> texts_;
  std::unordered_map<std::string_view, std::uint32_t> ids_;  // views into texts_
};

// A growing list in blocks of fixed size: no copy of what it holds as it
// grows, so that its peak is what it holds.
template <class T, std::size_t kBlock = 8192>
class BlockList {
 public:
  void push_back(const T& value) {
    if (size_ % kBlock == 0) blocks_.push_back(std::make_unique<T[]>(kBlock));
    blocks_.back()[size_ % kBlock] = value;
    ++size_;
  }
  const T& operator[](std::size_t i) const { return blocks_[i / kBlock][i % kBlock]; }
  std::size_t size() const { return size_; }

 private:
  std::vector<std::unique_ptr<T[]>> blocks_;
  std::size_t size_ = 0;
};

class Trace {
 public:
  // How a value is held. Numbers carry their payload; texts and object
  // labels name an entry of the text table; the rare values that fit
  // neither (arrays, decimals, records, IUnknowns) are kept whole.
  struct Value {
    host::VarType type = host::VarType::Empty;
    std::uint8_t passing = 0;  // arguments: host::Passing
    enum Held : std::uint8_t { Payload, Text, Label, Whole } held = Payload;
    std::uint32_t ref = 0;  // Text, Label: the text's id; Whole: its place among the whole values
    union {
      std::int64_t i = 0;
      std::uint64_t u;
      double d;
    };
  };
  static_assert(sizeof(Value) == 16);

  struct Entry {
    std::uint32_t object = 0;  // text id of the label
    std::uint32_t member = 0;  // text id of the name
    // The entry's first value; its inputs, the outputs of its by-reference
    // arguments and its result follow in that order.
    std::uint64_t first : 36 = 0;
    std::uint64_t form : 2 = 0;  // read, call or write
    std::uint64_t result_asked : 1 = 1;
    std::uint64_t failed : 1 = 0;
    std::uint64_t arguments : 24 = 0;  // a request of at most 16 MiB has fewer
  };
  static_assert(sizeof(Entry) == 16);

  // An invocation in its form (read, call or write), whether the caller
  // asked for a result, the arguments as passed and after the call, the
  // result (an object as its label) and the failure raised ("" for none).
  void Add(std::string_view object, std::string_view member, host::CallForm form, bool result_asked,
           std::span<const Variant> args_in, std::span<const host::Arg> args_out,
           const Variant& result, std::string_view error);

  std::size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.size() == 0; }

  // The parts of an entry, for writing it out without a copy.
  const Entry& entry(std::size_t i) const { return entries_[i]; }
  const std::string& text(std::uint32_t id) const { return texts_[id]; }
  std::size_t value_count(std::size_t i) const;  // inputs, by-ref outputs and the result
  const Value& value(std::size_t index) const { return values_[index]; }
  const std::string& error(std::size_t i) const;  // "" unless the entry failed
  // A value as a Variant; an object comes back as a reference to nothing
  // (the trace keeps only its label).
  Variant ToVariant(const Value& value) const;

  // The whole entry, made on demand.
  TraceEntry operator[](std::size_t i) const;
  TraceEntry back() const { return (*this)[size() - 1]; }

  class const_iterator {
   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = TraceEntry;
    using difference_type = std::ptrdiff_t;
    using pointer = void;
    using reference = TraceEntry;

    const_iterator() = default;
    const_iterator(const Trace* trace, std::size_t i) : trace_(trace), i_(i) {}
    TraceEntry operator*() const { return (*trace_)[i_]; }
    const_iterator& operator++() { return ++i_, *this; }
    const_iterator operator++(int) { return {trace_, i_++}; }
    const_iterator& operator+=(difference_type n) { return i_ += n, *this; }
    const_iterator operator+(difference_type n) const { return {trace_, i_ + n}; }
    difference_type operator-(const const_iterator& other) const {
      return static_cast<difference_type>(i_) - static_cast<difference_type>(other.i_);
    }
    bool operator==(const const_iterator& other) const { return i_ == other.i_; }

   private:
    const Trace* trace_ = nullptr;
    std::size_t i_ = 0;
  };
  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }

 private:
  Value Hold(const Variant& value);

  TextTable texts_;
  BlockList<Entry> entries_;
  BlockList<Value> values_;
  std::vector<Variant> whole_;                               // values held Whole
  std::vector<std::pair<std::size_t, std::string>> errors_;  // entry index, failure, in order
};

}  // namespace standin
