// The process's one player and one speaker, over the shared audio output,
// the FFmpeg engine and the espeak-ng system voice. Made on first use and
// kept until the process ends.

#include "listening/audio_player.h"
#include "listening/espeak_speech.h"
#include "listening/ffmpeg_playback.h"
#include "listening/mpris.h"
#include "listening/sink_output.h"
#include "listening/speaker.h"

#include <QCoreApplication>

namespace quillmar {

AudioPlayer& AudioPlayer::shared()
{
    static AudioPlayer* player = [] {
        auto* made = new AudioPlayer([] { return std::make_unique<FfmpegPlayback>(sharedAudioOutput()); },
                                     QCoreApplication::instance());
        MprisService::attach(*made);
        return made;
    }();
    return *player;
}

Speaker& Speaker::shared()
{
    static Speaker* speaker = [] {
        AudioPlayer& player = AudioPlayer::shared();
        auto* made = new Speaker(SpeakerRoutes{{}, &player, nullptr, &EspeakSpeech::shared()},
                                 QCoreApplication::instance());
        // Media keys and desktop players go through the speaker, so its
        // state matches what is heard.
        player.remote = [made](bool play) { made->remoteFile(play); };
        player.stopFromRemote = [made] { made->stop(); };
        player.rateFromRemote = [made](double speed) { made->setSpeed(speed); };
        return made;
    }();
    return *speaker;
}

} // namespace quillmar
