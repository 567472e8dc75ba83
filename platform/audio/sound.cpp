#include "platform/audio/sound.h"

#include <algorithm>
#include <cmath>

namespace trillora {

Sound::Sound(std::string assetsRoot, std::function<double()> appClock, AudioDevice& device, EventSink eventSink)
    : assetsRoot_(std::move(assetsRoot)),
      clock_(std::move(appClock)),
      device_(device),
      sink_(std::move(eventSink)),
      mixer_(std::make_unique<Mixer>(device.sampleRate())) {
  device_.start(*mixer_);
}

Sound::~Sound() { device_.stop(); }

// ---- samples

SampleId Sound::load(const std::string& path, SoundRoot root) {
  const std::string& base = root == SoundRoot::Assets ? assetsRoot_ : documentsRoot_;
  const std::string full = (!path.empty() && path[0] == '/') || base.empty() ? path : base + "/" + path;
  std::shared_ptr<const SampleData> data;
  // Assets never change during a run, so a second load shares the decoded data;
  // documents (recordings) are read afresh every time.
  const bool cacheable = root == SoundRoot::Assets;
  if (cacheable) {
    auto it = assetCache_.find(full);
    if (it != assetCache_.end()) data = it->second.lock();
  }
  if (!data) {
    data = loadSampleFile(full, mixer_->sampleRate());
    if (cacheable && data) assetCache_[full] = data;
  }
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = static_cast<uint32_t>(samples_.size());
    samples_.emplace_back();
  }
  SampleSlot& s = samples_[slot];
  s.live = true;
  s.path = path;
  s.data = std::move(data);
  return SampleId{slot + 1, s.generation};
}

const Sound::SampleSlot* Sound::lookup(SampleId id) const {
  if (!id || id.slot == 0 || id.slot > samples_.size()) return nullptr;
  const SampleSlot& s = samples_[id.slot - 1];
  return s.live && s.generation == id.generation ? &s : nullptr;
}

void Sound::release(SampleId id) {
  if (!lookup(id)) return;
  for (int ch = 1; ch <= kChannelCount; ++ch) {
    ChannelState& c = channels_[ch - 1];
    if (!c.playId) continue;
    auto it = inFlight_.find(c.playId);
    if (it != inFlight_.end() && it->second.sample == id) {
      send({.kind = MixerCommand::Kind::Stop, .channel = static_cast<int8_t>(ch - 1), .playId = c.playId});
      c = ChannelState{0, false, c.volume, 1};
    }
  }
  SampleSlot& s = samples_[id.slot - 1];
  s.live = false;
  ++s.generation;
  if (s.generation == 0) s.generation = 1;
  s.data.reset();  // freed here once no unfinished play holds it
  s.path.clear();
  freeSlots_.push_back(id.slot - 1);
}

bool Sound::audible(SampleId id) const {
  const SampleSlot* s = lookup(id);
  return s && s->data;
}

double Sound::durationMs(SampleId id) const {
  const SampleSlot* s = lookup(id);
  return s && s->data ? static_cast<double>(s->data->frames) * 1000.0 / mixer_->sampleRate() : 0.0;
}

// ---- channels

Sound::ChannelState* Sound::channelAt(int channel) {
  return channel >= 1 && channel <= kChannelCount ? &channels_[channel - 1] : nullptr;
}
const Sound::ChannelState* Sound::channelAt(int channel) const {
  return channel >= 1 && channel <= kChannelCount ? &channels_[channel - 1] : nullptr;
}

int64_t Sound::framesFor(double ms) const {
  if (!(ms > 0)) return 0;
  return std::max<int64_t>(1, std::llround(ms * mixer_->sampleRate() / 1000.0));
}

int Sound::play(SampleId id, PlayOptions options) {
  const SampleSlot* s = lookup(id);
  if (!s || !s->data) return 0;
  int channel = options.channel;
  if (channel == 0) channel = findFreeChannel();
  ChannelState* c = channelAt(channel);
  if (!c) return 0;

  const double due = options.due.value_or(clock_());
  uint32_t playId = nextPlayId_++;
  if (playId == 0) playId = nextPlayId_++;
  // A play already on this channel is replaced: the mixer completes it as stopped.
  *c = ChannelState{playId, false, c->volume, 1};
  inFlight_[playId] = InFlight{channel, id, s->data, std::move(options.onComplete)};

  MixerCommand command;
  command.kind = MixerCommand::Kind::Play;
  command.channel = static_cast<int8_t>(channel - 1);
  command.playId = playId;
  command.sample = s->data.get();
  command.startFrame = device_.frameForAppTime(due);
  command.frames = framesFor(options.fadeInMs);
  command.maxFrames = framesFor(options.maxDurationMs);
  command.playCount = std::max(0, options.count);
  send(command);
  log({{"ev", "play"}, {"sample", s->path}, {"channel", channel}, {"due", due}});
  return channel;
}

