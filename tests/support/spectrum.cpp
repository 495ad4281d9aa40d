#include "support/spectrum.h"

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

namespace tavrin::testing {

namespace {

void fft(std::vector<std::complex<double>>& a) {
    const std::size_t n = a.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[i], a[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const double angle = -2 * std::numbers::pi / static_cast<double>(length);
        const std::complex<double> step(std::cos(angle), std::sin(angle));
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w(1);
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> u = a[i + k];
                const std::complex<double> v = a[i + k + length / 2] * w;
                a[i + k] = u + v;
                a[i + k + length / 2] = u - v;
                w *= step;
            }
        }
    }
}

// Magnitudes of the Hann-windowed spectrum, zero-padded to at least 4 times
// the length.
std::vector<double> magnitudes(std::span<const float> samples, std::size_t n) {
    std::vector<std::complex<double>> a(n);
    const std::size_t length = std::min(samples.size(), n);
    for (std::size_t i = 0; i < length; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                   static_cast<double>(length - 1));
        a[i] = samples[i] * window;
    }
    fft(a);
    std::vector<double> out(n / 2);
    for (std::size_t k = 0; k < n / 2; ++k) out[k] = std::abs(a[k]);
    return out;
}

// The shift of spectrum `ma` against `mb` (magnitudes of `n` points), as
// spectralShiftCents explains.
double shiftOfMagnitudes(const std::vector<double>& ma, const std::vector<double>& mb, std::size_t n, double sampleRate,
                         int range) {
    // One point a cent from 20 Hz up to 10 kHz, read between the bins.
    constexpr double lowest = 20.0;
    const int points = static_cast<int>(1200 * std::log2(std::min(10000.0, sampleRate / 2.2) / lowest));
    auto onGrid = [&](const std::vector<double>& m) {
        std::vector<double> grid(static_cast<std::size_t>(points));
        for (int j = 0; j < points; ++j) {
            const double bin = lowest * std::exp2(j / 1200.0) * static_cast<double>(n) / sampleRate;
            const auto k = static_cast<std::size_t>(bin);
            const double f = bin - static_cast<double>(k);
            grid[static_cast<std::size_t>(j)] = k + 1 < m.size() ? m[k] + (m[k + 1] - m[k]) * f : 0.0;
        }
        return grid;
    };
    const auto ga = onGrid(ma);
    const auto gb = onGrid(mb);
    std::vector<double> score(static_cast<std::size_t>(2 * range + 1));
    for (int s = -range; s <= range; ++s) {
        double sum = 0;
        for (int j = std::max(0, -s); j < points && j + s < points; ++j) {
            sum += ga[static_cast<std::size_t>(j + s)] * gb[static_cast<std::size_t>(j)];
        }
        score[static_cast<std::size_t>(s + range)] = sum;
    }
    const auto best = static_cast<std::size_t>(std::max_element(score.begin(), score.end()) - score.begin());
    double offset = 0;
    if (best > 0 && best + 1 < score.size()) {
        const double l = score[best - 1], c = score[best], r = score[best + 1];
        const double denominator = l - 2 * c + r;
        if (denominator != 0) offset = 0.5 * (l - r) / denominator;
    }
    return static_cast<double>(best) - range + offset;
}

std::size_t transformSize(std::size_t length) {
    std::size_t n = 1;
    while (n < length * 4) n <<= 1;
    return n;
}

}  // namespace

double spectralShiftCents(std::span<const float> a, std::span<const float> b, double sampleRate, int range) {
    const std::size_t n = transformSize(std::max(a.size(), b.size()));
    return shiftOfMagnitudes(magnitudes(a, n), magnitudes(b, n), n, sampleRate, range);
}

double spectralShiftCents(std::span<const float> aLeft, std::span<const float> aRight, std::span<const float> bLeft,
                          std::span<const float> bRight, double sampleRate, int range) {
    const std::size_t n =
        transformSize(std::max(std::max(aLeft.size(), aRight.size()), std::max(bLeft.size(), bRight.size())));
    auto stereo = [&](std::span<const float> left, std::span<const float> right) {
        std::vector<double> m = magnitudes(left, n);
        const std::vector<double> r = magnitudes(right, n);
        for (std::size_t k = 0; k < m.size(); ++k) m[k] = std::hypot(m[k], r[k]);
        return m;
    };
    return shiftOfMagnitudes(stereo(aLeft, aRight), stereo(bLeft, bRight), n, sampleRate, range);
}

double peakFrequency(std::span<const float> samples, double sampleRate) {
    std::size_t n = 1;
    while (n < samples.size() * 4) n <<= 1;
    std::vector<std::complex<double>> a(n);
    const std::size_t length = samples.size();
    for (std::size_t i = 0; i < length; ++i) {
        const double window = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * static_cast<double>(i) /
                                                   static_cast<double>(length - 1));
        a[i] = samples[i] * window;
    }
    fft(a);
    std::size_t best = 1;
    for (std::size_t k = 1; k < n / 2; ++k) {
        if (std::abs(a[k]) > std::abs(a[best])) best = k;
    }
    const double left = std::log(std::abs(a[best - 1]) + 1e-30);
    const double centre = std::log(std::abs(a[best]) + 1e-30);
    const double right = std::log(std::abs(a[best + 1]) + 1e-30);
    const double denominator = left - 2 * centre + right;
    const double offset = denominator != 0 ? 0.5 * (left - right) / denominator : 0.0;
    return (static_cast<double>(best) + offset) * sampleRate / static_cast<double>(n);
}

std::vector<float> channelOf(std::span<const float> stereo, int channel) {
    std::vector<float> out;
    out.reserve(stereo.size() / 2);
    for (std::size_t i = static_cast<std::size_t>(channel); i < stereo.size(); i += 2) out.push_back(stereo[i]);
    return out;
}

std::vector<float> channelOf(std::span<const std::int16_t> stereo, int channel) {
    std::vector<float> out;
    out.reserve(stereo.size() / 2);
    for (std::size_t i = static_cast<std::size_t>(channel); i < stereo.size(); i += 2) {
        out.push_back(static_cast<float>(stereo[i]));
    }
    return out;
}

double rms(std::span<const float> samples) {
    if (samples.empty()) return 0;
    double sum = 0;
    for (float s : samples) sum += static_cast<double>(s) * s;
    return std::sqrt(sum / static_cast<double>(samples.size()));
}

float peakAbs(std::span<const float> samples) {
    float peak = 0;
    for (float s : samples) peak = std::max(peak, std::fabs(s));
    return peak;
}

float levelBeforeEnd(std::span<const float> mono, std::size_t window, float threshold) {
    std::size_t end = mono.size();
    while (end > 0 && std::fabs(mono[end - 1]) <= threshold) --end;
    return peakAbs(mono.subspan(end - std::min(end, window), std::min(end, window)));
}

double decibels(double ratio) { return 20 * std::log10(ratio); }

std::uint64_t checksum(std::span<const std::int16_t> samples) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::int16_t s : samples) {
        const auto u = static_cast<std::uint16_t>(s);
        for (std::uint8_t byte : {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)}) {
            hash ^= byte;
            hash *= 1099511628211ull;
        }
    }
    return hash;
}

}  // namespace tavrin::testing
