/*
 * Turns TOML text into a SimConfig, or into a Failure that names the source and, once there is
 * text to point into, the line. CheckSimText goes first, because toml::parse may only be given
 * text that it has passed; then ReadRoot walks the parsed tables, and the functions below it write
 * straight into the config. They share one Reader and report problems to it instead of returning
 * them. A failed walk therefore leaves a partly filled config, which ParseSimConfig drops once it
 * finds the Reader not Ok.
 */
#include "bus/sim/sim_file.h"

#include <toml++/toml.h>

#include <algorithm>
#include <functional>
#include <limits>
#include <map>
#include <vector>

#include "bus/quoted.h"
#include "bus/sim/sim_text_check.h"
#include "platform/regular_file.h"

namespace vask::sim {
namespace {

// Reads one parsed file into a SimConfig. The first problem wins; later ones are not looked for,
// so the message always points at the line to fix first.
class Reader {
 public:
  using Field = std::pair<std::string_view, std::function<void(const toml::node&)>>;

  bool Ok() const { return problem_.empty(); }
  std::uint32_t Line() const { return line_; }
  const std::string& Problem() const { return problem_; }

  void Fail(const toml::source_region& where, std::string what) {
    // Some loops, such as the one in ReadReplies, go on after a failure, so later problems do
    // arrive here and must not replace the first.
    if (!Ok()) return;
    line_ = where.begin.line;
    problem_ = std::move(what);
  }

  // Hands each key of the table to the field of that name; any other key is an error.
  void Fields(const toml::table& table, const std::vector<Field>& fields) {
    // toml++ keeps a table's keys sorted, so the fields run in key order, not in the order of the
    // file; no field may rely on another having been read.
    for (auto&& [key, node] : table) {
      if (!Ok()) return;
      const std::string_view name = key.str();
      const auto field = std::find_if(fields.begin(), fields.end(),
                                      [name](const Field& f) { return f.first == name; });
      if (field == fields.end()) return Fail(key.source(), "unknown key " + Quoted(key.str()));
      field->second(node);
    }
  }

  // Null means the problem is already recorded, so callers just return.
  const toml::table* Table(const toml::node& node, std::string_view key) {
    if (const auto* table = node.as_table()) return table;
    Fail(node.source(), Quoted(key) + " must be a table");
    return nullptr;
  }

  void Bool(const toml::node& node, std::string_view key, bool& out) {
    if (const auto* value = node.as_boolean())
      out = value->get();
    else
      Fail(node.source(), Quoted(key) + " must be true or false");
  }

  void Text(const toml::node& node, std::string_view key, std::string& out) {
    if (const auto* value = node.as_string())
      out = value->get();
    else
      Fail(node.source(), Quoted(key) + " must be a string");
  }

  void Text(const toml::node& node, std::string_view key, std::optional<std::string>& out) {
    // emplace() makes the value present before it is read, so a key given as "" yields an empty
    // string, not an absent one. It returns a std::string&, which selects the overload above.
    Text(node, key, out.emplace());
  }

  // Unlike the key of Bool and Text, `what` goes into the message as it is: callers add the
  // quotes, and ReadResult can pass a whole phrase.
  template <typename Number>
  void Whole(const toml::node& node, std::string_view what, Number& out) {
    constexpr auto kMax = std::numeric_limits<Number>::max();
    const auto* value = node.as_integer();
    // The sign is tested before the cast, which would turn -1 into 18446744073709551615. The range
    // is tested on 64 bits before narrowing: for a 16-bit Number, 65535 passes and 65536 is
    // refused instead of wrapping to 0.
    if (value != nullptr && value->get() >= 0 && static_cast<std::uint64_t>(value->get()) <= kMax) {
      out = static_cast<Number>(value->get());
      return;
    }
    Fail(node.source(), std::string(what) + " must be a whole number 0.." + std::to_string(kMax));
  }

