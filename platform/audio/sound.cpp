/*
 * Main-thread front end of the mixer: it turns sample handles and channel numbers into mixer
 * commands and matches the completions that come back to the plays that caused them. Handles lead
 * to slots, whose data is decoded on the spot or arrives later from the background decoder. A play
 * is entered in the in-flight table, which keeps its sample alive, before its command joins a
 * backlog that drains into the mixer's queue. Channel state here changes as soon as a call is
 * made, ahead of the audio thread, so play ids decide whether a late completion still concerns its
 * channel. The main loop has to keep calling the poll, which takes in decoded samples, retries the
 * backlog and runs the callbacks.
 */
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
  // The device gets a reference and may call render() from here on, so the mixer has to be fully
  // built first, which the initializer list ensures.
  device_.start(*mixer_);
}

Sound::~Sound() {
  // The device was given a reference to the mixer, so it is stopped before the members, the mixer
  // among them, are destroyed.
  device_.stop();
  decoder_.reset();  // the decode under way finishes; the rest are dropped
}

// ---- samples

std::string Sound::fullPath(const std::string& path, SoundRoot root) const {
  const std::string& base = root == SoundRoot::Assets ? assetsRoot_ : documentsRoot_;
  // A path starting with "/" is used as it stands, and so is any path while the chosen root is
  // empty.
  return (!path.empty() && path[0] == '/') || base.empty() ? path : base + "/" + path;
}

SampleId Sound::load(const std::string& path, SoundRoot root) {
  const std::string full = fullPath(path, root);
  std::shared_ptr<const SampleData> data;
  // Assets never change during a run, so a second load shares the decoded data;
  // documents (recordings) are read afresh every time.
  const bool cacheable = root == SoundRoot::Assets;
  if (cacheable) {
    auto it = assetCache_.find(full);
    // The cache does not own the data: lock() gives null once the last slot or play holding it has
    // let go, and the file is then decoded again.
    if (it != assetCache_.end()) data = it->second.lock();
  }
  if (!data) {
    data = loadSampleFile(full, mixer_->sampleRate());
    if (cacheable && data) assetCache_[full] = data;
  }
  // A failed load still gets a valid handle, to a slot without data; audible() is false for it and
  // play() returns 0. The failure is not cached, so a later load tries the file again.
  return newSlot(path, std::move(data));
}

SampleId Sound::newSlot(const std::string& path, std::shared_ptr<const SampleData> data) {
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
  s.pending.reset();
  // Handles count slots from 1, so index 0 goes out as slot 1 and each lookup subtracts one again.
  return SampleId{slot + 1, s.generation};
}

std::vector<SampleId> Sound::loadInBackground(const std::vector<std::string>& paths, SoundRoot root) {
  std::vector<SampleId> ids;
  ids.reserve(paths.size());
  const bool cacheable = root == SoundRoot::Assets;
  for (const std::string& path : paths) {
    const std::string full = fullPath(path, root);
    std::shared_ptr<PendingSample> pending;
    if (cacheable) {
      if (auto it = assetCache_.find(full); it != assetCache_.end()) {
        if (auto data = it->second.lock()) {
          ids.push_back(newSlot(path, std::move(data)));
          continue;
        }
      }
      // The same asset asked for twice while it decodes: one decode for both.
      if (auto it = assetsLoading_.find(full); it != assetsLoading_.end()) pending = it->second.lock();
    }
    if (!pending) {
      pending = std::make_shared<PendingSample>();
      if (!decoder_) decoder_ = std::make_unique<BackgroundDecoder>(mixer_->sampleRate());
      decoder_->decode(full, pending);
      if (cacheable) assetsLoading_[full] = pending;
    }
    const SampleId id = newSlot(path, nullptr);
    samples_[id.slot - 1].pending = pending;
    // An empty key marks a document, which stays out of the asset cache. The entry records the
    // generation as well, because the slot may be released and reused before the decode ends.
    loading_.push_back({id.slot - 1, id.generation, cacheable ? full : std::string(), std::move(pending)});
    ids.push_back(id);
  }
  return ids;
}

// Moves what the worker has finished into the slots (and the asset cache).
void Sound::takeInLoaded() {
  auto settled = [this](Loading& l) {
    if (l.pending->state() == PendingSample::State::Loading) return false;
    std::shared_ptr<const SampleData> data = l.pending->shared();
    if (!l.cacheKey.empty()) {
      if (data) assetCache_[l.cacheKey] = data;
      auto it = assetsLoading_.find(l.cacheKey);
      // Several entries can share one decode, and the path may since have been given a newer one;
      // only the entry that still points at this decode is removed.
      if (it != assetsLoading_.end() && it->second.lock() == l.pending) assetsLoading_.erase(it);
    }
    SampleSlot& s = samples_[l.slot];
    // The result is stored only if the slot still belongs to the handle that asked for it. After a
    // release the generation has moved on, and the data is dropped here unless something else
    // holds it.
    if (s.live && s.generation == l.generation && s.pending == l.pending) {
      s.data = std::move(data);
      s.pending.reset();
    }
    return true;
  };
  loading_.erase(std::remove_if(loading_.begin(), loading_.end(), settled), loading_.end());
}

