// What the files and the trace know of an automation object that a value
// holds: its label ("Sector[2]"). The stand-in host's automation objects
// are labelled; a value that holds one is written and traced as its label,
// an object that is none of the host's as its type alone.
#pragma once

#include <string>

namespace host {
class Variant;
}

namespace standin {

class LabelledObject {
 public:
  virtual const std::string& label() const = 0;

 protected:
  ~LabelledObject() = default;
};

// The label of the host's object in `value` (of type Object), or nullptr
// when it holds none of the host's.
const std::string* LabelOf(const host::Variant& value);

}  // namespace standin
