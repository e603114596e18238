#include "standin/files/json_document.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "standin/files/shown_text.h"
#include "standin/model/error.h"

namespace standin {
namespace {

using nlohmann::json;

// nlohmann's message starts with its own tag in brackets; the rest is ours.
std::string WithoutTag(const std::string& message) {
  const std::size_t tag_end = message.find("] ");
  return tag_end == std::string::npos ? message : message.substr(tag_end + 2);
}

// Builds the document as nlohmann's own DOM reader does, keeping the JSON
// pointer of the value being read in `pointer_`.
class PointedReader {
 public:
  PointedReader(const JsonStreamedArrays& streamed, const JsonElementSink& sink)
      : streamed_(streamed), sink_(sink) {}

  json Take() { return std::move(root_); }

  bool null() { return Value(nullptr); }
  bool boolean(bool value) { return Value(value); }
  bool number_integer(json::number_integer_t value) { return Value(value); }
  bool number_unsigned(json::number_unsigned_t value) { return Value(value); }
  bool number_float(json::number_float_t value, const std::string&) { return Value(value); }
  bool string(std::string& value) { return Value(std::move(value)); }
  bool binary(json::binary_t& value) { return Value(std::move(value)); }

  bool start_object(std::size_t) { return Open(json::object(), false); }
  bool start_array(std::size_t) { return Open(json::array(), true); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string& key) {
    Frame& frame = frames_.back();
    pointer_.resize(frame.base);
    pointer_ += '/';
    pointer_ += PointerToken(key);
    if (frame.value->contains(key))
      RaiseBadInput(pointer_, "field '" + QuotedStart(key) + "' given twice");
    frame.key = std::move(key);
    return true;
  }

  bool parse_error(std::size_t, const std::string& token,
                   const nlohmann::detail::exception& error) {
    // The one error that is no syntax error: a number that no double holds
    // (1e400, or an integer of hundreds of digits).
    if (error.id == 406) {
      RaiseBadInput(Where(),
                    "the number " + QuotedStart(token) + " is beyond the range of a double");
    }
    // The reader's message quotes what it last read, which may be a whole
    // unclosed text: only its start is kept.
    RaiseBadInput(Where(), "not valid JSON: " + QuotedStart(WithoutTag(error.what()), 200));
  }

 private:
  struct Frame {
    json* value;            // the container being filled; a streamed array stays empty
    std::size_t base;       // the length of the container's own pointer
    std::size_t index = 0;  // arrays: the index of the next element
    bool array = false;
    bool streamed = false;
    std::string key;  // objects: the key of the value being read
  };

  // The place of the value being read: in an array, the next element.
  std::string Where() const {
    if (frames_.empty() || !frames_.back().array) return pointer_;
    return pointer_.substr(0, frames_.back().base) + "/" + std::to_string(frames_.back().index);
  }

  // Puts a value in its place and says where it went.
  json* Place(json&& value) {
    if (frames_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = frames_.back();
    if (frame.array) {
      pointer_.resize(frame.base);
      pointer_ += '/';
      pointer_ += std::to_string(frame.index);
      if (frame.streamed) {
        element_ = std::move(value);
        return &element_;
      }
      frame.value->push_back(std::move(value));
      return &frame.value->back();
    }
    json& slot = (*frame.value)[frame.key];
    slot = std::move(value);
    return &slot;
  }

  // A value is complete: a streamed element goes to the sink, and the
  // pointer is back at the container.
  void Done() {
    if (frames_.empty()) return;
    Frame& frame = frames_.back();
    if (frame.array) {
      if (frame.streamed) {
        if (sink_) sink_(pointer_, element_);
        element_ = nullptr;
      }
      ++frame.index;
    }
    pointer_.resize(frame.base);
  }

  template <class T>
  bool Value(T&& value) {
    Place(json(std::forward<T>(value)));
    Done();
    return true;
  }

  bool Open(json&& container, bool array) {
    json* place = Place(std::move(container));
    // A depth no file of ours comes near; deeper nesting would only make
    // every reader of the document walk it.
    if (frames_.size() >= kMaxJsonDepth) {
      RaiseBadInput(pointer_,
                    "nested deeper than " + std::to_string(kMaxJsonDepth) + " arrays and objects");
    }
    Frame frame{place, pointer_.size()};
    frame.array = array;
    frame.streamed =
        array && std::find(streamed_.begin(), streamed_.end(), pointer_) != streamed_.end();
    frames_.push_back(std::move(frame));
    return true;
  }

  bool Close() {
    frames_.pop_back();
    Done();
    return true;
  }

  const JsonStreamedArrays& streamed_;
  const JsonElementSink& sink_;
  json root_;
  json element_;
  std::vector<Frame> frames_;
  std::string pointer_;
};

}  // namespace

std::string PointerToken(std::string_view key) {
  std::string token;
  for (char c : key) {
    if (c == '~')
      token += "~0";
    else if (c == '/')
      token += "~1";
    else
      token += c;
  }
  return token;
}

json ReadJsonFile(const std::string& path, const JsonStreamedArrays& streamed,
                  const JsonElementSink& sink) {
  // Each failure says why, as the system words it ("No such file or
  // directory", "Permission denied"). A folder opens as a stream on some
  // systems and reads as nothing, so it is named before.
  std::error_code error;
  if (std::filesystem::is_directory(path, error)) {
    RaiseBadInput("", "cannot open '" + path +
                          "': " + std::make_error_code(std::errc::is_a_directory).message());
  }
  std::ifstream file;
  std::vector<char> buffer(1 << 16);
  file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  errno = 0;
  file.open(path, std::ios::binary);
  if (!file) {
    const int reason = errno;
    std::string message = "cannot open '" + path + "'";
    if (reason != 0) message.append(": ").append(std::generic_category().message(reason));
    RaiseBadInput("", message);
  }
  PointedReader reader(streamed, sink);
  json::sax_parse(file, &reader);
  // The JSON reader takes a NUL byte for the end of the text: the file
  // goes on after it unless the reader met the real end.
  if (!file.eof()) {
    RaiseBadInput("", "not valid JSON: a NUL byte at byte " +
                          std::to_string(static_cast<std::streamoff>(file.tellg())) +
                          " of the file, where only the end may follow");
  }
  return reader.Take();
}

}  // namespace standin
