#pragma once
// The "sdl" audio backend: SDL2_mixer opens the sound device and calls the
// engine's software mixer for every buffer it needs (through its music
// hook, so the mixer does resampling, pitch, gain and pan itself). The
// audio system's clock stays the reference: the device follows each voice
// from where the engine says it is, and jumps only when a source seeks.
namespace engine {

// Makes "sdl" available to AudioSystem::UseBackend / SetPreferredBackend.
// Also done once automatically when the platform library loads; calling it
// again is harmless.
void RegisterSdlAudioBackend();

}  // namespace engine
