#pragma once
// The kernel's RS-485 mode (TIOCSRS485) for adapters whose driver switches the transmitter
// with RTS: raised while sending, with optional delays before and after.
#include <linux/serial.h>

#include "bus/tty/line_options.h"

namespace vask::tty {

serial_rs485 Rs485Request(const Rs485& rs485);

// 0, or the errno of the refusal (ENOTTY: the driver has no RS-485 mode).
int ApplyRs485(int fd, const Rs485& rs485);

}  // namespace vask::tty
