#include "audio/audio_players.h"

#include <atomic>
#include <utility>

#include "audio/music_mix.h"
#include "audio/music_state.h"
#include "audio/pcm_player.h"
#include "audio/redbook_player.h"

namespace tavrin {
namespace {

AudioPlayers libraryPlayers;
std::atomic<AudioPlayers*> installedPlayers{nullptr};

}  // namespace

void AudioPlayers::playPcm(PcmClip clip) { tavrin::playPcm(std::move(clip)); }
void AudioPlayers::stopPcm() { tavrin::stopPcm(); }
bool AudioPlayers::pcmPlaying() { return isPcmPlaying(); }
bool AudioPlayers::playCdTrack(const std::filesystem::path& path) { return playRedbookTrack(path); }
void AudioPlayers::stopCdTrack() { stopRedbookTrack(); }
bool AudioPlayers::cdTrackPlaying() { return isRedbookPlaying(); }
void AudioPlayers::setSceneMix(bool gameplay) { tavrin::setSceneMix(gameplay); }
void AudioPlayers::playXmi(const std::string& name, bool transient, bool loop) {
    tavrin::playXmi(name, transient, loop);
}
void AudioPlayers::prepareXmi(const std::string& name, bool transient, bool loop, bool gated) {
    tavrin::prepareXmi(name, transient, loop, gated);
}
void AudioPlayers::releaseMusicStartGate() { tavrin::releaseMusicStartGate(); }
bool AudioPlayers::isPreparedMusicStarted() { return tavrin::isPreparedMusicStarted(); }
void AudioPlayers::waitForPreparedMusic() { tavrin::waitForPreparedMusic(); }
void AudioPlayers::startPreparedMusic() { tavrin::startPreparedMusic(); }
void AudioPlayers::stopMusicTrack() { tavrin::stopMusicTrack(); }
bool AudioPlayers::musicPlaying() { return musicState.musicPlaying.load(); }
std::string AudioPlayers::midiMode() { return musicState.midiMode; }

AudioPlayers& audioPlayers() {
    AudioPlayers* players = installedPlayers.load(std::memory_order_acquire);
    return players != nullptr ? *players : libraryPlayers;
}

void installAudioPlayers(AudioPlayers* players) { installedPlayers.store(players, std::memory_order_release); }

}  // namespace tavrin
