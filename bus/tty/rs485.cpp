/*
 * Puts the configured delays into the kernel's request and hands it to the driver behind an open
 * descriptor.
 */
#include "bus/tty/rs485.h"

#include <sys/ioctl.h>

#include <cerrno>

namespace vask::tty {

serial_rs485 Rs485Request(const Rs485& rs485) {
  // Zeroed, so the fields not set below reach the driver as 0.
  serial_rs485 request{};
  request.flags = SER_RS485_ENABLED | SER_RS485_RTS_ON_SEND;  // RTS low again after sending
  request.delay_rts_before_send = rs485.delayBeforeMs;
  request.delay_rts_after_send = rs485.delayAfterMs;
  return request;
}

int ApplyRs485(int fd, const Rs485& rs485) {
  serial_rs485 request = Rs485Request(rs485);
  return ::ioctl(fd, TIOCSRS485, &request) == 0 ? 0 : errno;
}

}  // namespace vask::tty
