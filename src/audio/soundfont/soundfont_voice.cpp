#include "audio/soundfont/soundfont_voice.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "audio/soundfont/soundfont_math.h"

#if defined(__SSE2__) || defined(_M_X64)
#define TAVRIN_SOUNDFONT_SSE 1
#include <xmmintrin.h>
#else
#define TAVRIN_SOUNDFONT_SSE 0
#endif

namespace tavrin::sf2 {

namespace {

constexpr double framesPerFixedUnit = 1.0 / 4294967296.0;
constexpr std::uint32_t never = std::numeric_limits<std::uint32_t>::max();
constexpr double noiseFloor = 0.00003;  // -90 dB

double clampTo(double v, double low, double high) { return std::min(std::max(v, low), high); }

// Timecents to frames, with the standard's range for the generator.
std::uint32_t timecentsToFrames(double timecents, double low, double high, int sampleRate) {
    const double seconds = exp2Fast(clampTo(timecents, low, high) / 1200.0);
    return static_cast<std::uint32_t>(std::lround(seconds * sampleRate));
}

double centsToHz(double cents) { return 8.175798915643707 * exp2Fast(cents / 1200.0); }

double centibelsToAmplitude(double cb) { return exp10Fast(-cb / 200.0); }

// The concave and convex curves over 128 steps, read at step floor(127 x):
// a source of value v counts as v/128 of its range (so a 7-bit controller's
// centre, 64, is exactly half), as E-mu's synthesizers and FluidSynth read
// the standard's sources.
double concaveStep(double x) {
    const int step = static_cast<int>(std::floor(127.0 * x));
    if (step <= 0) return 0.0;
    if (step >= 127) return 1.0;
    return -(40.0 / 96.0) * std::log10((127.0 - step) / 127.0);
}

double convexStep(double x) {
    const int step = static_cast<int>(std::floor(127.0 * x));
    if (step <= 0) return 0.0;
    if (step >= 127) return 1.0;
    return 1.0 + (40.0 / 96.0) * std::log10(step / 127.0);
}

// The convex curve read smoothly, for the modulation envelope's attack: 0
// until 96 dB below the top, then 1 + 40/96 log10 x.
double convexSmooth(double x) { return x <= 0.0 ? 0.0 : std::max(0.0, 1.0 + (40.0 / 96.0) * std::log10(x)); }

// One direction of a curve: x in 0..1, 0 at the curve's start.
double curve(int type, double x) {
    x = clampTo(x, 0.0, 1.0);
    switch (type) {
    case 1:  // concave: 40/96 log10 scale, the square law in decibels
        return concaveStep(x);
    case 2:  // convex
        return convexStep(x);
    case 3:  // switch
        return x >= 0.5 ? 1.0 : 0.0;
    default:  // linear
        return x;
    }
}

}  // namespace

double modulatorSource(std::uint16_t source, const ChannelState& channel, int key, int velocity) {
    const int index = source & 0x7F;
    const bool controller = (source & 0x80) != 0;
    const bool negative = (source & 0x100) != 0;
    const bool bipolar = (source & 0x200) != 0;
    const int type = source >> 10;
    double raw = 0;       // the source's value
    double range = 128;   // 7-bit sources count in 128ths
    if (controller) {
        raw = channel.controllers[static_cast<std::size_t>(index)];
    } else {
        switch (index) {
        case 0:
            return 1.0;  // no controller: taken as 1
        case 2:
            raw = velocity;
            break;
        case 3:
            raw = key;
            break;
        case 10:
            raw = 0;  // polyphonic pressure: not kept
            break;
        case 13:
            raw = channel.channelPressure;
            break;
        case 14:
            raw = channel.pitchWheel;
            range = 16384;
            break;
        case 16:
            // Pitch wheel sensitivity in semitones, so 12700 cents of amount
            // give 12700/128 cents a semitone, the bend a bank is voiced for.
            raw = channel.bendSemitones + channel.bendCents / 100.0;
            break;
        default:
            return 0.0;  // an unknown source contributes nothing
        }
    }
    const double x = raw / range;
    if (type == 3) {  // switch: the upper half is on
        const double on = negative ? (x >= 0.5 ? 0.0 : 1.0) : (x >= 0.5 ? 1.0 : 0.0);
        return bipolar ? 2 * on - 1 : on;
    }
    if (!bipolar) return curve(type, negative ? 1.0 - x : x);
    // Bipolar: -1 at 0, 0 at the centre, towards +1 at the top; the curve
    // runs outwards from the centre on both sides.
    const double s = negative ? 1.0 - 2 * x : 2 * x - 1.0;
    if (type == 0) return s;
    return s < 0 ? -curve(type, -s) : curve(type, s);
}

// ---- Envelope -------------------------------------------------------------

void Envelope::start(std::uint32_t delay, std::uint32_t attack, std::uint32_t hold, std::uint32_t decay,
                     double sustain, std::uint32_t releaseFrames, bool volume) {
    amplitudeAttack = volume;
    attackFrames = attack;
    holdFrames = hold;
    decayStep = 1.0 / std::max<std::uint32_t>(decay, 1);
    releaseStep = 1.0 / std::max<std::uint32_t>(releaseFrames, 1);
    sustainLevel = clampTo(sustain, 0.0, 1.0);
    value = 0;
    stage = Stage::delay;
    remaining = delay;
    advance(0);
}

void Envelope::release() {
    if (stage == Stage::done || stage == Stage::release) return;
    if (stage == Stage::delay) {
        stage = Stage::done;
        value = 0;
        return;
    }
    if (stage == Stage::attack) {
        // Go on from the level reached: for the volume, the same loudness on
        // the decibel scale of the release; for the modulation, its convex value.
        if (amplitudeAttack) {
            value = value <= 1e-5 ? 0.0 : std::max(0.0, 1.0 + std::log10(value) / 4.8);
        } else {
            value = convexSmooth(value);
        }
    }
    stage = Stage::release;
}

std::uint32_t Envelope::framesUntilChange() const {
    switch (stage) {
    case Stage::delay:
    case Stage::attack:
    case Stage::hold:
        return remaining;
    case Stage::decay:
        return static_cast<std::uint32_t>(std::min(std::ceil((value - sustainLevel) / decayStep), 1e9));
    case Stage::release:
        return static_cast<std::uint32_t>(std::min(std::ceil(value / releaseStep), 1e9));
    default:
        return never;
    }
}

void Envelope::advance(std::uint32_t frames) {
    for (;;) {
        switch (stage) {
        case Stage::delay:
            if (remaining > 0) {
                const std::uint32_t n = std::min(frames, remaining);
                remaining -= n;
                frames -= n;
                if (remaining > 0) return;
            }
            stage = Stage::attack;
            remaining = attackFrames;
            value = 0;
            break;
        case Stage::attack:
            if (remaining > 0) {
                const std::uint32_t n = std::min(frames, remaining);
                remaining -= n;
                frames -= n;
                value = 1.0 - static_cast<double>(remaining) / attackFrames;
                if (remaining > 0) return;
            }
            stage = Stage::hold;
            remaining = holdFrames;
            value = 1;
            break;
        case Stage::hold:
            if (remaining > 0) {
                const std::uint32_t n = std::min(frames, remaining);
                remaining -= n;
                frames -= n;
                if (remaining > 0) return;
            }
            stage = Stage::decay;
            break;
        case Stage::decay: {
            if (value <= sustainLevel) {
                value = sustainLevel;
                stage = amplitudeAttack && sustainLevel <= 0 ? Stage::done : Stage::sustain;
                break;
            }
            const std::uint32_t left = framesUntilChange();
            if (frames < left) {
                value -= frames * decayStep;
                return;
            }
            frames -= left;
            value = sustainLevel;
            stage = amplitudeAttack && sustainLevel <= 0 ? Stage::done : Stage::sustain;
            break;
        }
        case Stage::release: {
            const std::uint32_t left = framesUntilChange();
            if (frames < left) {
                value -= frames * releaseStep;
                return;
            }
            value = 0;
            stage = Stage::done;
            return;
        }
        case Stage::sustain:
        case Stage::done:
            return;
        }
    }
}

double Envelope::amplitude() const {
    switch (stage) {
    case Stage::delay:
    case Stage::done:
        return 0.0;
    case Stage::attack:
        if (amplitudeAttack) return value;
        [[fallthrough]];
    default:
        // 1 - value of the full scale of 96 dB.
        return value <= 0 ? 0.0 : exp10Fast(-4.8 * (1.0 - value));
    }
}

double Envelope::control() const {
    switch (stage) {
    case Stage::delay:
        return 0.0;
    case Stage::attack:
        return convexSmooth(value);
    default:
        return value;
    }
}

// ---- LFO ------------------------------------------------------------------

void Lfo::start(std::uint32_t delayFrames, double hz, int sampleRate) {
    delay = delayFrames;
    phase = 0;
    step = hz / sampleRate;
}

double Lfo::value() const {
    if (delay > 0) return 0.0;
    if (phase < 0.25) return 4 * phase;
    if (phase < 0.75) return 2 - 4 * phase;
    return 4 * phase - 4;
}

void Lfo::advance(std::uint32_t frames) {
    if (delay > 0) {
        const std::uint32_t n = std::min(frames, delay);
        delay -= n;
        frames -= n;
    }
    phase += frames * step;
    phase -= std::floor(phase);
}

// ---- Voice ----------------------------------------------------------------

void Voice::start(const SoundFontData& data, const Region& r, const ChannelState& channelState, int channelIndex,
                  int keyNumber, int noteVelocity, std::uint64_t note, int sampleRate) {
    region = &r;
    channel = static_cast<std::uint8_t>(channelIndex);
    // Fixed key and velocity replace the played ones everywhere.
    key = static_cast<std::uint8_t>(r.generators[keynum] >= 0 && r.generators[keynum] <= 127 ? r.generators[keynum] : keyNumber);
    velocity = static_cast<std::uint8_t>(r.generators[sf2::velocity] >= 1 && r.generators[sf2::velocity] <= 127
                                             ? r.generators[sf2::velocity]
                                             : noteVelocity);
    noteId = note;
    active = true;
    held = true;
    sustained = false;
    exclusiveClass = r.generators[sf2::exclusiveClass];
    applyModulators(data, channelState);
    channelVersion = channelState.version;

    // Sample addresses with the offsets, kept inside the sample data.
    const SampleHeader& sample = data.samples[r.sample];
    const std::int64_t total = static_cast<std::int64_t>(data.pcm.size() - SoundFontData::sampleGuard);
    auto offset = [&](int fine, int coarse) {
        return static_cast<std::int64_t>(r.generators[static_cast<std::size_t>(fine)]) +
               static_cast<std::int64_t>(r.generators[static_cast<std::size_t>(coarse)]) * 32768;
    };
    const std::int64_t first = std::clamp<std::int64_t>(sample.start + offset(startAddrsOffset, startAddrsCoarseOffset), 0, total);
    const std::int64_t last = std::clamp<std::int64_t>(sample.end + offset(endAddrsOffset, endAddrsCoarseOffset), first, total);
    const std::int64_t loopFirst =
        std::clamp<std::int64_t>(sample.loopStart + offset(startloopAddrsOffset, startloopAddrsCoarseOffset), first, last);
    const std::int64_t loopLast =
        std::clamp<std::int64_t>(sample.loopEnd + offset(endloopAddrsOffset, endloopAddrsCoarseOffset), loopFirst, last);
    pcm = data.pcm.data();
    position = static_cast<std::uint64_t>(first) << 32;
    end = static_cast<std::uint32_t>(last);
    loopStart = static_cast<std::uint32_t>(loopFirst);
    loopEnd = static_cast<std::uint32_t>(loopLast);
    loopMode = static_cast<std::uint8_t>(r.generators[sampleModes] & 3);
    looping = (loopMode == 1 || loopMode == 3) && loopEnd > loopStart;
    sampleRatio = static_cast<double>(sample.sampleRate) / sampleRate;

    // Envelopes: the key number shortens or lengthens hold and decay.
    const double keyShift = 60 - key;
    volumeEnvelope.start(
        timecentsToFrames(value[delayVolEnv], -12000, 5000, sampleRate),
        timecentsToFrames(value[attackVolEnv], -12000, 8000, sampleRate),
        timecentsToFrames(value[holdVolEnv] + value[keynumToVolEnvHold] * keyShift, -12000, 5000, sampleRate),
        timecentsToFrames(value[decayVolEnv] + value[keynumToVolEnvDecay] * keyShift, -12000, 8000, sampleRate),
        1.0 - clampTo(value[sustainVolEnv], 0, 1440) / 960.0,
        timecentsToFrames(value[releaseVolEnv], -12000, 8000, sampleRate), true);
    modulationEnvelope.start(
        timecentsToFrames(value[delayModEnv], -12000, 5000, sampleRate),
        timecentsToFrames(value[attackModEnv], -12000, 8000, sampleRate),
        timecentsToFrames(value[holdModEnv] + value[keynumToModEnvHold] * keyShift, -12000, 5000, sampleRate),
        timecentsToFrames(value[decayModEnv] + value[keynumToModEnvDecay] * keyShift, -12000, 8000, sampleRate),
        1.0 - clampTo(value[sustainModEnv], 0, 1000) / 1000.0,
        timecentsToFrames(value[releaseModEnv], -12000, 8000, sampleRate), false);
    modulationLfo.start(timecentsToFrames(value[delayModLfo], -12000, 5000, sampleRate),
                        centsToHz(clampTo(value[freqModLfo], -16000, 4500)), sampleRate);
    vibratoLfo.start(timecentsToFrames(value[delayVibLfo], -12000, 5000, sampleRate),
                     centsToHz(clampTo(value[freqVibLfo], -16000, 4500)), sampleRate);

    filterOn = false;
    filterFc = filterQ = -1;
    z1 = z2 = 0;
    updateFilter(value[initialFilterFc], value[initialFilterQ], sampleRate);
    // Until it renders, a new voice counts at its full level, so the next
    // note does not take it for the quietest.
    currentGain = static_cast<float>(centibelsToAmplitude(clampTo(value[initialAttenuation], 0, 1440)));
    pitchCentsUsed = 1e300;
    attenuationUsed = -1;
    envelopeAmplitude = volumeEnvelope.amplitude();
}

void Voice::applyModulators(const SoundFontData& data, const ChannelState& channelState) {
    for (int g = 0; g < generatorCount; ++g) value[static_cast<std::size_t>(g)] = static_cast<float>(region->generators[static_cast<std::size_t>(g)]);
    // Initial attenuation: 0.4 dB per dB of the generator; what modulators add counts in full.
    value[initialAttenuation] *= 0.4f;
    for (std::uint32_t i = 0; i < region->modulatorCount; ++i) {
        const Modulator& mod = data.modulators[region->firstModulator + i];
        if ((mod.destination & 0x8000) != 0 || mod.destination >= generatorCount) continue;  // links are not followed
        if ((mod.source & 0x7F) == 127 && (mod.source & 0x80) == 0) continue;
        const double source = modulatorSource(mod.source, channelState, key, velocity);
        if (source == 0.0) continue;
        double amount = mod.amount * source * modulatorSource(mod.amountSource, channelState, key, velocity);
        if (mod.transform == 2) amount = std::fabs(amount);
        value[mod.destination] += static_cast<float>(amount);
    }
    const SampleHeader& sample = data.samples[region->sample];
    const int rootKey = region->generators[overridingRootKey] >= 0 && region->generators[overridingRootKey] <= 127
                            ? region->generators[overridingRootKey]
                            : (sample.originalPitch <= 127 ? sample.originalPitch : 60);
    // The sample's correction moves its root key, so the scale tuning scales
    // it too: at 50 cents a key, a correction of 24 cents plays as 12.
    const double scale = value[scaleTuning];
    pitchCents = (key - rootKey + sample.pitchCorrection / 100.0) * scale + value[coarseTune] * 100.0 +
                 value[fineTune] + value[initialPitch];
    // Pan: -500 left .. 500 right, equal power.
    const double panPosition = (clampTo(value[pan], -500, 500) + 500) / 1000.0;
    panLeft = static_cast<float>(std::cos(panPosition * std::numbers::pi / 2));
    panRight = static_cast<float>(std::sin(panPosition * std::numbers::pi / 2));
}

void Voice::release() {
    held = false;
    sustained = false;
    volumeEnvelope.release();
    modulationEnvelope.release();
    if (loopMode == 3) looping = false;  // plays on through the loop end to the sample's end
}

void Voice::releaseFast(int sampleRate) {
    volumeEnvelope.releaseStep = 1.0 / std::max(1, sampleRate / 1000);
    release();
}

void Voice::updateFilter(double cents, double q, int sampleRate) {
    cents = clampTo(cents, 1500, 13500);
    q = clampTo(q, 0, 960);
    if (cents >= 13500 && q <= 0) {
        filterOn = false;
        return;
    }
    if (filterOn && std::fabs(cents - filterFc) < 1 && std::fabs(q - filterQ) < 1) return;
    const double hz = std::min(centsToHz(cents), 0.45 * sampleRate);
    // The resonance: Q in centibels above a flat (Butterworth) response.
    const double resonance = exp10Fast((q / 10.0 - 3.01) / 20.0);
    const double w = 2 * std::numbers::pi * hz / sampleRate;
    const double cs = std::cos(w);
    const double alpha = std::sin(w) / (2 * resonance);
    const double a0 = 1 + alpha;
    b0 = static_cast<float>((1 - cs) / 2 / a0);
    b1 = static_cast<float>((1 - cs) / a0);
    b2 = b0;
    a1 = static_cast<float>(-2 * cs / a0);
    a2 = static_cast<float>((1 - alpha) / a0);
    if (!filterOn) z1 = z2 = 0;
    filterOn = true;
    filterFc = static_cast<float>(cents);
    filterQ = static_cast<float>(q);
}

// Walks the sample for up to `frames` frames from the voice's position,
// writing each interpolated point to out[i]; returns the frames walked,
// fewer when the sample ends (the voice then stops).
template <bool Loop>
static int walkSample(Voice& v, int frames, float* out) {
    const float* const p = v.pcm;
    std::uint64_t pos = v.position;
    const std::uint64_t inc = v.increment;
    int n = frames;
    if (!Loop) {
        const std::uint64_t endFixed = static_cast<std::uint64_t>(v.end) << 32;
        const std::uint64_t left = pos >= endFixed ? 0 : (endFixed - pos + inc - 1) / inc;
        if (left < static_cast<std::uint64_t>(n)) n = static_cast<int>(left);
    }
    const std::uint64_t loopEndFixed = static_cast<std::uint64_t>(v.loopEnd) << 32;
    const std::uint64_t loopLengthFixed = static_cast<std::uint64_t>(v.loopEnd - v.loopStart) << 32;
    // One point from the sample's points `index` and `next`.
    auto point = [&](int i, std::uint32_t index, std::uint32_t next) {
        const float fraction = static_cast<float>(pos & 0xFFFFFFFFu) * static_cast<float>(framesPerFixedUnit);
        out[i] = p[index] + (p[next] - p[index]) * fraction;
        pos += inc;
    };
    // Frames whose next point lies before the loop's last point run without
    // the loop's tests; the few around the loop end take them one by one.
    const std::uint64_t plainLimit = Loop ? static_cast<std::uint64_t>(v.loopEnd - 1) << 32 : ~std::uint64_t{0};
    int i = 0;
    while (i < n) {
        if (!Loop || pos < plainLimit) {
            const std::uint64_t steps = Loop ? (plainLimit - pos + inc - 1) / inc : static_cast<std::uint64_t>(n - i);
            const int run = static_cast<int>(std::min<std::uint64_t>(steps, static_cast<std::uint64_t>(n - i)));
            const int stop = i + run;
#if TAVRIN_SOUNDFONT_SSE
            // Four points at a time: the same sums, one instruction for four.
            const float unit = static_cast<float>(framesPerFixedUnit);
            for (; i + 4 <= stop; i += 4) {
                const std::uint64_t q0 = pos, q1 = q0 + inc, q2 = q1 + inc, q3 = q2 + inc;
                const float* r0 = p + (q0 >> 32);
                const float* r1 = p + (q1 >> 32);
                const float* r2 = p + (q2 >> 32);
                const float* r3 = p + (q3 >> 32);
                const __m128 a = _mm_setr_ps(r0[0], r1[0], r2[0], r3[0]);
                const __m128 b = _mm_setr_ps(r0[1], r1[1], r2[1], r3[1]);
                const __m128 fraction = _mm_mul_ps(
                    _mm_setr_ps(static_cast<float>(q0 & 0xFFFFFFFFu), static_cast<float>(q1 & 0xFFFFFFFFu),
                                static_cast<float>(q2 & 0xFFFFFFFFu), static_cast<float>(q3 & 0xFFFFFFFFu)),
                    _mm_set1_ps(unit));
                _mm_storeu_ps(out + i, _mm_add_ps(a, _mm_mul_ps(_mm_sub_ps(b, a), fraction)));
                pos = q3 + inc;
            }
#endif
            for (; i < stop; ++i) {
                const std::uint32_t index = static_cast<std::uint32_t>(pos >> 32);
                point(i, index, index + 1);
            }
        } else {
            const std::uint32_t index = static_cast<std::uint32_t>(pos >> 32);
            std::uint32_t next = index + 1;
            if (next >= v.loopEnd) next = v.loopStart + (next - v.loopEnd);
            point(i, index, next);
            ++i;
        }
        if (Loop && pos >= loopEndFixed) {
            pos = (static_cast<std::uint64_t>(v.loopStart) << 32) + (pos - loopEndFixed) % loopLengthFixed;
        }
    }
    v.position = pos;
    if (!Loop && n < frames) v.active = false;  // the sample has ended
    return n;
}

// Adds `count` points, ramped from `gain` by `gainStep` a frame and panned,
// into the interleaved output. The ramp's value at frame i is gain + i × step
// on either path, so four frames go at once.
static void mixPoints(float* out, const float* s, int count, float gain, float gainStep, float left, float right) {
    int i = 0;
#if TAVRIN_SOUNDFONT_SSE
    const __m128 g0 = _mm_set1_ps(gain), step = _mm_set1_ps(gainStep), l = _mm_set1_ps(left), r = _mm_set1_ps(right);
    const __m128 four = _mm_set1_ps(4.0f);
    __m128 at = _mm_setr_ps(0.0f, 1.0f, 2.0f, 3.0f);
    for (; i + 4 <= count; i += 4) {
        const __m128 x = _mm_mul_ps(_mm_loadu_ps(s + i), _mm_add_ps(g0, _mm_mul_ps(at, step)));
        const __m128 xl = _mm_mul_ps(x, l), xr = _mm_mul_ps(x, r);
        _mm_storeu_ps(out + 2 * i, _mm_add_ps(_mm_loadu_ps(out + 2 * i), _mm_unpacklo_ps(xl, xr)));
        _mm_storeu_ps(out + 2 * i + 4, _mm_add_ps(_mm_loadu_ps(out + 2 * i + 4), _mm_unpackhi_ps(xl, xr)));
        at = _mm_add_ps(at, four);
    }
#endif
    for (; i < count; ++i) {
        const float x = s[i] * (gain + static_cast<float>(i) * gainStep);
        out[2 * i] += x * left;
        out[2 * i + 1] += x * right;
    }
}

bool Voice::prepareBlock(const SoundFontData& data, const ChannelState& channelState, float gain, int sampleRate) {
    blockSamples = nullptr;
    if (channelVersion != channelState.version) {
        applyModulators(data, channelState);
        channelVersion = channelState.version;
        attenuationUsed = -1;  // the resonance may have moved
    }
    const double modEnv = modulationEnvelope.control();
    const double modLfo = modulationLfo.value();
    const double vibLfo = vibratoLfo.value();
    const double cents = clampTo(pitchCents + modEnv * value[modEnvToPitch] + modLfo * value[modLfoToPitch] +
                                     vibLfo * value[vibLfoToPitch],
                                 -14400, 14400);
    if (cents != pitchCentsUsed) {
        pitchCentsUsed = cents;
        increment = static_cast<std::uint64_t>(exp2Fast(cents / 1200.0) * sampleRatio * 4294967296.0);
        increment = std::clamp<std::uint64_t>(increment, 1, std::uint64_t{1} << 48);
    }
    updateFilter(value[initialFilterFc] + modEnv * value[modEnvToFilterFc] + modLfo * value[modLfoToFilterFc],
                 value[initialFilterQ], sampleRate);
    const double attenuation = clampTo(value[initialAttenuation] - modLfo * value[modLfoToVolume], 0, 1440);
    if (attenuation != attenuationUsed) {
        attenuationUsed = attenuation;
        // The filter's resonance lifts the cutoff's neighbourhood by Q; the
        // voice is lowered by half of it, as FluidSynth does, so a resonant
        // preset does not stand out of the mix.
        attenuationGain = centibelsToAmplitude(attenuation + clampTo(value[initialFilterQ], 0, 960) / 2);
    }
    blockGain = gain * attenuationGain;
    // A voice whose envelope can only fall and whose loudest (with the
    // tremolo at its peak) lies below the noise floor, -90 dB of full scale,
    // is heard no more: it ends, as in FluidSynth, instead of playing out
    // its release unheard.
    if ((volumeEnvelope.stage == Envelope::Stage::decay || volumeEnvelope.stage == Envelope::Stage::release) &&
        envelopeAmplitude * blockGain < noiseFloor) {
        const double quietest = std::max(0.0, clampTo(value[initialAttenuation], 0, 1440) - std::fabs(value[modLfoToVolume])) +
                                clampTo(value[initialFilterQ], 0, 960) / 2;
        if (envelopeAmplitude * gain * centibelsToAmplitude(quietest) < noiseFloor) {
            active = false;
            return false;
        }
    }
    return true;
}

// The frames the volume envelope's delay still holds in a block of `frames`,
// taken as `mixBlock` takes them.
static int delayedFrames(Envelope envelope, int frames) {
    int done = 0;
    while (done < frames && envelope.stage == Envelope::Stage::delay) {
        const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(frames - done),
                                                        std::max<std::uint32_t>(envelope.framesUntilChange(), 1));
        envelope.advance(n);
        done += static_cast<int>(n);
    }
    return done;
}

