#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trillora {
namespace {

constexpr float kPcmScale = 1.0f / 32768.0f;

// Four-point cubic (Catmull-Rom): smooth enough that rate glides stay clean,
// cheap enough for 32 channels.
inline float cubic(float xm1, float x0, float x1, float x2, float t) {
  const float c1 = 0.5f * (x1 - xm1);
  const float c2 = xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2;
  const float c3 = 0.5f * (x2 - xm1) + 1.5f * (x0 - x1);
  return ((c3 * t + c2) * t + c1) * t + x0;
}

}  // namespace

Mixer::Mixer(int sampleRate)
    : rate_(sampleRate),
      smooth_(1.0f - std::exp(-1.0f / (0.005f * static_cast<float>(sampleRate)))),
      declickFrames_(std::max<int64_t>(1, sampleRate / 500)),  // 2 ms
      commands_(kCommandCapacity),
      completions_(kCompletionCapacity),
      limiter_(sampleRate) {
  std::memset(mix_, 0, sizeof(mix_));
}

void Mixer::finish(int channel, bool completed) {
  Voice& v = channels_[channel].voice;
  // Cannot fail: the main side keeps fewer plays unfinished than the queue holds.
  completions_.push(MixerCompletion{static_cast<int8_t>(channel), v.playId, completed});
  v = Voice{};
}

void Mixer::stopVoice(int channel) {
  Voice& v = channels_[channel].voice;
  if (!v.started || v.paused || v.fade <= 0.0f) {
    finish(channel, false);
    return;
  }
  // A short ramp instead of a cut, which would click.
  const float step = -v.fade / static_cast<float>(declickFrames_);
  if (!v.endAtSilence || step < v.fadeStep) v.fadeStep = step;
  v.endAtSilence = true;
}

void Mixer::apply(const MixerCommand& c) {
  using Kind = MixerCommand::Kind;
  const bool oneChannel = c.channel >= 0 && c.channel < kChannelCount;
  Voice* v = oneChannel ? &channels_[c.channel].voice : nullptr;
  const bool matches = v && v->playId != 0 && v->playId == c.playId;
  switch (c.kind) {
    case Kind::Play: {
      if (!oneChannel) return;
      if (v->playId != 0) finish(c.channel, false);  // replaced
      if (!c.sample || c.sample->frames <= 0 || c.playId == 0) {
        Voice empty;
        empty.playId = c.playId;
        *v = empty;
        finish(c.channel, true);
        return;
      }
      Voice next;
      next.playId = c.playId;
      next.sample = c.sample;
      next.startFrame = c.startFrame;
      next.playsLeft = std::max(0, c.playCount);
      next.maxFrames = std::max<int64_t>(0, c.maxFrames);
      if (c.frames > 0) {
        next.fade = 0.0f;
        next.fadeStep = 1.0f / static_cast<float>(c.frames);
      }
      *v = next;
      channels_[c.channel].gain = channels_[c.channel].volume;  // nothing to glide from
      return;
    }
    case Kind::Stop:
      if (matches) stopVoice(c.channel);
      return;
    case Kind::StopAll:
      for (int ch = 0; ch < kChannelCount; ++ch)
        if (channels_[ch].voice.playId) stopVoice(ch);
      return;
    case Kind::PauseAll:
    case Kind::ResumeAll:
      for (auto& channel : channels_)
        if (channel.voice.playId) channel.voice.paused = c.kind == Kind::PauseAll;
      return;
    case Kind::SetVolume: {
      const float volume = std::clamp(c.value, 0.0f, 1.0f);
      for (int ch = 0; ch < kChannelCount; ++ch) {
        if (c.channel != -1 && c.channel != ch) continue;
        channels_[ch].volume = volume;
        if (!channels_[ch].voice.started) channels_[ch].gain = volume;  // glide only what is heard
      }
      return;
    }
    case Kind::FadeOut:
      if (!matches) return;
      if (c.frames <= 0 || !v->started) {
        stopVoice(c.channel);
      } else {
        v->fadeStep = -v->fade / static_cast<float>(c.frames);
        v->endAtSilence = true;
      }
      return;
    case Kind::SetRate:
      if (!matches) return;
      v->rateTarget = std::clamp(c.value, 0.5f, 2.0f);
      if (!v->started) v->rate = v->rateTarget;  // nothing to glide from yet
      return;
  }
}

