#include "support/fake_midi_stream.h"

#include "audio/audio_event.h"

namespace tavrin::testing {
namespace {

FakeMidiSystem* installed = nullptr;

class FakeMidiStream final : public MidiStream {
public:
    FakeMidiStream(const FakeMidiSettings& settings, std::shared_ptr<FakeMidiRecord> record, AudioEvent* done)
        : settings_(settings), record_(std::move(record)), done_(done) {}

    bool setTimeDivision(std::uint32_t ticks) override {
        std::lock_guard lock(record_->mutex);
        record_->divisions.push_back(ticks);
        return true;
    }
    bool setTempo(std::uint32_t microseconds) override {
        std::lock_guard lock(record_->mutex);
        record_->tempos.push_back(microseconds);
        return true;
    }
    void setVolume(std::uint32_t volume) override {
        std::lock_guard lock(record_->mutex);
        record_->volumes.push_back(volume);
    }
    bool prepareBlock(int slot, std::span<const std::uint32_t> words) override {
        if (prepareCalls_++ == settings_.failPrepareAt) return false;
        std::lock_guard lock(record_->mutex);
        slots_[slot] = Slot{std::vector<std::uint32_t>(words.begin(), words.end()), false, false};
        ++record_->prepared;
        return true;
    }
    bool queueBlock(int slot) override {
        if (queueCalls_++ == settings_.failQueueAt) return false;
        {
            std::lock_guard lock(record_->mutex);
            slots_[slot].queued = true;
            queue_.push_back(slot);
            record_->blockEvents.push_back(slots_[slot].words.size() / 3);
        }
        playQueued();
        return true;
    }
    bool blockDone(int slot) override {
        std::lock_guard lock(record_->mutex);
        return slots_[slot].done;
    }
    void unprepareBlock(int slot) override {
        std::lock_guard lock(record_->mutex);
        slots_[slot] = Slot{};
        --record_->prepared;
    }
    bool restart() override {
        {
            std::lock_guard lock(record_->mutex);
            ++record_->restarts;
            if (settings_.failRestart) return false;
            record_->running = true;
        }
        playQueued();
        return true;
    }
    void stop() override {
        std::lock_guard lock(record_->mutex);
        ++record_->stops;
        record_->running = false;
        // A stop returns every queued block marked done.
        for (const int slot : queue_) slots_[slot].done = true;
        queue_.clear();
    }
    void resetOutput() override {
        std::lock_guard lock(record_->mutex);
        ++record_->resets;
    }

private:
    struct Slot {
        std::vector<std::uint32_t> words;
        bool queued = false;
        bool done = false;
    };

    void playQueued() {
        bool any = false;
        {
            std::lock_guard lock(record_->mutex);
            if (!record_->running || settings_.holdBlocks) return;
            for (const int slot : queue_) {
                record_->played.insert(record_->played.end(), slots_[slot].words.begin(), slots_[slot].words.end());
                slots_[slot].done = true;
                any = true;
            }
            queue_.clear();
        }
        if (any && done_ != nullptr) done_->set();
    }

    const FakeMidiSettings settings_;
    std::shared_ptr<FakeMidiRecord> record_;
    AudioEvent* done_;
    Slot slots_[midiStreamSlots];
    std::vector<int> queue_;
    int prepareCalls_ = 0;
    int queueCalls_ = 0;
};

std::unique_ptr<MidiStream> openFake(AudioEvent* done) {
    if (installed == nullptr || !installed->settings.opens) return nullptr;
    {
        std::lock_guard lock(installed->record->mutex);
        ++installed->record->opens;
    }
    return std::make_unique<FakeMidiStream>(installed->settings, installed->record, done);
}

}  // namespace

FakeMidiSystem::FakeMidiSystem() : previous_(midiStreamOpener) {
    installed = this;
    midiStreamOpener = &openFake;
}

FakeMidiSystem::~FakeMidiSystem() {
    midiStreamOpener = previous_;
    installed = nullptr;
}

}  // namespace tavrin::testing
