#pragma once
// A label. The text is kept in a buffer that only grows, so a label that is
// rewritten every frame (a counter) allocates nothing once it has held its
// longest text: SetCharArray copies characters straight into it.
#include <string>
#include <string_view>

#include "engine/ui/graphic.h"
#include "engine/ui/text_anchor.h"

namespace engine {

class Text : public Graphic {
    ENGINE_COMPONENT(Text)
public:
    Text();

    std::string_view text() const { return text_; }
    void SetText(std::string_view text);
    // Copies chars[start, start + length). Negative values or a null array
    // with a length are refused with an error; the caller keeps the range
    // inside its array.
    void SetCharArray(const char* chars, int start, int length);

    int fontSize() const { return fontSize_; }
    void SetFontSize(int size);
    std::string_view font() const { return font_; }
    void SetFont(std::string_view name) { font_.assign(name); SetMaterialDirty(); }
    TextAnchor alignment() const { return alignment_; }
    void SetAlignment(TextAnchor anchor) { alignment_ = anchor; SetVerticesDirty(); }
    float lineSpacing() const { return lineSpacing_; }
    void SetLineSpacing(float spacing) { lineSpacing_ = spacing; SetVerticesDirty(); }

    // Bumped on every change of the characters, for the text renderer.
    unsigned textVersion() const { return textVersion_; }

    static void DeclareFields(Fields<Text>& f);

private:
    std::string text_;
    std::string font_ = "DejaVuSans";
    int fontSize_ = 14;
    TextAnchor alignment_ = TextAnchor::UpperLeft;
    float lineSpacing_ = 1.0f;
    unsigned textVersion_ = 0;
};

}  // namespace engine
