#pragma once
// The workers that serve the other ports. Each COM port has a worker of its own; a command
// that ends the gateway acts on both ports from one of them, so it first ends the others,
// which would otherwise go on using their client records and COM ports.
namespace vask {

class OtherWorkers {
 public:
  virtual ~OtherWorkers() = default;
  // Ends every worker but the caller's, their running exchanges cut short, and returns once
  // they have left their work: the caller then has every port to itself. False when another
  // worker has taken the end already: the caller is asked to end as well and must touch no
  // port but its own.
  virtual bool EndOthers() = 0;
};

}  // namespace vask
