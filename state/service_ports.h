#pragma once
// The three listeners and what belongs to each, in one table: start-up, admission, the receive
// step, the idle sweep, COM port control, closing and the operator's views all read it.
#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "state/gateway_state.h"

namespace vask {

// The service numbers. Records and log texts always carry these, whatever port offset moves
// the sockets to.
inline constexpr int kBackplaneTcpPort = 10000;
inline constexpr int kIdleTcpPort = 10002;  // accepted, never served
inline constexpr int kSerialTcpPort = 10003;

struct ServicePort {
  int tcpPort;
  int listenerEntry;          // its entry in the ListenerTable
  PortStateIndex stateIndex;  // its entries in comState, lastActivityTick and idleTimeoutMs
  PortRecord GatewayState::*client;
  // The COM numbers whose CloseComPort marks this port's comState closed; -1 stands for none.
  std::array<int, 2> closedByComNumbers;

  // A served port's COM port; port 10002 has none (0, empty texts, no members).
  std::uint8_t comNumber = 0;
  std::string_view comName{};
  std::string_view occupiedAdvice{};  // the operators compare this text: keep it as it is
  std::string GatewayState::*clientAddress = nullptr;
  std::atomic<std::int32_t> GatewayState::*comPort = nullptr;  // where its COM number is kept
  // Its requests go to a device unchanged, every byte but the line end: a bare LF is then a
  // byte of the line. Elsewhere a control byte is refused, and a bare LF ends a line.
  bool passesControlBytes = false;

  bool Served() const { return comPort != nullptr; }
  LineEnds Ends() const { return passesControlBytes ? LineEnds::kCrOnly : LineEnds::kCrOrLf; }
};

inline constexpr ServicePort kBackplaneService{
    .tcpPort = kBackplaneTcpPort,
    .listenerEntry = 0,
    .stateIndex = PortStateIndex{0},
    .client = &GatewayState::com1Client,
    .closedByComNumbers = {0, 1},  // 0: backplanePort before the first admission
    .comNumber = 1,
    .comName = "COM1",
    .occupiedAdvice = "...please close the application which occuping the COM1.",
    .clientAddress = &GatewayState::com1ClientAddress,
    .comPort = &GatewayState::backplanePort};

// Accepted and never served: its record stays empty and nothing is reported for it.
inline constexpr ServicePort kIdleService{
    .tcpPort = kIdleTcpPort,
    .listenerEntry = 1,
    .stateIndex = PortStateIndex{2},
    .client = &GatewayState::port10002Client,
    .closedByComNumbers = {2, 5}};  // no caller passes either; the original maps them here

inline constexpr ServicePort kSerialService{
    .tcpPort = kSerialTcpPort,
    .listenerEntry = 2,
    .stateIndex = PortStateIndex{3},
    .client = &GatewayState::com3Client,
    .closedByComNumbers = {3, -1},
    .comNumber = 3,
    .comName = "COM3",
    .occupiedAdvice = "...please close the application which occuping the COM3 port.",
    .clientAddress = &GatewayState::com3ClientAddress,
    .comPort = &GatewayState::serialPort,
    .passesControlBytes = true};

// All three, in the order start-up enters them and the operator's Exit closes their records.
inline constexpr std::array<const ServicePort*, 3> kListenerPorts{&kBackplaneService, &kIdleService,
                                                                  &kSerialService};
// The two served ones, port 10000 first: the order in which the worker serves and the log
// reports them.
inline constexpr std::array<const ServicePort*, 2> kServicePorts{&kBackplaneService,
                                                                 &kSerialService};

// The served port of a TCP port number or a port state index; none for any other.
const ServicePort* ServiceOfTcpPort(int tcpPort);
const ServicePort* ServiceOfStateIndex(PortStateIndex index);
// Any of the three listeners by its TCP port number; none for any other.
const ServicePort* ListenerOfTcpPort(int tcpPort);
// The listener whose comState closing comNumber marks closed; none for most numbers.
const ServicePort* ListenerClosedByComNumber(int comNumber);

// The ListenerTable entry of a listener, whichever others failed: 0 for 10000, 1 for 10002,
// 2 for 10003; -1 for any other port.
int ListenerEntryOf(int tcpPort);

}  // namespace vask