void Voice::sampleBlock(float* samples, int frames) {
    const int waiting = delayedFrames(volumeEnvelope, frames);
    for (int i = 0; i < waiting; ++i) samples[i] = 0;
    const bool wasActive = active;
    const int walked = waiting >= frames ? 0
                       : looping         ? walkSample<true>(*this, frames - waiting, samples + waiting)
                                         : walkSample<false>(*this, frames - waiting, samples + waiting);
    for (int i = waiting + walked; i < frames; ++i) samples[i] = 0;
    // The voice goes on until its mix has taken the points it has.
    sampledFrames = waiting + walked;
    sampleEnded = wasActive && !active;
    active = wasActive;
    blockSamples = samples;
}

// One step of four filters side by side (transposed direct form II): what
// does not wait for y is summed first.
#if TAVRIN_SOUNDFONT_SSE
namespace {
struct FourFilters {
    __m128 b0, b1, b2, a1, a2, z1, z2;
    __m128 operator()(__m128 s) {
        const __m128 y = _mm_add_ps(_mm_mul_ps(b0, s), z1);
        z1 = _mm_sub_ps(_mm_add_ps(_mm_mul_ps(b1, s), z2), _mm_mul_ps(a1, y));
        z2 = _mm_sub_ps(_mm_mul_ps(b2, s), _mm_mul_ps(a2, y));
        return y;
    }
};
}  // namespace
#endif

