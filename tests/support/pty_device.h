#pragma once
// A serial device played on the master side of a pseudo-terminal: the backend opens the slave
// through a symlink, so the device can vanish and come back at the same path.
#include <filesystem>
#include <string>

#include "tests/support/played_device.h"

namespace vask::test {

class PtyWire;

class PtyDevice final : public PlayedDevice {
 public:
  PtyDevice(std::filesystem::path link, DeviceSpec spec);
  ~PtyDevice() override;

  std::string Name() const override { return link_.string(); }
  const std::filesystem::path& Link() const { return link_; }
  int Master() const;  // the line settings the backend chose

 private:
  const std::filesystem::path link_;
};

}  // namespace vask::test
