/*
 * Maps the sound settings of a project between JSON and the structs of audio.h. Each table pairs
 * JSON keys with member pointers or enum names, and the macro line after it builds from that table
 * the functions the header declares for the type. The records nest: AudioStyle holds the music,
 * click and silence settings, and ClickSettings in turn holds the moment levels and custom files.
 * A member added to a struct also needs an entry in its table, or its value is lost when a project
 * is written and read again. The tables are constants, so no state is shared between calls.
 */
#include "compositor/src/style/audio.h"

#include "compositor/src/style/fields.h"

namespace palvoro {


// `req` makes `path` mandatory, so a queue entry without it is refused. The other records here use
// `def`, where an absent key leaves the default value standing.
constexpr auto kQueuedSong = json::record<QueuedSong>("QueuedSong", json::req("path", &QueuedSong::path));
PV_STYLE_IMPL(QueuedSong, kQueuedSong)

constexpr auto kMusicSettings = json::record<MusicSettings>("MusicSettings",                                   //
                                                            json::def("path", &MusicSettings::path),           //
                                                            json::def("queue", &MusicSettings::queue),         //
                                                            json::def("repeat", &MusicSettings::repeat),       //
                                                            json::def("muted", &MusicSettings::muted),         //
                                                            json::def("volume", &MusicSettings::volume),       //
                                                            json::def("ducking", &MusicSettings::ducking),     //
                                                            json::def("duckDb", &MusicSettings::duck_db),      //
                                                            json::def("fadeInMs", &MusicSettings::fade_in_ms),  //
                                                            json::def("fadeOutMs", &MusicSettings::fade_out_ms),  //
                                                            json::def("loopCrossfadeMs", &MusicSettings::loop_crossfade_ms));
// With `{"volume": 0.2}` the volume becomes 0.2 and the rest keeps the header's values, such as a
// fade-out of 2500 ms. The keys are camelCase while the members are snake_case, so `duckDb` fills
// `duck_db`; renaming a member is harmless to stored projects, renaming a key is not.
PV_STYLE_IMPL(MusicSettings, kMusicSettings)

constexpr auto kClickSound = json::enumeration<ClickSound>(
    "ClickSound", {"soft", "crisp", "trackpad", "studio", "glass", "mechanical", "whisper"});
// Names pair with enumerators by position: "trackpad" is third and so means ClickSound::Trackpad.
// Inserting or reordering on one side alone would make stored names select a different sound
// without any error, so change the enum and this list together.
PV_STYLE_ENUM_IMPL(ClickSound, kClickSound)

constexpr auto kMomentLevels = json::record<MomentLevels>("MomentLevels",                                      //
                                                          json::def("rightClick", &MomentLevels::right_click),    //
                                                          json::def("doubleClick", &MomentLevels::double_click),  //
                                                          json::def("drag", &MomentLevels::drag),                //
                                                          json::def("scroll", &MomentLevels::scroll),            //
                                                          json::def("hover", &MomentLevels::hover),              //
                                                          json::def("whoosh", &MomentLevels::whoosh));
// There is no `click` key because the header gives a plain click no level of its own. `hover` and
// `whoosh` start at 0, so a project has to name them to give them a level.
PV_STYLE_IMPL(MomentLevels, kMomentLevels)

constexpr auto kCustomSounds = json::record<CustomSounds>("CustomSounds",                                      //
                                                          json::def("click", &CustomSounds::click),              //
                                                          json::def("rightClick", &CustomSounds::right_click),   //
                                                          json::def("doubleClick", &CustomSounds::double_click),  //
                                                          json::def("drag", &CustomSounds::drag),                //
                                                          json::def("scroll", &CustomSounds::scroll),            //
                                                          json::def("hover", &CustomSounds::hover),              //
                                                          json::def("whoosh", &CustomSounds::whoosh));
// Unlike the moment levels, this record does have a `click` key. Each path is optional, so an
// absent key stays empty instead of becoming a path.
PV_STYLE_IMPL(CustomSounds, kCustomSounds)

constexpr auto kClickSettings = json::record<ClickSettings>("ClickSettings",                                //
                                                            json::def("enabled", &ClickSettings::enabled),    //
                                                            json::def("sound", &ClickSettings::sound),        //
                                                            json::def("volume", &ClickSettings::volume),      //
                                                            json::def("maxSpeed", &ClickSettings::max_speed),  //
                                                            json::def("pan", &ClickSettings::pan),            //
                                                            json::def("moments", &ClickSettings::moments),    //
                                                            json::def("duck", &ClickSettings::duck),          //
                                                            json::def("custom", &ClickSettings::custom));
// `moments` and `custom` are whole records under one key. `{"moments": {"drag": 1}}` changes the
// drag level and leaves `scroll` at 0.5.
PV_STYLE_IMPL(ClickSettings, kClickSettings)

constexpr auto kSilenceSettings = json::record<SilenceSettings>("SilenceSettings",                                //
                                                                json::def("threshold", &SilenceSettings::threshold),  //
                                                                json::def("windowMs", &SilenceSettings::window_ms),   //
                                                                json::def("marginMs", &SilenceSettings::margin_ms));
PV_STYLE_IMPL(SilenceSettings, kSilenceSettings)

constexpr auto kAudioStyle = json::record<AudioStyle>("AudioStyle",                                       //
                                                      json::def("masterVolume", &AudioStyle::master_volume),  //
                                                      json::def("normalize", &AudioStyle::normalize),        //
                                                      json::def("targetLufs", &AudioStyle::target_lufs),     //
                                                      json::def("truePeakDb", &AudioStyle::true_peak_db),    //
                                                      json::def("bitrate", &AudioStyle::bitrate),            //
                                                      json::def("music", &AudioStyle::music),                //
                                                      json::def("clicks", &AudioStyle::clicks),              //
                                                      json::def("silence", &AudioStyle::silence));
// `bitrate` is the one integer here, a 32-bit unsigned value; the other plain numbers are doubles.
// Leaving out `music`, `clicks` or `silence` gives that whole group its defaults, which means
// music ducking is on and click sounds are off.
PV_STYLE_IMPL(AudioStyle, kAudioStyle)

}  // namespace palvoro