void filterVoices(std::span<Voice* const> voices, int frames) {
    // Each point waits on the filter's last output: four voices side by side
    // wait once for the four.
    constexpr int lanes = 4;
    float unused[64] = {};
    frames = std::min(frames, 64);
    for (std::size_t first = 0; first < voices.size(); first += lanes) {
        const std::size_t count = std::min<std::size_t>(lanes, voices.size() - first);
        float* points[lanes] = {unused, unused, unused, unused};
        float b0[lanes] = {}, b1[lanes] = {}, b2[lanes] = {}, a1[lanes] = {}, a2[lanes] = {}, z1[lanes] = {},
              z2[lanes] = {};
        for (std::size_t l = 0; l < count; ++l) {
            const Voice& v = *voices[first + l];
            points[l] = v.blockSamples;
            b0[l] = v.b0, b1[l] = v.b1, b2[l] = v.b2, a1[l] = v.a1, a2[l] = v.a2, z1[l] = v.z1, z2[l] = v.z2;
        }
        int i = 0;
#if TAVRIN_SOUNDFONT_SSE
        FourFilters f{_mm_loadu_ps(b0), _mm_loadu_ps(b1), _mm_loadu_ps(b2), _mm_loadu_ps(a1),
                      _mm_loadu_ps(a2), _mm_loadu_ps(z1), _mm_loadu_ps(z2)};
        for (; i + 4 <= frames; i += 4) {
            // Four frames of four voices, turned so each row is one frame.
            __m128 r0 = _mm_loadu_ps(points[0] + i), r1 = _mm_loadu_ps(points[1] + i),
                   r2 = _mm_loadu_ps(points[2] + i), r3 = _mm_loadu_ps(points[3] + i);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            r0 = f(r0);
            r1 = f(r1);
            r2 = f(r2);
            r3 = f(r3);
            _MM_TRANSPOSE4_PS(r0, r1, r2, r3);
            _mm_storeu_ps(points[0] + i, r0);
            _mm_storeu_ps(points[1] + i, r1);
            _mm_storeu_ps(points[2] + i, r2);
            _mm_storeu_ps(points[3] + i, r3);
        }
        for (; i < frames; ++i) {
            float y[lanes];
            _mm_storeu_ps(y, f(_mm_setr_ps(points[0][i], points[1][i], points[2][i], points[3][i])));
            for (int l = 0; l < lanes; ++l) points[l][i] = y[l];
        }
        _mm_storeu_ps(z1, f.z1);
        _mm_storeu_ps(z2, f.z2);
#else
        for (; i < frames; ++i) {
            for (int l = 0; l < lanes; ++l) {
                const float s = points[l][i];
                const float y = b0[l] * s + z1[l];
                z1[l] = (b1[l] * s + z2[l]) - a1[l] * y;
                z2[l] = b2[l] * s - a2[l] * y;
                points[l][i] = y;
            }
        }
#endif
        for (std::size_t l = 0; l < count; ++l) {
            voices[first + l]->z1 = z1[l];
            voices[first + l]->z2 = z2[l];
        }
    }
}

