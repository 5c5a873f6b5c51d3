#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <stdexcept>

#include "platform/win32_failure.h"
#include "tests/support/test_platform.h"

namespace vask::test {
namespace {

UniqueFd DescriptorOf(HANDLE handle, int flags) {
  return UniqueFd(::_open_osfhandle(reinterpret_cast<intptr_t>(handle), flags | _O_BINARY));
}

}  // namespace

PipeEnds MakePipe(std::size_t capacity) {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  if (!::CreatePipe(&read, &write, nullptr, static_cast<DWORD>(capacity))) {
    throw std::runtime_error("CreatePipe failed");
  }
  return {DescriptorOf(read, _O_RDONLY), DescriptorOf(write, _O_WRONLY)};
}

std::filesystem::path DeviceFile() {
  return "NUL";
}

std::string NoSuchFolderText() {
  return Win32ErrorText(ERROR_PATH_NOT_FOUND);
}

}  // namespace vask::test
