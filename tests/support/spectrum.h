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

// One channel (0 left, 1 right) of interleaved stereo samples, as floats.
std::vector<float> channelOf(std::span<const float> stereo, int channel);
std::vector<float> channelOf(std::span<const std::int16_t> stereo, int channel);

double rms(std::span<const float> samples);
float peakAbs(std::span<const float> samples);
double decibels(double ratio);

// FNV-1a over the samples' bytes in little-endian order.
std::uint64_t checksum(std::span<const std::int16_t> samples);

}  // namespace tavrin::testing