void Voice::mixBlock(float* out, int frames) {
    if (blockSamples == nullptr) return;
    int done = 0;
    while (done < frames && active) {
        const std::uint32_t n = std::min<std::uint32_t>(static_cast<std::uint32_t>(frames - done),
                                                        std::max<std::uint32_t>(volumeEnvelope.framesUntilChange(), 1));
        if (volumeEnvelope.stage == Envelope::Stage::delay) {
            // The sample waits for the attack: a layer its envelope delays
            // (an echo, a second string section) starts with the sample's
            // own beginning, as banks voiced on FluidSynth expect.
            volumeEnvelope.advance(n);
            done += static_cast<int>(n);
            currentGain = 0;
            continue;
        }
        const double from = envelopeAmplitude;
        const Envelope::Stage stage = volumeEnvelope.stage;
        const double before = volumeEnvelope.value;
        volumeEnvelope.advance(n);
        // A sustained level needs no new power of ten.
        const double to = volumeEnvelope.stage == stage && volumeEnvelope.value == before ? from
                                                                                           : volumeEnvelope.amplitude();
        envelopeAmplitude = to;
        const float g0 = static_cast<float>(from * blockGain);
        const float step = static_cast<float>((to - from) * blockGain / n);
        const int rendered = std::min(static_cast<int>(n), sampledFrames - done);
        mixPoints(out + 2 * done, blockSamples + done, rendered, g0, step, panLeft, panRight);
        if (rendered < static_cast<int>(n) && sampleEnded) active = false;
        currentGain = static_cast<float>(to * blockGain);
        done += rendered;
        if (volumeEnvelope.finished()) active = false;
    }
    if (sampleEnded) active = false;
    blockSamples = nullptr;
    modulationEnvelope.advance(static_cast<std::uint32_t>(frames));
    modulationLfo.advance(static_cast<std::uint32_t>(frames));
    vibratoLfo.advance(static_cast<std::uint32_t>(frames));
}

}  // namespace tavrin::sf2
