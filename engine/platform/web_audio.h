#pragma once
// The "webaudio" audio backend (browser builds only): the engine's software
// mixer fills short stereo buffers that emscripten's OpenAL queues on a Web
// Audio context. Without threads, mixing happens in Submit, once a frame,
// keeping about a tenth of a second queued. Browsers start audio only after
// a gesture: the first tap or key unlocks it.
namespace engine::WebAudio {

// Makes "webaudio" available to AudioSystem::SetPreferredBackend.
void Register();
// Silences everything (the page is hidden) or lets it sound again.
void SetMuted(bool muted);

}  // namespace engine::WebAudio
