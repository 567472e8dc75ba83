#include "platform/audio/mixer.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The glide has an AVX2 path beside the portable one (GCC and Clang on x86-64).
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TRILLORA_MIXER_AVX2 1
#include <immintrin.h>
#else
#define TRILLORA_MIXER_AVX2 0
#endif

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


// One stretch of a glide, in closed form: frame k of it reads at
// frac + k·r0 + dr·k(k+1)/2 sample frames past its base and is weighted by
// (g0 + dg·k) · min(1, f0 + df·(k+1)).
struct GlideSpan {
  float frac, r0, dr, g0, dg, f0, df;
};

inline float spanOffset(const GlideSpan& s, float k) { return s.frac + k * s.r0 + s.dr * (k * (k + 1.0f) * 0.5f); }
inline float spanGain(const GlideSpan& s, float k) {
  return (s.g0 + s.dg * k) * std::min(1.0f, s.f0 + s.df * (k + 1.0f)) * kPcmScale;
}

// Frames from..count of the stretch, one at a time: any CPU, and the tail
// the wide kernels leave.
void glideScalar(const int16_t* p0, bool stereo, float* out, int from, int count, const GlideSpan& s) {
  for (int k = from; k < count; ++k) {
    const float kf = static_cast<float>(k);
    const float offset = spanOffset(s, kf);
    const int whole = static_cast<int>(offset);
    const float t = offset - static_cast<float>(whole);
    const float g = spanGain(s, kf);
    if (stereo) {
      const int16_t* p = p0 + 2 * whole;
      out[2 * k] += cubic(p[-2], p[0], p[2], p[4], t) * g;
      out[2 * k + 1] += cubic(p[-1], p[1], p[3], p[5], t) * g;
    } else {
      const int16_t* p = p0 + whole;
      const float x = cubic(p[-1], p[0], p[1], p[2], t) * g;
      out[2 * k] += x;
      out[2 * k + 1] += x;
    }
  }
}

#if TRILLORA_MIXER_AVX2
// Eight frames at a time with AVX2. Chosen at run time, so the
// binary still runs on CPUs without AVX2. Returns how many frames it did.
#define TRILLORA_AVX2 __attribute__((target("avx2,fma")))

TRILLORA_AVX2 inline __m256 lowHalves(__m256i pairs) {
  return _mm256_cvtepi32_ps(_mm256_srai_epi32(_mm256_slli_epi32(pairs, 16), 16));
}
TRILLORA_AVX2 inline __m256 highHalves(__m256i pairs) { return _mm256_cvtepi32_ps(_mm256_srai_epi32(pairs, 16)); }

TRILLORA_AVX2 inline __m256 cubic8(__m256 xm1, __m256 x0, __m256 x1, __m256 x2, __m256 t) {
  const __m256 half = _mm256_set1_ps(0.5f);
  const __m256 c1 = _mm256_mul_ps(half, _mm256_sub_ps(x1, xm1));
  const __m256 c2 = _mm256_sub_ps(_mm256_fmadd_ps(_mm256_set1_ps(2.0f), x1, _mm256_fnmadd_ps(_mm256_set1_ps(2.5f), x0, xm1)),
                                  _mm256_mul_ps(half, x2));
  const __m256 c3 = _mm256_fmadd_ps(half, _mm256_sub_ps(x2, xm1), _mm256_mul_ps(_mm256_set1_ps(1.5f), _mm256_sub_ps(x0, x1)));
  return _mm256_fmadd_ps(_mm256_fmadd_ps(_mm256_fmadd_ps(c3, t, c2), t, c1), t, x0);
}

// Offsets and gains of frames k..k+7 (kf holds k..k+7).
struct Span8 {
  __m256 frac, r0, dr, g0, dg, f0, df;
};
TRILLORA_AVX2 inline Span8 span8(const GlideSpan& s) {
  return {_mm256_set1_ps(s.frac), _mm256_set1_ps(s.r0), _mm256_set1_ps(s.dr), _mm256_set1_ps(s.g0),
          _mm256_set1_ps(s.dg),   _mm256_set1_ps(s.f0), _mm256_set1_ps(s.df)};
}
TRILLORA_AVX2 inline __m256 offset8(const Span8& s, __m256 kf) {
  const __m256 tri = _mm256_mul_ps(_mm256_mul_ps(kf, _mm256_add_ps(kf, _mm256_set1_ps(1.0f))), _mm256_set1_ps(0.5f));
  return _mm256_fmadd_ps(s.dr, tri, _mm256_fmadd_ps(kf, s.r0, s.frac));
}
TRILLORA_AVX2 inline __m256 gain8(const Span8& s, __m256 kf) {
  const __m256 fade = _mm256_min_ps(_mm256_set1_ps(1.0f),
                                    _mm256_fmadd_ps(s.df, _mm256_add_ps(kf, _mm256_set1_ps(1.0f)), s.f0));
  return _mm256_mul_ps(_mm256_mul_ps(_mm256_fmadd_ps(s.dg, kf, s.g0), fade), _mm256_set1_ps(kPcmScale));
}
// Adds a (frames k..k+3) and b (k+4..k+7), given as low/high-lane pairs, to interleaved out.
TRILLORA_AVX2 inline void addInterleaved(float* out, __m256 lo, __m256 hi) {
  const __m256 first = _mm256_permute2f128_ps(lo, hi, 0x20), second = _mm256_permute2f128_ps(lo, hi, 0x31);
  _mm256_storeu_ps(out, _mm256_add_ps(_mm256_loadu_ps(out), first));
  _mm256_storeu_ps(out + 8, _mm256_add_ps(_mm256_loadu_ps(out + 8), second));
}

