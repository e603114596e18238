// A small writer of SVG text: elements with attributes, nested groups, text
// content escaped. Numbers are written with at most two decimals, which is
// a hundredth of a pixel.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace standin::render {

struct Attr {
  Attr(std::string_view name, std::string_view value) : name(name), value(value) {}
  Attr(std::string_view name, const char* value) : name(name), value(value) {}
  Attr(std::string_view name, const std::string& value) : name(name), value(value) {}
  Attr(std::string_view name, double value);
  Attr(std::string_view name, int value) : Attr(name, static_cast<double>(value)) {}

  std::string_view name;
  std::string value;
};

class SvgWriter {
 public:
  SvgWriter(double width, double height);

  // <name attrs/> or, with text, <name attrs>text</name>.
  void Element(std::string_view name, std::initializer_list<Attr> attrs,
               std::string_view text = {});
  void Open(std::string_view name, std::initializer_list<Attr> attrs);
  void Close();
  void Comment(std::string_view text);

  // The document, every open element closed.
  std::string Finish();

 private:
  void Start(std::string_view name, std::initializer_list<Attr> attrs);

  std::string out_;
  std::string open_;  // names of the open elements, separated by '\n'
  int depth_ = 0;
};

std::string EscapeXml(std::string_view text);
std::string SvgNumber(double value);

}  // namespace standin::render
