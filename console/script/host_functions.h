// The host functions the interpreter can call, by their upper-case name. The interpreter
// knows nothing of the driver; a session plugs the driver's catalogue in here.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "driver/host/host_args.h"

namespace fpdrv::console {

class HostFunctions {
 public:
  virtual ~HostFunctions() = default;
  virtual bool has(std::string_view upper_name) const = 0;
  // Runs the function over one call's arguments; only called for a name that has().
  virtual void call(std::string_view upper_name, fpdrv::HostArgs& args) = 0;
  // A handle for the function, found once before its call runs (however often it runs);
  // null when there is none. call_found runs the function of a handle found here.
  virtual const void* find(std::string_view upper_name) const {
    return has(upper_name) ? this : nullptr;
  }
  virtual void call_found(const void* /*handle*/, std::string_view upper_name,
                          fpdrv::HostArgs& args) {
    call(upper_name, args);
  }
  // Every name, for suggestions when a script misspells one.
  virtual std::vector<std::string> names() const { return {}; }
  // For explanations, asked before a call: why the function would refuse these
  // arguments (their count or kinds), naming what it expects; empty when they fit.
  virtual std::string refusal(std::string_view /*upper_name*/, fpdrv::HostArgs& /*args*/) {
    return {};
  }
  // After a call that returned a negative result: what it means, with the error code
  // and its texts when there is one; empty when there is nothing to say.
  virtual std::string failure_meaning(std::string_view /*upper_name*/, std::int16_t /*result*/) {
    return {};
  }
};

// No host functions at all.
class NoHostFunctions final : public HostFunctions {
 public:
  bool has(std::string_view) const override { return false; }
  void call(std::string_view, fpdrv::HostArgs&) override {}
};

}  // namespace fpdrv::console
