// The General MIDI device on Windows: a WinMM MIDI stream on the MIDI mapper,
// with its callback event set by the system when a queued block is played.

#include <windows.h>
#include <mmsystem.h>

#include <array>

#include "audio/audio_event.h"
#include "audio/midi_stream.h"

namespace tavrin {
namespace {

class WinmmMidiStream final : public MidiStream {
public:
    explicit WinmmMidiStream(HMIDISTRM handle) : handle_(handle) {}
    ~WinmmMidiStream() override {
        midiStreamStop(handle_);
        midiOutReset(output());
        for (int slot = 0; slot < midiStreamSlots; ++slot) unprepareBlock(slot);
        midiStreamClose(handle_);
    }

    bool setTimeDivision(std::uint32_t ticks) override {
        MIDIPROPTIMEDIV property{sizeof(MIDIPROPTIMEDIV), ticks};
        return midiStreamProperty(handle_, reinterpret_cast<LPBYTE>(&property), MIDIPROP_SET | MIDIPROP_TIMEDIV) ==
               MMSYSERR_NOERROR;
    }
    bool setTempo(std::uint32_t microseconds) override {
        MIDIPROPTEMPO property{sizeof(MIDIPROPTEMPO), microseconds};
        return midiStreamProperty(handle_, reinterpret_cast<LPBYTE>(&property), MIDIPROP_SET | MIDIPROP_TEMPO) ==
               MMSYSERR_NOERROR;
    }
    void setVolume(std::uint32_t volume) override { midiOutSetVolume(output(), volume); }

    bool prepareBlock(int slot, std::span<const std::uint32_t> words) override {
        MIDIHDR& header = headers_[static_cast<std::size_t>(slot)];
        header = MIDIHDR{};
        // The system reads the events and does not write them.
        header.lpData = reinterpret_cast<LPSTR>(const_cast<std::uint32_t*>(words.data()));
        header.dwBufferLength = header.dwBytesRecorded = static_cast<DWORD>(words.size_bytes());
        prepared_[static_cast<std::size_t>(slot)] =
            midiOutPrepareHeader(output(), &header, sizeof(MIDIHDR)) == MMSYSERR_NOERROR;
        return prepared_[static_cast<std::size_t>(slot)];
    }
    bool queueBlock(int slot) override {
        return midiStreamOut(handle_, &headers_[static_cast<std::size_t>(slot)], sizeof(MIDIHDR)) == MMSYSERR_NOERROR;
    }
    bool blockDone(int slot) override {
        // The system sets the flag from its own thread.
        return (static_cast<volatile DWORD&>(headers_[static_cast<std::size_t>(slot)].dwFlags) & MHDR_DONE) != 0;
    }
    void unprepareBlock(int slot) override {
        if (!prepared_[static_cast<std::size_t>(slot)]) return;
        midiOutUnprepareHeader(output(), &headers_[static_cast<std::size_t>(slot)], sizeof(MIDIHDR));
        prepared_[static_cast<std::size_t>(slot)] = false;
    }
    bool restart() override { return midiStreamRestart(handle_) == MMSYSERR_NOERROR; }
    void stop() override { midiStreamStop(handle_); }
    void resetOutput() override { midiOutReset(output()); }

private:
    HMIDIOUT output() const { return reinterpret_cast<HMIDIOUT>(handle_); }

    HMIDISTRM handle_;
    std::array<MIDIHDR, midiStreamSlots> headers_{};
    std::array<bool, midiStreamSlots> prepared_{};
};

}  // namespace

std::unique_ptr<MidiStream> openSystemMidiStream(AudioEvent* doneEvent) {
    if (doneEvent == nullptr || doneEvent->nativeHandle() == nullptr) return nullptr;
    HMIDISTRM handle = nullptr;
    UINT device = MIDI_MAPPER;
    const MMRESULT result = midiStreamOpen(&handle, &device, 1, reinterpret_cast<DWORD_PTR>(doneEvent->nativeHandle()),
                                           0, CALLBACK_EVENT);
    if (result != MMSYSERR_NOERROR || handle == nullptr) return nullptr;
    return std::make_unique<WinmmMidiStream>(handle);
}

}  // namespace tavrin
