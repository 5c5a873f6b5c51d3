/*
 * Turns an exchange event into one line of text, built from the port, the slot or COM3, the kind
 * and the quoted text. TraceLine only sets UtcStamp's result before what ExchangeLine returns, so
 * a change to the line shows in both outputs.
 */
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
  // A negative slot stands for the COM3 port, which has no slot to name.
  if (event.slot >= 0) {
    std::snprintf(where, sizeof where, "port %d slot %d ", event.tcpPort, event.slot);
  } else {
    std::snprintf(where, sizeof where, "port %d COM3 ", event.tcpPort);
  }
  std::string line = where;
  line += KindText(event.kind);
  line += " \"" + Printable(event.text) + "\"";
  // Only a reply has a time to report: 214000 ns prints as 0.214 ms.
  if (event.kind == ExchangeEvent::Kind::kReply) {
    char after[40];
    std::snprintf(after, sizeof after, " after %.3f ms",
                  std::chrono::duration<double, std::milli>(event.elapsed).count());
    line += after;
  }
  return line;
}

std::string UtcStamp(UtcTime when) {
  // The calendar from the clock's own count: no C library call, the same on every platform.
  using namespace std::chrono;
  // Floor rounds towards the past even before 1970, so the time of day left after taking off the
  // day is never negative: one microsecond before the epoch is 23:59:59.999999 on 1969-12-31.
  const auto micros = floor<microseconds>(when);
  const auto day = floor<days>(micros);
  const year_month_day date{day};
  const hh_mm_ss time{micros - day};
  char text[64];
  // The subseconds count whole microseconds because the time was floored to them, so six padded
  // digits are right: 7 becomes .000007.
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%06ldZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()),
                static_cast<long>(time.subseconds().count()));
  return text;
}

std::string TraceLine(const ExchangeEvent& event) {
  return UtcStamp(event.when) + " " + ExchangeLine(event);
}

}  // namespace vask::views
