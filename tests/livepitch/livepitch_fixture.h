// What the live pitch suites share: the whole app on a profile that has seen
// the practice screen's demonstration (and listens, where asked), a
// microphone file of the test's own, and readers of what the run logged.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "../support/app_fixture.h"
#include "practice/sceneswype.h"
#include "sung_mic.h"

namespace trillora::testing {

// What the singer sings on a step: cents from the note, vibrato, or nothing.
struct StepPlan {
  std::optional<double> cents;  // none: silence
  double vibrato = 0;
};

class LivePitchFixture : public AppFixture {
 protected:
  // The documents in a folder of their own; the microphone files beside it.
  LivePitchFixture() : AppFixture("documents") {}

  void writeProfile(const std::string& gender, bool listening, const std::string& more = "") {
    writeFile("singerdata.json", R"({"voice":)" + std::string(gender == "male" ? "2" : "5") + R"(,"gender":")" + gender +
                                     R"(","seconds":0,"lowest":0,"highest":0,"saveformat":"1.4","appversion":"2.1.0",)"
                                     R"("ratecount":0,"splashhelp":"notnil","swypehelp":"notnil")" +
                                     (listening ? R"(,"livepitch":"on")" : "") + more + "}");
  }
  // Starts the app hearing `mic` (none: no capture device).
  FlowRunner& startHearing(const std::string& mic = "", const std::string& audioOut = "") {
    FlowOptions o = options(360, 640);
    o.micFile = mic;
    o.audioOut = audioOut;
    return start(o);
  }
  std::string micPath(const std::string& name) const { return (root / name).string(); }

  struct Played {
    int key = 0;
    double due = 0;
  };
  // The piano notes played from `from` on, in order.
  std::vector<Played> pianoNotes(double from = 0) {
    std::vector<Played> out;
    for (const auto& e : eventsOf("play")) {
      const std::string s = e.value("sample", "");
      if (s.rfind("sound/", 0) != 0 || s.find('/', 6) != std::string::npos) continue;  // sung samples, effects
      const double due = e.value("due", 0.0);
      if (due >= from) out.push_back({std::stoi(s.substr(6)), due});
    }
    return out;
  }
  SceneSwype& practice() { return scene<SceneSwype>("sceneswype"); }

  // ---- singing along with one repetition of "Foundation"
  static constexpr double kOutputLatencyMs = 20;  // the headless host's, fixed
  static constexpr int kBpm = 80;                  // a step of 750 ms
  static constexpr double kStepMs = 60000.0 / kBpm;

  static std::string practiseFlow(int key) {
    return "wait 600\npractise scale \"Foundation\" " + std::to_string(key) + " " + std::to_string(kBpm) + "\nwait 8500";
  }
  // The notes of the repetition on `key`: a first run without a microphone
  // says when they sound.
  std::vector<Played> notesOf(int key, const std::string& gender = "male") {
    writeProfile(gender, false);
    startHearing();
    run(practiseFlow(key));
    auto notes = pianoNotes(600);
    freshDocuments();
    return notes;
  }
  // The singer, in time with what the speaker plays: each note heard from
  // the speaker (due + output latency) is sung from 40 ms after it begins to
  // 160 ms before the next one, a gap of silence between.
  static std::vector<SungNotePlan> singAlong(const std::vector<Played>& notes, const std::vector<StepPlan>& steps) {
    std::vector<SungNotePlan> plan;
    for (size_t i = 0; i < notes.size() && i < steps.size(); ++i) {
      if (!steps[i].cents) continue;
      const double heard = notes[i].due + kOutputLatencyMs;
      plan.push_back({heard + 40, heard + kStepMs - 160, notes[i].key + *steps[i].cents / 100, steps[i].vibrato});
    }
    return plan;
  }
};

}  // namespace trillora::testing