// Mono without gathers (slow on many CPUs): over eight frames at most two
// rates' worth of sample is read, so one window of 24 values around the first
// frame holds every tap, and permutes pick them out. readable = how many
// values from p0 on may be read; the last frames near it are left to the tail.
TRILLORA_AVX2 inline __m256 pick24(__m256 t0, __m256 t1, __m256 t2, __m256i idx) {
  const __m256 lowTwo = _mm256_blendv_ps(_mm256_permutevar8x32_ps(t0, idx), _mm256_permutevar8x32_ps(t1, idx),
                                         _mm256_castsi256_ps(_mm256_cmpgt_epi32(idx, _mm256_set1_epi32(7))));
  return _mm256_blendv_ps(lowTwo, _mm256_permutevar8x32_ps(t2, idx),
                          _mm256_castsi256_ps(_mm256_cmpgt_epi32(idx, _mm256_set1_epi32(15))));
}
TRILLORA_AVX2 inline __m256 load8(const int16_t* p) {
  return _mm256_cvtepi32_ps(_mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))));
}

TRILLORA_AVX2 int glideMonoAvx2(const int16_t* p0, int64_t readable, float* out, int count, const GlideSpan& span) {
  const Span8 s = span8(span);
  const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const __m256i one = _mm256_set1_epi32(1);
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), lanes);
    const __m256 offset = offset8(s, kf);
    const __m256i whole = _mm256_cvttps_epi32(offset);
    const int first = _mm256_cvtsi256_si32(whole);
    if (first + 23 > readable) break;
    const int16_t* window = p0 + first - 1;
    const __m256 t0 = load8(window), t1 = load8(window + 8), t2 = load8(window + 16);
    const __m256i im1 = _mm256_sub_epi32(whole, _mm256_set1_epi32(first));  // the tap before, in the window
    const __m256i i0 = _mm256_add_epi32(im1, one), i1 = _mm256_add_epi32(i0, one), i2 = _mm256_add_epi32(i1, one);
    const __m256 t = _mm256_sub_ps(offset, _mm256_cvtepi32_ps(whole));
    const __m256 x = _mm256_mul_ps(
        cubic8(pick24(t0, t1, t2, im1), pick24(t0, t1, t2, i0), pick24(t0, t1, t2, i1), pick24(t0, t1, t2, i2), t),
        gain8(s, kf));
    addInterleaved(out + 2 * k, _mm256_unpacklo_ps(x, x), _mm256_unpackhi_ps(x, x));
  }
  return k;
}

// Stereo (rarer): each 32-bit gather fetches one frame's left and right,
// which shifts then split.
TRILLORA_AVX2 int glideStereoAvx2(const int16_t* p0, float* out, int count, const GlideSpan& span) {
  const Span8 s = span8(span);
  const __m256 lanes = _mm256_setr_ps(0, 1, 2, 3, 4, 5, 6, 7);
  const int* frame = reinterpret_cast<const int*>(p0);  // one left/right pair per 32 bits
  int k = 0;
  for (; k + 8 <= count; k += 8) {
    const __m256 kf = _mm256_add_ps(_mm256_set1_ps(static_cast<float>(k)), lanes);
    const __m256 offset = offset8(s, kf);
    const __m256i whole = _mm256_cvttps_epi32(offset);
    const __m256 t = _mm256_sub_ps(offset, _mm256_cvtepi32_ps(whole));
    const __m256i am1 = _mm256_i32gather_epi32(frame - 1, whole, 4);
    const __m256i a0 = _mm256_i32gather_epi32(frame, whole, 4);
    const __m256i a1 = _mm256_i32gather_epi32(frame + 1, whole, 4);
    const __m256i a2 = _mm256_i32gather_epi32(frame + 2, whole, 4);
    const __m256 g = gain8(s, kf);
    const __m256 left = _mm256_mul_ps(cubic8(lowHalves(am1), lowHalves(a0), lowHalves(a1), lowHalves(a2), t), g);
    const __m256 right = _mm256_mul_ps(cubic8(highHalves(am1), highHalves(a0), highHalves(a1), highHalves(a2), t), g);
    addInterleaved(out + 2 * k, _mm256_unpacklo_ps(left, right), _mm256_unpackhi_ps(left, right));
  }
  return k;
}
#undef TRILLORA_AVX2
#endif

}  // namespace

