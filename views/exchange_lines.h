#pragma once
// The lines of --verbose and --trace: one per request, reply and admission notice, e.g.
//   port 10000 slot 3 request "$01M"
//   port 10000 slot 3 reply "!01Xelvor7120" after 0.214 ms
// The trace puts the UTC time, to the microsecond, in front.
#include <string>

#include "views/exchange_watch.h"

namespace vask::views {

std::string ExchangeLine(const ExchangeEvent& event);
std::string TraceLine(const ExchangeEvent& event);  // "2026-12-18T15:40:01.123456Z " + line
std::string UtcStamp(UtcTime when);                 // "2026-12-18T15:40:01.123456Z"

}  // namespace vask::views
