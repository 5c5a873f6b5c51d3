#include "slots/settings_store.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/regular_file.h"
#include "platform/replacement_file.h"
#include "slots/text_fields.h"

namespace vask {
namespace {

// Registry names compare without regard to case.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

std::string_view Trimmed(std::string_view line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  return line;
}

// "[key]" gives the key.
std::optional<std::string_view> SectionOf(std::string_view line) {
  line = Trimmed(line);
  if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
  return line.substr(1, line.size() - 2);
}

struct ValueLine {
  std::string_view name;
  std::string_view data;  // what follows "="
};

// "\"name\"=data" gives name and data.
std::optional<ValueLine> ValueOf(std::string_view line) {
  line = Trimmed(line);
  if (line.size() < 3 || line.front() != '"') return std::nullopt;
  const std::size_t close = line.find('"', 1);
  if (close == line.npos || close + 1 >= line.size() || line[close + 1] != '=') return std::nullopt;
  return ValueLine{line.substr(1, close - 1), line.substr(close + 2)};
}

// "dword:0000001f" gives 31; anything else gives none.
std::optional<std::uint32_t> DwordOf(std::string_view data) {
  constexpr std::string_view prefix = "dword:";
  if (data.size() != prefix.size() + 8 || !SameName(data.substr(0, prefix.size()), prefix))
    return std::nullopt;
  const std::string_view digits = data.substr(prefix.size());
  if (!std::all_of(digits.begin(), digits.end(),
                   [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
    return std::nullopt;
  return ReadHexField(digits);
}

std::string DwordLine(std::string_view name, std::uint32_t value) {
  std::array<char, 16> digits{};
  std::snprintf(digits.data(), digits.size(), "%08x", value);
  return "\"" + std::string(name) + "\"=dword:" + digits.data();
}

// None when the file cannot be read, is no regular file (a FIFO would hang the worker) or is
// larger than any settings file has reason to be.
Result<std::vector<std::string>> ReadLines(const std::filesystem::path& path) {
  const Result<std::string> file = ReadRegularFile(path, kMaxSettingsBytes);
  if (!file) return file.Why();
  std::vector<std::string> lines;
  std::string_view rest = *file;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    lines.emplace_back(rest.substr(0, end));
    rest = end == rest.npos ? std::string_view() : rest.substr(end + 1);
  }
  return lines;
}

// Puts name=value into section key of lines: replaces the value's line, or adds it at the end
// of its section, or adds the section.
void PutValue(std::vector<std::string>& lines, std::string_view key, std::string_view name,
              std::uint32_t value) {
  const std::string entry = DwordLine(name, value);
  auto section = std::find_if(lines.begin(), lines.end(), [&](const std::string& line) {
    const auto s = SectionOf(line);
    return s && SameName(*s, key);
  });
  if (section == lines.end()) {
    if (!lines.empty() && !Trimmed(lines.back()).empty()) lines.emplace_back();
    lines.push_back("[" + std::string(key) + "]");
    lines.push_back(entry);
    return;
  }
  auto end = std::find_if(section + 1, lines.end(),
                          [](const std::string& line) { return SectionOf(line).has_value(); });
  auto last = section;
  for (auto it = section + 1; it != end; ++it) {
    const auto v = ValueOf(*it);
    if (v && SameName(v->name, name)) {
      *it = entry;
      return;
    }
    if (!Trimmed(*it).empty()) last = it;
  }
  lines.insert(last + 1, entry);
}

SystemReplacementFileSystem& DefaultFiles() {
  static SystemReplacementFileSystem files;
  return files;
}

}  // namespace

SettingsStore::SettingsStore(std::filesystem::path path)
    : SettingsStore(std::move(path), DefaultFiles()) {}

SettingsStore::SettingsStore(std::filesystem::path path, ReplacementFileSystem& files)
    : path_(std::move(path)),
      files_(&files),
      writeFailures_("cannot write the settings file " + path_.string()) {}

std::optional<std::uint32_t> SettingsStore::ReadDword(std::string_view key,
                                                      std::string_view name) const {
  const auto lines = ReadLines(path_);
  if (!lines) return std::nullopt;
  bool inKey = false;
  for (const std::string& line : *lines) {
    if (const auto section = SectionOf(line)) {
      inKey = SameName(*section, key);
    } else if (const auto value = ValueOf(line); inKey && value && SameName(value->name, name)) {
      return DwordOf(value->data);
    }
  }
  return std::nullopt;
}

Result<void> SettingsStore::Rewrite(std::string_view key, std::string_view name,
                                    std::uint32_t value) {
  std::error_code ec;
  std::vector<std::string> lines;
  // Anything at the path that is not a usable settings file is kept, not replaced.
  if (std::filesystem::symlink_status(path_, ec).type() != std::filesystem::file_type::not_found) {
    auto existing = ReadLines(path_);
    if (!existing) return Failure{existing.Error() + " (kept as it is)", existing.ErrorCode()};
    lines = std::move(*existing);
  }
  // Lines read from a CRLF file keep their CR; the lines put in follow the file's first line.
  const bool crlf = !lines.empty() && lines.front().ends_with('\r');
  PutValue(lines, key, name, value);
  std::ostringstream contents;
  for (const std::string& line : lines)
    contents << line << (crlf && !line.ends_with('\r') ? "\r\n" : "\n");

  Result<std::unique_ptr<ReplacementFile>> file = files_->Begin(path_);
  if (!file) return file.Why();
  if (Result<void> put = (*file)->Write(contents.str()); !put) return put;
  return (*file)->Commit();
}

}  // namespace vask
