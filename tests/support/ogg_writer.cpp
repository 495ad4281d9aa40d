#include "support/ogg_writer.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>

#include <vorbis/vorbisenc.h>
#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

namespace tavrin::testing {
namespace {

void appendPage(OggBytes& out, const ogg_page& page) {
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

std::uint32_t oggCrc(const std::uint8_t* data, std::size_t size) {
    static const auto table = [] {
        std::vector<std::uint32_t> t(256);
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t r = i << 24;
            for (int k = 0; k < 8; ++k) r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    std::uint32_t crc = 0;
    for (std::size_t i = 0; i < size; ++i) crc = (crc << 8) ^ table[((crc >> 24) ^ data[i]) & 0xFF];
    return crc;
}

struct MemoryReader {
    const OggBytes* bytes;
    std::size_t position = 0;
};

std::size_t readMemory(void* into, std::size_t size, std::size_t count, void* source) {
    auto* reader = static_cast<MemoryReader*>(source);
    const std::size_t left = reader->bytes->size() - reader->position;
    std::size_t want = size * count;
    if (want > left) want = left;
    std::memcpy(into, reader->bytes->data() + reader->position, want);
    reader->position += want;
    return size == 0 ? 0 : want / size;
}

int seekMemory(void* source, ogg_int64_t offset, int whence) {
    auto* reader = static_cast<MemoryReader*>(source);
    const auto size = static_cast<ogg_int64_t>(reader->bytes->size());
    ogg_int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<ogg_int64_t>(reader->position) : size;
    base += offset;
    if (base < 0 || base > size) return -1;
    reader->position = static_cast<std::size_t>(base);
    return 0;
}

long tellMemory(void* source) { return static_cast<long>(static_cast<MemoryReader*>(source)->position); }

}  // namespace

OggBytes encodeOggVorbis(const std::vector<std::vector<float>>& channels, long rate, std::uint32_t serial,
                         float quality) {
    vorbis_info info;
    vorbis_info_init(&info);
    vorbis_encode_init_vbr(&info, static_cast<long>(channels.size()), rate, quality);
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    vorbis_dsp_state dsp;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block block;
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(serial));

    OggBytes out;
    ogg_packet header, commentHeader, codeHeader;
    vorbis_analysis_headerout(&dsp, &comment, &header, &commentHeader, &codeHeader);
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &commentHeader);
    ogg_stream_packetin(&stream, &codeHeader);
    ogg_page page;
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

    const std::size_t frames = channels.empty() ? 0 : channels[0].size();
    const std::size_t chunk = 1024;
    for (std::size_t at = 0;; at += chunk) {
        const std::size_t n = at >= frames ? 0 : std::min(chunk, frames - at);
        if (n != 0) {
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(n));
            for (std::size_t c = 0; c < channels.size(); ++c) std::memcpy(buffer[c], channels[c].data() + at, n * sizeof(float));
        }
        vorbis_analysis_wrote(&dsp, static_cast<int>(n));
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) != 0) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) appendPage(out, page);
            }
        }
        if (n == 0) break;
    }
    while (ogg_stream_flush(&stream, &page) != 0) appendPage(out, page);

    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

std::vector<float> sineWave(double hertz, long rate, std::size_t frames, float amplitude) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i) {
        samples[i] = amplitude * static_cast<float>(std::sin(2.0 * std::numbers::pi * hertz * static_cast<double>(i) / rate));
    }
    return samples;
}

std::vector<OggPage> oggPages(const OggBytes& file) {
    std::vector<OggPage> pages;
    std::size_t at = 0;
    while (at + 27 <= file.size() && std::memcmp(&file[at], "OggS", 4) == 0) {
        const std::size_t segments = file[at + 26];
        if (at + 27 + segments > file.size()) break;
        std::size_t length = 27 + segments;
        for (std::size_t i = 0; i < segments; ++i) length += file[at + 27 + i];
        if (at + length > file.size()) break;
        pages.push_back({at, length});
        at += length;
    }
    return pages;
}

OggBytes withoutOggPage(const OggBytes& file, std::size_t index) {
    OggBytes out;
    const std::vector<OggPage> pages = oggPages(file);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        if (i == index) continue;
        out.insert(out.end(), file.begin() + static_cast<std::ptrdiff_t>(pages[i].offset),
                   file.begin() + static_cast<std::ptrdiff_t>(pages[i].offset + pages[i].length));
    }
    return out;
}

OggBytes withOggSerial(const OggBytes& file, std::uint32_t serial) {
    OggBytes out = file;
    for (const OggPage& page : oggPages(file)) {
        std::uint8_t* p = out.data() + page.offset;
        for (int i = 0; i < 4; ++i) p[14 + i] = static_cast<std::uint8_t>(serial >> (8 * i));
        std::memset(p + 22, 0, 4);
        const std::uint32_t crc = oggCrc(p, page.length);
        for (int i = 0; i < 4; ++i) p[22 + i] = static_cast<std::uint8_t>(crc >> (8 * i));
    }
    return out;
}

DecodedOgg decodeOggWhole(const OggBytes& file) {
    DecodedOgg decoded;
    MemoryReader reader{&file};
    OggVorbis_File vorbis;
    const ov_callbacks callbacks{readMemory, seekMemory, nullptr, tellMemory};
    if (ov_open_callbacks(&reader, &vorbis, nullptr, 0, callbacks) < 0) return decoded;
    const vorbis_info* info = ov_info(&vorbis, -1);
    decoded.rate = info->rate;
    decoded.channels = info->channels;
    for (;;) {
        float** pcm = nullptr;
        int link = 0;
        const long n = ov_read_float(&vorbis, &pcm, 4096, &link);
        if (n == OV_HOLE) continue;
        if (n <= 0) break;
        const int channels = ov_info(&vorbis, -1)->channels;
        for (long i = 0; i < n; ++i) {
            for (int c = 0; c < decoded.channels; ++c) decoded.samples.push_back(pcm[c < channels ? c : 0][i]);
        }
    }
    ov_clear(&vorbis);
    return decoded;
}

std::filesystem::path soundThemeFolder() {
#ifdef _WIN32
    return "Z:/usr/share/sounds/freedesktop/stereo";
#else
    return "/usr/share/sounds/freedesktop/stereo";
#endif
}

OggBytes readSoundThemeFile(const std::string& name) {
    std::ifstream in(soundThemeFolder() / name, std::ios::binary);
    return OggBytes(std::istreambuf_iterator<char>(in), {});
}

OggBytes cutPhoneCallTrack() { return withoutOggPage(readSoundThemeFile(phoneCallTrack), 4); }

OggBytes chainedPhoneCallTrack() {
    OggBytes out = readSoundThemeFile(phoneCallTrack);
    const OggBytes signal = readSoundThemeFile(testSignalTrack);
    out.insert(out.end(), signal.begin(), signal.end());
    return out;
}

}  // namespace tavrin::testing
