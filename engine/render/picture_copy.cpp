#include "engine/render/picture_copy.h"

#include "engine/render/gl.h"
#include "engine/render/render_target.h"

namespace engine {

namespace {
// Two triangles that make the viewport's rectangle, texture coordinates
// 0..1 across it. Mesa's llvmpipe recognises such a pair as a rectangle
// and copies it on its fast path, about a quarter cheaper than one large triangle
// (which it takes for a general one).
const char* const kVertex = R"(
out vec2 vUv;
void main() {
    const vec2 corners[6] = vec2[6](vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 1.0),
                                    vec2(1.0, 0.0), vec2(1.0, 1.0), vec2(0.0, 1.0));
    vec2 corner = corners[gl_VertexID];
    vUv = corner;
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";
const char* const kFragment = R"(
in vec2 vUv;
uniform sampler2D uPicture;
out vec4 outColor;
void main() { outColor = texture(uPicture, vUv); }
)";
}  // namespace

PictureCopy::~PictureCopy() {
    if (vao_) glDeleteVertexArrays(1, &vao_);
}

bool PictureCopy::Init(std::string* error) {
    if (!program_.Build("picture copy", kVertex, kFragment, error)) return false;
    program_.Use();
    glUniform1i(program_.Uniform("uPicture"), 0);
    if (!vao_) glGenVertexArrays(1, &vao_);
    return true;
}

void PictureCopy::Draw(const RenderTarget& source, int width, int height) const {
    glViewport(0, 0, width, height);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_SCISSOR_TEST);
    glDisable(GL_CULL_FACE);
    program_.Use();
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, source.colorTexture());
    const GLint filter = source.width() == width && source.height() == height ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glBindVertexArray(vao_);
    glDrawArrays(GL_TRIANGLES, 0, 6);
    glBindVertexArray(0);
}

}  // namespace engine
