#pragma once
// A serial device played on the master side of a pseudo-terminal: the backend opens the slave
// through a symlink, so the device can vanish and come back at the same path.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/unique_fd.h"

namespace vask::test {

// What the device does with one command.
enum class Act {
  kAnswer,       // answers at once
  kPieces,       // answers in two writes a few milliseconds apart
  kSlow,         // answers after kSlowMs
  kLate,         // holds the answer until ReleaseLate()
  kSilent,       // never answers
  kBadChecksum,  // answers with a checksum that does not fit
  kNoCr,         // answers without the CR
};

inline constexpr int kSlowMs = 20;

struct Script {
  Act act = Act::kAnswer;
  std::string answer;  // without CR or checksum
};

struct DeviceSpec {
  std::map<std::string, Script> scripts;  // by command as it arrives, without CR or checksum
  bool checksum = false;                  // commands carry a checksum and answers get one
  std::uint32_t baud = 0;  // answers only while the line runs at this speed; 0: at any speed
};

class PtyDevice {
 public:
  PtyDevice(std::filesystem::path link, DeviceSpec spec);
  ~PtyDevice();
  PtyDevice(const PtyDevice&) = delete;
  PtyDevice& operator=(const PtyDevice&) = delete;

  const std::filesystem::path& Link() const { return link_; }
  int Master() const { return master_.Get(); }  // the line settings the backend chose
  // Waits (up to seconds) until count commands have arrived; returns those that did.
  std::vector<std::string> Received(std::size_t count) const;
  // Writes the held answers once one is held, and returns when they wait in the slave's input.
  void ReleaseLate();
  void Vanish();  // master and slave closed, the link removed
  void Return();  // a new pseudo-terminal behind the same link

 private:
  void Start();
  void Stop();
  void Serve();
  void Handle(const std::string& line);
  bool Pause(int ms) const;  // false when the device is told to stop meanwhile
  void Write(std::string_view bytes) const;

  const std::filesystem::path link_;
  const DeviceSpec spec_;
  UniqueFd master_;
  UniqueFd slave_;  // kept open so that the master never sees a hang-up between exchanges
  UniqueFd stopRead_;
  UniqueFd stopWrite_;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> received_;
  std::string held_;
};

}  // namespace vask::test