Mixer::Mixer(int sampleRate, bool wideKernels)
    : rate_(sampleRate),
      smooth_(1.0f - std::exp(-1.0f / (0.005f * static_cast<float>(sampleRate)))),
      declickFrames_(std::max<int64_t>(1, sampleRate / 500)),  // 2 ms
      commands_(kCommandCapacity),
      completions_(kCompletionCapacity),
      limiter_(sampleRate) {
#if TRILLORA_MIXER_AVX2
  __builtin_cpu_init();
  useAvx2_ = wideKernels && __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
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
      const bool waits = !c.sample && c.pending;
      if ((!waits && (!c.sample || c.sample->frames <= 0)) || c.playId == 0) {
        Voice empty;
        empty.playId = c.playId;
        *v = empty;
        finish(c.channel, true);
        return;
      }
      Voice next;
      next.playId = c.playId;
      next.sample = c.sample;
      next.pending = waits ? c.pending : nullptr;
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
      for (auto& channel : channels_)
        if (channel.voice.playId) channel.voice.paused = true;
      return;
    case Kind::ResumeAll:
      for (auto& channel : channels_) {
        Voice& voice = channel.voice;
        if (!voice.playId) continue;
        if (voice.paused && !voice.started) voice.startFrame += std::max<int64_t>(0, c.frames);
        voice.paused = false;
      }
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
      // A play not yet heard fades from its first frame on (a sound started
      // together with its fade-out is heard fading); one still fading in from
      // silence has nothing to fade from.
      if (c.frames <= 0 || (!v->started && v->fade <= 0.0f)) {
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
// alone, so the frames do not wait on one another and eight go at once.
void Mixer::glide(Channel& c, Voice& v, const int16_t* pcm, bool stereo, float* out, int count) {
  const float decay = std::pow(1.0f - smooth_, static_cast<float>(count));
  const float r0 = v.rate, r1 = v.rateTarget + (r0 - v.rateTarget) * decay;
  const float g0 = c.gain, g1 = c.volume + (g0 - c.volume) * decay;
  const int64_t base = static_cast<int64_t>(v.pos);
  GlideSpan span;
  span.frac = static_cast<float>(v.pos - static_cast<double>(base));
  span.r0 = r0;
  span.dr = (r1 - r0) / static_cast<float>(count);
  span.g0 = g0;
  span.dg = (g1 - g0) / static_cast<float>(count);
  span.f0 = v.fade;
  span.df = v.fadeStep;
  const int16_t* p0 = pcm + (stereo ? 2 * base : base);
  int done = 0;
#if TRILLORA_MIXER_AVX2
  if (useAvx2_) done = stereo ? glideStereoAvx2(p0, out, count, span) : glideMonoAvx2(p0, v.sample->frames - base, out, count, span);
#endif
  glideScalar(p0, stereo, out, done, count, span);

  const double n = count;
  v.pos = static_cast<double>(base) + span.frac + n * r0 + span.dr * (n * (n + 1) * 0.5);
  // Settled glides snap to their targets, which lets plain playback resume.
  v.rate = std::fabs(v.rateTarget - r1) < 1e-6f ? v.rateTarget : r1;
  c.gain = std::fabs(c.volume - g1) < 1e-5f ? c.volume : g1;
  v.fade = std::min(1.0f, span.f0 + span.df * static_cast<float>(count));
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
      // Waiting on a decode: it plays if the sample is ready now, at its frame.
      if (!v.sample) {
        v.sample = v.pending->data();
        if (!v.sample || v.sample->frames <= 0) {
          finish(ch, false);
          continue;
        }
      }
    }
    renderVoice(ch, from, frames);
  }
  limiter_.process(mix_, frames);
  std::memcpy(out, mix_, sizeof(float) * 2 * static_cast<size_t>(frames));
  if (tapping_.load(std::memory_order_relaxed)) {
    float mono[kBlock];
    for (int i = 0; i < frames; ++i) mono[i] = 0.5f * (mix_[2 * i] + mix_[2 * i + 1]);
    tap_.push(mono, frames, frame_, 0);
  }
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
