#include "audio/ogg_track.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

#include "audio/music_mix.h"
#include "core/saturating_cast.h"

namespace tavrin {
namespace {

std::size_t readCallback(void* into, std::size_t size, std::size_t count, void* source) {
    if (size == 0 || count == 0) return 0;
    auto* bytes = static_cast<OggByteSource*>(source);
    // vorbisfile asks for bytes (size 1); whole items are returned otherwise.
    if (count > SIZE_MAX / size) count = SIZE_MAX / size;
    return bytes->read(into, size * count) / size;
}

int seekCallback(void* source, ogg_int64_t offset, int whence) {
    return static_cast<OggByteSource*>(source)->seek(offset, whence) ? 0 : -1;
}

// The reader's offsets are a long, 32 bits on Windows: a place beyond it in a
// track of over 2 GiB is an error the reader refuses, not a wrapped offset.
long tellCallback(void* source) {
    const auto place = static_cast<OggByteSource*>(source)->tell();
    return place >= 0 && std::in_range<long>(place) ? static_cast<long>(place) : -1;
}

// A decoded sample is not bounded (a damaged stream decodes to infinities
// and NaN, and a silent volume times infinity is NaN): saturated, NaN silent.
std::int16_t toSample(float value) { return saturatingCast<std::int16_t>(value * 32767.0f); }

}  // namespace

Result<OggTrack> OggTrack::open(std::unique_ptr<OggByteSource> source) {
    OggTrack track;
    track.source_ = std::move(source);
    auto file = std::make_unique<OggVorbis_File>();
    const ov_callbacks callbacks{readCallback, seekCallback, nullptr, tellCallback};
    // On failure vorbisfile has released what it took; the bytes are ours.
    if (!track.source_ || ov_open_callbacks(track.source_.get(), file.get(), nullptr, 0, callbacks) < 0) {
        return makeError("Invalid Ogg Vorbis track");
    }
    track.file_ = std::move(file);
    return track;
}

OggTrack::OggTrack(OggTrack&&) noexcept = default;
OggTrack& OggTrack::operator=(OggTrack&& other) noexcept {
    if (this != &other) {
        if (file_) ov_clear(file_.get());
        file_ = std::move(other.file_);
        source_ = std::move(other.source_);
    }
    return *this;
}

OggTrack::~OggTrack() {
    if (file_) ov_clear(file_.get());
}

OggStreamInfo OggTrack::info(int link) const {
    if (!file_) return {};
    const vorbis_info* info = ov_info(file_.get(), link);
    if (info == nullptr) return {};
    return {info->rate, info->channels};
}

bool OggTrack::playable() const {
    const OggStreamInfo first = info();
    return first.rate > 0 && first.channels > 0;
}

long OggTrack::readBlock(float*** channels, int maxFrames, int* link) {
    if (!file_) return OV_EINVAL;
    return ov_read_float(file_.get(), channels, maxFrames, link);
}

bool OggFrameReader::next(float& left, float& right) {
    while (taken_ >= available_) {
        const long count = track_->readBlock(&block_, blockFrames, &link_);
        if (count == OV_HOLE) continue;  // pages were lost; the data after them still decodes
        if (count < 1) {
            available_ = taken_ = 0;
            return false;
        }
        // The block's arrays are those of the link that produced it, which in
        // a chained track may have other channels and another rate.
        const OggStreamInfo info = track_->info();
        if (info.channels < 1 || info.rate < 1) {
            available_ = taken_ = 0;
            return false;
        }
        channels_ = info.channels;
        rate_ = info.rate;
        available_ = count;
        taken_ = 0;
    }
    left = block_[0][taken_];
    right = channels_ >= 2 ? block_[1][taken_] : left;
    ++taken_;
    return true;
}

OggPlayback::OggPlayback(OggTrack& track, std::uint32_t streamRate) : reader_(track), streamRate_(streamRate) {
    more_ = reader_.next(left_, right_);
    followRate();
}

void OggPlayback::followRate() {
    if (reader_.rate() > 0 && streamRate_ > 0) step_ = static_cast<double>(reader_.rate()) / streamRate_;
}

bool OggPlayback::fillOggFrames(std::span<std::int16_t> output) {
    const std::size_t frames = output.size() / 2;
    for (std::size_t i = 0; i < frames; ++i) {
        if (!more_) {
            std::fill(output.begin() + static_cast<std::ptrdiff_t>(2 * i), output.end(), 0);
            break;
        }
        const float volume = effectiveMusicVolume();
        output[2 * i] = toSample(left_ * volume);
        output[2 * i + 1] = toSample(right_ * volume);
        phase_ += step_;
        while (phase_ >= 1.0 && more_) {
            more_ = reader_.next(left_, right_);
            phase_ -= 1.0;
            followRate();
        }
    }
    return more_;
}

}  // namespace tavrin