const Sound::SampleSlot* Sound::lookup(SampleId id) const {
  if (!id || id.slot == 0 || id.slot > samples_.size()) return nullptr;
  const SampleSlot& s = samples_[id.slot - 1];
  return s.live && s.generation == id.generation ? &s : nullptr;
}

void Sound::release(SampleId id) {
  if (!lookup(id)) return;
  // Stops the plays that currently own a channel with this sample. Their in-flight entries stay
  // until the mixer reports completion, so the audio thread can go on reading the data meanwhile.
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
  // Raising the generation makes every outstanding copy of the handle fail its lookup. On
  // wrap-around 0 is skipped, since it means "no sample".
  ++s.generation;
  if (s.generation == 0) s.generation = 1;
  s.data.reset();  // freed here once no unfinished play holds it
  s.pending.reset();
  s.path.clear();
  freeSlots_.push_back(id.slot - 1);
}

const SampleData* Sound::decoded(const SampleSlot& s) {
  // Covers the time between the worker publishing and the next poll moving the data into the slot.
  return s.data ? s.data.get() : s.pending ? s.pending->data() : nullptr;
}

bool Sound::audible(SampleId id) const {
  const SampleSlot* s = lookup(id);
  return s && decoded(*s);
}

bool Sound::loading(SampleId id) const {
  const SampleSlot* s = lookup(id);
  return s && s->pending && s->pending->state() == PendingSample::State::Loading;
}

double Sound::durationMs(SampleId id) const {
  const SampleSlot* s = lookup(id);
  const SampleData* data = s ? decoded(*s) : nullptr;
  return data ? static_cast<double>(data->frames) * 1000.0 / mixer_->sampleRate() : 0.0;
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
  // A positive time gives at least one frame, because 0 means "no limit" for a maximum duration.
  // At 48000 Hz, 10 ms gives 480 frames, while 0.001 ms rounds to 0 and is raised to 1. Zero,
  // negative and NaN times have already returned 0.
  return std::max<int64_t>(1, std::llround(ms * mixer_->sampleRate() / 1000.0));
}

// Returns the channel used, or 0 when nothing was started: a stale handle, a sample that failed to
// decode, a channel out of range or none free. In those cases onComplete is not called.
int Sound::play(SampleId id, PlayOptions options) {
  const SampleSlot* s = lookup(id);
  if (!s) return 0;
  const SampleData* ready = s->data.get();
  bool waits = false;
  if (!ready && s->pending) {
    // One look at the state: the worker may publish at any moment.
    const PendingSample::State state = s->pending->state();
    if (state == PendingSample::State::Ready) ready = s->pending->data();
    // Still decoding: the mixer plays it if it is ready by its start frame.
    waits = state == PendingSample::State::Loading;
    // Offline, the output follows the virtual clock, not the decode: waiting
    // here keeps a headless run's output the same from run to run.
    if (waits && !device_.realTime()) {
      s->pending->wait();
      ready = s->pending->data();
      waits = false;
    }
  }
  if (!ready && !waits) return 0;
  int channel = options.channel;
  if (channel == 0) channel = findFreeChannel();
  ChannelState* c = channelAt(channel);
  if (!c) return 0;

  const double due = options.due.value_or(clock_());
  uint32_t playId = nextPlayId_++;
  // Id 0 marks an idle channel, so it is skipped when the counter wraps.
  if (playId == 0) playId = nextPlayId_++;
  // A play already on this channel is replaced: the mixer completes it as stopped.
  *c = ChannelState{playId, false, c->volume, 1};
  // The command carries raw pointers, so this entry must hold the shared ones before it is sent,
  // and keep them until the completion arrives.
  inFlight_[playId] = InFlight{channel, id, s->data, s->pending, std::move(options.onComplete)};

  MixerCommand command;
  command.kind = MixerCommand::Kind::Play;
  command.channel = static_cast<int8_t>(channel - 1);
  command.playId = playId;
  command.sample = ready;
  command.pending = waits ? s->pending.get() : nullptr;
  // Frame 0 is long past: the mixer starts such a play at its next block.
  command.startFrame = options.soon ? 0 : device_.frameForAppTime(due);
  command.frames = framesFor(options.fadeInMs);
  command.maxFrames = framesFor(options.maxDurationMs);
  // A negative count becomes 0, which the mixer takes as playing forever.
  command.playCount = std::max(0, options.count);
  send(command);
  nlohmann::json record = {{"ev", "play"}, {"sample", s->path}, {"channel", channel}, {"due", due}};
  if (options.soon) record["soon"] = true;
  log(record);
  return channel;
}

