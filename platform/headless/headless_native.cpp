/*
 * Copies the headless options into the DeviceFacts that the Native base is built from; the fake
 * device's behaviour is in the class's inline overrides.
 */
#include "platform/headless/headless_native.h"

namespace trillora {

namespace {
DeviceFacts factsFrom(const HeadlessNativeOptions& o) {
  DeviceFacts f;
  f.identifier = o.deviceId;
  f.platformName = o.platformName;
  f.targetStore = o.targetStore;
  f.simulator = o.simulator;
  f.androidApiLevel = o.androidApiLevel;
  return f;
}
}  // namespace

HeadlessNative::HeadlessNative(Runtime& rt, HeadlessNativeOptions options) : Native(rt, factsFrom(options)) {}

HeadlessNative::~HeadlessNative() = default;

}  // namespace trillora