// count frames with gain, rate and fade-in gliding; reads stay inside the
// sample (the caller made sure), so nothing is checked per frame. Over the
// stretch, rate and gain move in straight lines towards where the per-frame
// glide would take them: each frame's position then follows from its index
// alone, so the frames do not wait on one another.
// Built twice: for any x86-64, and for CPUs with AVX2 and FMA (picked at load time).
// (Not under sanitizers: their runtime is not up yet when the choice is made.)
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__) && !defined(__SANITIZE_THREAD__) && \
    !defined(__SANITIZE_ADDRESS__)
__attribute__((target_clones("arch=x86-64-v3", "default")))
#endif
void Mixer::glide(Channel& c, Voice& v, const int16_t* pcm, bool stereo, float* out, int count) {
  const float decay = std::pow(1.0f - smooth_, static_cast<float>(count));
  const float r0 = v.rate, r1 = v.rateTarget + (r0 - v.rateTarget) * decay;
  const float g0 = c.gain, g1 = c.volume + (g0 - c.volume) * decay;
  const float dr = (r1 - r0) / static_cast<float>(count), dg = (g1 - g0) / static_cast<float>(count);
  const float f0 = v.fade, df = v.fadeStep;
  const int64_t base = static_cast<int64_t>(v.pos);
  const float frac = static_cast<float>(v.pos - static_cast<double>(base));
  const int16_t* p0 = pcm + (stereo ? 2 * base : base);
  // Two passes: positions and gains first (plain arithmetic the compiler
  // vectorises), then the reads and the interpolation.
  int whole[kBlock];
  float t[kBlock], g[kBlock];
  for (int k = 0; k < count; ++k) {
    const float kf = static_cast<float>(k);
    const float offset = frac + kf * r0 + dr * (kf * (kf + 1.0f) * 0.5f);
    whole[k] = static_cast<int>(offset);
    t[k] = offset - static_cast<float>(whole[k]);
    g[k] = (g0 + dg * kf) * std::min(1.0f, f0 + df * (kf + 1.0f)) * kPcmScale;
  }
  if (stereo) {
    for (int k = 0; k < count; ++k) {
      const int16_t* p = p0 + 2 * whole[k];
      out[2 * k] += cubic(p[-2], p[0], p[2], p[4], t[k]) * g[k];
      out[2 * k + 1] += cubic(p[-1], p[1], p[3], p[5], t[k]) * g[k];
    }
  } else {
    for (int k = 0; k < count; ++k) {
      const int16_t* p = p0 + whole[k];
      const float x = cubic(p[-1], p[0], p[1], p[2], t[k]) * g[k];
      out[2 * k] += x;
      out[2 * k + 1] += x;
    }
  }
  const double n = count;
  v.pos = static_cast<double>(base) + frac + n * r0 + dr * (n * (n + 1) * 0.5);
  // Settled glides snap to their targets, which lets plain playback resume.
  v.rate = std::fabs(v.rateTarget - r1) < 1e-6f ? v.rateTarget : r1;
  c.gain = std::fabs(c.volume - g1) < 1e-5f ? c.volume : g1;
  v.fade = std::min(1.0f, f0 + df * static_cast<float>(count));
  if (v.fade >= 1.0f) v.fadeStep = 0.0f;
}

