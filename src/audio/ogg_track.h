#pragma once
// Ogg Vorbis tracks decoded with vorbisfile over a byte source, and their
// conversion to 16-bit stereo at a stream's rate: each decoded frame is held
// for stream rate / file rate output frames (no interpolation) and scaled by
// the music gain.

#include <cstdint>
#include <memory>
#include <span>

#include "audio/ogg_byte_source.h"
#include "core/result.h"

struct OggVorbis_File;

namespace tavrin {

// Rate and channels of one link of a track; zeros when there is none.
struct OggStreamInfo {
    std::int64_t rate = 0;
    int channels = 0;
};

// One opened track: owns the decoder and its bytes; destroying it clears the
// decoder (ov_clear).
class OggTrack {
public:
    // Error "Invalid Ogg Vorbis track" when vorbisfile does not take the bytes.
    static Result<OggTrack> open(std::unique_ptr<OggByteSource> source);

    OggTrack(OggTrack&&) noexcept;
    OggTrack& operator=(OggTrack&&) noexcept;
    ~OggTrack();

    // The link now decoding (-1) or link `link`.
    OggStreamInfo info(int link = -1) const;
    // True when the first link has a rate and channels above 0.
    bool playable() const;

    // ov_read_float: up to maxFrames frames of the next block, one float array
    // per channel of the link that block belongs to; the count, 0 at the end,
    // or a vorbisfile error code (OV_HOLE for lost pages).
    long readBlock(float*** channels, int maxFrames, int* link);

private:
    OggTrack() = default;
    std::unique_ptr<OggByteSource> source_;
    std::unique_ptr<OggVorbis_File> file_;
};

// Takes frames one by one from a track's blocks. Lost pages (a hole) are
// skipped: decoding goes on after them. A chained track's blocks each take
// the channels and rate of their own link.
class OggFrameReader {
public:
    static constexpr int blockFrames = 4096;

    explicit OggFrameReader(OggTrack& track) : track_(&track) {}

    // The next frame; mono plays on both sides. False at the end of the
    // stream or on a decode error other than a hole.
    bool next(float& left, float& right);
    // The rate of the link the last frame came from.
    std::int64_t rate() const { return rate_; }

private:
    OggTrack* track_;
    int channels_ = 0;
    std::int64_t rate_ = 0;
    int link_ = -1;
    float** block_ = nullptr;
    long available_ = 0;
    long taken_ = 0;
};

// The hold resampler of one track on a stream.
class OggPlayback {
public:
    OggPlayback(OggTrack& track, std::uint32_t streamRate);

    // Writes frames of 16-bit stereo scaled by effectiveMusicVolume (read per
    // frame); zeros once the data has ended. True while more data follows.
    bool fillOggFrames(std::span<std::int16_t> output);
    bool more() const { return more_; }

private:
    void followRate();

    OggFrameReader reader_;
    std::uint32_t streamRate_;
    double phase_ = 0.0;
    double step_ = 1.0;  // file rate / stream rate
    float left_ = 0.0f;
    float right_ = 0.0f;
    bool more_ = false;
};

}  // namespace tavrin
