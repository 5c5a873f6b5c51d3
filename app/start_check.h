#pragma once
// --check: what start-up would find, said line by line, without serving anything: the serial
// backends are made and each COM port opened and closed again, each listener bound and
// released, the files looked at. 0 when the gateway could start as configured, else 1.
#include <iosfwd>

#include "app/options.h"

namespace vask::app {

int RunStartCheck(const Options& options, std::ostream& out);

}  // namespace vask::app
