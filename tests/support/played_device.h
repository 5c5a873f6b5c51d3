#pragma once
// A serial device played by a test thread at the far end of a real line: it reads the commands
// that arrive, answers each as its script says, and can vanish and come back under the same
// name. The line is the platform's (a pseudo-terminal; under Wine, a COM port mapped to one).
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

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

// The device's end of one line, from its making until the device vanishes.
class DeviceWire {
 public:
  struct Chunk {
    std::string bytes;
    std::uint32_t baud = 0;  // the speed the backend had set when they arrived, in bit/s
  };
  virtual ~DeviceWire() = default;
  // Waits for bytes from the backend; none once stopped or when the line hung up.
  virtual std::optional<Chunk> Read() = 0;
  virtual void Write(std::string_view bytes) = 0;
  // Writes bytes and returns once they wait at the backend's end of the line.
  virtual void WriteDelivered(std::string_view bytes) = 0;
  // Waits ms milliseconds; false when stopped meanwhile.
  virtual bool Pause(int ms) = 0;
  // From another thread: Read returns none and Pause false from now on.
  virtual void Stop() = 0;
};

class PlayedDevice {
 public:
  using WireMaker = std::function<std::unique_ptr<DeviceWire>()>;

  // makeWire makes the line, at its first use and again for each Return.
  PlayedDevice(WireMaker makeWire, DeviceSpec spec);
  virtual ~PlayedDevice();
  PlayedDevice(const PlayedDevice&) = delete;
  PlayedDevice& operator=(const PlayedDevice&) = delete;

  // What the backend opens to reach the device: a path, or a COM port's name.
  virtual std::string Name() const = 0;
  // Waits (up to seconds) until count commands have arrived; returns those that did.
  std::vector<std::string> Received(std::size_t count) const;
  // Writes the held answers once one is held, and returns when they wait at the backend's end.
  void ReleaseLate();
  void Vanish();  // the line goes, as an unplugged adapter's
  void Return();  // a new line under the same name

 protected:
  void Start();  // for the platform's constructor, once its name exists
  void Stop();   // for the platform's destructor, before its parts go
  DeviceWire* Wire() const { return wire_.get(); }

 private:
  void Serve();
  void Handle(const std::string& line, std::uint32_t baud);

  const WireMaker makeWire_;
  const DeviceSpec spec_;
  std::unique_ptr<DeviceWire> wire_;
  std::thread thread_;

  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<std::string> received_;
  std::string held_;
};

// The platform's device, reached by the backend at a name made from name (a path in folder on
// POSIX; a COM port on Windows).
std::unique_ptr<PlayedDevice> PlayDevice(const std::filesystem::path& folder,
                                         const std::string& name, DeviceSpec spec);

}  // namespace vask::test
