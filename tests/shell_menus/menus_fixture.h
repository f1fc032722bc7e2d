#pragma once
// The hub built from the shipped "Morvane" template, with helpers to tap
// interface objects where they are drawn and to see which click sounds
// are playing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/audio/audio_clip.h"
#include "engine/audio/audio_source.h"
#include "engine/core/game_object.h"
#include "engine/core/transform.h"
#include "engine/ui/graphic.h"
#include "engine/ui/button.h"
#include "engine/ui/rect_transform.h"
#include "shell/ui/spawned_coin.h"
#include "tests/shell_ui/shell_ui_fixture.h"

namespace shell_menus_test {

using namespace shell_ui_test;

class MenusFixture : public ShellFixture {
protected:
    void SetUp() override {
        ShellFixture::SetUp();
        ASSERT_TRUE(runtime->LoadSceneNow(0));
        {
            LogCapture log;
            Morvane::Initialize();
            loadLog = log.entries();
        }
        ui = Morvane::UI();
        ASSERT_NE(ui, nullptr);
        Frames(1);
    }

    template <class T>
    T* Find(const char* path) const {
        Transform* t = ui->transform()->Find(path);
        return t ? t->gameObject()->GetComponent<T>() : nullptr;
    }
    GameObject* Object(const char* path) const {
        Transform* t = ui->transform()->Find(path);
        return t ? t->gameObject() : nullptr;
    }
    // Presses and releases at the centre of the object as laid out on screen.
    void Tap(const char* path) {
        RectTransform* rt = Find<RectTransform>(path);
        ASSERT_NE(rt, nullptr) << path;
        const Rect r = rt->screenRect();
        const Vector2 at{r.x + r.width / 2, r.y + r.height / 2};
        runtime->input().PointerDown(at);
        Frames(1);
        runtime->input().PointerUp(at);
        Frames(1);
    }
    // Names of the clips playing on the audio module's sources.
    std::vector<std::string> PlayingClips() const {
        std::vector<std::string> names;
        for (const auto& object : runtime->objects()) {
            if (!object->live()) continue;
            const AudioSource* source = object->GetComponent<AudioSource>();
            if (source && source->isPlaying() && source->clip()) names.emplace_back(source->clip()->name());
        }
        return names;
    }
    // Lets every click sound end, so the next check sees only new ones.
    void LetSoundsEnd() { Seconds(1.0); }

    UIModule* ui = nullptr;
    std::vector<LogEntry> loadLog;
};

}  // namespace shell_menus_test