void Sound::stop(int channel) {
  ChannelState* c = channelAt(channel);
  if (!c) return;
  log({{"ev", "stop"}, {"channel", channel}});
  if (!c->playId) return;
  send({.kind = MixerCommand::Kind::Stop, .channel = static_cast<int8_t>(channel - 1), .playId = c->playId});
  *c = ChannelState{0, false, c->volume, 1};
}

void Sound::stopAll() {
  log({{"ev", "stop"}, {"channel", "all"}});
  send({.kind = MixerCommand::Kind::StopAll});
  for (auto& c : channels_) c = ChannelState{0, false, c.volume, 1};
}

void Sound::pauseAll() {
  send({.kind = MixerCommand::Kind::PauseAll});
  for (auto& c : channels_)
    if (c.playId) c.paused = true;
}

void Sound::resumeAll() {
  send({.kind = MixerCommand::Kind::ResumeAll});
  for (auto& c : channels_) c.paused = false;
}

void Sound::setVolume(int channel, double volume) {
  volume = std::clamp(std::isfinite(volume) ? volume : 1.0, 0.0, 1.0);
  if (channel == 0) {
    for (auto& c : channels_) c.volume = volume;
  } else if (ChannelState* c = channelAt(channel)) {
    c->volume = volume;
  } else {
    return;
  }
  send({.kind = MixerCommand::Kind::SetVolume,
        .channel = static_cast<int8_t>(channel - 1),
        .value = static_cast<float>(volume)});
}

double Sound::volume(int channel) const {
  const ChannelState* c = channelAt(channel);
  return c ? c->volume : 0.0;
}

void Sound::fadeOut(int channel, double ms) {
  ChannelState* c = channelAt(channel);
  if (!c || !c->playId) return;
  send({.kind = MixerCommand::Kind::FadeOut,
        .channel = static_cast<int8_t>(channel - 1),
        .playId = c->playId,
        .frames = framesFor(ms)});
}

void Sound::setRate(int channel, double rate) {
  ChannelState* c = channelAt(channel);
  if (!c || !c->playId || !std::isfinite(rate)) return;
  c->rate = std::clamp(rate, 0.5, 2.0);
  send({.kind = MixerCommand::Kind::SetRate,
        .channel = static_cast<int8_t>(channel - 1),
        .playId = c->playId,
        .value = static_cast<float>(c->rate)});
}

double Sound::rate(int channel) const {
  const ChannelState* c = channelAt(channel);
  return c ? c->rate : 1.0;
}

bool Sound::isPlaying(int channel) const {
  const ChannelState* c = channelAt(channel);
  return c && c->playId && !c->paused;
}

bool Sound::isPaused(int channel) const {
  const ChannelState* c = channelAt(channel);
  return c && c->playId && c->paused;
}

int Sound::findFreeChannel() const {
  for (int ch = reserved_ + 1; ch <= kChannelCount; ++ch)
    if (!channels_[ch - 1].playId) return ch;
  return 0;
}

int Sound::reserveChannels(int n) {
  reserved_ = std::clamp(n, 0, kChannelCount);
  return reserved_;
}

// ---- the queues

void Sound::send(const MixerCommand& command) {
  backlog_.push_back(command);
  flush();
}

void Sound::flush() {
  while (!backlog_.empty()) {
    const MixerCommand& next = backlog_.front();
    const bool isPlay = next.kind == MixerCommand::Kind::Play;
    // Each posted play owes one completion; never owe more than that queue holds.
    if (isPlay && postedPlays_ >= Mixer::kCompletionCapacity) return;
    if (!mixer_->post(next)) return;  // full: the rest waits for the next tick, in order
    if (isPlay) ++postedPlays_;
    backlog_.pop_front();
  }
}

void Sound::pollMainThread() {
  device_.poll();
  flush();
  struct Done {
    std::function<void(int, bool)> onComplete;
    int channel;
    bool completed;
  };
  std::vector<Done> done;
  MixerCompletion completion;
  while (mixer_->nextCompletion(completion)) {
    --postedPlays_;
    auto it = inFlight_.find(completion.playId);
    if (it == inFlight_.end()) continue;
    const int channel = it->second.channel;
    ChannelState& c = channels_[channel - 1];
    if (c.playId == completion.playId) c = ChannelState{0, false, c.volume, 1};
    done.push_back({std::move(it->second.onComplete), channel, completion.completed});
    inFlight_.erase(it);  // the last reference to a released sample may go here
  }
  flush();
  // After the bookkeeping, so a callback may play, stop or release freely.
  for (auto& d : done)
    if (d.onComplete) d.onComplete(d.channel, d.completed);
}

}  // namespace trillora
