/*
 * Adds verbs that work the headless native layer: keyboard, alerts and mute switch. Each lambda
 * refers to the HeadlessNative it was given, so that object must outlive any command that is run.
 * "answer" also needs the runner, because it goes through a real touch and then checks that the
 * alert reacted.
 */
#include "tools/flow_native.h"

#include <algorithm>

namespace trillora {

namespace {

// The first item brings only its opening quote and later ones a comma too, so OK and Cancel become
// "OK", "Cancel".
std::string quotedList(const std::vector<std::string>& items) {
  std::string out;
  for (auto& s : items) out += (out.empty() ? "\"" : ", \"") + s + "\"";
  return out;
}

}  // namespace

void addNativeFlowVerbs(FlowRunner& runner, HeadlessNative& native) {
  runner.addVerb("type", [&native](const std::vector<std::string>& args) -> std::optional<std::string> {
    if (args.size() != 1) return "type wants \"TEXT\"";
    if (!native.keyboard().type(args[0])) return "no text field has the keyboard focus";
    return std::nullopt;
  });

  runner.addVerb("submit", [&native](const std::vector<std::string>& args) -> std::optional<std::string> {
    if (!args.empty()) return "submit takes nothing";
    if (!native.keyboard().key(Keyboard::EditKey::Submit)) return "no text field has the keyboard focus";
    return std::nullopt;
  });

  // A real tap on the drawn button, so the alert's own touch handling is what answers.
  runner.addVerb("answer", [&runner, &native](const std::vector<std::string>& args) -> std::optional<std::string> {
    if (args.size() != 1) return "answer wants \"BUTTON\"";
    Alerts& alerts = native.alerts();
    const AlertSpec* top = alerts.top();
    if (!top) return "no alert is showing";
    // Labels must match exactly; if two buttons share a label, the first is taken.
    auto it = std::find(top->buttons.begin(), top->buttons.end(), args[0]);
    if (it == top->buttons.end())
      return "the alert \"" + top->title + "\" has no button \"" + args[0] + "\" (it has " + quotedList(top->buttons) + ")";
    // The count is read before the tap to compare afterwards. Looking at the top alert instead
    // could mislead, since another alert may be showing by then.
    size_t before = alerts.answeredSoFar();
    auto button = alerts.buttonObject(int(it - top->buttons.begin()));
    auto b = button->contentBounds();
    // tapAt presses and releases at the button's middle. The alert may be gone afterwards, so top
    // and it are not used past this point.
    runner.tapAt((b.xMin + b.xMax) / 2, (b.yMin + b.yMax) / 2);
    if (alerts.answeredSoFar() == before) return "tapping \"" + args[0] + "\" did not answer the alert";
    return std::nullopt;
  });

  runner.addVerb("mute", [&native](const std::vector<std::string>& args) -> std::optional<std::string> {
    if (args.size() != 1 || (args[0] != "on" && args[0] != "off")) return "mute wants on or off";
    native.setMuted(args[0] == "on");
    return std::nullopt;
  });

  runner.addVerb("assert alert", [&native](const std::vector<std::string>& args) -> std::optional<std::string> {
    if (args.size() != 1) return "assert alert wants \"TITLE\"";
    // Only the top alert is compared; one waiting beneath it does not satisfy the check.
    const AlertSpec* top = native.alerts().top();
    if (!top) return "no alert is showing, not \"" + args[0] + "\"";
    if (top->title != args[0]) return "the alert is \"" + top->title + "\", not \"" + args[0] + "\"";
    return std::nullopt;
  });
}

}  // namespace trillora
