/*
 * Lays the whole document out first, prints that into a sink and returns its text.
 */
#include "standin/files/json_text.h"

#include "standin/files/json_layout.h"

namespace standin {

std::string JsonText(const nlohmann::ordered_json& json) {
  JsonLayout layout;
  layout.Json(json);
  JsonSink out;
  layout.Print(0, 0, out);
  out << '\n';
  return out.Take();
}

}  // namespace standin
