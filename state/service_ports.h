#pragma once
// The two service ports and what belongs to each, in one table: start-up, admission, the
// receive step, the idle sweep, COM port control and closing all read it.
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
inline constexpr int kIdleListenerEntry = 1;  // port 10002's entry in the ListenerTable

struct ServicePort {
  int tcpPort;
  int listenerEntry;       // its entry in the ListenerTable
  int portSlot;            // its index in comState, lastActivityTick and idleTimeoutMs
  int boardIndex;          // its index in the MessageBoard's arrays
  std::uint8_t comNumber;  // the COM port behind it
  std::string_view comName;
  std::string_view occupiedAdvice;  // the operators compare this text: keep it as it is
  PortRecord GatewayState::*client;
  std::string GatewayState::*clientAddress;
  std::atomic<std::int32_t> GatewayState::*comPort;  // where its COM number is kept
};

inline constexpr ServicePort kBackplaneService{
    kBackplaneTcpPort,
    0,
    0,
    0,
    1,
    "COM1",
    "...please close the application which occuping the COM1.",
    &GatewayState::com1Client,
    &GatewayState::com1ClientAddress,
    &GatewayState::backplanePort};

inline constexpr ServicePort kSerialService{
    kSerialTcpPort,
    2,
    3,
    2,
    3,
    "COM3",
    "...please close the application which occuping the COM3 port.",
    &GatewayState::com3Client,
    &GatewayState::com3ClientAddress,
    &GatewayState::serialPort};

// Port 10000 first: the order in which the worker serves and the log reports them.
inline constexpr std::array<const ServicePort*, 2> kServicePorts{&kBackplaneService,
                                                                 &kSerialService};

// The service of a TCP port number or a port slot; none for any other.
const ServicePort* ServiceOfTcpPort(int tcpPort);
const ServicePort* ServiceOfPortSlot(int portSlot);

// The ListenerTable entry of a listener, whichever others failed: 0 for 10000, 1 for 10002,
// 2 for 10003; -1 for any other port.
int ListenerEntryOf(int tcpPort);

}  // namespace vask