void Mixer::renderVoice(int ch, int from, int to) {
  Channel& c = channels_[ch];
  Voice& v = c.voice;
  const SampleData& s = *v.sample;
  const int16_t* pcm = s.pcm.data();
  const int64_t n = s.frames;
  const bool stereo = s.channels == 2;
  const bool looping = v.playsLeft != 1;

  // After a step: handles the end of a pass, the play count and the cut-off.
  auto advance = [&]() -> bool {
    if (v.maxFrames && v.played >= v.maxFrames) {
      finish(ch, true);
      return false;
    }
    if (v.pos >= static_cast<double>(n)) {
      if (v.playsLeft == 1) {
        finish(ch, true);
        return false;
      }
      if (v.playsLeft > 1) --v.playsLeft;
      v.pos = std::fmod(v.pos, static_cast<double>(n));
    }
    return true;
  };
  auto at = [&](int64_t j, int side) -> float {
    if (j < 0 || j >= n) {
      if (!looping) return 0.0f;
      j = ((j % n) + n) % n;
    }
    return pcm[stereo ? 2 * j + side : j];
  };

  int i = from;
  while (i < to) {
    // Plain playback: nothing gliding, on a whole frame. The common case.
    if (v.rate == 1.0f && v.rateTarget == 1.0f && v.fadeStep == 0.0f && c.gain == c.volume &&
        v.pos == std::floor(v.pos)) {
      const int64_t ip = static_cast<int64_t>(v.pos);
      int64_t count = std::min<int64_t>(to - i, n - ip);
      if (v.maxFrames) count = std::min(count, v.maxFrames - v.played);
      const float g = c.gain * v.fade * kPcmScale;
      float* out = mix_ + 2 * i;
      if (stereo) {
        const int16_t* src = pcm + 2 * ip;
        for (int64_t j = 0; j < 2 * count; ++j) out[j] += src[j] * g;
      } else {
        const int16_t* src = pcm + ip;
        for (int64_t j = 0; j < count; ++j) {
          const float x = src[j] * g;
          out[2 * j] += x;
          out[2 * j + 1] += x;
        }
      }
      i += static_cast<int>(count);
      v.pos += static_cast<double>(count);
      v.played += count;
      if (!advance()) return;
      continue;
    }

    // Gliding, away from the sample's ends: a tight loop on local copies.
    if (v.pos >= 1.0 && !v.endAtSilence) {
      const double maxRate = std::max(v.rate, v.rateTarget);
      int64_t count = std::min<int64_t>(to - i, static_cast<int64_t>((static_cast<double>(n - 3) - v.pos) / maxRate));
      if (v.maxFrames) count = std::min(count, v.maxFrames - v.played);
      if (count > 0) {
        glide(c, v, pcm, stereo, mix_ + 2 * i, static_cast<int>(count));
        i += static_cast<int>(count);
        v.played += count;
        if (!advance()) return;
        continue;
      }
    }

    // Near an end, a loop point or a fade-out: one careful frame at a time.
    c.gain += (c.volume - c.gain) * smooth_;
    if (std::fabs(c.volume - c.gain) < 1e-5f) c.gain = c.volume;
    v.rate += (v.rateTarget - v.rate) * smooth_;
    if (std::fabs(v.rateTarget - v.rate) < 1e-6f) v.rate = v.rateTarget;
    if (v.fadeStep != 0.0f) {
      v.fade += v.fadeStep;
      if (v.fade >= 1.0f) {
        v.fade = 1.0f;
        v.fadeStep = 0.0f;
      } else if (v.fade <= 0.0f) {
        v.fade = 0.0f;
        v.fadeStep = 0.0f;
        if (v.endAtSilence) {
          finish(ch, false);
          return;
        }
      }
    }
    const int64_t ip = static_cast<int64_t>(v.pos);
    const float t = static_cast<float>(v.pos - static_cast<double>(ip));
    const float g = c.gain * v.fade * kPcmScale;
    float left, right;
    if (ip >= 1 && ip + 2 < n) {
      if (stereo) {
        const int16_t* p = pcm + 2 * ip;
        left = cubic(p[-2], p[0], p[2], p[4], t);
        right = cubic(p[-1], p[1], p[3], p[5], t);
      } else {
        const int16_t* p = pcm + ip;
        left = right = cubic(p[-1], p[0], p[1], p[2], t);
      }
    } else {
      left = cubic(at(ip - 1, 0), at(ip, 0), at(ip + 1, 0), at(ip + 2, 0), t);
      right = stereo ? cubic(at(ip - 1, 1), at(ip, 1), at(ip + 1, 1), at(ip + 2, 1), t) : left;
    }
    mix_[2 * i] += left * g;
    mix_[2 * i + 1] += right * g;
    v.pos += v.rate;
    ++v.played;
    ++i;
    if (!advance()) return;
  }
}

void Mixer::renderBlock(float* out, int frames) {
  std::memset(mix_, 0, sizeof(float) * 2 * static_cast<size_t>(frames));
  for (int ch = 0; ch < kChannelCount; ++ch) {
    Voice& v = channels_[ch].voice;
    if (!v.playId || v.paused) continue;
    int from = 0;
    if (!v.started) {
      if (v.startFrame >= frame_ + frames) continue;
      from = static_cast<int>(std::max<int64_t>(0, v.startFrame - frame_));
      v.started = true;
    }
    renderVoice(ch, from, frames);
  }
  limiter_.process(mix_, frames);
  std::memcpy(out, mix_, sizeof(float) * 2 * static_cast<size_t>(frames));
  frame_ += frames;
}

void Mixer::render(float* out, int frames) {
  MixerCommand command;
  while (commands_.pop(command)) apply(command);
  while (frames > 0) {
    const int n = std::min(frames, kBlock);
    renderBlock(out, n);
    out += 2 * n;
    frames -= n;
  }
  rendered_.store(frame_, std::memory_order_release);
}

}  // namespace trillora
