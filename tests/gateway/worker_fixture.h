#pragma once
// The worker over real loopback listeners, one pass at a time on the test's thread, with
// services that record the lines they are given.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "gateway/network_startup.h"
#include "gateway/worker_loop.h"
#include "tests/support/loopback_client.h"
#include "tests/support/test_gateway.h"

namespace vask::test {

struct ServedLine {
  int tcpPort;
  std::string line;
  bool operator==(const ServedLine&) const = default;
};

class RecordingServices final : public RequestServices {
 public:
  void ServeBackplane(PortRecord& record, std::string_view line) override {
    Record(kBackplaneTcpPort, record, line);
  }
  void ServePassThrough(PortRecord& record, std::string_view line) override {
    Record(kSerialTcpPort, record, line);
  }

  std::vector<ServedLine> lines;
  std::function<void(PortRecord&)> onLine;  // what the service does besides recording

 private:
  void Record(int tcpPort, PortRecord& record, std::string_view line) {
    lines.push_back({tcpPort, std::string(line)});
    if (onLine) onLine(record);
  }
};

// Admission over real loopback listeners, one pass at a time on the test's thread.
class WorkerLoopTest : public testing::Test {
 protected:
  void SetUp() override {
    offset_ = FreePortOffset();
    // Another program on one of the ports, for the fixtures that ask for it.
    if (HeldPort() != 0) held_ = ListenLoopback(HeldPort() + offset_);
    StartServers(tg.gateway, {kLoopbackAddress, offset_, false});
    ASSERT_EQ(tg.state.listenerCount, HeldPort() != 0 ? 2 : 3);
    NewLogLines(tg);
  }
  virtual int HeldPort() const { return 0; }

  void TearDown() override {
    for (const PortRecord& entry : tg.state.listenerTable) {
      if (entry.active != 0) tg.sockets.Close(entry.socketHandle);
    }
    for (const PortRecord* client : {&tg.state.com1Client, &tg.state.com3Client}) {
      if (client->active != 0) tg.sockets.Close(client->socketHandle);
    }
  }

  void Pass() { RunWorkerPass(tg.gateway, services); }

  int Offset() const { return offset_; }
  LoopbackSocket Connect(int servicePort) const { return ConnectLoopback(servicePort + offset_); }

  // Connects to a service port and runs one pass once the connection waits at its listener.
  LoopbackSocket ConnectAndPass(int servicePort) {
    LoopbackSocket client = Connect(servicePort);
    EXPECT_TRUE(WaitForReadable(ListenerSocket(servicePort)));
    Pass();
    return client;
  }

  // Runs one pass once the record's socket has something to read.
  void PassWhenReadable(const PortRecord& record) {
    EXPECT_TRUE(WaitForReadable(record.socketHandle));
    Pass();
  }

  void Passes(int count) {
    for (int i = 0; i < count; ++i) Pass();
  }

  SocketHandle ListenerSocket(int servicePort) const {
    for (const PortRecord& entry : tg.state.listenerTable) {
      if (entry.active != 0 && entry.tcpPort == servicePort) return entry.socketHandle;
    }
    return kNoSocket;
  }

  TestGateway tg;
  RecordingServices services;

 private:
  int offset_ = 0;
  LoopbackSocket held_;
};

}  // namespace vask::test
