#pragma once
// Ending the application, behind an interface so tests see it without their process ending.

namespace vask {

class Application {
 public:
  virtual ~Application() = default;
  // Ends the whole application with this exit code. The real one does not return; a test
  // double records the code and returns, and the worker then serves nothing more.
  virtual void Exit(int code) = 0;
  virtual bool ExitRequested() const = 0;
};

}  // namespace vask
