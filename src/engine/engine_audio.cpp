#include "engine/engine_audio.h"

namespace tavrin {

EngineAudio engineAudio;

void audioPlayPcm(EngineClip clip) {
    if (engineAudio.playPcm != nullptr) engineAudio.playPcm(std::move(clip));
}
void audioStopPcm() {
    if (engineAudio.stopPcm != nullptr) engineAudio.stopPcm();
}
bool audioPcmPlaying() { return engineAudio.pcmPlaying != nullptr && engineAudio.pcmPlaying(); }
bool audioPlayCdTrack(const std::filesystem::path& path) {
    return engineAudio.playCdTrack != nullptr && engineAudio.playCdTrack(path);
}
void audioStopCdTrack() {
    if (engineAudio.stopCdTrack != nullptr) engineAudio.stopCdTrack();
}
bool audioCdTrackPlaying() { return engineAudio.cdTrackPlaying != nullptr && engineAudio.cdTrackPlaying(); }
void audioSetSceneMix(bool gameplay) {
    if (engineAudio.setSceneMix != nullptr) engineAudio.setSceneMix(gameplay);
}
void audioPlayXmi(const std::string& name, bool transient, bool loop) {
    if (engineAudio.playXmi != nullptr) engineAudio.playXmi(name, transient, loop);
}
void audioPrepareXmi(const std::string& name, bool transient, bool loop, bool gated) {
    if (engineAudio.prepareXmi != nullptr) engineAudio.prepareXmi(name, transient, loop, gated);
}
void audioReleaseMusicStartGate() {
    if (engineAudio.releaseMusicStartGate != nullptr) engineAudio.releaseMusicStartGate();
}
bool audioIsPreparedMusicStarted() {
    return engineAudio.isPreparedMusicStarted == nullptr || engineAudio.isPreparedMusicStarted();
}
void audioWaitForPreparedMusic() {
    if (engineAudio.waitForPreparedMusic != nullptr) engineAudio.waitForPreparedMusic();
}
void audioStartPreparedMusic() {
    if (engineAudio.startPreparedMusic != nullptr) engineAudio.startPreparedMusic();
}
void audioStopMusicTrack() {
    if (engineAudio.stopMusicTrack != nullptr) engineAudio.stopMusicTrack();
}
bool audioMusicPlaying() { return engineAudio.musicPlaying != nullptr && engineAudio.musicPlaying(); }
std::string audioMidiMode() { return engineAudio.midiMode != nullptr ? engineAudio.midiMode() : std::string(); }

}  // namespace tavrin
