#include "console/driver_host_functions.h"

#include "console/help.h"
#include "driver/host/catalogue.h"

namespace fpdrv::console {
namespace {

class CatalogueFunctions final : public HostFunctions {
 public:
  explicit CatalogueFunctions(fpdrv::Driver& driver) : driver_(driver) {}

  bool has(std::string_view upper_name) const override {
    return fpdrv::find_host_function(upper_name) != nullptr;
  }

  std::vector<std::string> names() const override {
    std::vector<std::string> all;
    for (std::size_t i = 0; i < fpdrv::host_function_count(); ++i) {
      all.emplace_back(fpdrv::host_function_name(fpdrv::host_function_at(i)));
    }
    return all;
  }

  std::string refusal(std::string_view upper_name, fpdrv::HostArgs& args) override {
    const fpdrv::HostFunction* function = fpdrv::find_host_function(upper_name);
    // An unknown name also gives an empty text, the same as no objection; has() tells the two
    // apart.
    return function != nullptr ? refusal_reason(*function, args) : std::string();
  }

  std::string failure_meaning(std::string_view upper_name, std::int16_t result) override {
    // The qualifier is needed because this member hides the free function of the same name.
    // last_error is read now, so ask before another call can change it.
    return console::failure_meaning(upper_name, result, driver_.state.last_error);
  }

  const void* find(std::string_view upper_name) const override {
    return fpdrv::find_host_function(upper_name);
  }

  void call_found(const void* handle, std::string_view, fpdrv::HostArgs& args) override {
    fpdrv::call_host_function(driver_, *static_cast<const fpdrv::HostFunction*>(handle), args);
  }

  void call(std::string_view upper_name, fpdrv::HostArgs& args) override {
    // An unknown name does nothing and leaves args untouched.
    if (const fpdrv::HostFunction* function = fpdrv::find_host_function(upper_name)) {
      fpdrv::call_host_function(driver_, *function, args);
    }
  }

 private:
  fpdrv::Driver& driver_;
};

}  // namespace

// The result keeps a reference to driver, which must outlive it.
std::unique_ptr<HostFunctions> make_driver_host_functions(fpdrv::Driver& driver) {
  return std::make_unique<CatalogueFunctions>(driver);
}

}  // namespace fpdrv::console