void Sound::stop(int channel) {
  ChannelState* c = channelAt(channel);
  if (!c) return;
  log({{"ev", "stop"}, {"channel", channel}});
  if (!c->playId) return;
  // The channel counts as free at once, but onComplete runs only when the mixer's completion is
  // polled.
  send({.kind = MixerCommand::Kind::Stop, .channel = static_cast<int8_t>(channel - 1), .playId = c->playId});
  *c = ChannelState{0, false, c->volume, 1};
}

void Sound::stopAll() {
  log({{"ev", "stop"}, {"channel", "all"}});
  send({.kind = MixerCommand::Kind::StopAll});
  for (auto& c : channels_) c = ChannelState{0, false, c.volume, 1};
}

void Sound::pauseAll() {
  // A second pause without a resume keeps the first time and frame, so the span measured on
  // resuming covers the whole pause.
  if (!pausedAt_) {
    pausedAt_ = clock_();
    pausedFrame_ = device_.frameForAppTime(*pausedAt_);
  }
  send({.kind = MixerCommand::Kind::PauseAll});
  for (auto& c : channels_)
    if (c.playId) c.paused = true;
}

void Sound::resumeAll() {
  // How far the device's frame for the pause's app time has moved: the span
  // the device played on while the app clock stood still.
  int64_t shift = 0;
  if (pausedAt_) {
    // If the pause's app time mapped to frame 48000 then and maps to 72000 now, plays yet to start
    // move 24000 frames later. The result is never negative, so a resume cannot pull a start
    // earlier.
    shift = std::max<int64_t>(0, device_.frameForAppTime(*pausedAt_) - pausedFrame_);
    pausedAt_.reset();
  }
  send({.kind = MixerCommand::Kind::ResumeAll, .frames = shift});
  for (auto& c : channels_) c.paused = false;
}

void Sound::setVolume(int channel, double volume) {
  // NaN and infinities become full volume; clamp alone would let NaN through.
  volume = std::clamp(std::isfinite(volume) ? volume : 1.0, 0.0, 1.0);
  if (channel == 0) {
    for (auto& c : channels_) c.volume = volume;
  } else if (ChannelState* c = channelAt(channel)) {
    c->volume = volume;
  } else {
    return;
  }
  // Channel 0 means all channels here and becomes the mixer's −1; channel 3 becomes its index 2.
  // No play id is needed, as the volume belongs to the channel and outlasts its plays.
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
  // Unlike stop(), this leaves the channel occupied until the completion is polled, so
  // findFreeChannel() passes over it while it fades.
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
  // A play counts from the moment it is requested, so one scheduled for later or still waiting for
  // its decode is already "playing".
  return c && c->playId && !c->paused;
}

bool Sound::isPaused(int channel) const {
  const ChannelState* c = channelAt(channel);
  return c && c->playId && c->paused;
}

int Sound::findFreeChannel() const {
  // Reserved channels are skipped: with 4 reserved the search starts at 5. They can still be
  // played on by naming them in the options.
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
  // New commands join the end even when the mixer has room, so a stop cannot overtake the play it
  // is meant for.
  backlog_.push_back(command);
  flush();
}

void Sound::flush() {
  while (!backlog_.empty()) {
    const MixerCommand& next = backlog_.front();
    // A play held back here also holds back everything behind it, which keeps the order; polled
    // completions lower the count again.
    const bool isPlay = next.kind == MixerCommand::Kind::Play;
    // Each posted play owes one completion; never owe more than that queue holds.
    if (isPlay && postedPlays_ >= Mixer::kCompletionCapacity) return;
    if (!mixer_->post(next)) return;  // full: the rest waits for the next tick, in order
    if (isPlay) ++postedPlays_;
    backlog_.pop_front();
  }
}

bool Sound::pollMainThread() {
  device_.poll();
  takeInLoaded();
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
    // The entry is found by play id, not by channel, since a replaced play and its successor share
    // the channel.
    auto it = inFlight_.find(completion.playId);
    if (it == inFlight_.end()) continue;
    const int channel = it->second.channel;
    ChannelState& c = channels_[channel - 1];
    // If play 7 was replaced by play 8, the completion of 7 must not clear the channel that 8 now
    // owns.
    if (c.playId == completion.playId) c = ChannelState{0, false, c.volume, 1};
    // The callback is moved out before the entry is erased, and is run only after the queue has
    // been drained.
    done.push_back({std::move(it->second.onComplete), channel, completion.completed});
    inFlight_.erase(it);  // the last reference to a released sample may go here
  }
  // The completions just taken lowered the count of posted plays, so a play held back by that
  // limit can go out now rather than at the next tick.
  flush();
  // After the bookkeeping, so a callback may play, stop or release freely.
  bool delivered = false;
  for (auto& d : done)
    if (d.onComplete) {
      d.onComplete(d.channel, d.completed);
      delivered = true;
    }
  return delivered;
}

}  // namespace trillora
