#pragma once
// Measurements on rendered sound for the music tests: the frequency of the
// strongest spectral peak, levels and checksums.

#include <cstdint>
#include <span>
#include <vector>

namespace tavrin::testing {

// Frequency in Hz of the strongest peak of a mono signal: a Hann-windowed FFT
// (zero-padded to at least 4 times the length) with the peak refined by
// parabolic interpolation of the log magnitudes.
double peakFrequency(std::span<const float> samples, double sampleRate);

// How far the spectrum of `a` lies above that of `b`, in cents: the shift of
// a's log-frequency magnitude spectrum (Hann-windowed, 20 Hz to 10 kHz) that
// matches b's best, searched within ±`range` cents. It reads the whole sound,
// not one peak, so a layered or inharmonic note compares as one, and a
// vibrato counts by its mean.
double spectralShiftCents(std::span<const float> a, std::span<const float> b, double sampleRate, int range = 300);
// The same for stereo sounds: the two sides' magnitudes combine as power, so
// layers panned apart are read as they are heard, not as their mono sum
// (where two copies of one sample cancel or add by their phase).
double spectralShiftCents(std::span<const float> aLeft, std::span<const float> aRight, std::span<const float> bLeft,
                          std::span<const float> bRight, double sampleRate, int range = 300);

// One channel (0 left, 1 right) of interleaved stereo samples, as floats.
std::vector<float> channelOf(std::span<const float> stereo, int channel);
std::vector<float> channelOf(std::span<const std::int16_t> stereo, int channel);

// The loudest magnitude of the `window` samples that end where the sound
// ends (the last sample above `threshold`): the level a sound stops at. A
// cut leaves the note's level there; a release or a fade nearly nothing.
float levelBeforeEnd(std::span<const float> mono, std::size_t window, float threshold = 1e-4f);

double rms(std::span<const float> samples);
float peakAbs(std::span<const float> samples);
double decibels(double ratio);

// FNV-1a over the samples' bytes in little-endian order.
std::uint64_t checksum(std::span<const std::int16_t> samples);

}  // namespace tavrin::testing
