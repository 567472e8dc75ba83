/*
 * Registers a verb that parses its arguments, finds the picker wheel and turns it; a failed step
 * returns its message, success returns nullopt.
 */
#include "tools/flow_widgets.h"

#include "platform/widgets/widget_driver.h"

namespace trillora {

namespace {
std::optional<int> wholeNumber(const std::string& s) {
  // Nine digits at most keeps stoi within a 32-bit int: 999999999 fits, 9999999999 would throw.
  // Signs and spaces are refused too.
  if (s.empty() || s.size() > 9 || s.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  return std::stoi(s);
}
}  // namespace

void addWidgetFlowVerbs(FlowRunner& runner) {
  // Touch ids of their own, clear of the runner's.
  auto touchId = std::make_shared<int>(50000);
  // Runner is captured by reference, so it must outlive the verb; the shared_ptr keeps the id
  // alive after this function returns.
  runner.addVerb("pick", [&runner, touchId](const std::vector<std::string>& args) -> std::optional<std::string> {
    if (args.size() != 2) return "pick wants COLUMN ROW";
    auto column = wholeNumber(args[0]), row = wholeNumber(args[1]);
    if (!column || !row) return "pick wants COLUMN ROW as whole numbers from 1";
    auto picker = topPickerWheel(runner.rt());
    if (!picker) return "no picker wheel on screen";
    // An error leaves here, before the log write, so a failed turn logs no pick event.
    if (auto err = turnPickerTo(runner.host(), *picker, *column, *row, *touchId)) return "pick: " + *err;
    runner.rt().log().write(
        {{"ev", "pick"}, {"column", *column}, {"row", *row}, {"label", picker->label(*column, *row)}});
    return std::nullopt;
  });
}

}  // namespace trillora
