/*
 * Casts the held object at run time, so a null or foreign one yields nullptr.
 */
#include "standin/model/labelled_object.h"

#include "host/dispatch.h"

namespace standin {

const std::string* LabelOf(const host::Variant& value) {
  const auto* object = dynamic_cast<const LabelledObject*>(value.object().get());
  return object ? &object->label() : nullptr;
}

}  // namespace standin
