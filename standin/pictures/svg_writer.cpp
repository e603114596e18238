/*
 * Builds an SVG document as one growing string, writing each tag as soon as it is asked for. Open
 * and Close nest elements through a list of names kept as text, while Element writes a complete
 * leaf. Attribute values and element text go through EscapeXml; tag and attribute names are
 * written as given.
 */
#include "standin/pictures/svg_writer.h"

#include <cmath>
#include <cstdio>

namespace standin::render {

std::string SvgNumber(double value) {
  if (!std::isfinite(value)) return "0";
  char text[40];
  std::snprintf(text, sizeof text, "%.2f", value);
  // Trailing zeros go first, then a bare point: 12.50 becomes 12.5 and 3.00 becomes 3. A tiny
  // negative such as -0.001 prints as -0.00, trims to -0 and is returned as 0.
  std::string out = text;
  while (out.back() == '0') out.pop_back();
  if (out.back() == '.') out.pop_back();
  return out == "-0" ? "0" : out;
}

std::string EscapeXml(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        // Control characters other than tab and line breaks are not allowed in XML.
        if (static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n' && c != '\r')
          out += "\xEF\xBF\xBD";
        else
          out += c;
    }
  }
  return out;
}

Attr::Attr(std::string_view name, double value) : name(name), value(SvgNumber(value)) {}

SvgWriter::SvgWriter(double width, double height) {
  const std::string w = SvgNumber(width), h = SvgNumber(height);
  out_ =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" +
      w + "\" height=\"" + h + "\" viewBox=\"0 0 " + w + " " + h + "\">\n";
  // The root is open from here on but is not listed in open_, so a surplus Close cannot end it;
  // Finish does.
  depth_ = 1;
}

void SvgWriter::Start(std::string_view name, std::initializer_list<Attr> attrs) {
  out_.append(2 * depth_, ' ');
  out_ += '<';
  out_ += name;
  for (const Attr& a : attrs) {
    out_ += ' ';
    out_ += a.name;
    out_ += "=\"" + EscapeXml(a.value) + '"';
  }
}

void SvgWriter::Element(std::string_view name, std::initializer_list<Attr> attrs,
                        std::string_view text) {
  Start(name, attrs);
  if (text.empty()) {
    out_ += "/>\n";
  } else {
    out_ += '>' + EscapeXml(text) + "</" + std::string(name) + ">\n";
  }
}

void SvgWriter::Open(std::string_view name, std::initializer_list<Attr> attrs) {
  Start(name, attrs);
  out_ += ">\n";
  open_ += std::string(name) + '\n';
  ++depth_;
}

void SvgWriter::Close() {
  if (open_.empty()) return;
  // With "g\na\n" open, dropping the last break lets the search find the one after g, so a is
  // closed and "g\n" remains.
  open_.pop_back();
  const std::size_t start = open_.rfind('\n');
  const std::size_t from = start == std::string::npos ? 0 : start + 1;
  const std::string name = open_.substr(from);
  open_.erase(from);
  --depth_;
  out_.append(2 * depth_, ' ');
  out_ += "</" + name + ">\n";
}

void SvgWriter::Comment(std::string_view text) {
  std::string safe(text);
  // XML forbids two hyphens in a row inside a comment. Searching afresh each time also splits
  // longer runs: --- becomes - -- and then - - -.
  for (std::size_t at; (at = safe.find("--")) != std::string::npos;) safe.replace(at, 2, "- -");
  out_.append(2 * depth_, ' ');
  out_ += "<!-- " + safe + " -->\n";
}

std::string SvgWriter::Finish() {
  while (!open_.empty()) Close();
  return out_ + "</svg>\n";
}

}  // namespace standin::render
