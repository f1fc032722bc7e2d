#pragma once
// The mixer voices of a device backend, kept in line with the engine's
// list once a frame: a new playback starts where the engine says, a seek
// jumps, a playback missing from the list stops. `Kept` is what a backend
// holds per voice beyond the mixer's state (a copy of the samples, for one
// whose device reads them on another thread), made once when the voice
// starts.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/audio/audio_backend.h"
#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_mixer.h"

namespace engine {

template <class Kept>
class VoiceTracker {
public:
    explicit VoiceTracker(size_t reserved) {
        slots_.reserve(reserved);
        mix_.reserve(reserved);
    }

    // `keep(clip)` makes what is kept for a new voice; `samplesOf(kept,
    // clip)` gives the samples the mixer reads for it this frame.
    template <class Keep, class SamplesOf>
    void Track(std::span<const VoiceState> voices, Keep&& keep, SamplesOf&& samplesOf) {
        for (Slot& slot : slots_) slot.seen = false;
        for (const VoiceState& v : voices) {
            if (!v.clip) continue;
            size_t i = 0;
            while (i < slots_.size() && slots_[i].key != v.key) ++i;
            if (i == slots_.size()) {
                slots_.push_back({v.key, v.seekSerial, keep(*v.clip), false});
                MixerVoice m;
                m.channels = v.clip->channels();
                m.frequency = v.clip->frequency();
                m.frames = v.clip->samples();
                m.frame = v.frame;
                m.active = true;
                mix_.push_back(m);
            } else if (slots_[i].seekSerial != v.seekSerial) {
                slots_[i].seekSerial = v.seekSerial;
                mix_[i].frame = v.frame;
                mix_[i].active = true;
            }
            slots_[i].seen = true;
            MixerVoice& m = mix_[i];
            m.samples = samplesOf(slots_[i].kept, *v.clip);
            m.pitch = v.pitch;
            m.gainLeft = v.gainLeft;
            m.gainRight = v.gainRight;
            m.loop = v.loop;
        }
        for (size_t i = slots_.size(); i-- > 0;) {
            if (slots_[i].seen) continue;
            slots_[i] = std::move(slots_.back());
            slots_.pop_back();
            mix_[i] = mix_.back();
            mix_.pop_back();
        }
    }

    std::span<MixerVoice> voices() { return mix_; }

private:
    struct Slot {
        uint64_t key;
        uint32_t seekSerial;
        Kept kept;
        bool seen;
    };
    std::vector<Slot> slots_;
    std::vector<MixerVoice> mix_;
};

}  // namespace engine
