#include "views/exchange_lines.h"

#include <cstdio>
#include <ctime>

#include "platform/printable.h"

namespace vask::views {
namespace {

const char* KindText(ExchangeEvent::Kind kind) {
  switch (kind) {
    case ExchangeEvent::Kind::kRequest:
      return "request";
    case ExchangeEvent::Kind::kReply:
      return "reply";
    case ExchangeEvent::Kind::kNotice:
      return "notice";
  }
  return "";
}

}  // namespace

std::string ExchangeLine(const ExchangeEvent& event) {
  char where[40];
  if (event.slot >= 0) {
    std::snprintf(where, sizeof where, "port %d slot %d ", event.tcpPort, event.slot);
  } else {
    std::snprintf(where, sizeof where, "port %d COM3 ", event.tcpPort);
  }
  std::string line = where;
  line += KindText(event.kind);
  line += " \"" + Printable(event.text) + "\"";
  if (event.kind == ExchangeEvent::Kind::kReply) {
    char after[40];
    std::snprintf(after, sizeof after, " after %.3f ms",
                  std::chrono::duration<double, std::milli>(event.elapsed).count());
    line += after;
  }
  return line;
}

std::string UtcStamp(UtcTime when) {
  const auto since = when.time_since_epoch();
  const std::time_t seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  const auto micros =
      std::chrono::duration_cast<std::chrono::microseconds>(since).count() % 1'000'000;
  std::tm utc{};
  ::gmtime_r(&seconds, &utc);
  char text[64];
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%06ldZ", utc.tm_year + 1900,
                utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec,
                static_cast<long>(micros));
  return text;
}

std::string TraceLine(const ExchangeEvent& event) {
  return UtcStamp(event.when) + " " + ExchangeLine(event);
}

}  // namespace vask::views
