#include "engine/ui/text.h"

#include "engine/core/component_registry.h"
#include "engine/core/field_codecs.h"
#include "engine/core/log.h"

namespace engine {

ENGINE_REGISTER_COMPONENT(Text);

void Text::DeclareFields(Fields<Text>& f) {
    DeclareGraphicFields(f);
    f("text", &Text::text_)("font", &Text::font_)("fontSize", &Text::fontSize_)("alignment", &Text::alignment_)(
        "lineSpacing", &Text::lineSpacing_);
}

// Room for a typical label up front, so first writes do not grow it.
Text::Text() { text_.reserve(32); }

void Text::SetText(std::string_view text) {
    if (text_ == text) return;
    text_.assign(text.data(), text.size());
    ++textVersion_;
    SetVerticesDirty();
}

void Text::SetCharArray(const char* chars, int start, int length) {
    if (start < 0 || length < 0 || (!chars && length > 0)) {
        Log::Error("Text.SetCharArray: bad range (start " + std::to_string(start) + ", length " +
                       std::to_string(length) + ")",
                   this);
        return;
    }
    // assign() reuses the capacity: no allocation once the buffer has held
    // a text this long.
    text_.assign(chars ? chars + start : "", static_cast<size_t>(length));
    ++textVersion_;
    SetVerticesDirty();
}

void Text::SetFontSize(int size) {
    fontSize_ = size < 1 ? 1 : size;
    SetVerticesDirty();
}

}  // namespace engine