 private:
  std::uint32_t line_ = 0;
  std::string problem_;
};

void ReadReplies(Reader& reader, const toml::node& node, std::map<std::string, std::string>& out) {
  const toml::table* table = reader.Table(node, "reply");
  if (table == nullptr) return;
  // The keys here are commands chosen by the file's writer, not a fixed set, so this loop does not
  // go through Fields and no key is unknown.
  for (auto&& [command, answer] : *table) {
    if (const auto* text = answer.as_string())
      out[std::string(command.str())] = text->get();
    else
      reader.Fail(answer.source(), "the reply to " + Quoted(command.str()) + " must be a string");
  }
}

// `result` is either one result for every exchange or a table of results by command: TOML
// allows a key only once, so a device has one form or the other.
void ReadResult(Reader& reader, const toml::node& node, SimDevice& device) {
  if (node.is_integer()) return reader.Whole(node, "'result'", device.result);
  if (!node.is_table()) {
    return reader.Fail(node.source(), "'result' must be a whole number or a table of commands");
  }
  for (auto&& [command, result] : *node.as_table()) {
    reader.Whole(result, "the result of " + Quoted(command.str()),
                 device.results[std::string(command.str())]);
  }
}

// The keys that modules and com3 have in common; ReadModule and ReadCom3 append their own. The
// lambdas refer to the caller's reader and device, so the list must not outlive either.
std::vector<Reader::Field> DeviceFields(Reader& r, SimDevice& device) {
  return {
      {"other", [&](const toml::node& n) { r.Text(n, "other", device.other); }},
      {"result", [&](const toml::node& n) { ReadResult(r, n, device); }},
      {"delay_ms", [&](const toml::node& n) { r.Whole(n, "'delay_ms'", device.delayMs); }},
      {"reply", [&](const toml::node& n) { ReadReplies(r, n, device.replies); }},
  };
}

void ReadModule(Reader& r, const toml::node& node, std::string_view key, SimModule& module) {
  const toml::table* table = r.Table(node, "slot." + std::string(key));
  if (table == nullptr) return;
  std::vector<Reader::Field> fields = DeviceFields(r, module);
  fields.push_back({"name", [&](const toml::node& n) { r.Text(n, "name", module.name); }});
  fields.push_back(
      {"firmware", [&](const toml::node& n) { r.Text(n, "firmware", module.firmware); }});
  r.Fields(*table, fields);
}

void ReadSlots(Reader& r, const toml::node& node, SimConfig& config) {
  const toml::table* table = r.Table(node, "slot");
  if (table == nullptr) return;
  for (auto&& [key, module] : *table) {
    if (!r.Ok()) return;
    const std::string_view number = key.str();
    // The length is tested first because a quoted TOML key may be empty, leaving no number[0] to
    // look at. It also refuses "01" and "12"; a key "3" passes and becomes index 3 below.
    if (number.size() != 1 || number[0] < '0' || number[0] > '7') {
      return r.Fail(key.source(), "slot " + Quoted(number) + " is outside 0..7");
    }
    // The slot is filled before its table is read, so an empty [slot.4] still puts a module there,
    // with default values.
    ReadModule(r, module, number,
               config.slots[static_cast<std::size_t>(number[0] - '0')].emplace());
  }
}

void ReadCom3(Reader& r, const toml::node& node, SimCom3& com3) {
  const toml::table* table = r.Table(node, "com3");
  if (table == nullptr) return;
  std::vector<Reader::Field> fields = DeviceFields(r, com3);
  fields.push_back(
      {"open_result", [&](const toml::node& n) { r.Whole(n, "'open_result'", com3.openResult); }});
  fields.push_back({"baud", [&](const toml::node& n) { r.Whole(n, "'baud'", com3.baud); }});
  r.Fields(*table, fields);
}

void ReadSim(Reader& r, const toml::node& node, SimConfig& config) {
  const toml::table* table = r.Table(node, "sim");
  if (table == nullptr) return;
  r.Fields(*table, {{"realistic_timing", [&](const toml::node& n) {
                       r.Bool(n, "realistic_timing", config.realisticTiming);
                     }}});
}

void ReadBackplane(Reader& r, const toml::node& node, SimConfig& config) {
  const toml::table* table = r.Table(node, "backplane");
  if (table == nullptr) return;
  r.Fields(*table, {{"open_result", [&](const toml::node& n) {
                       r.Whole(n, "'open_result'", config.backplaneOpenResult);
                     }}});
}

void ReadRoot(Reader& r, const toml::table& root, SimConfig& config) {
  r.Fields(root, {
                     {"sim", [&](const toml::node& n) { ReadSim(r, n, config); }},
                     {"backplane", [&](const toml::node& n) { ReadBackplane(r, n, config); }},
                     {"slot", [&](const toml::node& n) { ReadSlots(r, n, config); }},
                     {"com3", [&](const toml::node& n) { ReadCom3(r, n, config.com3); }},
                 });
}

Failure FailureAt(std::string_view source, std::uint32_t line, std::string_view what) {
  return {std::string(source) + ":" + std::to_string(line) + ": " + std::string(what)};
}

}  // namespace

Result<SimConfig> ParseSimConfig(std::string_view text, std::string_view sourceName) {
  if (const auto problem = CheckSimText(text)) {
    return FailureAt(sourceName, problem->line, problem->what);
  }
  toml::table root;
  try {
    root = toml::parse(text, sourceName);
  } catch (const toml::parse_error& error) {
    return FailureAt(sourceName, error.source().begin.line, error.description());
  }
  // Starts from a plain SimConfig, not from DefaultSimConfig(): a slot that the file leaves out
  // does not get the built-in module.
  SimConfig config;
  Reader reader;
  ReadRoot(reader, root, config);
  if (!reader.Ok()) return FailureAt(sourceName, reader.Line(), reader.Problem());
  return config;
}

// Read whole, but only a regular file under 1 MiB: a device such as /dev/zero never ends, and a
// folder would read as an empty controller.
Result<SimConfig> LoadSimConfig(const std::filesystem::path& path) {
  const Result<std::string> file = ReadRegularFile(path, kMaxSimFileBytes);
  // No text has been read yet, so this message has a path but no line; the error code is passed on
  // with it.
  if (!file) return Failure{path.string() + ": " + file.Error(), file.ErrorCode()};
  return ParseSimConfig(*file, path.string());
}

}  // namespace vask::sim
