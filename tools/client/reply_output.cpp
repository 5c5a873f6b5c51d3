#include "tools/client/reply_output.h"

#include "platform/printable.h"

namespace vask::tools {

void ReplyOutput::Print(std::string_view reply) {
  if (escaped_) {
    out_ << Printable(reply);
  } else {
    out_ << reply;
  }
  out_ << std::endl;  // at once: a script may wait for it
}

}  // namespace vask::tools
